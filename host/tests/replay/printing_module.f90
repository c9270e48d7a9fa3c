! The printing module's twin in Fortran: USER1 writes two lines in every call, by PRINT and
! by WRITE to unit 6, and sets a load of 1 W on node position 1; USERF does nothing.
subroutine user1(a1, t, a3, q, a5, a6, time, a8, a9, iflag, a11, a12, a13, a14, a15, a16, a17)
  implicit none
  integer :: a1, a3, a5, a6, a8, a9, a11, a12, a13, a14, a15, a16, a17
  double precision :: t(*), time
  real :: q(*)
  integer :: iflag
  print '(A,F6.1,A)', 'fortran at ', time, ' s'
  write (6, '(A)') 'heater on'
  q(1) = 1.0
end subroutine user1

subroutine userf(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18)
  implicit none
  integer :: a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18
end subroutine userf
