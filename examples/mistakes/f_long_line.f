C     Old code with statements past column 72, built with -ffixed-line-length-132: without
C     the option the long line does not compile, so the check must use the module's options.
      SUBROUTINE USER1(T, Q, TIME, IFLAG)
      DOUBLE PRECISION T(*), TIME
      REAL Q(*)
      INTEGER IFLAG
      IF (IFLAG .EQ. 1) Q(1) = REAL(T(1) * TIME + 0.5D0 * (TIME + TIME + TIME + TIME + TIME))
      END
