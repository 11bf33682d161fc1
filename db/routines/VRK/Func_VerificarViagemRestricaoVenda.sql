-- Sale restriction of a trip. Stands in for the company routines: the message of the
-- restriction that applies to the stretch (Func_ViagemRestricaoVendaAplicada), '' when
-- none; the procedure leaves it, with its blocking flag, in the answer table.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificarViagemRestricaoVenda(
  pViagem_Id INT, pOrigem VARCHAR(10), pDestino VARCHAR(10), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pPoltrona INT, pTipo VARCHAR(20), pTipoRestricao VARCHAR(10))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  DECLARE vId INT DEFAULT VRK.Func_ViagemRestricaoVendaAplicada(pViagem_Id, pOrigem, pDestino, pEmbarque,
                                                                pDesembarque, pTipoRestricao);
  IF vId IS NULL THEN
    RETURN '';
  END IF;
  RETURN IFNULL((SELECT Mensagem FROM VRK.ViagemRestricaoVenda WHERE Id = vId), '');
END //
DELIMITER ;
