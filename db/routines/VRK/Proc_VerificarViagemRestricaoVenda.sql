DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarViagemRestricaoVenda(
  IN pViagem_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pEmbarque VARCHAR(10),
  IN pDesembarque VARCHAR(10), IN pPoltrona INT, IN pTipo VARCHAR(20), IN pTipoRestricao VARCHAR(10))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda;
  CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda (
    BloquearAproveitamento INT NOT NULL DEFAULT 0,
    Mensagem VARCHAR(255) NULL
  );
  INSERT INTO Proc_VerificarViagemRestricaoVenda
  SELECT r.BloquearAproveitamento, r.Mensagem FROM VRK.ViagemRestricaoVenda r
  LEFT JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
  LEFT JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
  WHERE r.Viagem_Id = pViagem_Id
    AND (r.TipoRestricao = 'Ambos' OR r.TipoRestricao = pTipoRestricao)
    AND (r.Seccionamento_Id_Origem IS NULL OR so.Codigo = IF(IFNULL(pEmbarque, '') = '', pOrigem, pEmbarque))
    AND (r.Seccionamento_Id_Destino IS NULL OR sd.Codigo = IF(IFNULL(pDesembarque, '') = '', pDestino, pDesembarque))
  ORDER BY r.Id LIMIT 1;
END //
DELIMITER ;
