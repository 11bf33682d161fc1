-- The web check-ins of a day at an agency. Stands in for the company procedure: one row
-- per check-in of an ALP itinerary whose live reservation travels that day (at that
-- departure time when one is given) boarding at the agency, with the arguments it got;
-- the rows of the second version without its alert.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CarregarWEBCheckin(pData DATETIME, pHorario TIME, pAgencia VARCHAR(10),
                                                        pAlerta INT)
READS SQL DATA
BEGIN
  CALL VRK.Proc_CarregarWEBCheckin_v2(pData, pHorario, pAgencia, 0);
END //
DELIMITER ;
