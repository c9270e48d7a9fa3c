! Interfaces of the service routines whose arguments zelopen knows. USE ZELOPEN in a user
! subroutine and gfortran checks each call of them: the number of arguments, their types
! and ranks. Code without USE ZELOPEN compiles as before. The host's other routines are
! called as external procedures, as always, and so are DESCRIP, READPROP2 and WREAD78_DLL,
! whose argument types are the host's alone. USER1 and USERF are not here: a subroutine
! cannot use its own interface (zelopen_add_module checks their argument counts instead).
! An argument that the host alone knows the type of takes anything by address
! (NO_ARG_CHECK); it carries no hidden length, which those routines do not pass on.
module zelopen
  implicit none
  interface
    ! With 0, 0 and N: the number of generic entities into N. With a sequence number I from
    ! 1: the entity's identifier into IGEN.
    subroutine genericindex(i, igen, k)
      integer :: i, igen, k
    end subroutine

    ! Entity IGEN's description and second text (80 characters), heater and sensor group
    ! names (7), real and integer parameters.
    subroutine generic(igen, desc, text2, hgrp, sgrp, rvals, ivals, n)
      integer :: igen, n
      character(len=*) :: desc, text2, hgrp, sgrp
      real :: rvals(*)
      integer :: ivals(*)
    end subroutine

    ! The positions, counted from 1, of the nodes of group NAME, and their number.
    subroutine namar(name, list, count)
      character(len=*) :: name
      integer :: list(*), count
    end subroutine

    ! A node's name, as a CHARACTER*7 function.
    character(len=7) function nameexp(node)
      integer :: node
    end function

    ! The host's long-name lookup with names as strings.
    subroutine longname(short_name, long_name, argument, long_length, mode)
      character(len=*) :: short_name, long_name
      !GCC$ ATTRIBUTES NO_ARG_CHECK :: argument
      type(*), dimension(*) :: argument
      integer :: long_length, mode
    end subroutine

    ! Strings to and from arrays of REAL, four characters to an element.
    subroutine charreal(string, packed, screened, mode)
      character(len=*) :: string, mode
      real :: packed(*), screened(*)
    end subroutine

    ! The host reads a name of 7 characters.
    subroutine user_tinterpinit(name)
      character(len=*) :: name
    end subroutine

    ! Traced: one line before the host's TUNITS and one after it.
    subroutine tunits(a1, a2, a3, a4, a5, a6)
      !GCC$ ATTRIBUTES NO_ARG_CHECK :: a1, a2, a3, a4, a5, a6
      type(*), dimension(*) :: a1, a2, a3, a4, a5, a6
    end subroutine
  end interface
end module
