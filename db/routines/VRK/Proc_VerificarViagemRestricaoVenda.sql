DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarViagemRestricaoVenda(
  IN pViagem_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pEmbarque VARCHAR(10),
  IN pDesembarque VARCHAR(10), IN pPoltrona INT, IN pTipo VARCHAR(20), IN pTipoRestricao VARCHAR(10))
BEGIN
  DECLARE vId INT DEFAULT NULL;
  -- Emptied rather than dropped and made again, and kept in memory: every ticket written
  -- asks, and making an InnoDB temporary table costs several times the question.
  BEGIN
    DECLARE CONTINUE HANDLER FOR 1146
      CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda (
        BloquearAproveitamento INT NOT NULL DEFAULT 0,
        Mensagem VARCHAR(255) NULL
      ) ENGINE=MEMORY;
    DELETE FROM Proc_VerificarViagemRestricaoVenda;
  END;
  -- Copied only when one applies: most trips have none.
  SET vId = VRK.Func_ViagemRestricaoVendaAplicada(pViagem_Id, pOrigem, pDestino, pEmbarque, pDesembarque,
                                                  pTipoRestricao);
  IF vId IS NOT NULL THEN
    INSERT INTO Proc_VerificarViagemRestricaoVenda
    SELECT r.BloquearAproveitamento, r.Mensagem FROM VRK.ViagemRestricaoVenda r WHERE r.Id = vId;
  END IF;
END //
DELIMITER ;
