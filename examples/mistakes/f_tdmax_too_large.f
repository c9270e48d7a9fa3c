C     TDMAX is one REAL in the host: seventeen of them write over what follows it.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      INTEGER IFLAG
      REAL TD
      COMMON /TDMAX/ TD(17)
      IF (IFLAG .EQ. 1) TD(17) = 1.0
      END
