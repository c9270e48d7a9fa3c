      SUBROUTINE USR1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                A11, A12, A13, A14, A15, A16, A17)
      END
