C     USER1: the time-variable heater control, written in Fortran as a user would write it.
C     It is the twin of heater_control.cpp and must switch the same loads to the same bits:
C     every generic entity whose description begins with "Time Variable Heater Control" is
C     a dead-band thermostat over the mean temperature of its sensor nodes, whose power is
C     ramped up linearly until its ramp time and shared equally among its heater nodes.
C
C     The precision of each step is part of the result: the ramp is worked in DOUBLE and
C     narrowed to REAL, the mean is summed in DOUBLE in list order and divided by the count
C     as REAL, and the share is divided in REAL. The parentheses fix the order of the ramp's
C     product and quotient, which Fortran would otherwise leave to the compiler.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      DOUBLE PRECISION T(*), TIME
      REAL Q(*)
      INTEGER IFLAG

C     NAMAR is told no capacity: each list has room for MAXRUN positions past its MAXLST, so
C     that a host writing past the list by that much reaches none of the other variables.
      INTEGER MAXLST, MAXRUN
      PARAMETER (MAXLST = 10000, MAXRUN = 2048)
      INTEGER N, I, IGEN, K, NCOUNT, J, NH, NS, NHUSE, NSUSE
      INTEGER NHVAL, NSVAL
      INTEGER IVALS(104)
      INTEGER HEATERS(MAXLST + MAXRUN), SENSORS(MAXLST + MAXRUN)
      CHARACTER*80 DESC, TEXT2
      CHARACTER*7 HGRP, SGRP
      REAL RVALS(104), THIGH, TLOW, POWER, TRAMP
      DOUBLE PRECISION AVG
C     Working storage is static, as the host's other user subroutines keep theirs.
      SAVE

      IF (IFLAG .NE. 1) RETURN

      CALL GENERICINDEX(0, 0, N)
C     N is also GENERIC's last argument: the loop keeps the count it started with.
      NCOUNT = N
      DO 100 I = 1, NCOUNT
        CALL GENERICINDEX(I, IGEN, K)
        CALL GENERIC(IGEN, DESC, TEXT2, HGRP, SGRP, RVALS, IVALS, N)
        IF (DESC(1:28) .NE. 'Time Variable Heater Control') GOTO 100

        THIGH = RVALS(1)
        TLOW = RVALS(2)
        POWER = RVALS(3)
        TRAMP = RVALS(4)
        IF (TIME .LT. DBLE(TRAMP) .AND. TRAMP .NE. 0.0) THEN
          POWER = REAL((DBLE(POWER) * TIME) / DBLE(TRAMP))
        END IF

        CALL NAMAR(HGRP, HEATERS, NH)
        CALL NAMAR(SGRP, SENSORS, NS)
C       NAMAR is told no capacity: a larger group is taken as its first MAXLST nodes, so
C       that nothing past the lists is read.
        NHUSE = MIN(NH, MAXLST)
        NSUSE = MIN(NS, MAXLST)

C       Positions below 1 are left out, as if NAMAR had not listed them. No sensor left:
C       the mean is undefined and nothing switches (no 0/0 is worked out); no heater left:
C       nothing to write.
        AVG = 0.0D0
        NSVAL = 0
        DO 20 J = 1, NSUSE
          IF (SENSORS(J) .GE. 1) THEN
            AVG = AVG + T(SENSORS(J))
            NSVAL = NSVAL + 1
          END IF
   20   CONTINUE
        NHVAL = 0
        DO 25 J = 1, NHUSE
          IF (HEATERS(J) .GE. 1) NHVAL = NHVAL + 1
   25   CONTINUE
        IF (NSVAL .EQ. 0 .OR. NHVAL .EQ. 0) GOTO 100
        AVG = AVG / DBLE(REAL(NSVAL))

        IF (AVG .LT. DBLE(TLOW)) THEN
          DO 30 J = 1, NHUSE
            IF (HEATERS(J) .GE. 1) Q(HEATERS(J)) = POWER / REAL(NHVAL)
   30     CONTINUE
        ELSE IF (AVG .GT. DBLE(THIGH)) THEN
          DO 40 J = 1, NHUSE
            IF (HEATERS(J) .GE. 1) Q(HEATERS(J)) = 0.0
   40     CONTINUE
        END IF
  100 CONTINUE
      END
