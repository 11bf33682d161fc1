DELIMITER //

-- Stand-in: the ticket a chain of substitutions started from. Follows the substitution
-- links back from the ticket (at most 20 steps); a ticket without one is its own original.
CREATE OR REPLACE FUNCTION VRK.Func_PassagemOriginal(pPassagem_Id INT) RETURNS INT
READS SQL DATA
BEGIN
  DECLARE atual INT DEFAULT pPassagem_Id;
  DECLARE anterior INT DEFAULT NULL;
  DECLARE passos INT DEFAULT 0;
  laco: WHILE passos < 20 DO
    SET anterior = NULL;
    SELECT Passagem_Id_Principal INTO anterior FROM VRK.PassagemVinculo
      WHERE Passagem_Id_Vinculada = atual AND TipoSubstituicao IS NOT NULL
      ORDER BY Id LIMIT 1;
    IF anterior IS NULL OR anterior = atual THEN LEAVE laco; END IF;
    SET atual = anterior;
    SET passos = passos + 1;
  END WHILE;
  RETURN atual;
END //

DELIMITER ;

DELIMITER //

-- Stand-ins: the platform and the time from the start of a trip at an agency, from the
-- trip's stop at that agency (the first one); NULL when the trip does not stop there.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItemPlataforma(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS VARCHAR(10)
READS SQL DATA
BEGIN
  RETURN (SELECT vi.Plataforma FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //

CREATE OR REPLACE FUNCTION VRK.Func_ViagemItem_TempoTotal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT vi.TempoTotal FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //

DELIMITER ;

DELIMITER //

-- Stand-in: a new discount-coupon code at every call: the next number of the coupon
-- sequence in base 36 (so no two calls share a code) followed by four random base-36
-- characters (so the next code cannot be guessed from the last one).
CREATE OR REPLACE FUNCTION VRK.Func_CalcularCupomDesconto() RETURNS VARCHAR(30)
NOT DETERMINISTIC
MODIFIES SQL DATA
BEGIN
  RETURN CONCAT(LPAD(CONV(NEXTVAL(VRK.SeqCupomDesconto), 10, 36), 6, '0'),
                LPAD(CONV(FLOOR(RAND() * 1679616), 10, 36), 4, '0'));
END //

-- Stand-in: how a ticket was paid: one row per payment (and payment item) of the sale
-- given, or of the ticket's own sale when the sale given is 0.
CREATE OR REPLACE PROCEDURE VRK.PassagemFormaDePagamento(IN pPassagem_Id INT, IN pVenda_Id INT)
READS SQL DATA
BEGIN
  DECLARE venda INT DEFAULT IFNULL(pVenda_Id, 0);
  IF venda = 0 THEN
    SELECT Item.Venda_Id INTO venda FROM (
        SELECT Venda_Id, MSGPA50_Id, Id FROM VRK.VendaItemBPE WHERE MSGPA50_Id = pPassagem_Id
        UNION ALL SELECT Venda_Id, MSGPA50_Id, Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = pPassagem_Id
        UNION ALL SELECT Venda_Id, MSGPA50_Id, Id FROM VRK.VendaItem WHERE MSGPA50_Id = pPassagem_Id) AS Item
      ORDER BY Item.Id LIMIT 1;
  END IF;
  SELECT pPassagem_Id AS Passagem_Id, Pagamento.Venda_Id, Pagamento.Id AS VendaPagamento_Id,
         Pagamento.Tipo AS FormaDePagamento, Pagamento.Valor, PagamentoItem.Operacao,
         PagamentoItem.QtdParcela, PagamentoItem.Operadora, PagamentoItem.AutorizacaoCodigo,
         Pagamento.DataHoraRegistro
    FROM VRK.VendaPagamento AS Pagamento
    LEFT JOIN VRK.VendaPagamentoItem AS PagamentoItem ON PagamentoItem.VendaPagamento_Id = Pagamento.Id
   WHERE Pagamento.Venda_Id = venda
   ORDER BY Pagamento.Id, PagamentoItem.Id;
END //

DELIMITER ;
