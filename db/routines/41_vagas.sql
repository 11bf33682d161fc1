-- Stand-ins of the company routines that the vacancy and next-vacancy look-ups call. Each
-- keeps the contract the server relies on (arguments in order, the value it reads) with
-- the least logic that makes the callers' paths real; the company's own routines replace
-- them in production.

DELIMITER //

-- Seats of a trip from a stop on: the layout of the vehicle that runs the trip from that
-- stop (the last allocation, not called off, at a stop up to it in travelling order),
-- else the trip's layout, else its schedule's.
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

-- Local arrival of a trip at a stop: the departure plus the stop's minutes from it; NULL
-- when the stop is not on the trip.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemChegadaLocal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT TIMESTAMP(v.DataSaida, v.HoraSaida) + INTERVAL vi.TempoTotal MINUTE
            FROM VRK.Viagem v
            JOIN VRK.ViagemItem vi ON vi.Viagem_Id = v.Id
            JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE v.Id = pViagem_Id
           ORDER BY vi.Id LIMIT 1);
END //

-- Standard time of a stop's local moment, and the minutes a stop's local time lies ahead
-- of standard time at a standard moment: the place's offset, daylight saving included
-- (Func_FusoSeccLocal); an unknown stop has none.
CREATE OR REPLACE FUNCTION VRK.Func_HoraPadraoSecc(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN pDataHora - INTERVAL IFNULL(VRK.Func_FusoSeccLocal(pSeccionamento_Id, pDataHora), 0) MINUTE;
END //

CREATE OR REPLACE FUNCTION VRK.Func_FusoSeccPadrao(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN IFNULL(VRK.Func_FusoSeccLocal(pSeccionamento_Id, pDataHora), 0);
END //

-- Whether a trip may be offered: confirmed, and its latest state is neither cancelled,
-- blocked nor concluded. The filters after the trip are accepted and not used here.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemOK(
  pViagem_Id INT, pSeccionamento_Id_Origem INT, pSeccionamento_Id_Destino INT, pSeccionamento_Id_Embarque INT,
  pSeccionamento_Id_Desembarque INT, pVerificarBloqueio TINYINT, pVerificarCancelamento TINYINT,
  pVerificarConclusao TINYINT, pVerificarParalisacao TINYINT, pVerificarFrequencia TINYINT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.Viagem v WHERE v.Id = pViagem_Id AND v.Confirmado = 1)
     AND IFNULL((SELECT s.Situacao FROM VRK.ViagemSituacao s
                  WHERE s.Viagem_Id = pViagem_Id
                  ORDER BY s.DataSituacao DESC, s.Id DESC LIMIT 1), 'Normal')
         NOT IN ('Cancelada', 'Bloqueada', 'Concluída');
END //

-- Whether a stop of a trip may be used: it is an active stop of the trip.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItemOk(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.ViagemItem vi
                   JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id
                  WHERE vi.Viagem_Id = pViagem_Id AND c.Seccionamento_Id = pSeccionamento_Id AND vi.Ativa = 1);
END //

DELIMITER ;
