-- Stands in for the company procedure: what each payment of a ticket's sale still has
-- available for refunds, in the temporary table Proc_ConsDevolucaoPagamento (VendaPagamento_Id,
-- Tipo, ValorDisponivel, Ordem). The sale is the ticket's BP-e, plain, fiscal-printer or
-- third-party sale item, in that order. A wallet payment made with a cashback credit is
-- listed as "Cashback"; the available amount is the payment's value less its refunded
-- shares that belong to no refund or to one that was not reversed.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDevolucaoPagamento(IN pPassagem_Id INT)
BEGIN
  DECLARE vVenda INT DEFAULT NULL;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsDevolucaoPagamento;
  CREATE TEMPORARY TABLE Proc_ConsDevolucaoPagamento (
    VendaPagamento_Id INT NOT NULL,
    Tipo VARCHAR(30) NULL,
    ValorDisponivel DECIMAL(12,4) NOT NULL DEFAULT 0,
    Ordem INT NOT NULL DEFAULT 0
  );
  SET vVenda = COALESCE(
    (SELECT Venda_Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = pPassagem_Id ORDER BY Id LIMIT 1),
    (SELECT Venda_Id FROM VRK.VendaItem WHERE MSGPA50_Id = pPassagem_Id ORDER BY Id LIMIT 1),
    (SELECT Venda_Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = pPassagem_Id ORDER BY Id LIMIT 1),
    (SELECT Venda_Id FROM VRK.VendaItemTerceiro WHERE MSGPA50_Id = pPassagem_Id ORDER BY Id LIMIT 1));
  IF vVenda IS NOT NULL THEN
    INSERT INTO Proc_ConsDevolucaoPagamento (VendaPagamento_Id, Tipo, ValorDisponivel, Ordem)
    SELECT vp.Id,
           IF(vp.Tipo = 'Carteira digital' AND EXISTS(
                SELECT 1 FROM VRK.CarteiraDigitalItemVendaPagamento civp
                JOIN VRK.CarteiraDigitalItem ci ON ci.Id = civp.CarteiraDigitalItem_Id
                WHERE civp.VendaPagamento_Id = vp.Id AND ci.Tipo = 'Cashback'), 'Cashback', vp.Tipo),
           IFNULL(vp.Valor, 0) - IFNULL((SELECT SUM(r.Valor) FROM VRK.VendaPagamentoReembolso r
                 WHERE r.VendaPagamento_Id = vp.Id
                   AND NOT EXISTS(SELECT 1 FROM VRK.DevolucaoPassagemCancel dc
                                  WHERE dc.DevolucaoPassagem_Id = r.DevolucaoPassagem_Id)), 0),
           1
      FROM VRK.VendaPagamento vp
     WHERE vp.Venda_Id = vVenda;
  END IF;
END //
DELIMITER ;
