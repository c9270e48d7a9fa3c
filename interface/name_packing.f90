    ! The host's long-name lookup with names as strings (LONGNAME_DLL's user-callable
    ! routine), and the packing routine beside it: written by hand, since they take names as
    ! strings where the host takes arrays of REAL. generate_services.py puts them in the
    ! interface block of zelopen.f90.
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
