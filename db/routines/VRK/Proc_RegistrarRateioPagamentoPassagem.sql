-- The sale's recorded payments spread over its live tickets: one VendaPagamentoPassagem
-- row per payment and ticket (kept when already there), with the ticket's share of the
-- payment in proportion to the fares.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_RegistrarRateioPagamentoPassagem(IN pVenda_Id INT)
BEGIN
  DECLARE vTotal DECIMAL(20,4);
  DECLARE vQtd INT;
  SELECT SUM(IFNULL(P.Tarifa, 0)), COUNT(*) INTO vTotal, vQtd
    FROM VRK.VendaItemBPe AS VI JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id
   WHERE VI.Venda_Id = pVenda_Id AND P.SitBilh IN ('N', 'E');
  INSERT IGNORE INTO VRK.VendaPagamentoPassagem (VendaPagamento_Id, Passagem_Id, Valor)
    SELECT VP.Id, P.Id,
           VRK.Func_ArredondarPar(IF(IFNULL(vTotal, 0) = 0, VP.Valor / vQtd, VP.Valor * IFNULL(P.Tarifa, 0) / vTotal))
      FROM VRK.VendaPagamento AS VP
      JOIN VRK.VendaItemBPe AS VI ON VI.Venda_Id = VP.Venda_Id
      JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id
     WHERE VP.Venda_Id = pVenda_Id AND P.SitBilh IN ('N', 'E');
END //
DELIMITER ;
