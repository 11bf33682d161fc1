-- Demo data of the monitor and the line look-ups: one published point-of-sale client
-- version, two states with a town each, the host's agency placed in the first town and
-- two more agencies, a company (with the one that ran the line before) and line 1000
-- from the central agency to the far one through the middle one, outward and back.
-- Ids from 2200 keep clear of other seed files. Idempotent.

INSERT IGNORE INTO VRK.Versao (Id, Descricao, ArquivoZip, Publicada, Ativo, Sistema_Id, TipoAtualizacao, Critica) VALUES
  (2201, '1.0.0.0', 'PDV_1.0.0.0.zip', 1, 1, 2, 'Todos', 0);

INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome) VALUES (2201, 'SP', 'São Paulo'), (2202, 'MG', 'Minas Gerais');
INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id) VALUES
  (2201, 'São Paulo', 2201), (2202, 'Campinas', 2201), (2203, 'Pouso Alegre', 2202);

UPDATE VRK.Seccionamento SET Localidade_Id = 2201 WHERE Id = 1 AND Localidade_Id IS NULL;
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES
  (2202, '0045', 'Agência Campinas', 2202),
  (2203, '0120', 'Agência Pouso Alegre', 2203);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome) VALUES (2201, 'Viação Demonstração'), (2202, 'Expresso Antigo');
INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES
  (2201, '00001', 'Viação Demonstração', 2201), (2202, '00002', 'Expresso Antigo', 2202);

INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, EmpresaAnterior_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES
  (2201, '1000', 2201, 2202, 1, 2203);
INSERT IGNORE INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (2201, 2201, 2201);
INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES
  (2201, 2201, 1), (2202, 2201, 2202), (2203, 2201, 2203);
INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) VALUES
  (2201, 2201, 2201, '1', 0), (2202, 2201, 2202, '1', 95), (2203, 2201, 2203, '1', 210),
  (2204, 2201, 2203, '2', 0), (2205, 2201, 2202, '2', 115), (2206, 2201, 2201, '2', 210);
