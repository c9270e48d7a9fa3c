! A USERF of three arguments, in a module's second Fortran source.
subroutine userf(a1, a2, a3)
end subroutine
