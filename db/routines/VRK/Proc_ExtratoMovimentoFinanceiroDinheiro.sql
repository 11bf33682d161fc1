-- Stands in for the company procedure: an agency's cash movements of one day, in time
-- order: cash received by its confirmed, uncancelled sales ("Venda") and cash paid back
-- by its confirmed refunds ("Devolução"); the integration columns carry the amount, no
-- difference and the source row's id.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ExtratoMovimentoFinanceiroDinheiro(IN pSeccionamento_Codigo VARCHAR(10),
                                                                        IN pDataOperacao DATE)
BEGIN
  SELECT m.OperacaoData, m.OperacaoTipo, m.OperacaoHistorico, m.OperacaoValor,
         m.OperacaoValor AS IntegracaoValor, CAST(0 AS DECIMAL(12,2)) AS IntegracaoDiferenca, m.IntegracaoChave
    FROM (
      SELECT vp.DataHoraRegistro AS OperacaoData, 'Venda' AS OperacaoTipo,
             CONCAT('Venda ', v.Id) AS OperacaoHistorico, CAST(vp.Valor AS DECIMAL(12,2)) AS OperacaoValor,
             vp.Id AS IntegracaoChave
        FROM VRK.VendaPagamento vp
        JOIN VRK.Venda v ON v.Id = vp.Venda_Id
        JOIN VRK.Seccionamento s ON s.Id = v.Seccionamento_Id
       WHERE s.Codigo = pSeccionamento_Codigo AND v.DataRegistro = pDataOperacao AND v.Confirmada = 1
         AND vp.Tipo = 'Dinheiro'
         AND NOT EXISTS (SELECT 1 FROM VRK.VendaCancelamento c WHERE c.Venda_Id = v.Id)
      UNION ALL
      SELECT TIMESTAMP(d.DataRegistro, COALESCE(d.HoraRegistro, '00:00:00')), 'Devolução',
             CONCAT('Devolução ', d.Id), CAST(SUM(i.ValorDinheiro) AS DECIMAL(12,2)), d.Id
        FROM VRK.DevolucaoPassagem d
        JOIN VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = d.Id
        JOIN VRK.Seccionamento s ON s.Id = d.Seccionamento_Id_AgenciaEmitente
       WHERE s.Codigo = pSeccionamento_Codigo AND d.DataOperacao = pDataOperacao AND d.Confirmada = 1
       GROUP BY d.Id
      HAVING SUM(i.ValorDinheiro) <> 0) m
   ORDER BY m.OperacaoData, m.IntegracaoChave;
END //
DELIMITER ;
