-- Search of bus-in-transit entries. Stands in for the company procedure: the filters it
-- takes (NULL: no filter) select entries by agency, period, line, direction, trip, vehicle
-- and crew; every row also carries the arguments as received, so a caller can see what it
-- passed.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsCarroTransito(
    IN pSeccionamento_Codigo VARCHAR(10), IN pDataChegadaInicial DATE, IN pDataSaidaInicial DATE,
    IN pDataRegistroInicial DATE, IN pDataChegadaFinal DATE, IN pDataSaidaFinal DATE,
    IN pDataRegistroFinal DATE, IN pLinha_Codigo VARCHAR(10), IN pHorario_Sentido VARCHAR(5),
    IN pViagem_DataSaida DATE, IN pViagem_HoraSaida TIME, IN pViagem_MapaViagem INT,
    IN pViagem_Tipo VARCHAR(20), IN pViagem_Intermediaria TINYINT, IN pVeiculo_Codigo VARCHAR(10),
    IN pCobrador_Codigo VARCHAR(20), IN pMotorista_Codigo VARCHAR(20), IN pVisualizarReceita TINYINT,
    IN pOrdem INT)
READS SQL DATA
BEGIN
  SELECT ct.Id AS CarroTransito_Id, v.Id AS Viagem_Id, l.Codigo AS Linha_Codigo, h.Sentido AS Horario_Sentido,
         s.Codigo AS Seccionamento_Codigo, s.Nome AS Seccionamento_Nome, v.DataSaida AS Viagem_DataSaida,
         v.HoraSaida AS Viagem_HoraSaida, v.MapaViagem AS Viagem_MapaViagem, ct.DataChegada, ct.HoraChegada,
         ct.DataSaida, ct.HoraSaida, ct.DataRegistro, ct.HoraRegistro, ct.PassChegada, ct.PassEmbarque,
         ct.PassSaida, ct.Importado,
         pSeccionamento_Codigo AS Arg_Seccionamento_Codigo, pDataChegadaInicial AS Arg_DataChegadaInicial,
         pDataSaidaInicial AS Arg_DataSaidaInicial, pDataRegistroInicial AS Arg_DataRegistroInicial,
         pDataChegadaFinal AS Arg_DataChegadaFinal, pDataSaidaFinal AS Arg_DataSaidaFinal,
         pDataRegistroFinal AS Arg_DataRegistroFinal, pLinha_Codigo AS Arg_Linha_Codigo,
         pHorario_Sentido AS Arg_Horario_Sentido, pViagem_DataSaida AS Arg_Viagem_DataSaida,
         pViagem_HoraSaida AS Arg_Viagem_HoraSaida, pViagem_MapaViagem AS Arg_Viagem_MapaViagem,
         pViagem_Tipo AS Arg_Viagem_Tipo, pViagem_Intermediaria AS Arg_Viagem_Intermediaria,
         pVeiculo_Codigo AS Arg_Veiculo_Codigo, pCobrador_Codigo AS Arg_Cobrador_Codigo,
         pMotorista_Codigo AS Arg_Motorista_Codigo, pVisualizarReceita AS Arg_VisualizarReceita,
         pOrdem AS Arg_Ordem
    FROM VRK.CarroTransito ct
    JOIN VRK.ViagemItem vi ON vi.Id = ct.ViagemItem_Id
    JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
    JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id
    JOIN VRK.Viagem v ON v.Id = vi.Viagem_Id
    JOIN VRK.Horario h ON h.Id = v.Horario_Id
    JOIN VRK.Linha l ON l.Id = h.Linha_Id
   WHERE (pSeccionamento_Codigo IS NULL OR s.Codigo = pSeccionamento_Codigo)
     AND (pDataChegadaInicial IS NULL OR ct.DataChegada >= pDataChegadaInicial)
     AND (pDataChegadaFinal IS NULL OR ct.DataChegada <= pDataChegadaFinal)
     AND (pDataSaidaInicial IS NULL OR ct.DataSaida >= pDataSaidaInicial)
     AND (pDataSaidaFinal IS NULL OR ct.DataSaida <= pDataSaidaFinal)
     AND (pDataRegistroInicial IS NULL OR ct.DataRegistro >= pDataRegistroInicial)
     AND (pDataRegistroFinal IS NULL OR ct.DataRegistro <= pDataRegistroFinal)
     AND (pLinha_Codigo IS NULL OR l.Codigo = pLinha_Codigo)
     AND (pHorario_Sentido IS NULL OR h.Sentido = pHorario_Sentido)
     AND (pViagem_DataSaida IS NULL OR v.DataSaida = pViagem_DataSaida)
     AND (pViagem_HoraSaida IS NULL OR v.HoraSaida = pViagem_HoraSaida)
     AND (pViagem_MapaViagem IS NULL OR v.MapaViagem = pViagem_MapaViagem)
     AND (pViagem_Tipo IS NULL OR v.Tipo = pViagem_Tipo)
     AND (pViagem_Intermediaria IS NULL OR v.Intermediaria = pViagem_Intermediaria)
     AND (pVeiculo_Codigo IS NULL OR EXISTS (SELECT 1 FROM VRK.ViagemVeiculo vv JOIN VRK.Veiculo ve ON ve.Id = vv.Veiculo_Id
                                              WHERE vv.ViagemItem_Id = vi.Id AND ve.Codigo = pVeiculo_Codigo))
     AND (pCobrador_Codigo IS NULL OR EXISTS (SELECT 1 FROM VRK.ViagemCobrador vc
                                               JOIN VRK.PessoaFuncionario pf ON pf.Pessoa_Id = vc.Pessoa_Id_Cobrador
                                              WHERE vc.ViagemItem_Id = vi.Id AND pf.Codigo = pCobrador_Codigo))
     AND (pMotorista_Codigo IS NULL OR EXISTS (SELECT 1 FROM VRK.ViagemMotorista vm
                                                JOIN VRK.PessoaFuncionario pf ON pf.Pessoa_Id = vm.Pessoa_Id_Motorista
                                               WHERE vm.ViagemItem_Id_Origem = vi.Id AND pf.Codigo = pMotorista_Codigo))
   ORDER BY CASE WHEN pOrdem = 1 THEN v.DataSaida END, ct.Id;
END //
DELIMITER ;
