-- The seats a departure has taken: every valid ticket on a seat, and every reservation
-- while it holds, with or without a trip row. The seat check refuses exactly these (on an
-- overlapping stretch) and the seat maps, the free-seat count and the seat question show
-- exactly these, so a terminal is never offered a seat recording would refuse.
-- The seat is the ticket's PoltronaNumero, so that a look-up of one seat of a departure
-- reads that seat's tickets by index, not every ticket of the departure.
CREATE OR REPLACE VIEW VRK.PoltronaTomada AS
SELECT p.Id, p.CodLin, p.Sentido, p.Saida, p.HorInic, p.PoltronaNumero AS Poltrona,
       p.CodEmb, p.Desemb, TRIM(p.Modelo) = 'RESERVA' AS Reserva
  FROM DaROD.MSGPA50 p
 WHERE p.SitBilh = 'N' AND p.Saida IS NOT NULL AND p.HorInic IS NOT NULL
   AND p.PoltronaNumero > 0
   AND (TRIM(p.Modelo) <> 'RESERVA' OR VRK.Func_ReservaVigente(p.Id));
