-- Stand-ins for the company's routines that the reference look-ups and the base fare
-- call. Each keeps the contract its callers rely on (parameters, result columns, the
-- "Mensagem" convention) with the least logic that makes those paths real.
DELIMITER //

-- Offset in minutes of an agency's place at a standard-time moment: the place's offset
-- plus that of the daylight-saving period in force (the newest period when several are).
-- NULL for an unknown agency.
CREATE OR REPLACE FUNCTION VRK.Func_FusoSeccLocal(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vFuso INT DEFAULT NULL;
  SELECT IFNULL(Localidade.FusoHorario, 0) + IFNULL((
           SELECT HorarioVerao.DiferencaFuso
             FROM HorarioVeraoLocalidade
             JOIN HorarioVerao ON HorarioVerao.Id = HorarioVeraoLocalidade.HorarioVerao_Id
            WHERE HorarioVeraoLocalidade.Localidade_Id = Localidade.Id
              AND pDataHora BETWEEN TIMESTAMP(HorarioVerao.DataInicial, HorarioVerao.HoraInicial)
                                AND TIMESTAMP(HorarioVerao.DataFinal, HorarioVerao.HoraFinal)
            ORDER BY HorarioVerao.Id DESC LIMIT 1), 0)
    INTO vFuso
    FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Id = pSeccionamento_Id;
  RETURN vFuso;
END //

-- A text without the accents of Portuguese letters.
CREATE OR REPLACE FUNCTION VRK.Func_RemoveAccents(pTexto VARCHAR(1000))
RETURNS VARCHAR(1000)
DETERMINISTIC
BEGIN
  DECLARE vDe VARCHAR(100) DEFAULT 'áàâãäéèêëíìîïóòôõöúùûüçñÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ';
  DECLARE vPara VARCHAR(100) DEFAULT 'aaaaaeeeeiiiiooooouuuucnAAAAAEEEEIIIIOOOOOUUUUCN';
  DECLARE i INT DEFAULT 1;
  IF pTexto IS NULL THEN
    RETURN NULL;
  END IF;
  WHILE i <= CHAR_LENGTH(vDe) DO
    SET pTexto = REPLACE(pTexto COLLATE utf8mb4_bin, SUBSTRING(vDe, i, 1), SUBSTRING(vPara, i, 1));
    SET i = i + 1;
  END WHILE;
  RETURN pTexto;
END //

-- ICMS rate (percent) of a trip from one state to another: the origin state's rate of
-- sales leaving it. NULL when the origin state is unknown or has no rate.
CREATE OR REPLACE FUNCTION VRK.Func_ICMSEquivalencia(pUF_Origem VARCHAR(2), pUF_Destino VARCHAR(2))
RETURNS DECIMAL(5,2)
READS SQL DATA
BEGIN
  RETURN (SELECT ICMSSaida FROM Uf WHERE Sigla = pUF_Origem ORDER BY Id LIMIT 1);
END //

-- 1 when the boarding and alighting agencies lie in the same state, 0 when not, NULL
-- when either is unknown.
CREATE OR REPLACE FUNCTION VRK.Func_VerificaTrechoEstadual(pEmbarque VARCHAR(10), pDesembarque VARCHAR(10))
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE vOrigem INT DEFAULT NULL;
  DECLARE vDestino INT DEFAULT NULL;
  SELECT Localidade.Uf_Id INTO vOrigem FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Codigo = pEmbarque ORDER BY Seccionamento.Id LIMIT 1;
  SELECT Localidade.Uf_Id INTO vDestino FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Codigo = pDesembarque ORDER BY Seccionamento.Id LIMIT 1;
  IF vOrigem IS NULL OR vDestino IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN IF(vOrigem = vDestino, 1, 0);
END //

-- Description of a schedule: departure time, line code and direction.
CREATE OR REPLACE FUNCTION VRK.Func_HorarioDescricao(pHorario_Id INT)
RETURNS VARCHAR(100)
READS SQL DATA
BEGIN
  RETURN (SELECT CONCAT(TIME_FORMAT(Horario.HoraSaida, '%H:%i'), ' ', IFNULL(Linha.Codigo, ''), ' ',
                        IFNULL(Horario.Sentido, ''))
            FROM Horario LEFT JOIN Linha ON Linha.Id = Horario.Linha_Id
           WHERE Horario.Id = pHorario_Id);
END //

-- Base fare of a stretch. Stands in for the company procedure: the newest TarifaTrecho
-- row in force for the line, the boarding and alighting agencies and the vehicle type;
-- without one and with pBuscarLinhaEstadual 1, the same on the state lines linked to
-- the line (EstaduaisLinha). The first row's Mensagem is "OK" or a refusal text; an
-- unknown line answers no row at all. Linha names the line whose fare table was used.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaDS(
  IN pLinha VARCHAR(10), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pEmbarque VARCHAR(10),
  IN pDesembarque VARCHAR(10), IN pTipoVeiculo INT, IN pDataOperacao DATE,
  IN pBuscarLinhaEstadual INT, IN pBuscarTarifaAdicional INT)
BEGIN
  DECLARE vLinha_Id INT DEFAULT NULL;
  DECLARE vTarifa_Id INT DEFAULT NULL;
  SELECT Id INTO vLinha_Id FROM Linha WHERE Codigo = pLinha ORDER BY Id LIMIT 1;
  IF vLinha_Id IS NOT NULL THEN
    SELECT TarifaTrecho.Id INTO vTarifa_Id
      FROM TarifaTrecho
      JOIN Seccionamento Emb ON Emb.Id = TarifaTrecho.Embarque_Id
      JOIN Seccionamento Des ON Des.Id = TarifaTrecho.Desembarque_Id
     WHERE TarifaTrecho.Linha_Id = vLinha_Id AND Emb.Codigo = pEmbarque AND Des.Codigo = pDesembarque
       AND TarifaTrecho.TipoVeiculo_Id = pTipoVeiculo
       AND TarifaTrecho.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
     ORDER BY TarifaTrecho.DataInicial DESC, TarifaTrecho.Id DESC LIMIT 1;
    IF vTarifa_Id IS NULL AND pBuscarLinhaEstadual = 1 THEN
      SELECT TarifaTrecho.Id INTO vTarifa_Id
        FROM EstaduaisLinha
        JOIN TarifaTrecho ON TarifaTrecho.Linha_Id = EstaduaisLinha.Linha_Id_Estadual
        JOIN Seccionamento Emb ON Emb.Id = TarifaTrecho.Embarque_Id
        JOIN Seccionamento Des ON Des.Id = TarifaTrecho.Desembarque_Id
       WHERE EstaduaisLinha.Linha_Id = vLinha_Id AND Emb.Codigo = pEmbarque AND Des.Codigo = pDesembarque
         AND TarifaTrecho.TipoVeiculo_Id = pTipoVeiculo
         AND TarifaTrecho.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
       ORDER BY TarifaTrecho.DataInicial DESC, TarifaTrecho.Id DESC LIMIT 1;
    END IF;
  END IF;
  IF vLinha_Id IS NULL THEN
    SELECT CAST(NULL AS CHAR(200)) AS Mensagem FROM DUAL WHERE FALSE;
  ELSEIF vTarifa_Id IS NULL THEN
    SELECT CONCAT('Tarifa não cadastrada para o trecho ', pEmbarque, ' x ', pDesembarque, '.') AS Mensagem,
           pLinha AS Linha, 0.0 AS TarifaCalc, 0.0 AS Tarifa, 0.0 AS TarifaReferencial, 0.0 AS Seguro,
           0.0 AS TaxaEmbarque, 0.0 AS Adicional, 0.0 AS Pedagio, 0.0 AS Balsa, 0.0 AS DescontoRecurso,
           0.0 AS KmTotal, 0.0 AS KmRecurso, 0.0 AS TarifaAntesDoRecurso, '' AS TipoRecurso;
  ELSE
    SELECT TarifaTrecho.Mensagem, Linha.Codigo AS Linha, TarifaTrecho.TarifaCalc, TarifaTrecho.Tarifa,
           TarifaTrecho.TarifaReferencial, TarifaTrecho.Seguro, TarifaTrecho.TaxaEmbarque,
           TarifaTrecho.Adicional, TarifaTrecho.Pedagio, TarifaTrecho.Balsa, TarifaTrecho.DescontoRecurso,
           TarifaTrecho.KmTotal, TarifaTrecho.KmRecurso, TarifaTrecho.TarifaAntesDoRecurso,
           IFNULL(TarifaTrecho.TipoRecurso, '') AS TipoRecurso
      FROM TarifaTrecho JOIN Linha ON Linha.Id = TarifaTrecho.Linha_Id
     WHERE TarifaTrecho.Id = vTarifa_Id;
  END IF;
END //

-- Additional fares of a stretch of a line for a vehicle type in force on a date, in id
-- order (Id, Descricao, Valor); no row when there are none.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaAdicional_DS(
  IN pLinha VARCHAR(10), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pTipoVeiculo INT,
  IN pDataOperacao DATE)
BEGIN
  SELECT TarifaAdicional.Id, TarifaAdicional.Descricao, TarifaAdicional.Valor
    FROM TarifaAdicional
    JOIN Linha ON Linha.Id = TarifaAdicional.Linha_Id
    JOIN Seccionamento Emb ON Emb.Id = TarifaAdicional.Embarque_Id
    JOIN Seccionamento Des ON Des.Id = TarifaAdicional.Desembarque_Id
   WHERE Linha.Codigo = pLinha AND Emb.Codigo = pOrigem AND Des.Codigo = pDestino
     AND TarifaAdicional.TipoVeiculo_Id = pTipoVeiculo
     AND TarifaAdicional.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
   ORDER BY TarifaAdicional.Id;
END //

DELIMITER ;
