-- The legs of a connection from an origin to a destination, one row per leg in the
-- order of the legs, when the connection runs between those two stops. Times: minutes
-- of travel = kilometres, as the schedule search's stand-in counts them; revenue: the
-- fares of the valid seated tickets of the leg's departure.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsHorariosConexoesViagens_DS(
  IN pConexao_Id INT, IN pOrigem_Id INT, IN pDestino_Id INT)
BEGIN
  SELECT x.*, IF(x.Viagem_KmPercursoTotal > 0, ROUND(x.Viagem_ReceitaTotal / x.Viagem_KmPercursoTotal, 4), 0)
           AS Viagem_ReceitaPorKm
  FROM (
  SELECT t.Id AS Trecho_Id, h.Id AS Horario_Id, IFNULL(t.Viagem_Id, 0) AS Viagem_Id, c.Id AS Conexao_Id,
         c.Descricao AS Conexao_Descricao, v.DataSaida AS Viagem_DataSaida, v.HoraSaida AS Viagem_HoraSaida,
         TIMESTAMP(v.DataSaida, v.HoraSaida) AS Viagem_DataHoraSaidaRef,
         TIMESTAMP(v.DataSaida, v.HoraSaida)
           + INTERVAL ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Inicial), 0)) MINUTE
           AS Origem_DataHoraSaida,
         TIMESTAMP(v.DataSaida, v.HoraSaida)
           + INTERVAL ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Final), 0)) MINUTE
           AS Destino_DataHoraSaida,
         v.Tipo AS Viagem_Tipo,
         CAST(ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Final), 0)
                    - IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Inicial), 0)) AS SIGNED)
           AS Viagem_Tempo,
         l.Id AS Linha_Id, l.Codigo AS Linha_Codigo,
         IF(h.Sentido = 'Ida', CONCAT(so.Nome, ' x ', sd.Nome), CONCAT(sd.Nome, ' x ', so.Nome)) AS Linha_Descricao,
         CAST(NULL AS CHAR(15)) AS Linha_Prefixo, h.Sentido AS Horario_Sentido,
         pe.Codigo AS Empresa_Codigo, pe.Nome AS Empresa_Nome,
         tv.Id AS TipoVeiculo_Id, tv.CategoriaSAT AS TipoVeiculo_Categoria,
         tv.Descricao_Reduzida AS TipoVeiculo_Categoria_DescricaoReduzida,
         VRK.Func_ViagemMapaPoltrona_Categoria(IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id)) AS CategoriaSAT_Lista,
         VRK.Func_ViagemMapaPoltrona_Categoria_DescricaoReduzida(IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id))
           AS Categoria_DescricaoReduzida_Lista,
         (SELECT GROUP_CONCAT(mi.Numero ORDER BY mi.Numero SEPARATOR ',') FROM VRK.MapaPoltronaItem mi
           WHERE mi.MapaPoltrona_Id = IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id)) AS Poltronas,
         si.Codigo AS Origem_Codigo, sf.Codigo AS Destino_Codigo,
         IFNULL((SELECT SUM(p.Tarifa) FROM DaROD.MSGPA50 p
                              WHERE p.CodLin = l.Codigo AND p.Sentido = IF(h.Sentido = 'Ida', '1', '2')
                                AND p.Saida = v.DataSaida AND p.HorInic = v.HoraSaida
                                AND p.Poltrona IS NOT NULL AND p.SitBilh = 'N'), 0) AS Viagem_ReceitaTotal,
         IFNULL(VRK.Func_ViagemKmTotal(v.Id), 0) AS Viagem_KmPercursoTotal
    FROM VRK.HorarioConexao c
    JOIN VRK.HorarioConexaoTrecho t ON t.HorarioConexao_Id = c.Id
    JOIN VRK.Horario h ON h.Id = t.Horario_Id
    JOIN VRK.Linha l ON l.Id = h.Linha_Id
    LEFT JOIN VRK.Viagem v ON v.Id = t.Viagem_Id
    LEFT JOIN VRK.Seccionamento so ON so.Id = l.SeccionamentoOrigem_Id
    LEFT JOIN VRK.Seccionamento sd ON sd.Id = l.SeccionamentoDestino_Id
    LEFT JOIN VRK.PessoaEmpresa pe ON pe.Pessoa_Id = l.Pessoa_Id
    LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = IFNULL(v.TipoVeiculo_Id, h.TipoVeiculo_Id)
    JOIN VRK.Seccionamento si ON si.Id = t.Seccionamento_Id_Inicial
    JOIN VRK.Seccionamento sf ON sf.Id = t.Seccionamento_Id_Final
   WHERE c.Id = pConexao_Id AND c.Seccionamento_Id_Origem = pOrigem_Id
     AND c.Seccionamento_Id_Destino = pDestino_Id) AS x
   ORDER BY x.Trecho_Id;
END //
DELIMITER ;
