      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      DOUBLE PRECISION T(*), TIME, RATE
      REAL Q(*)
      INTEGER IFLAG
      IF (IFLAG .NE. 1) RETURN
C     A rate over the time run so far, which is zero at the first call.
      RATE = (T(1) - 20.0D0) / TIME
      Q(1) = REAL(-RATE)
      END
