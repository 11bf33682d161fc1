-- The sale restriction of a trip that applies to a stretch, NULL when none: the first
-- restriction row of the trip whose origin and destination (when set) are the stretch's
-- boarding and alighting stops (the origin and destination when those are empty) and
-- whose type is 'Ambos' or the type asked for. The restriction function and procedure
-- both answer from it.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemRestricaoVendaAplicada(
  pViagem_Id INT, pOrigem VARCHAR(10), pDestino VARCHAR(10), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pTipoRestricao VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  -- Most trips have no restriction: a look at the trip's rows finds that for a fraction of
  -- the match against the stretch's stops.
  IF NOT EXISTS (SELECT 1 FROM VRK.ViagemRestricaoVenda WHERE Viagem_Id = pViagem_Id) THEN
    RETURN NULL;
  END IF;
  RETURN (
    SELECT r.Id FROM VRK.ViagemRestricaoVenda r
    LEFT JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
    LEFT JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
    WHERE r.Viagem_Id = pViagem_Id
      AND (r.TipoRestricao = 'Ambos' OR r.TipoRestricao = pTipoRestricao)
      AND (r.Seccionamento_Id_Origem IS NULL OR so.Codigo = IF(IFNULL(pEmbarque, '') = '', pOrigem, pEmbarque))
      AND (r.Seccionamento_Id_Destino IS NULL OR sd.Codigo = IF(IFNULL(pDesembarque, '') = '', pDestino, pDesembarque))
    ORDER BY r.Id LIMIT 1);
END //
DELIMITER ;
