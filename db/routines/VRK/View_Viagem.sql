-- The trips with their line, company, schedule and vehicle type.
CREATE OR REPLACE VIEW VRK.View_Viagem AS
SELECT Viagem.Id AS Viagem_Id, Linha.Id AS Linha_Id, Linha.Codigo AS Linha_Codigo,
       CAST(IF(Horario.Sentido = 'Ida', CONCAT(IFNULL(Origem.Nome, ''), ' x ', IFNULL(Destino.Nome, '')),
               CONCAT(IFNULL(Destino.Nome, ''), ' x ', IFNULL(Origem.Nome, ''))) AS CHAR(103)) AS Linha_Descricao,
       PessoaEmpresa.Id AS Empresa_Id, PessoaEmpresa.Codigo AS Empresa_Codigo, Pessoa.Nome AS Empresa_Nome,
       Pessoa.NomeUsual AS Empresa_NomeUsual,
       CAST(CONCAT_WS(' ', Linha.Codigo, DATE_FORMAT(Viagem.DataSaida, '%d/%m/%Y'),
                      TIME_FORMAT(Viagem.HoraSaida, '%H:%i'), Horario.Sentido) AS CHAR(120)) AS Viagem_Descricao,
       Viagem.Intermediaria AS Viagem_Intermediaria, Horario.HoraSaida AS Horario_HoraSaida,
       Horario.Sentido AS Horario_Sentido, Viagem.DataSaida AS Viagem_DataSaida,
       Viagem.HoraSaida AS Viagem_HoraSaida, Viagem.Tipo AS Viagem_Tipo, Viagem.MapaViagem AS Viagem_MapaViagem,
       TipoVeiculo.Id AS TipoVeiculo_Id, TipoVeiculo.CategoriaSAT AS TipoVeiculo_CategoriaSAT,
       TipoVeiculo.Descricao_Empresa AS TipoVeiculo_DescEmpresa
  FROM VRK.Viagem
  JOIN VRK.Horario ON Horario.Id = Viagem.Horario_Id
  JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id
  LEFT JOIN VRK.Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id
  LEFT JOIN VRK.Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id
  LEFT JOIN VRK.Pessoa ON Pessoa.Id = Linha.Pessoa_Id
  LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id
  LEFT JOIN VRK.TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id;
