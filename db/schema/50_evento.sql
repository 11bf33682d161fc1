-- Tables of the reference look-ups (agencies, states, taxes, lines, vehicles, products,
-- schedules, trip reasons, rebookings, persons, employees, free passes), of the base
-- fare and of the time zones of places. Tables created by earlier files only get the
-- columns these look-ups read, added when missing, so another file's definition keeps
-- working whichever loads first. Re-runnable.

-- ---- Agencies, places, states ----------------------------------------------------------

ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS BloquearReservaPoltrona TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS BloquearVendaDinheiro TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS BloquearVendaGratuidade TINYINT(1) NOT NULL DEFAULT 0;
-- Sales of another company's tickets on its behalf: on/off, kind of stretch
-- ("Federal", "Estadual", "Ambos") and the period (no end: in force from any start).
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS IntermediacaoAtiva TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS IntermediacaoTipoTrecho VARCHAR(20) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS IntermediacaoVigenciaDataInicial DATE NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS IntermediacaoVigenciaDataFinal DATE NULL;
-- The person whose company issues the agency's vouchers, and the agency that administers it.
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Pessoa_Id_Emitente INT NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Seccionamento_Id_Administracao INT NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eRodoviaria TINYINT(1) NOT NULL DEFAULT 0;

-- Offset of the place from standard time, in minutes (NULL counts as 0).
ALTER TABLE VRK.Localidade ADD COLUMN IF NOT EXISTS FusoHorario INT NULL;

ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS Pais_Id INT NULL;
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS Regiao_Id INT NULL;
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS TimeZone INT NULL;
-- One TEF/PIX store per company in this state.
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS LojaTEF_MultiEmpresa TINYINT(1) NOT NULL DEFAULT 0;
-- Percentage of the fare that makes the ICMS base inside the state (NULL or 0: the whole fare).
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS AliquotaReducaoBaseCalculo DECIMAL(9,4) NULL;
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS InformacaoAdicionalReducaoBaseCalculo VARCHAR(500) NULL;

-- Daylight-saving periods (in standard time) and the places they apply to.
CREATE TABLE IF NOT EXISTS VRK.HorarioVerao (
  Id INT NOT NULL AUTO_INCREMENT,
  DataInicial DATE NOT NULL,
  HoraInicial TIME NOT NULL DEFAULT '00:00:00',
  DataFinal DATE NOT NULL,
  HoraFinal TIME NOT NULL DEFAULT '23:59:59',
  DiferencaFuso INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioVeraoLocalidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  HorarioVerao_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioVeraoLocalidade_Localidade (Localidade_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The agency's account in the card programme.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoCartaoKacard (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoCartaoKacard_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TaxaEmbarque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Valor DECIMAL(10,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TaxaEmbarque_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Companies an agency sells vouchers for; the newest link wins.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoAgenciadora (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Pessoa_Id_Empresa INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoAgenciadora_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Agencies a user, or a user's agency groups, may see besides the user's own.
CREATE TABLE IF NOT EXISTS VRK.UsuarioSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_UsuarioSeccionamento_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.UsuarioGrupoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  GrupoSeccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_UsuarioGrupoSeccionamento_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.GrupoSeccionamentoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  GrupoSeccionamento_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_GrupoSeccionamentoItem_Grupo (GrupoSeccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Lines, schedules, trips -----------------------------------------------------------

-- The kilometre tables of lines are written with "Ida"/"Volta" by the look-ups here and
-- with "1"/"2" by the monitor's: the column holds both.
ALTER TABLE VRK.LinhaKmTempo MODIFY COLUMN Sentido VARCHAR(5) NOT NULL;

CREATE TABLE IF NOT EXISTS VRK.EstaduaisLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Linha_Id_Estadual INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EstaduaisLinha_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.MapaPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.MapaPoltronaItem (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaPoltrona_Id INT NOT NULL,
  Numero INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_MapaPoltronaItem_Mapa (MapaPoltrona_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Horario (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Linha_Id INT NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS HoraSaida TIME NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Sentido VARCHAR(5) NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Intermediario TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Confirmado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS TipoVeiculo_Id INT NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS MapaPoltrona_Id INT NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Seccionamento_Id_Referencia INT NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS VendaMultiplasTarifas TINYINT(1) NULL;

CREATE TABLE IF NOT EXISTS VRK.HorarioItem (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.HorarioItem ADD COLUMN IF NOT EXISTS Horario_Id INT NULL;
ALTER TABLE VRK.HorarioItem ADD COLUMN IF NOT EXISTS ComplementoRota_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.HorarioItemEmbarqueAlternativo (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioItem_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioItemEmbarqueAlternativo_Item (HorarioItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Horario_Id INT NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS MapaPoltrona_Id INT NULL;

-- Date rules: a kind (6: elderly sale rule, 2: sale by travel date), where it blocks
-- (1 "Norte", 2 "Sul", 3 everywhere) and its validity periods.
CREATE TABLE IF NOT EXISTS VRK.RegrasPorData (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(100) NULL,
  Tipo INT NOT NULL,
  TipoBloqueio INT NOT NULL DEFAULT 3,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RegrasPorDataVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  RegrasPorData_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RegrasPorDataVigencia_Regra (RegrasPorData_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VigenciaCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VigenciaCancel_Vigencia (Vigencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- E-mail queue (another process sends) ----------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.EnviarEmail (
  Id INT NOT NULL AUTO_INCREMENT,
  Remetente VARCHAR(255) NOT NULL,
  Destinatario VARCHAR(1000) NOT NULL,
  Assunto VARCHAR(255) NOT NULL,
  TipoMensagem VARCHAR(30) NULL,
  Mensagem MEDIUMTEXT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- BP-e web services (manual contingency per state) ---------------------------------

CREATE TABLE IF NOT EXISTS BPe.UF (
  Id INT NOT NULL AUTO_INCREMENT,
  Sigla CHAR(2) NOT NULL,
  CodigoIBGE INT NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_UF_CodigoIBGE (CodigoIBGE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.WebService (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_CodigoIBGE INT NOT NULL,
  ContingenciaManual TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- TEF and PIX stores, banks, card brands, networks -----------------------------------

CREATE TABLE IF NOT EXISTS VRK.UFTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  Empresa_Id INT NOT NULL,
  CodigoLojaTEF VARCHAR(20) NULL,
  CodigoLojaPIX VARCHAR(20) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Banco (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Banco_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.BandeiraTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RedeTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Persons, companies, employees -----------------------------------------------------

ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Tipo VARCHAR(10) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Telefone1 VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Telefone3 VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Email VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS EmailWeb VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS AtivoWeb TINYINT(1) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eEmpresa TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eAgencia TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eFuncionario TINYINT(1) NOT NULL DEFAULT 0;

ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS RG VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Sexo CHAR(1) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS DataNascimento DATE NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS EstadoCivil VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Profissao_id INT NULL;

ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS InscricaoEstadual VARCHAR(20) NULL;

CREATE TABLE IF NOT EXISTS VRK.Profissao (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaIdoso (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Renda DECIMAL(12,2) NULL,
  NumeroDocumento VARCHAR(30) NULL,
  TipoDocumento VARCHAR(30) NULL,
  OrgaoEmissor VARCHAR(30) NULL,
  Instituicao VARCHAR(100) NULL,
  EmiteGratuito INT NULL,
  Vencimento DATE NULL,
  Tipo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaIdoso_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaJovem (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  NISNumero VARCHAR(20) NULL,
  DataEmissao DATE NULL,
  DataVencto DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaJovem_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEndereco (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaEndereco_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Tipo VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Numero VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Logradouro VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Bairro VARCHAR(72) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CEP VARCHAR(9) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Complemento VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CaixaPostal VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CaixaPostalComunitaria_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS GrandeUsuarioCEP_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS UnidadeOperacionalCEP_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Localidade_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS LocalidadeLogradouro_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS LocalidadeBairro_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.Contrato (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id_Cliente INT NOT NULL,
  TipoContrato VARCHAR(40) NOT NULL,
  StatusContrato VARCHAR(20) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Contrato_Cliente (Pessoa_Id_Cliente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- RMD types of the legacy ticket system.
CREATE TABLE IF NOT EXISTS DaROD.MSATA18 (
  cCodAg VARCHAR(4) NOT NULL,
  cDescri VARCHAR(60) NOT NULL,
  PRIMARY KEY (cCodAg)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Vehicles, products ----------------------------------------------------------------

ALTER TABLE VRK.TipoVeiculo ADD COLUMN IF NOT EXISTS Convencional TINYINT(1) NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS VRK.Veiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Placa VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_Veiculo_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Embalagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Produto (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(20) NOT NULL,
  Descricao VARCHAR(100) NULL,
  Embalagem_Id INT NULL,
  Pessoa_Id_Empresa INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Produto_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ModeloImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SerieImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ProdutoImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  Tipo VARCHAR(30) NULL,
  ModeloImpresso_id INT NULL,
  SerieImpresso_id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ProdutoImpresso_Produto (Produto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Ticket types, promotional sale rules, trip reasons ---------------------------------

ALTER TABLE VRK.TipoBilhete ADD COLUMN IF NOT EXISTS Id INT NULL;
ALTER TABLE VRK.TipoBilhete ADD UNIQUE KEY IF NOT EXISTS UK_TipoBilhete_Id (Id);

CREATE TABLE IF NOT EXISTS VRK.VendaBilhete (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- A promotional sale rule: its ticket type, age limits (0: none), how the sales menu
-- offers it and whether it is confirmed.
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS TipoBilhete_Id INT NULL;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ValidarIdadeMinima INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ValidarIdadeMaxima INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS MenuVendaTipo VARCHAR(50) NULL;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS Confirmado TINYINT(1) NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS VRK.ViagemMotivoTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Sales, rebookings, substitutions ---------------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.Venda (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Confirmada TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Tipo VARCHAR(20) NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Seccionamento_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.VendaCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaCancelamento_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaRemarcacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Msgpa50_Id INT NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PassReimpressa TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_VendaRemarcacao_Passagem (Msgpa50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemVinculo (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NULL,
  Passagem_Id_Vinculada INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemVinculo_Vinculada (Passagem_Id_Vinculada)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaSubstituicao (
  Id INT NOT NULL AUTO_INCREMENT,
  PassagemVinculo_Id INT NOT NULL,
  ValorDiferenca DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorRecebido DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorRestituirViaAgencia DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Free passes ------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.PessoaPasse (
  Id INT NOT NULL AUTO_INCREMENT,
  Numero VARCHAR(30) NOT NULL,
  Tipo VARCHAR(30) NOT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  Pessoa_Id_Beneficiario INT NOT NULL,
  Pessoa_Id_Instituicao INT NOT NULL,
  PasseLivreDigital TINYINT(1) NOT NULL DEFAULT 0,
  ObrigatorioAcompanhante TINYINT(1) NOT NULL DEFAULT 0,
  NecessidadeDeAuxilioNoEmbarque INT NULL,
  TipoDeAuxilioNoEmbarque INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasse_Numero (Numero),
  KEY IX_PessoaPasse_Beneficiario (Pessoa_Id_Beneficiario)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Situacao VARCHAR(30) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseSituacao_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseVigencia_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseCategoria (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseCategoria_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseAcompanhante (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseAcompanhante_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Base fares -------------------------------------------------------------------------

-- Fare of a stretch (boarding to alighting agency) of a line for a vehicle type, from a
-- date on; the newest row in force counts. Read only by the fare routine, which answers
-- the row's Mensagem ("OK", or the text that refuses the stretch).
CREATE TABLE IF NOT EXISTS VRK.TarifaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Embarque_Id INT NOT NULL,
  Desembarque_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  DataInicial DATE NOT NULL,
  Mensagem VARCHAR(200) NOT NULL DEFAULT 'OK',
  TarifaCalc DECIMAL(12,2) NOT NULL DEFAULT 0,
  Tarifa DECIMAL(12,2) NOT NULL DEFAULT 0,
  TarifaReferencial DECIMAL(12,2) NOT NULL DEFAULT 0,
  Seguro DECIMAL(12,2) NOT NULL DEFAULT 0,
  TaxaEmbarque DECIMAL(12,2) NOT NULL DEFAULT 0,
  Adicional DECIMAL(12,2) NOT NULL DEFAULT 0,
  Pedagio DECIMAL(12,2) NOT NULL DEFAULT 0,
  Balsa DECIMAL(12,2) NOT NULL DEFAULT 0,
  DescontoRecurso DECIMAL(12,2) NOT NULL DEFAULT 0,
  KmTotal DECIMAL(10,2) NOT NULL DEFAULT 0,
  KmRecurso DECIMAL(10,2) NOT NULL DEFAULT 0,
  TarifaAntesDoRecurso DECIMAL(12,2) NOT NULL DEFAULT 0,
  TipoRecurso VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_TarifaTrecho_Linha (Linha_Id, Embarque_Id, Desembarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Additional fares of a stretch of a line for a vehicle type, from a date on.
CREATE TABLE IF NOT EXISTS VRK.TarifaAdicional (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Embarque_Id INT NOT NULL,
  Desembarque_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  DataInicial DATE NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TarifaAdicional_Linha (Linha_Id, Embarque_Id, Desembarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
