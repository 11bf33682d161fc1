-- Refund of a phone sale after the fact. Stands in for the company procedure: the ALP
-- paid under that receipt code (its card-terminal transaction's code or its receipt row's
-- code) gets its refund row, once; the last two arguments are not read.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_AlpTelevenda_Devolucao(pCodigoRecebimento VARCHAR(50), pUsuario_Id INT,
                                                            pPessoa_Id_AgenteEmitente INT,
                                                            pSeccionamento_Id_AgenciaEmitente INT,
                                                            pDataOperacao DATE, pDataRegistro DATE,
                                                            pHoraRegistro TIME, pObs VARCHAR(50),
                                                            pReservado1 INT, pReservado2 INT)
MODIFIES SQL DATA
BEGIN
  INSERT INTO VRK.AlpDevolucao (Alp_Id, Situacao, DataOperacao, DataRegistro, HoraRegistro, Usuario_Id, Obs,
                                Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente, CodigoDevolucao)
  SELECT a.Id, 1, pDataOperacao, pDataRegistro, pHoraRegistro, pUsuario_Id, pObs, pPessoa_Id_AgenteEmitente,
         pSeccionamento_Id_AgenciaEmitente, pCodigoRecebimento
    FROM VRK.ALP a
   WHERE (EXISTS (SELECT 1 FROM VRK.AlpAcertoTEF x JOIN VRK.AcertoTEF t ON t.Id = x.AcertoTEF_Id
                   WHERE x.ALP_Id = a.Id AND t.Codigo = pCodigoRecebimento)
          OR EXISTS (SELECT 1 FROM VRK.AlpRecebimento r WHERE r.ALP_Id = a.Id
                      AND r.CodigoRecebimento = pCodigoRecebimento))
     AND NOT EXISTS (SELECT 1 FROM VRK.AlpDevolucao d WHERE d.Alp_Id = a.Id)
   ORDER BY a.Id
   LIMIT 1;
END //
DELIMITER ;
