-- Category code of one seat of a trip: the vehicle type of the block of the trip's
-- layout (else the schedule's) that holds the seat; the trip's own vehicle type when the
-- layout has no block for it; NULL for an unknown trip.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_CategoriaDaPoltrona(pViagem_Id INT, pPoltrona INT)
RETURNS VARCHAR(2)
READS SQL DATA
BEGIN
  DECLARE vMapa INT DEFAULT NULL;
  DECLARE vTipo INT DEFAULT NULL;
  DECLARE vCategoria VARCHAR(2) DEFAULT NULL;
  SELECT IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id), IFNULL(v.TipoVeiculo_Id, h.TipoVeiculo_Id)
    INTO vMapa, vTipo
    FROM VRK.Viagem v LEFT JOIN VRK.Horario h ON h.Id = v.Horario_Id
   WHERE v.Id = pViagem_Id;
  SELECT tv.CategoriaSAT INTO vCategoria
    FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
   WHERE m.MapaPoltrona_Id = vMapa AND m.PoltronaInicial <= pPoltrona
   ORDER BY m.PoltronaInicial DESC, m.Id DESC LIMIT 1;
  IF vCategoria IS NULL THEN
    SELECT CategoriaSAT INTO vCategoria FROM VRK.TipoVeiculo WHERE Id = vTipo;
  END IF;
  RETURN vCategoria;
END //
DELIMITER ;
