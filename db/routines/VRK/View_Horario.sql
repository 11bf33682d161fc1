-- The schedules of the lines for selection dialogs.
CREATE OR REPLACE VIEW VRK.View_Horario AS
SELECT Horario.Id AS Horario_Id, Linha.Id AS Linha_Id, Linha.Codigo AS Linha_Codigo,
       CAST(CONCAT(IFNULL(Origem.Nome, ''), ' x ', IFNULL(Destino.Nome, '')) AS CHAR(103)) AS Linha_Descricao,
       Horario.Descricao AS Horario_Descricao, Horario.HoraSaida AS Horario_HoraSaida,
       Horario.Sentido AS Horario_Sentido, TipoVeiculo.Id AS TipoVeiculo_Id,
       TipoVeiculo.Descricao_Empresa AS TipoVeiculo_DescEmpresa,
       TipoVeiculo.Descricao_Reduzida AS TipoVeiculo_DescReduzida,
       TipoVeiculo.CategoriaSAT AS TipoVeiculo_CategoriaSAT, Horario.Intermediario AS Horario_Intermediario,
       MapaPoltrona.Id AS MapaPoltrona_Id, MapaPoltrona.Descricao AS MapaPoltrona_Descricao,
       CAST((SELECT COUNT(*) FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = MapaPoltrona.Id) AS SIGNED)
         AS MapaPoltrona_Poltronas,
       SeccRef.Id AS SeccRef_Id, SeccRef.Codigo AS SeccRef_Codigo, SeccRef.Nome AS SeccRef_Nome
  FROM VRK.Horario
  JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id
  LEFT JOIN VRK.Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id
  LEFT JOIN VRK.Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id
  LEFT JOIN VRK.TipoVeiculo ON TipoVeiculo.Id = Horario.TipoVeiculo_Id
  LEFT JOIN VRK.MapaPoltrona ON MapaPoltrona.Id = Horario.MapaPoltrona_Id
  LEFT JOIN VRK.Seccionamento SeccRef ON SeccRef.Id = Horario.Seccionamento_Id_Referencia;
