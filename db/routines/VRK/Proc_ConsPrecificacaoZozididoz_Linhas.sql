-- The outside pricing rule of many rows in one statement: Proc_ConsPrecificacaoZozididoz still answers each
-- row. pLinhas is a JSON array with one array per row, the procedure's 12 arguments in
-- order as texts (or null), as the row's own CALL would give them; one result set comes
-- back per row, in the rows' order, the one the row's CALL answers.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPrecificacaoZozididoz_Linhas(IN pLinhas LONGTEXT)
BEGIN
  DECLARE vFim INT DEFAULT 0;
  DECLARE vVendaData DATE;
  DECLARE vViagemData DATE;
  DECLARE vLinha_Id INT;
  DECLARE vHorario_Id INT;
  DECLARE vViagem_Id INT;
  DECLARE vOrigem_Id INT;
  DECLARE vDestino_Id INT;
  DECLARE vEmbarque_Id INT;
  DECLARE vDesembarque_Id INT;
  DECLARE vCategoria_Id INT;
  DECLARE vAgencia_Id INT;
  DECLARE vFuncionario_Id INT;
  DECLARE cLinhas CURSOR FOR
    SELECT VendaData, ViagemData, Linha_Id, Horario_Id, Viagem_Id, Origem_Id, Destino_Id,
           Embarque_Id, Desembarque_Id, Categoria_Id, Agencia_Id, Funcionario_Id
      FROM JSON_TABLE(pLinhas, '$[*]' COLUMNS (N FOR ORDINALITY,
        VendaData DATE PATH '$[0]', ViagemData DATE PATH '$[1]', Linha_Id INT PATH '$[2]',
        Horario_Id INT PATH '$[3]', Viagem_Id INT PATH '$[4]', Origem_Id INT PATH '$[5]', Destino_Id
        INT PATH '$[6]', Embarque_Id INT PATH '$[7]', Desembarque_Id INT PATH '$[8]', Categoria_Id
        INT PATH '$[9]', Agencia_Id INT PATH '$[10]', Funcionario_Id INT PATH '$[11]')) AS j
     ORDER BY N;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  OPEN cLinhas;
  linhas: LOOP
    -- A procedure that reads nothing into its variables raises "no data" here too.
    SET vFim = 0;
    FETCH cLinhas INTO vVendaData, vViagemData, vLinha_Id, vHorario_Id, vViagem_Id, vOrigem_Id,
                       vDestino_Id, vEmbarque_Id, vDesembarque_Id, vCategoria_Id, vAgencia_Id,
                       vFuncionario_Id;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_ConsPrecificacaoZozididoz(vVendaData, vViagemData, vLinha_Id, vHorario_Id,
      vViagem_Id, vOrigem_Id, vDestino_Id, vEmbarque_Id, vDesembarque_Id, vCategoria_Id,
      vAgencia_Id, vFuncionario_Id);
  END LOOP;
  CLOSE cLinhas;
END //
DELIMITER ;
