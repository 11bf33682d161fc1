-- Stand-ins of the company database's routines the ticket and sale queries and the
-- sale-side checks call: only their arguments and result columns are fixed; the inner
-- working is this installation's, the least that makes the callers' paths real.
DELIMITER //

-- The tickets of a sale (every item table), with the outward-and-return pairing.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsVendaItem1(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.TipoBilh, p.SitBilh, p.CodOrig, p.CodDes,
         p.CodEmb, p.Desemb, p.Tarifa,
         COALESCE((SELECT MIN(c.Id) FROM VRK.PassagemVendaCasada c
                    WHERE c.Passagem_Id_Ida = p.Id OR c.Passagem_Id_Volta = p.Id), 0) AS PassagemVendaCasada
    FROM (SELECT MSGPA50_Id, Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
    JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
   ORDER BY i.Id, p.Id;
END //

-- The tickets of a sale that may still be cancelled (normal or issued).
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPassagemCancelamento(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.SitBilh, p.TipoBilh, p.Tarifa, p.NomePass
    FROM (SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
    JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
   WHERE p.SitBilh IN ('N', 'E')
   ORDER BY p.Id;
END //

-- The line and prefix of a trip's leg: the trip's line and its first prefix, left in a
-- temporary table of the procedure's name.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPrefixoLinhaTrecho(IN pViagem_Id INT, IN pOrigem_Id INT,
    IN pDestino_Id INT, IN pCategoria_Codigo VARCHAR(10), IN pPassagem_Tipo VARCHAR(30))
MODIFIES SQL DATA
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsPrefixoLinhaTrecho;
  CREATE TEMPORARY TABLE Proc_ConsPrefixoLinhaTrecho (Linha_Id INT, Linha_Prefixo VARCHAR(15));
  INSERT INTO Proc_ConsPrefixoLinhaTrecho (Linha_Id, Linha_Prefixo)
    SELECT h.Linha_Id,
           (SELECT pl.Prefixo FROM VRK.PrefixoLinha pl WHERE pl.Linha_Id = h.Linha_Id ORDER BY pl.Id LIMIT 1)
      FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id
     WHERE v.Id = pViagem_Id;
END //

-- Travel-insurance amount of a ticket: its insurance voucher's fare.
CREATE OR REPLACE FUNCTION VRK.Func_ValorSeguroViagem(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(s.Tarifa), 0) INTO v
    FROM VRK.PassagemVinculo pv JOIN DaROD.MSGPA50 s ON s.Id = pv.Passagem_Id_Vinculada
   WHERE pv.Passagem_Id_Principal = pPassagem_Id AND pv.Tipo = 11;
  RETURN v;
END //

-- A ticket's discounts of one kind ("Líquido": all kinds).
CREATE OR REPLACE FUNCTION VRK.Func_DescontoTipo(pTipo VARCHAR(20), pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(d.ValorDesconto), 0) INTO v
    FROM DaROD.MSGPA50 p
    JOIN DaROD.DescontoItem d ON d.Empresa = p.Codigo AND d.Modelo = TRIM(p.Modelo)
                             AND d.Serie = TRIM(p.Serie) AND d.Bilhete = p.Bilhete
   WHERE p.Id = pPassagem_Id AND (pTipo = 'Líquido' OR d.Tipo = pTipo);
  RETURN v;
END //

-- "origin x destination" names of a line.
CREATE OR REPLACE FUNCTION VRK.Func_LinhaDescricao(pLinha_Codigo VARCHAR(10))
RETURNS VARCHAR(120)
READS SQL DATA
BEGIN
  DECLARE v VARCHAR(120) DEFAULT '';
  SELECT CONCAT(COALESCE(o.Nome, '?'), ' x ', COALESCE(d.Nome, '?')) INTO v
    FROM VRK.Linha l
    LEFT JOIN VRK.Seccionamento o ON o.Id = l.SeccionamentoOrigem_Id
    LEFT JOIN VRK.Seccionamento d ON d.Id = l.SeccionamentoDestino_Id
   WHERE l.Codigo = pLinha_Codigo LIMIT 1;
  RETURN v;
END //

-- What was paid for a ticket before it was substituted: its complement's total paid.
CREATE OR REPLACE FUNCTION VRK.FUNC_SubstituicaoValorPago(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(MAX(c.ValorTotalPago), 0) INTO v
    FROM DaROD.MSGPA50Complemento c WHERE c.MSGPA50_Id = pPassagem_Id;
  RETURN v;
END //

-- The sale of a ticket key (company code, trimmed model and series, number).
CREATE OR REPLACE FUNCTION VRK.Func_BilheteVenda_Id(pCodigo VARCHAR(5), pModelo VARCHAR(10),
    pSerie VARCHAR(5), pBilhete VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SELECT COALESCE(MAX(i.Venda_Id), 0) INTO v
    FROM DaROD.MSGPA50 p
    JOIN (SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItem
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemECF
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemBPe
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemTerceiro) i ON i.MSGPA50_Id = p.Id
   WHERE p.Codigo = pCodigo AND TRIM(p.Modelo) = pModelo AND TRIM(p.Serie) = pSerie AND p.Bilhete = pBilhete;
  RETURN v;
END //

-- Items of a sale, and those whose ticket is still valid.
CREATE OR REPLACE FUNCTION VRK.Func_QtdItensVenda(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id);
END //

CREATE OR REPLACE FUNCTION VRK.Func_QtdItensVendaAtivo(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT COUNT(*)
            FROM (SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
            JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
           WHERE p.SitBilh IN ('N', 'E'));
END //

-- Whether a BP-e is issued: the most specific configuration row wins; a NULL argument, like
-- a NULL column, matches anything.
CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPe(pAgencia_Id INT, pViagem_Id INT, pEmbarque_Id INT,
    pTipoBilhete_Codigo VARCHAR(2), pTarifa DECIMAL(12,2))
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE v TINYINT DEFAULT 0;
  SELECT c.EmitirBPe INTO v FROM VRK.ConfigEmitirBPe c
   WHERE (c.Seccionamento_Id IS NULL OR pAgencia_Id IS NULL OR c.Seccionamento_Id = pAgencia_Id)
     AND (c.Viagem_Id IS NULL OR pViagem_Id IS NULL OR c.Viagem_Id = pViagem_Id)
     AND (c.Embarque_Id IS NULL OR pEmbarque_Id IS NULL OR c.Embarque_Id = pEmbarque_Id)
     AND (c.TipoBilhete_Codigo IS NULL OR pTipoBilhete_Codigo IS NULL OR c.TipoBilhete_Codigo = pTipoBilhete_Codigo)
     AND (c.TarifaMinima IS NULL OR pTarifa IS NULL OR pTarifa >= c.TarifaMinima)
   ORDER BY (c.Seccionamento_Id IS NOT NULL) + (c.Viagem_Id IS NOT NULL) + (c.Embarque_Id IS NOT NULL)
            + (c.TipoBilhete_Codigo IS NOT NULL) DESC, c.Id
   LIMIT 1;
  RETURN v;
END //

CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPeTipoBilhete(pAgencia_Id INT, pViagem_Id INT,
    pTipoBilhete_Codigo VARCHAR(2), pTarifa DECIMAL(12,2))
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN VRK.Func_ConsConfigEmitirBPe(pAgencia_Id, pViagem_Id, NULL, pTipoBilhete_Codigo, pTarifa);
END //

CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPeEmbarque(pAgencia_Id INT, pViagem_Id INT, pEmbarque_Id INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN VRK.Func_ConsConfigEmitirBPe(pAgencia_Id, pViagem_Id, pEmbarque_Id, NULL, NULL);
END //

-- The item of a trip at an agency (its route stop); NULL when the trip does not stop there.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItem(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT NULL;
  SELECT vi.Id INTO v FROM VRK.ViagemItem vi
    JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
   WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id
   ORDER BY vi.Id LIMIT 1;
  RETURN v;
END //

DELIMITER ;
