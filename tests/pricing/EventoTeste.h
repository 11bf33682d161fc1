// EventoTeste: what the reference look-up tests share. A service object on free ports of
// 127.0.0.1 with the registered classes, a point-of-sale client logged in as the seed
// operator at the central agency's terminal, calls that answer the result or the
// server's error text, and the small world the look-ups read: agencies E001-E006 (and
// the typed codes 0012 and 1234) in three states of a country of their own, a line E100
// with kilometres, date rules, parameters, companies and a trip. The world is inserted
// with INSERT IGNORE under ids from 51000 and never changed, so test processes that run
// at the same time share it; a test that writes uses rows of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/core/Currency.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace eventotest {

namespace json = boost::json;

// An amount written as a number, for the expected values of the tests.
inline platform::Currency C(double v) { return platform::Currency::FromDouble(v); }

inline const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("evento");
    return pasta;
}

using velumar::test::PacoteDe;

// One column of every row of a packet, as text ("<null>" for NULL).
inline std::vector<std::string> ColunaDe(const json::value& v, const std::string& coluna) {
    auto p = PacoteDe(v);
    std::vector<std::string> r;
    const int indice = p->FieldIndex(coluna);
    if (indice < 0) {
        ADD_FAILURE() << "coluna ausente: " << coluna;
        return r;
    }
    for (size_t i = 0; i < p->RowCount(); ++i) {
        const platform::Variant& x = p->Value(i, size_t(indice));
        r.push_back(x.IsEmpty() ? "<null>" : x.AsString());
    }
    return r;
}

inline std::vector<std::string> Colunas(const json::value& v) {
    std::vector<std::string> nomes;
    const auto p = PacoteDe(v);
    for (const auto& f : p->Fields()) nomes.push_back(f.Name);
    return nomes;
}

// The shared world (see the header comment).
inline const std::vector<std::string>& Mundo() {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Pais (Id, Sigla, Nome) VALUES (51001, 'TST', 'Pais Teste')",
        "INSERT IGNORE INTO VRK.Regiao (Id, Nome) VALUES (51001, 'Sul'), (51002, 'NORTE'), (51003, 'Centro')",
        "INSERT IGNORE INTO VRK.PaisRegiao (Id, Pais_Id, Regiao_Id) VALUES (51001, 51001, 51001)",
        // TA: south, reduced ICMS base 41.67; TB: north, no reduction; TC: rate 0.5.
        "INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, PaisRegiao_Id, Pais_Id, Regiao_Id, TimeZone, ICMSSaida,"
        " AliquotaReducaoBaseCalculo, LojaTEF_MultiEmpresa) VALUES"
        " (51001, 'TA', 'Estado A', 51001, 51001, 51001, -3, 12.00, 41.67, 1),"
        " (51002, 'TB', 'Estado B', 51001, 51001, 51002, -4, 7.00, NULL, 0),"
        " (51003, 'TC', 'Estado C', NULL, 51001, 51003, -3, 12.00, 0.5, 0)",
        "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id, FusoHorario) VALUES"
        " (51001, 'Cidade A', 51001, -60), (51002, 'Cidade B', 51002, NULL), (51003, 'Cidade C', 51003, 0),"
        " (51004, 'Cidade Verão', 51001, 0)",
        // Daylight saving of Cidade Verão: an old period and one in force for years.
        "INSERT IGNORE INTO VRK.HorarioVerao (Id, DataInicial, HoraInicial, DataFinal, HoraFinal, DiferencaFuso)"
        " VALUES (51001, '2000-01-01', '00:00:00', '2000-03-01', '00:00:00', 30),"
        " (51002, '2020-01-01', '00:00:00', '2040-01-01', '00:00:00', 60)",
        "INSERT IGNORE INTO VRK.HorarioVeraoLocalidade (Id, Localidade_Id, HorarioVerao_Id) VALUES"
        " (51001, 51004, 51001), (51002, 51004, 51002)",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, eEmpresa) VALUES"
        " (51001, 'Empresa Um Ltda', 'Empresa Um', 1), (51002, 'Empresa Dois Ltda', 'Empresa Dois', 1)",
        "INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES"
        " (51001, 'E5101', 'Empresa Um', 51001), (51002, 'E5102', 'Empresa Dois', 51002)",
        // E001: south (administered by itself), intermediation in force with no end, flags on.
        // E002: administered by E001; E003: north; E004: state TC; E005: daylight saving;
        // E006: intermediation whose period is over.
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo, BloquearReservaPoltrona,"
        " BloquearVendaDinheiro, BloquearVendaGratuidade, IntermediacaoAtiva, IntermediacaoTipoTrecho,"
        " IntermediacaoVigenciaDataInicial, IntermediacaoVigenciaDataFinal, Pessoa_Id_Emitente,"
        " Seccionamento_Id_Administracao) VALUES"
        " (51001, 'E001', 'Agência Um', 51001, 'Agência', 1, 1, 1, 1, 'Estadual', '2099-01-01', NULL, NULL, 51001),"
        " (51002, 'E002', 'Agência Ação', 51001, 'Rodoviária', 0, 0, 0, 0, NULL, NULL, NULL, 51001, 51001),"
        " (51003, 'E003', 'Agência Três', 51002, 'Agência', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 51003),"
        " (51004, 'E004', 'Agência Quatro', 51003, 'Agência', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 51004),"
        " (51005, 'E005', 'Agência Verão', 51004, 'Agência', 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL),"
        " (51006, 'E006', 'Agência Seis', 51001, 'Agência', 0, 0, 0, 1, 'Federal', '2000-01-01', '2000-12-31',"
        " NULL, NULL),"
        " (51010, '0012', 'Agência Doze', 51001, 'Agência', 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL),"
        " (51011, '1234', 'Agência Mil', 51002, 'Agência', 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL)",
        "INSERT IGNORE INTO VRK.SeccionamentoAgenciadora (Id, Seccionamento_Id, Pessoa_Id_Empresa) VALUES"
        " (51001, 51001, 51001), (51002, 51001, 51002)",
        "INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES"
        " (51001, 51001, 1), (51002, 51002, 0)",
        "INSERT IGNORE INTO VRK.TaxaEmbarque (Id, Seccionamento_Id, Valor) VALUES (51001, 51001, 4.50)",
        // Line E100 from E001 to E003; outbound kilometres E001 10, E002 30, E004 200, E003 250.
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id,"
        " Situacao, Tipo) VALUES (51001, 'E100', 51001, 51001, 51003, 'Normal', 'Rodoviário')",
        "INSERT IGNORE INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (51001, 51001, 51001)",
        "INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES"
        " (51001, 51001, 51001), (51002, 51001, 51003), (51003, 51001, 51002), (51004, 51001, 51004)",
        "INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso)"
        " VALUES (51001, 51001, 51001, 'Ida', 10), (51002, 51001, 51002, 'Ida', 250),"
        " (51003, 51001, 51003, 'Ida', 30), (51004, 51001, 51004, 'Ida', 200), (51005, 51001, 51004, 'Volta', 5)",
        // A trip of a schedule of E100 whose stop at E001 may also board at E002.
        "INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, Descricao_Reduzida, Convencional)"
        " VALUES (51001, 'E1', 'Convencional Teste', 'CONV T', 1), (51002, 'E2', 'Leito Teste', 'LEITO T', 0),"
        " (51003, '07', 'Sete Teste', 'SETE T', 0), (51004, '78', 'Setenta e Oito', 'SETENTA T', 0)",
        "INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao) VALUES (51001, 'Mapa Teste')",
        "INSERT IGNORE INTO VRK.MapaPoltronaItem (Id, MapaPoltrona_Id, Numero, Linha, Coluna) VALUES"
        " (51001, 51001, 1, 1, 1), (51002, 51001, 2, 1, 2), (51003, 51001, 3, 2, 1)",
        "INSERT IGNORE INTO VRK.MapaPoltronaTipoVeiculo (Id, MapaPoltrona_Id, TipoVeiculo_Id, PoltronaInicial) VALUES"
        " (51001, 51001, 51001, 1), (51002, 51001, 51002, 3)",
        // Schedules of E100: 08:00 confirmed (multiple fares flagged 2), 06:00 confirmed
        // with them on, 07:00 not confirmed with them off.
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida, Sentido, Confirmado, TipoVeiculo_Id,"
        " MapaPoltrona_Id, Seccionamento_Id_Referencia, VendaMultiplasTarifas) VALUES"
        " (51001, 51001, '08:00:00', 'Ida', 1, 51001, 51001, 51001, 2),"
        " (51002, 51001, '06:00:00', 'Volta', 1, 51002, 51001, 51003, 1),"
        " (51003, 51001, '07:00:00', 'Ida', 0, 51001, 51001, 51001, 0)",
        "INSERT IGNORE INTO VRK.HorarioItem (Id, Horario_Id, ComplementoRota_Id) VALUES (51001, 51001, 51001)",
        "INSERT IGNORE INTO VRK.HorarioItemEmbarqueAlternativo (Id, HorarioItem_Id, Seccionamento_Id) VALUES"
        " (51001, 51001, 51002)",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, MapaPoltrona_Id) VALUES (51001, 51001, 51001)",
        // Date rules, one kind each: blocking 2 (south), 3 (everywhere), 1 (north), and 2
        // again under a cancelled validity.
        "INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES"
        " (51001, NULL, NULL), (51002, '2020-01-01', NULL), (51003, NULL, '2040-12-31'), (51004, NULL, NULL)",
        "INSERT IGNORE INTO VRK.VigenciaCancel (Id, Vigencia_Id) VALUES (51001, 51004)",
        "INSERT IGNORE INTO VRK.RegrasPorData (Id, Descricao, Tipo, TipoBloqueio) VALUES"
        " (51001, 'Sul', 5101, 2), (51002, 'Todas', 5102, 3), (51003, 'Norte', 5103, 1),"
        " (51004, 'Cancelada', 5104, 2)",
        "INSERT IGNORE INTO VRK.RegrasPorDataVigencia (Id, RegrasPorData_Id, Vigencia_Id) VALUES"
        " (51001, 51001, 51001), (51002, 51002, 51002), (51003, 51003, 51003), (51004, 51004, 51004)",
        // Parameters: one for every agency, one restricted to E001 and E002, three that a
        // terminal must never read.
        "INSERT IGNORE INTO VRK.Parametro (Id, Nome, Valor) VALUES (51001, 'EventoTesteLivre', 'livre'),"
        " (51002, 'EventoTesteRestrito', 'restrito'), (51003, 'EventoTesteApiToken', 'segredo'),"
        " (51004, 'EventoTesteSenhaSMTP', 'segredo'), (51005, 'EventoTesteChaveX', 'segredo')",
        "INSERT IGNORE INTO VRK.ParametroSeccionamento (Id, Parametro_Id, Seccionamento_Id) VALUES"
        " (51001, 51002, 51001), (51002, 51002, 51002)",
        // Places, districts and streets of Cidade A; a state RO with two road lines, one
        // of them linked to a state line.
        "INSERT IGNORE INTO VRK.LocalidadeCEP (Id, Localidade_Id, CEP) VALUES"
        " (51001, 51001, '70000-001'), (51002, 51001, '70000-002'), (51003, 51001, '70000-003')",
        "INSERT IGNORE INTO VRK.Bairro (Id, Nome) VALUES (51001, 'Centro Teste'), (51002, 'Vila Teste')",
        "INSERT IGNORE INTO VRK.LocalidadeBairro (Id, Localidade_Id, Bairro_Id) VALUES"
        " (51001, 51001, 51001), (51002, 51001, 51002)",
        "INSERT IGNORE INTO VRK.Logradouro (Id, Nome) VALUES (51001, 'Rua Teste')",
        "INSERT IGNORE INTO VRK.LocalidadeLogradouro (Id, Localidade_Id, Logradouro_Id, LocalidadeBairro_Id_Inicial,"
        " LocalidadeBairro_Id_Final, Complemento, CEP) VALUES (51001, 51001, 51001, 51001, 51002, 'lado par',"
        " '70000-100')",
        "INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, PaisRegiao_Id, Pais_Id) VALUES (51004, 'RO', 'Rondônia', 51001,"
        " 51001)",
        "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id) VALUES (51005, 'Cidade RO', 51004)",
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES"
        " (51007, 'E007', 'Agência RO Um', 51005), (51008, 'E008', 'Agência RO Dois', 51005)",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id,"
        " Situacao, Tipo) VALUES (51002, 'E200', 51001, 51007, 51008, 'Normal', 'Rodoviário'),"
        " (51003, 'E201', 51001, 51007, 51008, 'Normal', 'Rodoviário'),"
        " (51004, 'E202', 51002, 51001, 51002, 'Normal', 'Rodoviário')",
        "INSERT IGNORE INTO VRK.EstaduaisLinha (Id, Linha_Id, Linha_Id_Estadual) VALUES (51001, 51003, 51002)",
        // BP-e contingency, TEF/PIX stores (TA keeps one store per company, TB does not),
        // a bank, a card brand and a network.
        "INSERT IGNORE INTO BPe.UF (Id, Sigla, CodigoIBGE) VALUES (51001, 'TA', 5101), (51002, 'TB', 5102)",
        "INSERT IGNORE INTO BPe.WebService (Id, UF_CodigoIBGE, ContingenciaManual) VALUES (51001, 5101, 1),"
        " (51002, 5102, 0)",
        "INSERT IGNORE INTO VRK.UFTEF (Id, UF_Id, Empresa_Id, CodigoLojaTEF, CodigoLojaPIX) VALUES"
        " (51001, 51001, 51001, 'TEF-A', 'PIX-A'), (51002, 51002, 51001, 'TEF-B', 'PIX-B')",
        "INSERT IGNORE INTO VRK.Banco (Id, Codigo, Nome) VALUES (51001, 'E51', 'Banco Teste')",
        "INSERT IGNORE INTO VRK.BandeiraTEF (Id, Descricao) VALUES (51001, 'Bandeira Teste')",
        "INSERT IGNORE INTO VRK.RedeTEF (Id, Descricao) VALUES (51001, 'Rede Teste')",
        // Prefixes, vehicles, products, promotional ticket types, trip reasons.
        "INSERT IGNORE INTO VRK.VeiculoPoderConcedente (Id, TipoVeiculo_Id) VALUES (51001, 51001), (51002, 51002)",
        "INSERT IGNORE INTO VRK.PrefixoLinha (Id, Linha_Id, VeiculoPoderConcedente_Id, Prefixo, PrefixoANTT) VALUES"
        " (51001, 51001, 51001, 'E100-1', NULL), (51002, 51001, 51002, 'E100-2', '12-E100-2')",
        "INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ) VALUES (51001, 51001, '11.222.333/0001-81')",
        "INSERT IGNORE INTO VRK.Veiculo (Id, Codigo, Placa) VALUES (51001, 'V51', 'ABC1D23')",
        "INSERT IGNORE INTO VRK.Embalagem (Id, Descricao) VALUES (51001, 'Envelope')",
        "INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (51001, 'MOD1')",
        "INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (51001, 'S1')",
        "INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa) VALUES"
        " (51001, 'P51', 'Produto Teste', 51001, 51001), (51002, 'P52', 'Sem Embalagem', NULL, 51001)",
        "INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, ModeloImpresso_id, SerieImpresso_id) VALUES"
        " (51001, 51001, 'Bilhete', 51001, 51001)",
        "INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES ('Z1', 'Promoção Teste', 51001),"
        " ('Z2', 'Promoção Três', 51002)",
        // Promotional rules in the menu: 51001 in force, 51002 over, 51003 not confirmed,
        // 51004 in force but not offered in the menu.
        "INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, TipoBilhete_Id, ValidarIdadeMinima,"
        " ValidarIdadeMaxima, MenuVendaTipo, Confirmado, DataInicial, DataFinal) VALUES"
        " (51001, 'Z1', 51001, 60, 0, 'Menu como Ação Promocional', 1, '2020-01-01', NULL),"
        " (51002, 'Z2', 51002, 0, 29, 'Menu como Ação Promocional', 1, '2020-01-01', '2020-12-31'),"
        " (51003, 'Z1', 51001, 0, 0, 'Menu como Ação Promocional', 0, NULL, NULL),"
        " (51004, 'Z2', 51002, 0, 29, 'Outro', 1, NULL, NULL)",
        "INSERT IGNORE INTO VRK.ViagemMotivoTipo (Id, Codigo, Descricao) VALUES (51001, 'T', 'Turismo Teste'),"
        " (51002, 'A', 'Acompanhante Teste')",
        // Tickets of company E5101, model BPE, series 1: 123 rebooked in a sale of E001,
        // 124 rebooked in a cancelled sale, 125 and 126 substituted.
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete) VALUES"
        " (51001, 'E5101', '       BPE', '    1', '0000000123'), (51002, 'E5101', '       BPE', '    1', '0000000124'),"
        " (51003, '05101', '       BPE', '    1', '0000000125'), (51004, '05101', '       BPE', '    1', '0000000126')",
        "INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id) VALUES (51001, 1, 'Venda', 51001),"
        " (51002, 1, 'Venda', 51001)",
        "INSERT IGNORE INTO VRK.VendaCancelamento (Id, Venda_Id) VALUES (51001, 51002)",
        "INSERT IGNORE INTO VRK.VendaRemarcacao (Id, Venda_Id, Msgpa50_Id, Valor, PassReimpressa) VALUES"
        " (51001, 51001, 51001, 35.50, 0), (51002, 51002, 51002, 20.00, 0)",
        "INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id, Passagem_Id_Vinculada) VALUES (51001, NULL, 51003),"
        " (51002, NULL, 51004)",
        "INSERT IGNORE INTO VRK.VendaSubstituicao (Id, PassagemVinculo_Id, ValorDiferenca, ValorRecebido,"
        " ValorRestituirViaAgencia) VALUES (51001, 51001, -15.50, 0, 0), (51002, 51002, 10.00, 20.00, 0)",
        // Persons: Maria (CPF, elderly and young data, a residential address in Cidade A
        // with its three postal codes, an employee with a login allowed to exempt a
        // rebooking), a company client with a CNPJ, an inactive driver.
        "INSERT IGNORE INTO VRK.Profissao (Id, Nome) VALUES (51001, 'Professora')",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo, Telefone1, Telefone3, Email, EmailWeb, AtivoWeb,"
        " eFuncionario) VALUES"
        " (51010, 'Maria Teste', 'Maria', 'Fisica', NULL, '11999990000', 'maria@velumar.test', 'maria@web.test', 1, 1),"
        " (51011, 'Cliente Juridico Ltda', 'Cliente PJ', 'Juridica', '1133330000', NULL, NULL, NULL, 0, 0),"
        " (51012, 'João Inativo', 'João', 'Fisica', NULL, NULL, NULL, NULL, NULL, 1),"
        " (51013, 'Instituto Teste', 'Instituto', 'Juridica', NULL, NULL, NULL, NULL, NULL, 0),"
        " (51014, 'Pedro Passe', 'Pedro', 'Fisica', '1144440000', NULL, 'pedro@velumar.test', NULL, NULL, 0)",
        "INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF, RG, Sexo, DataNascimento, Profissao_id) VALUES"
        " (51010, 51010, '390.533.447-05', '12345', 'F', '1950-05-01', 51001),"
        " (51014, 51014, '222.333.444-05', NULL, 'M', NULL, NULL)",
        "INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ, InscricaoEstadual) VALUES"
        " (51011, 51011, '11.444.777/0001-61', 'IE-51011')",
        "INSERT IGNORE INTO VRK.PessoaIdoso (Id, Pessoa_Id, Renda, Tipo) VALUES (51010, 51010, 1500.00, 'Carteira')",
        "INSERT IGNORE INTO VRK.PessoaJovem (Id, Pessoa_Id, NISNumero) VALUES (51010, 51010, 'NIS51010')",
        "INSERT IGNORE INTO VRK.PessoaEndereco (Id, Pessoa_Id, Tipo, Numero, Localidade_Id) VALUES"
        " (51010, 51010, 'Residencial', '10', 51001), (51011, 51010, 'Comercial', '20', 51002),"
        " (51012, 51011, 'Comercial', '30', 51002), (51014, 51014, 'Residencial', '40', 51001)",
        "INSERT IGNORE INTO VRK.Contrato (Id, Pessoa_Id_Cliente, TipoContrato, StatusContrato) VALUES"
        " (51010, 51010, 'Passagem Requisitada', 'Aprovado'), (51011, 51011, 'Cliente com desconto', 'Aprovado'),"
        " (51012, 51012, 'Passagem Requisitada', 'Pendente')",
        "INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo) VALUES"
        " (51010, 51010, 'F51', '000123', 'E1', 1), (51012, 51012, 'F52', 'S52', NULL, 0)",
        "INSERT IGNORE INTO DaROD.MSATA18 (cCodAg, cDescri) VALUES ('E1', 'RMD Teste'), ('0007', 'RMD Sete')",
        "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Perfil, Pessoa_Id_Funcionario) VALUES"
        " (51011, NULL, 'Perfil Evento', NULL, NULL), (51010, 'evento_teste', 'Usuário Evento', 51011, 51010)",
        "INSERT IGNORE INTO VRK.Permissoes (Id, IdUser, Modulo, ObjName) VALUES"
        " (51010, 51010, 'ZUVIVO', 'actPermitirAutorizarIsencaoRemarcacao')",
        // Free passes of Pedro (institution Instituto Teste): Normal 51001 in force with
        // two periods (one cancelled), Normal 51002 suspended, Normal 51003 whose only
        // period is cancelled, auditors' 51004, disabled 51005 in force, disabled digital
        // 51006 expired, disabled 51007 without any period, disabled 51008 unconfirmed.
        "INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES"
        " (51010, '2020-01-01', '2099-12-31'), (51011, '2020-01-01', '2099-12-31'), (51012, '2000-01-01', '2001-01-01'),"
        " (51013, '2020-01-01', '2099-12-31')",
        "INSERT IGNORE INTO VRK.VigenciaCancel (Id, Vigencia_Id) VALUES (51010, 51011)",
        "INSERT IGNORE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario,"
        " Pessoa_Id_Instituicao, PasseLivreDigital, ObrigatorioAcompanhante, NecessidadeDeAuxilioNoEmbarque,"
        " TipoDeAuxilioNoEmbarque) VALUES"
        " (51001, 'PL51001', 'Normal', 1, 51014, 51013, 0, 0, NULL, NULL),"
        " (51002, 'PL51002', 'Normal', 1, 51014, 51013, 0, 0, NULL, NULL),"
        " (51003, 'PL51003', 'Normal', 1, 51014, 51013, 0, 0, NULL, NULL),"
        " (51004, 'PA51004', 'Auditores e agentes', 1, 51014, 51013, 0, 0, NULL, NULL),"
        " (51005, 'PD51005', 'Deficiente', 1, 51014, 51013, 0, 1, NULL, NULL),"
        " (51006, 'PD51006', 'Deficiente', 1, 51014, 51013, 1, 0, 1, 2),"
        " (51007, 'PD51007', 'Deficiente', 1, 51014, 51013, 0, 0, NULL, NULL),"
        " (51008, 'PD51008', 'Deficiente', 0, 51014, 51013, 0, 0, NULL, NULL)",
        "INSERT IGNORE INTO VRK.PessoaPasseVigencia (Id, PessoaPasse_Id, Vigencia_Id) VALUES"
        " (51001, 51001, 51010), (51002, 51001, 51013), (51003, 51002, 51010), (51004, 51003, 51011),"
        " (51005, 51004, 51010), (51006, 51005, 51010), (51007, 51006, 51012), (51008, 51008, 51010)",
        "INSERT IGNORE INTO VRK.PessoaPasseSituacao (Id, PessoaPasse_Id, Situacao) VALUES"
        " (51001, 51001, 'Normal'), (51002, 51002, 'Normal'), (51003, 51002, 'Suspenso'), (51004, 51003, 'Normal'),"
        " (51005, 51004, 'Normal'), (51006, 51005, 'Normal'), (51007, 51006, 'Normal'), (51008, 51007, 'Normal'),"
        " (51009, 51008, 'Normal')",
        "INSERT IGNORE INTO VRK.PessoaPasseCategoria (Id, PessoaPasse_Id, TipoVeiculo_Id) VALUES"
        " (51001, 51001, 51001), (51002, 51001, 51002), (51003, 51005, 51001)",
        "INSERT IGNORE INTO VRK.PessoaPasseAcompanhante (Id, PessoaPasse_Id, Nome) VALUES"
        " (51001, 51005, 'Zeca Acompanhante'), (51002, 51005, 'Ana Acompanhante')",
        // Base fares of E100 for category E1: E001-E003 across states with a toll
        // (answered "ok" in lower case) and two additional fares, E001-E002 inside TA
        // with a toll, E001-E004 refused by the routine; E002-E004 only on the state
        // line E202 linked to E100, whose additional fare is E100's.
        "INSERT IGNORE INTO VRK.EstaduaisLinha (Id, Linha_Id, Linha_Id_Estadual) VALUES (51002, 51001, 51004)",
        "INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,"
        " Mensagem, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa,"
        " DescontoRecurso, KmTotal, KmRecurso, TarifaAntesDoRecurso, TipoRecurso) VALUES"
        " (51001, 51001, 51001, 51003, 51001, '2020-01-01', 'ok', 100.00, 100.00, 110.00, 1.20, 4.50, 0, 5.50, 2.00,"
        " 0, 240, 0, 100.00, ''),"
        " (51002, 51001, 51001, 51002, 51001, '2020-01-01', 'OK', 50.00, 50.00, 55.00, 0.60, 4.50, 0, 3.00, 0, 5.00,"
        " 20, 20, 55.00, 'Recurso'),"
        " (51003, 51001, 51001, 51004, 51001, '2020-01-01', 'Trecho bloqueado para venda.', 0, 0, 0, 0, 0, 0, 0, 0, 0,"
        " 0, 0, 0, ''),"
        " (51004, 51004, 51002, 51004, 51001, '2020-01-01', 'OK', 80.00, 80.00, 80.00, 0, 0, 0, 0, 0, 0, 170, 0,"
        " 80.00, '')",
        "INSERT IGNORE INTO VRK.TarifaAdicional (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id,"
        " DataInicial, Descricao, Valor) VALUES"
        " (51001, 51001, 51001, 51003, 51001, '2020-01-01', 'Travesseiro', 2.00),"
        " (51002, 51001, 51001, 51003, 51001, '2020-01-01', 'Cobertor', 3.00),"
        " (51003, 51001, 51002, 51004, 51001, '2020-01-01', 'Lanche', 7.00)",
    };
    return sql;
}

inline void GarantirMundo(platform::Connection& db) {
    for (const std::string& s : Mundo()) db.ExecSQL(s);
}

class EventoTest : public velumar::test::ServidorModuloTest {
protected:
    EventoTest() : ServidorModuloTest("TSMEvento") {}
    void SetUp() override {
        PastaInstancia();
        GarantirMundo(*velumar::test::OpenTestDb());
        ServidorModuloTest::SetUp();
    }

    // Binds the seed operator, working at the given agency, to the client's session.
    void Vincular(int32_t seccionamento, const std::string& codigo) {
        platform::rpc::Principal p = Operador;
        p.Seccionamento_Id = seccionamento;
        p.Seccionamento_Codigo = codigo;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
    }

    velumar::test::RpcReply ChamarTudo(const std::string& metodo, json::array args = {}) {
        return Pdv.Call(Classe, metodo, std::move(args));
    }
};

}  // namespace eventotest
