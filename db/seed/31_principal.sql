-- Demo data of the principal module's look-ups: Brazil and Paraguay with a region each,
-- the states and towns of the monitor's file placed in Brazil (with IBGE codes, a position
-- and the interstate ICMS rate) and one more agency in Asunción, postal codes of each
-- kind in São Paulo, Campinas and Pouso Alegre, the demo company's documents and BP-e
-- issuer, a regulator, two vehicle categories with the prefixes of line 1000, one trip
-- with two tickets whose voucher the central agency prints, an employee with a telephone
-- extension and a person with a CPF. Ids from 3100 keep clear of other seed files.
-- Idempotent.

-- ---- Countries, states, places, agencies ----
INSERT IGNORE INTO VRK.Pais (Id, Sigla, Nome) VALUES (3101, 'BRA', 'Brasil'), (3102, 'PRY', 'Paraguai');
INSERT IGNORE INTO VRK.Regiao (Id, Nome) VALUES (3101, 'Sudeste'), (3102, 'Região Oriental');
INSERT IGNORE INTO VRK.PaisRegiao (Id, Pais_Id, Regiao_Id) VALUES (3101, 3101, 3101), (3102, 3102, 3102);

UPDATE VRK.Uf SET PaisRegiao_Id = 3101 WHERE Id IN (2201, 2202) AND PaisRegiao_Id IS NULL;
UPDATE VRK.Uf SET ICMSSaida = 12.00 WHERE Id IN (2201, 2202) AND ICMSSaida IS NULL;
INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, PaisRegiao_Id) VALUES (3101, 'PY', 'Central (Paraguai)', 3102);

-- One statement per column: another file may have set some of them already.
UPDATE VRK.Localidade SET CodigoIBGE = 3550308 WHERE Id = 2201 AND CodigoIBGE IS NULL;
UPDATE VRK.Localidade SET CodigoIBGE = 3509502 WHERE Id = 2202 AND CodigoIBGE IS NULL;
UPDATE VRK.Localidade SET CodigoIBGE = 3152501 WHERE Id = 2203 AND CodigoIBGE IS NULL;
UPDATE VRK.Localidade SET TipoCEP = 1 WHERE Id = 2201;
UPDATE VRK.Localidade SET GeoLocalizacao = ST_GeomFromText('POINT(-46.6333 -23.5505)')
  WHERE Id = 2201 AND GeoLocalizacao IS NULL;
UPDATE VRK.Localidade SET GeoLocalizacao = ST_GeomFromText('POINT(-47.0608 -22.9056)')
  WHERE Id = 2202 AND GeoLocalizacao IS NULL;
INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id) VALUES (3101, 'Assunção', 3101);

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo) VALUES
  (3101, '0900', 'Agência Assunção', 3101, 'Agência Terceirizada');

-- ---- Postal codes ----
-- São Paulo has a code per street (and two codes of its own, one of them shared with a
-- street); Campinas has one code for the whole town; Pouso Alegre a community post box.
INSERT IGNORE INTO VRK.LocalidadeCEP (Id, Localidade_Id, CEP) VALUES
  (3101, 2201, '01000-000'), (3102, 2201, '01001-000'), (3103, 2202, '13000-000');
INSERT IGNORE INTO VRK.Bairro (Id, Nome) VALUES (3101, 'Sé'), (3102, 'República'), (3103, 'Centro');
INSERT IGNORE INTO VRK.LocalidadeBairro (Id, Localidade_Id, Bairro_Id) VALUES
  (3101, 2201, 3101), (3102, 2201, 3102), (3103, 2202, 3103);
INSERT IGNORE INTO VRK.Logradouro (Id, Nome) VALUES
  (3101, 'Praça da Sé'), (3102, 'Viaduto do Chá'), (3103, 'Rua Augusta'), (3104, 'Rua Barão de Jaguara');
INSERT IGNORE INTO VRK.LocalidadeLogradouro
  (Id, Localidade_Id, Logradouro_Id, LocalidadeBairro_Id_Inicial, LocalidadeBairro_Id_Final, Complemento, CEP) VALUES
  (3101, 2201, 3101, 3101, NULL, 'lado ímpar', '01001-000'),
  (3102, 2201, 3102, 3102, 3102, NULL, '01002-000'),
  (3103, 2201, 3103, 3101, 3102, 'até 899', '01305-000'),
  (3104, 2202, 3104, 3103, NULL, NULL, '13010-001');
INSERT IGNORE INTO VRK.UnidadeOperacionalCEP
  (Id, Localidade_Id, LocalidadeBairro_Id, LocalidadeLogradouro_Id, Nome, Complemento, CaixaPostal, CEP) VALUES
  (3101, 2201, 3101, 3101, 'Agência dos Correios Sé', 'loja 1', 'S', '01001-970');
INSERT IGNORE INTO VRK.CaixaPostalComunitaria (Id, Localidade_Id, Nome, CEP) VALUES
  (3101, 2203, 'Caixa comunitária Pouso Alegre', '37550-970');
INSERT IGNORE INTO VRK.GrandeUsuarioCep
  (Id, Localidade_Id, LocalidadeBairro_Id, LocalidadeLogradouro_Id, Nome, Complemento, CEP) VALUES
  (3101, 2201, 3102, 3102, 'Prefeitura de São Paulo', 'edifício Matarazzo', '01002-900');

-- ---- Persons, companies, employees ----
UPDATE VRK.Pessoa SET NomeUsual = 'Demonstração' WHERE Id = 2201 AND NomeUsual IS NULL;
UPDATE VRK.Pessoa SET NomeUsual = 'Antigo' WHERE Id = 2202 AND NomeUsual IS NULL;
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES
  (3101, 'Maria Exemplo da Silva', 'Maria'), (3102, 'João Cobrador de Souza', 'João');
INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ) VALUES (3101, 2201, '12.345.678/0001-95');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (3101, 3101, '123.456.789-09');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, CodigoSAT, TipoRMD) VALUES (3101, 3102, 'S3101', '02');
INSERT IGNORE INTO VRK.VoipRamal (Id, Pessoa_Id, Ramal, Usuario, Senha, URL) VALUES
  (3101, 3102, '4101', 'ramal4101', 'troque-esta-senha', 'sip.exemplo.invalid');

-- ---- Regulators, vehicle categories, prefixes, trips ----
INSERT IGNORE INTO VRK.PoderConcedente (Id, Descricao, UF_Id) VALUES
  (3101, 'Agência Nacional de Transportes Terrestres', NULL), (3102, 'Agência Reguladora de São Paulo', 2201);
UPDATE VRK.Linha SET PoderConcedente_Id = 3101 WHERE Id = 2201 AND PoderConcedente_Id IS NULL;
INSERT IGNORE INTO VRK.TipoServicoBPe (Id, Codigo, Descricao) VALUES
  (3101, '1', 'Convencional com sanitário'), (3102, '6', 'Executivo');
INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, Descricao_Reduzida, TipoServicoBPe_Id) VALUES
  (3101, '01', 'Convencional', 'CONV', 3101), (3102, '05', 'Executivo', 'EXEC', 3102);
INSERT IGNORE INTO VRK.VeiculoPoderConcedente (Id, TipoVeiculo_Id, PoderConcedente_Id) VALUES
  (3101, 3101, 3101), (3102, 3102, 3101);
-- The conventional category has only the company's prefix, the executive one the
-- regulator's too (which wins).
INSERT IGNORE INTO VRK.PrefixoLinha (Id, Linha_Id, VeiculoPoderConcedente_Id, Prefixo, PrefixoANTT) VALUES
  (3101, 2201, 3101, '1000-01', NULL), (3102, 2201, 3102, '1000-05', '12-0345-05');
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem) VALUES (3101, 4521), (3102, NULL);

-- ---- Voucher printing, service invoices, BP-e issuer ----
INSERT IGNORE INTO DaROD.MSGPA50
  (Id, Codigo, Modelo, Serie, Bilhete, Linha, Sentido, Saida, HoraInic, HoraPar, Viagem, Viagem_Id) VALUES
  (3101, '00001', 'BPE', '001', '0000003101', '1000', '1', '2026-01-15', '08:00', '08:00', '2026-01-15', 3101),
  (3102, '00001', 'BPE', '001', '0000003102', '1000', '1', '2026-01-15', '08:00', '08:40', '2026-01-15', 3101);
INSERT IGNORE INTO VRK.ConfigEmitirVoucherImprimir (Id, Agencia_Id) VALUES (3101, 1);
INSERT IGNORE INTO VRK.ConfigEmitirVoucherImprimirItem (Id, ConfigEmitirVoucherImprimir_Id, Viagem_Id) VALUES
  (3101, 3101, 3101);

INSERT IGNORE INTO VRK.NFSeEmpresa (Id, EmpresaAgenciadora_Codigo) VALUES (3101, '00001');
INSERT IGNORE INTO VRK.NFSeEmpresaUF (Id, NFSeEmpresa_Id, UF_Id) VALUES (3101, 3101, 2201);

INSERT IGNORE INTO VRK.BPeEmpresa
  (Id, Empresa_Codigo, CNPJ, IE, IM, RazaoSocial, NomeFantasia, Logradouro, Numero, Bairro, CEP, Localidade_Id, TAR, CRT, CNAE)
  VALUES (3101, '00001', '12345678000195', '110042490114', NULL, 'Viação Demonstração Ltda', 'Demonstração',
          'Praça da Sé', '100', 'Sé', '01001-000', 2201, 'TAR-0001', 3, 4922101);

-- The satisfaction survey's form, whose address each survey record keeps.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('PesquisaSatisfacao', 'https://pesquisa.exemplo.com.br/pdv');
