-- The ticket this one replaced (substitution link, type 3) into a temporary table of the
-- procedure's own name: its id, sale date, key and the first payment plan of its sale.
-- A ticket that replaced none leaves the table empty. The table lives on the caller's
-- connection, so concurrent sessions never see each other's rows.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPassagemOriginal(IN pPassagem_Id INT)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsPassagemOriginal;
  CREATE TEMPORARY TABLE Proc_ConsPassagemOriginal (
    Id INT NULL, Venda DATE NULL, Codigo VARCHAR(5) NULL, Modelo VARCHAR(10) NULL,
    Serie VARCHAR(5) NULL, Bilhete VARCHAR(10) NULL, FormaPagamento VARCHAR(60) NULL);
  INSERT INTO Proc_ConsPassagemOriginal (Id, Venda, Codigo, Modelo, Serie, Bilhete, FormaPagamento)
  SELECT o.Id, o.Venda, o.Codigo, o.Modelo, o.Serie, o.Bilhete,
         (SELECT pp.Descricao
            FROM VRK.VendaPlanoAcerto vpa
            JOIN VRK.PlanoAcerto pa ON pa.Id = vpa.PlanoAcerto_Id
            JOIN VRK.PlanoPagto pp ON pp.Id = pa.PlanoPagto_Id
           WHERE vpa.Venda_Id = COALESCE(
                   (SELECT b.Venda_Id FROM VRK.VendaItemBPe b WHERE b.MSGPA50_Id = o.Id ORDER BY b.Id LIMIT 1),
                   (SELECT i.Venda_Id FROM VRK.VendaItem i WHERE i.MSGPA50_Id = o.Id ORDER BY i.Id LIMIT 1))
           ORDER BY vpa.Id LIMIT 1)
    FROM VRK.PassagemVinculo v
    JOIN DaROD.MSGPA50 o ON o.Id = v.Passagem_Id_Principal
   WHERE v.Passagem_Id_Vinculada = pPassagem_Id AND v.Tipo = 3
   ORDER BY v.Id LIMIT 1;
END //
DELIMITER ;
