-- Sale restriction of a trip. Stands in for the company routines: a restriction row of
-- the trip applies when its origin and destination (when set) are the stretch's boarding
-- and alighting stops (the origin and destination when those are empty) and its type is
-- 'Ambos' or the type asked for. The function answers the first message ('' when none);
-- the procedure leaves it, with its blocking flag, in the answer table.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificarViagemRestricaoVenda(
  pViagem_Id INT, pOrigem VARCHAR(10), pDestino VARCHAR(10), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pPoltrona INT, pTipo VARCHAR(20), pTipoRestricao VARCHAR(10))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  -- Most trips have no restriction: a look at the trip's rows finds that for a fraction of
  -- the match against the stretch's stops.
  IF NOT EXISTS (SELECT 1 FROM VRK.ViagemRestricaoVenda WHERE Viagem_Id = pViagem_Id) THEN
    RETURN '';
  END IF;
  RETURN IFNULL((
    SELECT r.Mensagem FROM VRK.ViagemRestricaoVenda r
    LEFT JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
    LEFT JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
    WHERE r.Viagem_Id = pViagem_Id
      AND (r.TipoRestricao = 'Ambos' OR r.TipoRestricao = pTipoRestricao)
      AND (r.Seccionamento_Id_Origem IS NULL OR so.Codigo = IF(IFNULL(pEmbarque, '') = '', pOrigem, pEmbarque))
      AND (r.Seccionamento_Id_Destino IS NULL OR sd.Codigo = IF(IFNULL(pDesembarque, '') = '', pDestino, pDesembarque))
    ORDER BY r.Id LIMIT 1), '');
END //
DELIMITER ;
