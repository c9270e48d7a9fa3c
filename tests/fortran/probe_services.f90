! What a Fortran user subroutine does with the services, one kind of call per routine, with
! the character lengths that gfortran passes. Each leaves what came back in io(11) onwards,
! characters as their bytes, so that the host sees exactly what the Fortran code got.

! What the heater control does: a description and group names longer than the host is
! told (it hears 80, 80, 7, 7), then NAMAR, which tells the host the caller's own length.
subroutine generic_and_namar(io)
  integer io(*)
  integer igen, n, ivals(104), heaters(4), nh, sensors(4), ns
  real rvals(104)
  character*100 desc, text2
  character*9 hgrp, sgrp
  igen = io(1)
  desc = ' '
  text2 = ' '
  hgrp = ' '
  sgrp = ' '
  call generic(igen, desc, text2, hgrp, sgrp, rvals, ivals, n)
  call namar(hgrp(1:7), heaters, nh)
  call namar(sgrp, sensors, ns)
  io(11:30) = transfer(desc(1:80), io(1:20))
  io(31:50) = transfer(text2(1:80), io(1:20))
  io(51:52) = transfer(hgrp(1:8), io(1:2))
  io(53:54) = transfer(sgrp(1:8), io(1:2))
  io(55) = transfer(rvals(4), io(1))
  io(56) = ivals(104)
  io(57) = n
  io(58) = nh
  io(59) = heaters(nh)
  io(60) = ns
  io(61) = sensors(ns)
end subroutine

! GENERIC and NAMEEXP with variables shorter than the host is told, each followed in a
! COMMON block by a guard that must come through untouched.
subroutine short_variables(io)
  integer io(*), igen, n, ivals(104), argument
  real rvals(104)
  character*20 desc
  character*80 text2
  character*3 hgrp
  character*7 sgrp
  character*5 name, nameexp
  character*16 guard_desc, guard_hgrp, guard_name
  common /shortvars/ desc, guard_desc, hgrp, guard_hgrp, name, guard_name
  guard_desc = repeat('#', 16)
  guard_hgrp = guard_desc
  guard_name = guard_desc
  igen = io(1)
  desc = 'twenty characters at'
  hgrp = 'HGR'
  call generic(igen, desc, text2, hgrp, sgrp, rvals, ivals, n)
  argument = io(1)
  name = nameexp(argument)
  io(11:15) = transfer(desc, io(1:5))
  io(16) = transfer(hgrp // '.', io(1))
  io(17:18) = transfer(name // '...', io(1:2))
  io(19:30) = transfer(guard_desc // guard_hgrp // guard_name, io(1:12))
end subroutine

! NAMEEXP as a CHARACTER*7 function, assigned to a longer variable the second time; and a
! formatted write, which needs the Fortran run time inside the module.
subroutine name_function(io)
  integer io(*), argument
  character*7 nameexp, name
  character*12 wider
  character*8 number
  argument = io(1)
  name = nameexp(argument)
  wider = nameexp(argument)
  io(11:12) = transfer(name // '#', io(1:2))
  io(13:15) = transfer(wider, io(1:3))
  write (number, '(I8.6)') argument
  io(16:17) = transfer(number, io(1:2))
end subroutine

! LONGNAME with names longer and shorter than the host's 8 and 80; CHARREAL both ways.
subroutine packed_names(io)
  integer io(*), argument, long_length, mode
  character*12 short
  character*20 long
  character*10 word
  real packed(3), screened(3)
  short = 'SHORTNAME123'
  long = 'A LONG NAME'
  argument = io(1)
  long_length = io(2)
  mode = io(3)
  call longname(short, long, argument, long_length, mode)
  io(11:13) = transfer(short, io(1:3))
  io(14:18) = transfer(long, io(1:5))
  io(19) = long_length
  io(20) = mode

  word = 'ABCDEFGHIJ'
  packed = -1.0
  screened = -1.0
  call charreal(word, packed, screened, 'CHARTOREAL')
  io(21:23) = transfer(packed, io(1:3))
  io(24:26) = transfer(screened, io(1:3))
  word = ' '
  call charreal(word, packed, screened, 'REALTOCHAR')
  io(27:29) = transfer(word // '##', io(1:3))
end subroutine

! Character arguments of other lengths than the host is told; PELTIER passes the caller's.
subroutine fixed_lengths(io)
  integer io(*)
  character*50 description
  character*9 abbreviation, material
  character*10 group1, group2, group3
  description = 'DESCRIPTION'
  abbreviation = 'ABBREV'
  material = 'MATERIAL'
  group1 = 'GROUP1'
  group2 = 'GROUP2'
  group3 = 'GROUP3'
  call descrip(io(1), description, abbreviation, material, group1, group2, group3, &
               io(2), io(3), io(4), io(5))
  call readprop2(io(1), 'AB', 'CD', 'EF', 'GH', io(2), io(3), io(4))
  call wread78_dll(io(1), io(2), io(3), io(4), io(5), io(6), io(7), io(8), 'WREAD')
  call user_tinterpinit('TABLE12345')
  call peltier(io(1), io(2), io(3), io(4), io(5), io(6), io(7), io(8), io(9), &
               'HOT', 'COLD12')
end subroutine

! REAL and INTEGER functions of the host, declared by their implicit types.
subroutine functions(io, q)
  integer io(*)
  real q(*)
  q(1) = zelint(io(1), io(2))
  q(2) = tphase(io(1))
  io(11) = nocond(io(1), io(2), io(3))
  io(12) = ielemtype(io(1))
end subroutine

! The six shared blocks by their COMMON names: reports the first and last word of each and
! writes its own values there.
subroutine shared_blocks(io)
  integer io(*)
  integer grav(9), maxnoq(3), irun(10001), params(200000)
  real prtflg, tdmax
  common /grav/ grav
  common /maxnoq/ maxnoq
  common /irun/ irun
  common /params/ params
  common /prtflg/ prtflg
  common /tdmax/ tdmax
  io(11:18) = (/ grav(1), grav(9), maxnoq(1), maxnoq(3), irun(1), irun(10001), &
                 params(1), params(200000) /)
  io(19) = transfer(prtflg, io(1))
  io(20) = transfer(tdmax, io(1))
  grav(9) = io(1)
  maxnoq(3) = io(1) + 1
  irun(10001) = io(1) + 2
  params(200000) = io(1) + 3
  prtflg = -2.5
  tdmax = 1.0e30
end subroutine

! Every argument in its own position: each gets its number.
subroutine userf(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, &
                 a17, a18)
  integer a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18
  a1 = 1
  a2 = 2
  a3 = 3
  a4 = 4
  a5 = 5
  a6 = 6
  a7 = 7
  a8 = 8
  a9 = 9
  a10 = 10
  a11 = 11
  a12 = 12
  a13 = 13
  a14 = 14
  a15 = 15
  a16 = 16
  a17 = 17
  a18 = 18
end subroutine
