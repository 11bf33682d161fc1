-- The own pricing rule of a stretch: the trip's own rule before a general one. The first
-- column is the rule's base price, normalised (Preco, else PrecoApNenhum, else
-- PrecoEspacoNenhum); the named columns follow as stored. No row without a rule.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacao //
CREATE PROCEDURE VRK.Proc_ConsPrecificacao(
  IN pTarifaBase DECIMAL(12,4), IN pTarifaTipo VARCHAR(20), IN pVendaData DATE, IN pVendaHora TIME,
  IN pViagemData DATE, IN pViagemHora TIME, IN pViagem_Id INT, IN pCategoria_Id INT, IN pOrigem_Id INT,
  IN pDestino_Id INT, IN pEmbarque_Id INT, IN pDesembarque_Id INT, IN pAgencia_Id INT, IN pCanalVenda VARCHAR(30))
BEGIN
  SELECT CASE WHEN Preco <> 0 THEN Preco WHEN PrecoApNenhum <> 0 THEN PrecoApNenhum ELSE PrecoEspacoNenhum END
           AS TarifaPrecificada,
         Id AS Precificacao_Id, PrecificacaoPorPoltrona, Preco, PrecoApOtimo, PrecoApBom, PrecoApMedio,
         PrecoApMinimo, PrecoApNenhum, PrecoEspacoPanoramico, PrecoEspacoConfort, PrecoEspacoEconomico,
         PrecoEspacoMulher, PrecoEspacoNenhum, MemoriaCalculo, pCanalVenda AS Param_CanalVenda, pTarifaTipo AS Param_TarifaTipo
    FROM VRK.PrecificacaoRegra
   WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
     AND (Viagem_Id IS NULL OR Viagem_Id = pViagem_Id)
     AND (Categoria_Id IS NULL OR Categoria_Id = pCategoria_Id)
   ORDER BY Viagem_Id IS NULL, Id LIMIT 1;
END //
DELIMITER ;
