C     One REAL, as the host's TDMAX holds; but the source is built with -fdefault-real-8, so
C     the block is eight bytes and the write overruns it.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      INTEGER IFLAG
      REAL TD
      COMMON /TDMAX/ TD
      IF (IFLAG .EQ. 1) TD = 1.0
      END
