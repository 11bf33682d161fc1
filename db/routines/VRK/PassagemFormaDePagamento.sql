-- Stand-in: how a ticket was paid: one row per payment (and payment item) of the sale
-- given, or of the ticket's own sale when the sale given is 0.
DELIMITER //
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
