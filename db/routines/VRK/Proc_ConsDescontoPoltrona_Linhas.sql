-- The seat discounts of many rows in one statement: Proc_ConsDescontoPoltrona still answers each
-- row. pLinhas is a JSON array with one array per row, the procedure's 15 arguments in
-- order as texts (or null), as the row's own CALL would give them; one result set comes
-- back per row, in the rows' order: the row's answer table, read right after the row's
-- CALL. The answer table is left holding the last row's answer.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDescontoPoltrona_Linhas(IN pLinhas LONGTEXT)
BEGIN
  DECLARE vFim INT DEFAULT 0;
  DECLARE vDesconto_Tipo VARCHAR(20);
  DECLARE vDataVenda DATE;
  DECLARE vDataViagem DATE;
  DECLARE vLinha_Codigo VARCHAR(10);
  DECLARE vDataSaida DATE;
  DECLARE vHoraSaida TIME;
  DECLARE vHorario_Sentido VARCHAR(5);
  DECLARE vOrigem_Codigo VARCHAR(10);
  DECLARE vDestino_Codigo VARCHAR(10);
  DECLARE vEmbarque_Codigo VARCHAR(10);
  DECLARE vDesembarque_Codigo VARCHAR(10);
  DECLARE vAgencia_Codigo VARCHAR(10);
  DECLARE vTipoVeiculo_Id INT;
  DECLARE vFuncionario_Id INT;
  DECLARE vExclusivoWEB TINYINT;
  DECLARE cLinhas CURSOR FOR
    SELECT Desconto_Tipo, DataVenda, DataViagem, Linha_Codigo, DataSaida, HoraSaida,
           Horario_Sentido, Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo,
           Agencia_Codigo, TipoVeiculo_Id, Funcionario_Id, ExclusivoWEB
      FROM JSON_TABLE(pLinhas, '$[*]' COLUMNS (N FOR ORDINALITY,
        Desconto_Tipo VARCHAR(20) PATH '$[0]', DataVenda DATE PATH '$[1]', DataViagem DATE PATH
        '$[2]', Linha_Codigo VARCHAR(10) PATH '$[3]', DataSaida DATE PATH '$[4]', HoraSaida TIME
        PATH '$[5]', Horario_Sentido VARCHAR(5) PATH '$[6]', Origem_Codigo VARCHAR(10) PATH '$[7]',
        Destino_Codigo VARCHAR(10) PATH '$[8]', Embarque_Codigo VARCHAR(10) PATH '$[9]',
        Desembarque_Codigo VARCHAR(10) PATH '$[10]', Agencia_Codigo VARCHAR(10) PATH '$[11]',
        TipoVeiculo_Id INT PATH '$[12]', Funcionario_Id INT PATH '$[13]', ExclusivoWEB TINYINT PATH
        '$[14]')) AS j
     ORDER BY N;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  OPEN cLinhas;
  linhas: LOOP
    -- A procedure that reads nothing into its variables raises "no data" here too.
    SET vFim = 0;
    FETCH cLinhas INTO vDesconto_Tipo, vDataVenda, vDataViagem, vLinha_Codigo, vDataSaida,
                       vHoraSaida, vHorario_Sentido, vOrigem_Codigo, vDestino_Codigo,
                       vEmbarque_Codigo, vDesembarque_Codigo, vAgencia_Codigo, vTipoVeiculo_Id,
                       vFuncionario_Id, vExclusivoWEB;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_ConsDescontoPoltrona(vDesconto_Tipo, vDataVenda, vDataViagem, vLinha_Codigo,
      vDataSaida, vHoraSaida, vHorario_Sentido, vOrigem_Codigo, vDestino_Codigo, vEmbarque_Codigo,
      vDesembarque_Codigo, vAgencia_Codigo, vTipoVeiculo_Id, vFuncionario_Id, vExclusivoWEB);
    SELECT * FROM Proc_ConsDescontoPoltrona;
  END LOOP;
  CLOSE cLinhas;
END //
DELIMITER ;
