-- Stand-ins of the company database's routines the sales module calls: only their
-- arguments and result columns are fixed; the inner working is this installation's.
DELIMITER //

-- The BP-e issuer of a company at an agency: the agency's own row first, then the
-- company's row for every agency; NULL when there is none.
CREATE OR REPLACE FUNCTION VRK.Func_EmpresaBpe(EmpresaCodigo VARCHAR(10), SeccionamentoCodigo VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vId INT DEFAULT NULL;
  SELECT BPeEmpresaSeccionamento.BPeEmpresa_Id INTO vId
    FROM VRK.BPeEmpresaSeccionamento
    LEFT JOIN VRK.Seccionamento ON Seccionamento.Id = BPeEmpresaSeccionamento.Seccionamento_Id
   WHERE BPeEmpresaSeccionamento.Empresa_Codigo = EmpresaCodigo
     AND (Seccionamento.Codigo = SeccionamentoCodigo OR BPeEmpresaSeccionamento.Seccionamento_Id IS NULL)
   ORDER BY BPeEmpresaSeccionamento.Seccionamento_Id IS NULL, BPeEmpresaSeccionamento.Id
   LIMIT 1;
  RETURN vId;
END //

-- The valid tickets of a departure (line, direction, date, "hh:mm") whose ticket type
-- and fare make them a special seat of the given ticket type, on a stretch that shares
-- road with origin to destination (a seat freed before the origin counts no more).
CREATE OR REPLACE FUNCTION VRK.Func_QtdPoltronaEspecialVendida(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5), pTipoBilh VARCHAR(20), pTarifaPaga TINYINT,
    pOrigem VARCHAR(10), pDestino VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vQtd INT DEFAULT 0;
  SELECT COUNT(*) INTO vQtd FROM DaROD.MSGPA50 p
   WHERE p.CodLin = pLinha AND p.Sentido = pSentido AND p.Saida = pDataSaida AND p.HorInic = pHoraSaida
     AND p.SitBilh = 'N' AND p.Viagem IS NOT NULL AND p.Poltrona > 0 AND p.TipoBilh = pTipoBilh
     AND (pTarifaPaga IS NULL OR (pTarifaPaga = 1 AND p.Tarifa > 0) OR (pTarifaPaga = 0 AND p.Tarifa = 0))
     AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pOrigem, pDestino, p.CodEmb, p.Desemb);
  RETURN vQtd;
END //

-- One more seat of a free or partial kind may be marked while the sold seats of that kind
-- stay below the offered quantity; nothing offered: never.
CREATE OR REPLACE FUNCTION VRK.Func_VerificaPoltronaEspecial(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pOrigem VARCHAR(10), pDestino VARCHAR(10), pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5),
    pTipoGratuidade VARCHAR(40), pQtdOfertada INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE vQtd INT DEFAULT 0;
  IF COALESCE(pQtdOfertada, 0) <= 0 THEN
    RETURN 0;
  END IF;
  CASE pTipoGratuidade
    WHEN 'Idoso' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '11', 0, pOrigem, pDestino);
    WHEN 'Idoso parcial' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '11', 1, pOrigem, pDestino);
    WHEN 'Jovem' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '10', 0, pOrigem, pDestino);
    WHEN 'Jovem e Estudante parcial' THEN
      SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '10', 1, pOrigem, pDestino)
               + VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '18', 1, pOrigem, pDestino);
    WHEN 'Estudante parcial AM' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '18', 1, pOrigem, pDestino);
    WHEN 'Deficiente' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '06', 0, pOrigem, pDestino);
    ELSE SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '16', 0, pOrigem, pDestino);
  END CASE;
  RETURN IF(vQtd < pQtdOfertada, 1, 0);
END //

-- The same by ticket-type code, whatever the fare.
CREATE OR REPLACE FUNCTION VRK.Func_VerificaPoltronaEspecialPorTipoBilhete(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pOrigem VARCHAR(10), pDestino VARCHAR(10), pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5),
    pTipoBilhete VARCHAR(20), pQtdOfertada INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  IF COALESCE(pQtdOfertada, 0) <= 0 THEN
    RETURN 0;
  END IF;
  RETURN IF(VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, pTipoBilhete, NULL, pOrigem, pDestino)
            < pQtdOfertada, 1, 0);
END //

-- The next form of a key: its counter row is locked, moved on and read; an unknown key
-- answers no row.
CREATE OR REPLACE PROCEDURE VRK.Proc_CalcularSerieBilhete_DS(IN pAgencia VARCHAR(10), IN pEmpresa VARCHAR(10),
    IN pModelo VARCHAR(20))
BEGIN
  DECLARE vId INT DEFAULT NULL;
  SELECT c.Id INTO vId FROM VRK.SerieBilheteContador c
   WHERE c.Agencia = pAgencia AND c.Empresa = pEmpresa AND c.Modelo = pModelo FOR UPDATE;
  IF vId IS NOT NULL THEN
    UPDATE VRK.SerieBilheteContador SET UltimoBilhete = UltimoBilhete + 1 WHERE Id = vId;
    SELECT c.Serie, LPAD(c.UltimoBilhete, 10, '0') AS Bilhete FROM VRK.SerieBilheteContador c WHERE c.Id = vId;
  ELSE
    SELECT NULL AS Serie, NULL AS Bilhete FROM DUAL WHERE FALSE;
  END IF;
END //

-- The next SCD identifier: a new number of the sequence, zero-filled to 12.
CREATE OR REPLACE FUNCTION VRK.Func_CalcularIdenficadorSCD()
RETURNS VARCHAR(12)
MODIFIES SQL DATA
BEGIN
  INSERT INTO VRK.IdentificadorSCD () VALUES ();
  RETURN LPAD(LAST_INSERT_ID(), 12, '0');
END //

-- The validity of the printing authorisation of a stock entry: the latest validity date of
-- its items; NULL when the entry has none.
CREATE OR REPLACE FUNCTION VRK.Func_DataValidadeAIDF(pEntradaEstoque_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT MAX(i.DataValidade) FROM VRK.EntradaEstoqueItem i WHERE i.EntradaEstoque_Id = pEntradaEstoque_Id);
END //

-- The computerised ticket forms in stock of an agent at an agency, of a company (an
-- empty code: every company) and subtype (empty: every subtype), first form first, with
-- the printer the terminal uses for the product.
CREATE OR REPLACE PROCEDURE VRK.Proc_EstoqueInformatizadoDisponivel1(IN pSeccionamento VARCHAR(10),
    IN pFuncionario VARCHAR(10), IN pEmpresa VARCHAR(10), IN pSubTipo VARCHAR(30), IN pTerminal VARCHAR(20))
BEGIN
  SELECT PessoaEmpresa.Codigo AS Empresa_Codigo, ModeloImpresso.Codigo AS Modelo_Codigo,
         SerieImpresso.Codigo AS Serie_Codigo, ProdutoIndividual.Numero AS Bilhete_Numero,
         ProdutoImpresso.SubTipo, ProdutoImpressora.Impressora
    FROM VRK.ProdutoIndividual
    JOIN VRK.Produto ON Produto.Id = ProdutoIndividual.Produto_Id
    JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = Produto.Pessoa_Id_Empresa
    JOIN VRK.ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id
    JOIN VRK.ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id
    JOIN VRK.SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id
    JOIN VRK.Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id
    JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ProdutoIndividual.Pessoa_Id_Funcionario
    LEFT JOIN VRK.ProdutoImpressora ON ProdutoImpressora.Produto_Id = Produto.Id
         AND ProdutoImpressora.SeccionamentoPDV_Id = CAST(pTerminal AS SIGNED)
   WHERE ProdutoImpresso.Tipo = 'Passagem' AND ProdutoImpresso.Informatizado = 1
     AND ProdutoIndividual.Utilizado = 0 AND ProdutoIndividual.Cancelado = 0
     AND ProdutoIndividual.Destruido = 0 AND ProdutoIndividual.EmTransito = 0
     AND Seccionamento.Codigo = pSeccionamento AND PessoaFuncionario.Codigo = pFuncionario
     AND (pEmpresa = '' OR PessoaEmpresa.Codigo = pEmpresa)
     AND (pSubTipo = '' OR ProdutoImpresso.SubTipo = pSubTipo)
   ORDER BY PessoaEmpresa.Codigo, ModeloImpresso.Codigo, SerieImpresso.Codigo, ProdutoIndividual.Numero;
END //

-- The progressive discount of a rule on a fare, left in the session's temporary table of
-- the routine's name (Tarifa, TarifaLiquida, DesctoEfetivoRecibo): the rule's own fare when
-- it has one, else the net fare (fare less the resource discount); the receipt's discount
-- is the rule's percentage of the net fare, rounded to cents.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaDesconto(
  IN pTarifa_Real DECIMAL(12,4), IN pTarifa_DesctoRecurso DECIMAL(12,4), IN pDescto_TipoTarifa VARCHAR(20),
  IN pDescto_Percentagem DECIMAL(10,4), IN pDescto_ValorTarifa DECIMAL(12,4), IN pDescto_ValorLiquido DECIMAL(12,4),
  IN pDescto_ValorCheio DECIMAL(12,4))
BEGIN
  DECLARE vBase DECIMAL(12,4) DEFAULT COALESCE(pTarifa_Real, 0) - COALESCE(pTarifa_DesctoRecurso, 0);
  DECLARE vTarifa DECIMAL(12,4) DEFAULT IF(COALESCE(pDescto_ValorTarifa, 0) > 0, pDescto_ValorTarifa, vBase);
  DECLARE vRecibo DECIMAL(12,4) DEFAULT ROUND(vBase * COALESCE(pDescto_Percentagem, 0) / 100, 2);
  DROP TEMPORARY TABLE IF EXISTS VRK.Proc_ConsTarifaDesconto;
  CREATE TEMPORARY TABLE VRK.Proc_ConsTarifaDesconto (
    Tarifa DECIMAL(12,4), TarifaLiquida DECIMAL(12,4), DesctoEfetivoRecibo DECIMAL(12,4));
  INSERT INTO VRK.Proc_ConsTarifaDesconto VALUES (vTarifa, vTarifa - vRecibo, vRecibo);
END //

DELIMITER ;
