-- Seats of a trip from a stop on: the layout of the vehicle that runs the trip from that
-- stop (the last allocation, not called off, at a stop up to it in travelling order),
-- else the trip's layout, else its schedule's.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemQtdPoltronaTrecho(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vTempo INT;
  DECLARE vMapa INT;
  SELECT MIN(vi.TempoTotal) INTO vTempo
    FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id
   WHERE vi.Viagem_Id = pViagem_Id AND c.Seccionamento_Id = pSeccionamento_Id;
  SELECT ve.MapaPoltrona_Id INTO vMapa
    FROM VRK.ViagemItem vi
    JOIN VRK.ViagemVeiculo vv ON vv.ViagemItem_Id = vi.Id
    JOIN VRK.Veiculo ve ON ve.Id = vv.Veiculo_Id
   WHERE vi.Viagem_Id = pViagem_Id AND vTempo IS NOT NULL AND vi.TempoTotal <= vTempo
     AND ve.MapaPoltrona_Id IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM VRK.ViagemVeiculoCancel vc WHERE vc.ViagemVeiculo_Id = vv.Id)
   ORDER BY vi.TempoTotal DESC, vv.Id DESC LIMIT 1;
  IF vMapa IS NULL THEN
    SELECT IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id) INTO vMapa
      FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id WHERE v.Id = pViagem_Id;
  END IF;
  RETURN (SELECT COUNT(*) FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = vMapa);
END //
DELIMITER ;
