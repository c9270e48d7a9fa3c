C     USER1: scheduled heat loads. Every generic entity whose description begins with
C     "Scheduled Heat Load" holds, in its real parameters, pairs of a start time and a
C     power: from each start time on, the entity's heater group takes that power, shared
C     equally among its nodes, until the next start time. Before the first start time the
C     loads are left as they are. A start time of 0 or less after the first ends the list,
C     so unused parameters need not be set.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      DOUBLE PRECISION T(*), TIME
      REAL Q(*)
      INTEGER IFLAG

      INTEGER MAXNOD
      PARAMETER (MAXNOD = 10000)
      INTEGER N, NCOUNT, I, IGEN, K, J, NH, NHUSE
      INTEGER IVALS(104), HEATERS(MAXNOD)
      CHARACTER*80 DESC, TEXT2
      CHARACTER*7 HGRP, SGRP
      REAL RVALS(104), POWER
      LOGICAL STARTED
      SAVE

C     The host calls with flag 1 when the loads are to be set.
      IF (IFLAG .NE. 1) RETURN

      CALL GENERICINDEX(0, 0, N)
      NCOUNT = N
      DO 100 I = 1, NCOUNT
        CALL GENERICINDEX(I, IGEN, K)
        CALL GENERIC(IGEN, DESC, TEXT2, HGRP, SGRP, RVALS, IVALS, N)
        IF (DESC(1:19) .NE. 'Scheduled Heat Load') GOTO 100

        STARTED = .FALSE.
        DO 10 J = 1, 103, 2
          IF (J .GT. 1 .AND. RVALS(J) .LE. 0.0) GOTO 20
          IF (TIME .LT. DBLE(RVALS(J))) GOTO 20
          POWER = RVALS(J + 1)
          STARTED = .TRUE.
   10   CONTINUE
   20   IF (.NOT. STARTED) GOTO 100

C       The host fills at most MAXNOD positions; a larger group is taken as its first ones.
        CALL NAMAR(HGRP, HEATERS, NH)
        NHUSE = MIN(NH, MAXNOD)
        DO 30 J = 1, NHUSE
          Q(HEATERS(J)) = POWER / REAL(NHUSE)
   30   CONTINUE
  100 CONTINUE
      END
