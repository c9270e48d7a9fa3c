C     Old code that does not USE ZELOPEN compiles as it always did.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      CHARACTER*7 HGRP, NAME, NAMEEXP
      INTEGER IH(10)
      CALL NAMAR(HGRP, IH, NH)
      NAME = NAMEEXP(IH(1))
      END
