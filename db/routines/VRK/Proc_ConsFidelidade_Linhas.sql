-- The loyalty rule of many rows in one statement: Proc_ConsFidelidade still answers each
-- row. pLinhas is a JSON array with one array per row, the procedure's 11 arguments in
-- order as texts (or null), as the row's own CALL would give them; one result set comes
-- back per row, in the rows' order, the one the row's CALL answers.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsFidelidade_Linhas(IN pLinhas LONGTEXT)
BEGIN
  DECLARE vFim INT DEFAULT 0;
  DECLARE vVendaData DATE;
  DECLARE vViagemData DATE;
  DECLARE vLinha_Id INT;
  DECLARE vHorario_Id INT;
  DECLARE vViagem_Id INT;
  DECLARE vOrigemCodigo VARCHAR(10);
  DECLARE vDestinoCodigo VARCHAR(10);
  DECLARE vEmbarqueCodigo VARCHAR(10);
  DECLARE vDesembarqueCodigo VARCHAR(10);
  DECLARE vAgencia_Id INT;
  DECLARE vCanal VARCHAR(30);
  DECLARE cLinhas CURSOR FOR
    SELECT VendaData, ViagemData, Linha_Id, Horario_Id, Viagem_Id, OrigemCodigo, DestinoCodigo,
           EmbarqueCodigo, DesembarqueCodigo, Agencia_Id, Canal
      FROM JSON_TABLE(pLinhas, '$[*]' COLUMNS (N FOR ORDINALITY,
        VendaData DATE PATH '$[0]', ViagemData DATE PATH '$[1]', Linha_Id INT PATH '$[2]',
        Horario_Id INT PATH '$[3]', Viagem_Id INT PATH '$[4]', OrigemCodigo VARCHAR(10) PATH '$[5]',
        DestinoCodigo VARCHAR(10) PATH '$[6]', EmbarqueCodigo VARCHAR(10) PATH '$[7]',
        DesembarqueCodigo VARCHAR(10) PATH '$[8]', Agencia_Id INT PATH '$[9]', Canal VARCHAR(30)
        PATH '$[10]')) AS j
     ORDER BY N;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  OPEN cLinhas;
  linhas: LOOP
    -- A procedure that reads nothing into its variables raises "no data" here too.
    SET vFim = 0;
    FETCH cLinhas INTO vVendaData, vViagemData, vLinha_Id, vHorario_Id, vViagem_Id, vOrigemCodigo,
                       vDestinoCodigo, vEmbarqueCodigo, vDesembarqueCodigo, vAgencia_Id, vCanal;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_ConsFidelidade(vVendaData, vViagemData, vLinha_Id, vHorario_Id, vViagem_Id,
      vOrigemCodigo, vDestinoCodigo, vEmbarqueCodigo, vDesembarqueCodigo, vAgencia_Id, vCanal);
  END LOOP;
  CLOSE cLinhas;
END //
DELIMITER ;
