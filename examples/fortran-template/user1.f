C     USER1 of a module of your own, in Fortran. This one is a proportional heater: for every
C     generic entity whose description begins with "Proportional Heater" it sets the loads
C     of the entity's heater group to
C
C         GAIN * (SETPOINT - mean temperature of the entity's sensor group)
C
C     kept between 0 and the maximum power and shared equally among the heater nodes. The
C     entity's reals are: setpoint (degC), gain (W/K), maximum power (W). It also keeps, in
C     the shared data block TDMAX, the highest sensor mean it has seen, which the host
C     reads back.
C
C     The host calls USER1 with 17 arguments, all by address: T (2) the node temperatures,
C     Q (4) the node heat loads, TIME (7) and the call flag IFLAG (10). T and Q are indexed
C     from 1 by node position, as NAMAR gives the positions of a group's nodes.
C
C     USE ZELOPEN declares the arguments of GENERICINDEX, GENERIC, NAMAR and the other
C     services whose arguments zelopen knows, so that a call with a wrong list does not
C     compile.
      SUBROUTINE USER1(A1, T, A3, Q, A5, A6, TIME, A8, A9, IFLAG,
     &                 A11, A12, A13, A14, A15, A16, A17)
      USE ZELOPEN
      DOUBLE PRECISION T(*), TIME
      REAL Q(*)
      INTEGER IFLAG

      INTEGER MAXNOD
      PARAMETER (MAXNOD = 10000)
      INTEGER N, NREALS, I, IGEN, K, J, NH, NS
      INTEGER IVALS(104), HEATERS(MAXNOD), SENSORS(MAXNOD)
      CHARACTER*80 DESC, TEXT2
      CHARACTER*7 HGRP, SGRP
      REAL RVALS(104)
      DOUBLE PRECISION AVG, POWER
      REAL TDMAX
      COMMON /TDMAX/ TDMAX
C     Static working storage, like the host's own user subroutines: the node lists are too
C     large for the stack.
      SAVE

      IF (IFLAG .NE. 1) RETURN

      CALL GENERICINDEX(0, 0, N)
      DO 100 I = 1, N
        CALL GENERICINDEX(I, IGEN, K)
        CALL GENERIC(IGEN, DESC, TEXT2, HGRP, SGRP, RVALS, IVALS,
     &               NREALS)
        IF (DESC(1:19) .NE. 'Proportional Heater') GOTO 100

        CALL NAMAR(HGRP, HEATERS, NH)
        CALL NAMAR(SGRP, SENSORS, NS)
        IF (NH .LE. 0 .OR. NS .LE. 0) GOTO 100
        NH = MIN(NH, MAXNOD)
        NS = MIN(NS, MAXNOD)

        AVG = 0.0D0
        DO 10 J = 1, NS
          AVG = AVG + T(SENSORS(J))
   10   CONTINUE
        AVG = AVG / NS
        IF (AVG .GT. TDMAX) TDMAX = REAL(AVG)

        POWER = RVALS(2) * (RVALS(1) - AVG)
        POWER = MIN(MAX(POWER, 0.0D0), DBLE(RVALS(3)))
        DO 20 J = 1, NH
          Q(HEATERS(J)) = REAL(POWER / NH)
   20   CONTINUE
  100 CONTINUE
      END
