      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      INTEGER IFLAG, NODES(3), J
      SAVE NODES
      IF (IFLAG .NE. 1) RETURN
C     One past the list, which only the run can tell.
      DO 10 J = 1, IFLAG + 3
        NODES(J) = J
   10 CONTINUE
      END
