C     The Fortran probe's USER1, in fixed form as most existing user subroutines are. The
C     call flag picks what it does; IO is the host's INTEGER array for what it is given and
C     what it hands back, and Q its REAL array.
      SUBROUTINE USER1(IO, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      INTEGER IO(*), IFLAG
      DOUBLE PRECISION T(*), TIME
      REAL Q(*)
      INTEGER A3, A5, A6, A8, A9, A11, A12, A13, A14, A15, A16, A17
      IF (IFLAG .EQ. 1) CALL GENERIC_AND_NAMAR(IO)
      IF (IFLAG .EQ. 2) CALL NAME_FUNCTION(IO)
      IF (IFLAG .EQ. 3) CALL PACKED_NAMES(IO)
      IF (IFLAG .EQ. 4) CALL FIXED_LENGTHS(IO)
      IF (IFLAG .EQ. 5) CALL FUNCTIONS(IO, Q)
      IF (IFLAG .EQ. 6) CALL SHARED_BLOCKS(IO)
      IF (IFLAG .EQ. 8) CALL HAND_OUT_NAMES(IO)
      IF (IFLAG .EQ. 9) CALL SHORT_VARIABLES(IO)
C     Every argument in its own position: each but the flag gets its number.
      IF (IFLAG .EQ. 7) THEN
        IO(1) = 1
        T(1) = 2.0D0
        A3 = 3
        Q(1) = 4.0
        A5 = 5
        A6 = 6
        TIME = 7.0D0
        A8 = 8
        A9 = 9
        A11 = 11
        A12 = 12
        A13 = 13
        A14 = 14
        A15 = 15
        A16 = 16
        A17 = 17
      END IF
      END
