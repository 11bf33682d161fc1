// uSMBPeConsultas: the BP-e module's checks, numbering and ticket data. See uSMBPe.h.
#include "base/KaUtils.h"
#include "base/uTipo_Sessao.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uConexoesSessao.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSerieBPeTerminal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/uEventoLinha.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"
#include "host/uDadosReferencia.h"

namespace {

using bpe_modulo::Gravacao;
using bpe_modulo::Leitura;
using bpe_modulo::TextoOuVazio;

// The one text of a one-column statement on the write connection; "" for no row or NULL.
std::string Texto(platform::Query& q) { return q.Eof() || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString(); }

// The line of a ticket as the checks take it: the state line of an interstate line when
// boarding and alighting are in one state and a state line runs between them, else the
// ticket's own.
const char* const kLinhaDaPassagem =
    "IFNULL((SELECT le.Codigo FROM VRK.Linha l "
    "          JOIN VRK.EstaduaisLinha el ON el.Linha_Id = l.Id "
    "          JOIN VRK.Linha le ON le.Id = el.Linha_Id_Estadual "
    "          JOIN VRK.ItinerarioLinha il ON il.Linha_Id = le.Id "
    "         WHERE l.Codigo = p.CodLin AND UfEmb.Sigla = UfDes.Sigla "
    "           AND il.SeccionamentoInicial_Id = Emb.Id AND il.SeccionamentoFinal_Id = Des.Id "
    "         ORDER BY el.Id LIMIT 1), p.CodLin) AS Linha_Codigo";

// kLinhaDaPassagem names Emb, Des, UfEmb and UfDes, so a statement that selects it needs these
// joins and the ticket under the alias p. They are LEFT joins: a ticket whose section, locality or
// state is not registered still gives its row, with NULL in those columns, and the caller can tell
// it from a ticket that does not exist.
const char* const kJuncoesEmbarque =
    " LEFT JOIN VRK.Seccionamento Emb ON Emb.Codigo = p.CodOrig "
    " LEFT JOIN VRK.Localidade LocEmb ON LocEmb.Id = Emb.Localidade_Id "
    " LEFT JOIN VRK.Uf UfEmb ON UfEmb.Id = LocEmb.Uf_Id "
    " LEFT JOIN VRK.Seccionamento Des ON Des.Codigo = p.CodDes "
    " LEFT JOIN VRK.Localidade LocDes ON LocDes.Id = Des.Localidade_Id "
    " LEFT JOIN VRK.Uf UfDes ON UfDes.Id = LocDes.Uf_Id ";

}  // namespace

// ---- Look-ups -------------------------------------------------------------------------------

std::string TSMBPe::RetornaCodigoInstalacaoANTT(const std::string& pSeccionamento_Codigo) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT CodigoInstalacaoANTT FROM Seccionamento WHERE Codigo = :Codigo LIMIT 1");
    q.ParamByName("Codigo").SetAsString(pSeccionamento_Codigo);
    q.Open();
    return Texto(q);
}

void TSMBPe::CodigosInstalacaoANTT(const std::string& Origem_Codigo, const std::string& Destino_Codigo,
                                   std::string& Origem, std::string& Destino) {
    // Both codes come from one statement whose two columns are scalar subqueries. Such a SELECT
    // has no FROM of its own and gives exactly one row, which is why there is no Eof test: an
    // unknown section yields NULL in its column and TextoOuVazio turns it into "".
    platform::Query q(Gravacao());
    q.SetSQL("SELECT (SELECT CodigoInstalacaoANTT FROM Seccionamento WHERE Codigo = :Origem LIMIT 1), "
             "(SELECT CodigoInstalacaoANTT FROM Seccionamento WHERE Codigo = :Destino LIMIT 1)");
    q.ParamByName("Origem").SetAsString(Origem_Codigo);
    q.ParamByName("Destino").SetAsString(Destino_Codigo);
    q.Open();
    Origem = TextoOuVazio(q.Fields(0));
    Destino = TextoOuVazio(q.Fields(1));
}

// The prefix depends on the line and on the vehicle category together, reached through
// VeiculoPoderConcedente to TipoVeiculo. When several active prefixes fit, the lowest
// PrefixoLinha.Id wins, so repeated calls agree; with no active one the answer is "".
std::string TSMBPe::RetornaPrefixoSGP(const std::string& pCodigoLinha, const std::string& pCategoria) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT PrefixoLinha.Prefixo FROM PrefixoLinha "
        "JOIN Linha ON Linha.Id = PrefixoLinha.Linha_Id "
        "JOIN VeiculoPoderConcedente ON VeiculoPoderConcedente.Id = PrefixoLinha.VeiculoPoderConcedente_Id "
        "JOIN TipoVeiculo ON TipoVeiculo.Id = VeiculoPoderConcedente.TipoVeiculo_Id "
        "WHERE Linha.Codigo = :Linha AND TipoVeiculo.CategoriaSAT = :Categoria AND PrefixoLinha.Ativo = 1 "
        "ORDER BY PrefixoLinha.Id LIMIT 1");
    q.ParamByName("Linha").SetAsString(pCodigoLinha);
    q.ParamByName("Categoria").SetAsString(pCategoria);
    q.Open();
    return Texto(q);
}

// Answers 0 in three cases: the ticket does not exist, its type is not in TipoBilhete (the LEFT
// JOIN gives NULL and IFNULL makes it 0), or the type's flag is NULL or 0.
int32_t TSMBPe::VerificaBilheteIntransferivel(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT IFNULL(TipoBilhete.Intransferivel, 0) FROM DaROD.MSGPA50 p "
             "LEFT JOIN TipoBilhete ON TipoBilhete.Codigo = p.TipoBilh WHERE p.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Answers 1 when three things hold: the type is "06", the complement names a person, and the name
// printed on the ticket differs from that person's registered name. The inner join on the
// complement means a ticket without one answers 0.
int32_t TSMBPe::VerificaTipoBilheteAcompanhante(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT p.TipoBilh, p.NomePass, c.Pessoa_Id, Pessoa.Nome FROM DaROD.MSGPA50 p "
             "JOIN DaROD.MSGPA50Complemento c ON c.MSGPA50_Id = p.Id "
             "LEFT JOIN Pessoa ON Pessoa.Id = c.Pessoa_Id WHERE p.Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    if (q.Eof()) return 0;
    const int32_t pessoa = q.FieldByName("Pessoa_Id").IsNull() ? 0 : q.FieldByName("Pessoa_Id").AsInteger();
    // The names are compared byte by byte, so a difference in case or trailing spaces counts as
    // another passenger. If Pessoa_Id points to no Pessoa row, Nome reads as "" and a ticket with
    // a filled NomePass answers 1.
    return TextoOuVazio(q.FieldByName("TipoBilh")) == "06" && pessoa != 0 &&
                   TextoOuVazio(q.FieldByName("NomePass")) != TextoOuVazio(q.FieldByName("Nome"))
               ? 1
               : 0;
}

int32_t TSMBPe::BPe_ConsEmpresaEmitente(const std::string& pEmpresa_Codigo, const std::string& pSeccionamento_Codigo) {
    // The company code is trimmed because ticket columns may hold padding; the section code goes
    // through unchanged. EmpresaEmiteBPe reads an answer above 0 as "this company issues".
    return dadosreferencia::BPe_ConsEmpresaEmitente(*Servidor().ConexaoMysqlGravacao(), platform::Trim(pEmpresa_Codigo), pSeccionamento_Codigo);
}

int32_t TSMBPe::BPe_ConsultarVendaItem(const std::string& Modelo, const std::string& Serie, int32_t Bilhete) {
    platform::Query q(Gravacao());
    // The parameters are padded to the stored form rather than the columns trimmed, so the
    // comparison stays on the plain column. For example "BPE" becomes seven spaces and "BPE",
    // series "1001" becomes " 1001", and ticket 45 becomes "0000000045". LPAD also cuts a value
    // longer than its width. Zero means no item was found.
    q.SetSQL("SELECT vendaitembpe.Id FROM vendaitembpe JOIN Darod.MSGPA50 p ON p.Id = vendaitembpe.MSGPA50_Id "
             "WHERE p.Modelo = LPAD(:Modelo, 10, ' ') AND p.Serie = LPAD(:Serie, 5, ' ') "
             "AND p.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY vendaitembpe.Id LIMIT 1");
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(std::to_string(Bilhete));
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Same data as BPe_DadosPassagem, but model and series come back without their left padding;
// company and number are handed over as stored. When the ticket does not exist the four outputs
// stay "", and that is the caller's only sign of it.
void TSMBPe::BPe_CarregarSerieBilheteBPe(int32_t iPassagem_Id, std::string& sEmpresa, std::string& sModelo,
                                         std::string& sSerie, std::string& sNumero) {
    sEmpresa.clear();
    sModelo.clear();
    sSerie.clear();
    sNumero.clear();
    std::string modelo, serie;
    if (BPe_DadosPassagem(iPassagem_Id, sEmpresa, modelo, serie, sNumero)) {
        sModelo = platform::Trim(modelo);
        sSerie = platform::Trim(serie);
    }
}

bool TSMBPe::BPe_DadosPassagem(int32_t iPassagem_Id, std::string& AEmpresa, std::string& AModelo, std::string& ASerie,
                               std::string& ABilhete) {
    // The outputs are cleared before the query, so a false answer, or an exception from the
    // database, cannot leave a previous ticket's values in the caller's variables.
    AEmpresa.clear();
    AModelo.clear();
    ASerie.clear();
    ABilhete.clear();
    platform::Query q(Gravacao());
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    if (q.Eof()) return false;
    AEmpresa = TextoOuVazio(q.FieldByName("Codigo"));
    AModelo = TextoOuVazio(q.FieldByName("Modelo"));
    ASerie = TextoOuVazio(q.FieldByName("Serie"));
    ABilhete = TextoOuVazio(q.FieldByName("Bilhete"));
    return true;
}

// ---- Passenger benefit ----------------------------------------------------------------------

std::string TSMBPe::RetornaDadosBeneficioPassageiro(int32_t pPassagem_Id) {
    // Works in two queries: the first gets the ticket's type and its passenger, the second reads
    // the passenger with the benefit record that the type selects. The result is "" when the
    // ticket has no complement row or the person has no matching benefit record.
    platform::Query q(Gravacao());
    q.SetSQL("SELECT p.TipoBilh, c.Pessoa_Id FROM DaROD.MSGPA50 p "
             "JOIN DaROD.MSGPA50Complemento c ON c.MSGPA50_Id = p.Id WHERE p.Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    if (q.Eof()) return {};
    const std::string tipo = platform::UpperCase(TextoOuVazio(q.FieldByName("TipoBilh")));
    const int32_t pessoa = q.FieldByName("Pessoa_Id").IsNull() ? 0 : q.FieldByName("Pessoa_Id").AsInteger();

    std::string fonte;
    // The type chooses the benefit table: "06" and "22" take a confirmed PessoaPasse, "10" takes
    // PessoaJovem, and all other types fall to PessoaIdoso. Each alternative uses the alias b,
    // which the column chosen below relies on. These are inner joins, so a person without the
    // record gives no row.
    if (tipo == "06" || tipo == "22")
        fonte = "JOIN PessoaPasse b ON b.Pessoa_Id_Beneficiario = Pessoa.Id AND b.Confirmado = 1 ";
    else if (tipo == "10")
        fonte = "JOIN PessoaJovem b ON b.Pessoa_Id = Pessoa.Id ";
    else
        fonte = "JOIN PessoaIdoso b ON b.Pessoa_Id = Pessoa.Id ";
    // This choice must follow the same type split as the join above: b.Numero exists for
    // PessoaPasse, b.NISNumero for PessoaJovem and b.NumeroDocumento for PessoaIdoso. A new type
    // added to one and not to the other would ask a table for another table's column. Both pieces
    // are literals from this method; the person's Id goes in as a parameter.
    const char* numero = tipo == "06" || tipo == "22" ? "b.Numero" : tipo == "10" ? "b.NISNumero" : "b.NumeroDocumento";
    platform::Query b(Gravacao());
    b.SetSQL(std::string("SELECT IFNULL(Pessoa.Nome, '') AS Nome, IFNULL(PessoaFisica.RG, '') AS RG, "
                         "IFNULL(PessoaFisica.CPF, '') AS CPF, IFNULL(") +
             numero + ", '') AS Numero FROM Pessoa " + fonte +
             "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id "
             "WHERE Pessoa.Id = :Pessoa ORDER BY Pessoa.Id DESC LIMIT 1");
    b.ParamByName("Pessoa").SetAsInteger(pessoa);
    b.Open();
    if (b.Eof()) return {};
    const std::string rg = b.FieldByName("RG").AsString();
    const std::string cpf = b.FieldByName("CPF").AsString();
    const std::string num = b.FieldByName("Numero").AsString();
    // The text has two lines, such as "Passageiro: X RG: 1", then " CPF: 2 Benefício: 3". The line
    // break is added even when there is no RG, CPF or number, so the text has its break whatever
    // data is missing. Each label appears only with its value.
    std::string r = "Passageiro: " + b.FieldByName("Nome").AsString();
    if (!rg.empty()) r += " RG: " + rg;
    r += "\r\n";
    if (!cpf.empty()) r += " CPF: " + cpf;
    if (!num.empty()) r += " Benefício: " + num;
    return r;
}

// ---- Issue checks ---------------------------------------------------------------------------

TConsultasVenda& TSMBPe::ConsultasVenda() {
    // Created on the first call and kept in FConsultasVenda for later ones. The deleter is given
    // together with the pointer, so the owner can release the object without any other knowledge
    // of its type.
    if (!FConsultasVenda) FConsultasVenda = {new TConsultasVenda(), [](TConsultasVenda* c) { delete c; }};
    return *FConsultasVenda;
}

TServicoImpressao TSMBPe::ImpressaoVenda() {
    // Builds a new service on each call from the connections the container holds at that moment;
    // nothing is cached here, unlike ConsultasVenda. Both connections are dereferenced, so both
    // must exist before the call.
    return TServicoImpressao(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(), {}, {});
}

// The company half of the issue decision, shared by VerificaEmissaoBPeImpressao and
// VerificaEmissaoBPePassagem. It looks at company, line, boarding state and origin section only;
// ticket type, model and trip are left to those callers.
bool TSMBPe::EmpresaEmiteBPe(const std::string& Empresa, const std::string& LinhaCodigo, const std::string& UFEmbarque,
                             const std::string& CodOrig) {
    std::string empresa = Empresa;
    // A blank or all-space company is replaced by the one that runs the line. This has to come
    // before the state rule, which compares the company code. A filled code is kept exactly as
    // received, padding included.
    if (platform::Trim(empresa).empty()) {
        empresa = TEventoLinha(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).CodigoEmpresaLInha(LinhaCodigo);
    }
    // For boarding in SC only company "00053" goes on; another one, say "00012", is answered false
    // without a look-up. The state is compared ignoring case, but the company must match all five
    // characters, zeros included. "00053" itself still has to pass the look-up below.
    if (platform::SameText(UFEmbarque, "SC") && empresa != "00053") return false;
    return BPe_ConsEmpresaEmitente(empresa, CodOrig) > 0;
}

bool TSMBPe::VerificaEmissaoBPeImpressao(const TSessao& Sessao, int32_t pPassagem_Id) {
    // The session is checked before anything is read, so a refused session learns nothing about
    // the ticket, not even whether it exists.
    VerificarPrincipalSessao(Sessao);
    platform::Query q(Gravacao());
    // One row brings all that the two later checks need. Viagem_Id is found by the trip's natural
    // key: line, direction ('1' is 'Ida', any other value 'Volta'), departure date and departure
    // time, confirmed trips only, lowest Id first. It uses the ticket's own CodLin, while
    // Linha_Codigo may be the state line instead.
    q.SetSQL(std::string("SELECT Emb.Id AS Embarque_Id, Emb.Codigo AS Embarque_Codigo, UfEmb.Sigla AS UFEmbarque, "
                         "p.Empresa, p.CodOrig, IFNULL(p.Tarifa, 0) AS Tarifa, p.TipoBilh, ") +
             kLinhaDaPassagem +
             ", (SELECT v.Id FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id "
             "     JOIN VRK.Linha l ON l.Id = h.Linha_Id "
             "    WHERE l.Codigo = p.CodLin AND h.Sentido = IF(p.Sentido = '1', 'Ida', 'Volta') "
             "      AND v.DataSaida = p.Saida AND v.HoraSaida = p.HorInic AND v.Confirmado = 1 "
             "    ORDER BY v.Id LIMIT 1) AS Viagem_Id "
             "FROM DaROD.MSGPA50 p" +
             kJuncoesEmbarque + "WHERE p.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    if (q.Eof())
        throw platform::Exception(
            "Não foi possível validar emissão do BP-e na impressão, passagem não encontrada!");
    // A ticket may have no registered boarding section or no confirmed trip; those Ids come back
    // NULL and are passed on as 0.
    auto inteiro = [&](const char* c) { return q.FieldByName(c).IsNull() ? 0 : q.FieldByName(c).AsInteger(); };
    // The rule on section, trip, ticket type and fare is asked first, and a refusal there ends the
    // method. Only a ticket that passes goes on to the company check, so both must agree for the
    // answer to be true.
    if (!ConsultasVenda().VerificaSeEmiteBPeEmbarqueTipoBilhete(Sessao.Seccionamento_Id, inteiro("Embarque_Id"),
                                                                inteiro("Viagem_Id"),
                                                                TextoOuVazio(q.FieldByName("TipoBilh")),
                                                                q.FieldByName("Tarifa").AsCurrency()))
        return false;
    return EmpresaEmiteBPe(TextoOuVazio(q.FieldByName("Empresa")), TextoOuVazio(q.FieldByName("Linha_Codigo")),
                           TextoOuVazio(q.FieldByName("UFEmbarque")), TextoOuVazio(q.FieldByName("CodOrig")));
}

// Finds the ticket by its printed identification instead of its Id, padding each part to its
// stored width: company "53" is searched as "00053" and number "45" as "0000000045". A ticket not
// found is an exception, not false, so false keeps the meaning "exists, but does not issue a
// BP-e".
bool TSMBPe::VerificaEmissaoBPePassagem(const std::string& pCodigo, const std::string& pModelo,
                                        const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL(std::string("SELECT UfEmb.Sigla AS UFEmbarque, p.Empresa, p.CodOrig, p.TipoBilh, p.Serie, p.Modelo, "
                         "IF(p.Viagem IS NULL, 1, 0) AS EmAberto, ") +
             kLinhaDaPassagem + " FROM DaROD.MSGPA50 p" + kJuncoesEmbarque +
             "WHERE p.Codigo = LPAD(:Codigo, 5, '0') AND p.Modelo = LPAD(:Modelo, 10, ' ') "
             "AND p.Serie = LPAD(:Serie, 5, ' ') AND p.Bilhete = LPAD(:Bilhete, 10, '0') LIMIT 1");
    q.ParamByName("Codigo").SetAsString(pCodigo);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    if (q.Eof()) throw platform::Exception("Não foi possível validar emissão do BP-e, passagem não encontrada!");
    const std::string empresa = TextoOuVazio(q.FieldByName("Empresa"));
    // A ticket without a company is refused here, before EmpresaEmiteBPe could fall back to the
    // line's company. VerificaEmissaoBPeImpressao passes the blank on and does get that fallback.
    if (platform::Trim(empresa).empty()) return false;
    const bool emite = EmpresaEmiteBPe(empresa, TextoOuVazio(q.FieldByName("Linha_Codigo")),
                                       TextoOuVazio(q.FieldByName("UFEmbarque")), TextoOuVazio(q.FieldByName("CodOrig")));
    // Models are stored right-aligned in 10 characters: the prefix is read trimmed.
    const std::string modelo = platform::Trim(TextoOuVazio(q.FieldByName("Modelo")));
    const std::string serie = platform::Trim(TextoOuVazio(q.FieldByName("Serie")));
    // "VOUCHER" qualifies with any series. A model that starts with "BPE" needs a series of more
    // than three characters once trimmed: "1001" qualifies, "001" does not. compare(0, 3, ...) is
    // well defined on a model shorter than three characters, an empty one included; it is simply
    // unequal.
    const bool modeloBPe = modelo == "VOUCHER" || (modelo.compare(0, 3, "BPE") == 0 && platform::CharLength(serie) > 3);
    if (!modeloBPe) return false;
    const std::string tipo = TextoOuVazio(q.FieldByName("TipoBilh"));
    // These four ticket types are refused whatever the company and model say. The comparison uses
    // the stored text untrimmed.
    if (tipo == "13" || tipo == "24" || tipo == "25" || tipo == "27") return false;
    // EmAberto is 1 when the ticket's Viagem is NULL, that is, it has no travel date yet. Such a
    // ticket is refused even when its company issues.
    if (q.FieldByName("EmAberto").AsInteger() == 1) return false;
    return emite;
}

// ---- Numbering and the ticket's series and number -------------------------------------------

namespace {

// The terminal's own series, lowest row first, whatever the environment; "" when none.
std::string SerieDoEndereco(platform::Connection& c, const std::string& mac, const std::string& cnpj) {
    platform::Query s(&c);
    s.SetSQL("SELECT Serie FROM VRK.BpeControleSerie WHERE CNPJ = :CNPJ AND MAC = :MAC ORDER BY Id LIMIT 1");
    s.ParamByName("CNPJ").SetAsString(cnpj);
    s.ParamByName("MAC").SetAsString(mac);
    s.Open();
    return s.Eof() ? std::string() : TextoOuVazio(s.Fields(0));
}

}  // namespace

// A terminal numbering its first BP-e of a company takes the company's series for its
// address here (uSerieBPeTerminal.h), not at its start. Callers that act for no terminal,
// and a CNPJ that issues nothing, take none: the answer is 0 as for an address without one.
int32_t TSMBPe::BPe_GerarNumero(const std::string& MAC, const std::string& CNPJ, const std::string& /*Serie*/) {
    platform::Connection& c = *Gravacao();
    // The first search uses the CNPJ as the caller wrote it. If it finds a series, cnpj keeps that
    // same spelling for the history query; if not, both the claim and the history query use the
    // digits alone. Keep the pair together, since a series is numbered per CNPJ text.
    std::string serie = SerieDoEndereco(c, MAC, CNPJ);
    std::string cnpj = CNPJ;
    if (serie.empty()) {
        cnpj = DigitsOnly(CNPJ);
        const serie_bpe::Emissora emissora =
            serie_bpe::SessaoDeTerminal() ? serie_bpe::EmissoraDoCNPJ(c, cnpj) : serie_bpe::Emissora{};
        // An Emissora with Id 0 covers two cases: the caller is not a terminal session, or no
        // issuer was found for the CNPJ. Either way the method leaves before it claims or writes
        // anything.
        if (emissora.Id == 0) return 0;
        // The address is validated before the transaction opens. Claiming the address and taking
        // the series then commit together, and they commit before the number is read below.
        serie_bpe::ValidarMAC(MAC);
        platform::Transaction t(c);
        serie_bpe::ReivindicarMAC(c, MAC);
        serie = serie_bpe::TomarSerie(c, MAC, cnpj, emissora.Empresa);
        t.Commit();
    }
    platform::Query q(&c);
    // MAX without GROUP BY gives one row even for an empty history, so no Eof test is needed: its
    // NULL becomes 1, the first number of a new series. With 41 as the highest number the answer
    // is 42. This only reads: a number counts as used once bpehistorico has its row.
    q.SetSQL("SELECT IFNULL(MAX(Numero + 1), 1) FROM bpehistorico WHERE CNPJ = :CNPJ AND Serie = :Serie");
    q.ParamByName("CNPJ").SetAsString(cnpj);
    q.ParamByName("Serie").SetAsString(serie);
    q.Open();
    return q.Fields(0).AsInteger();
}

bool TSMBPe::BPe_AtualizarSerieNumeroBilheteBPe(int32_t iPassagem_Id, int32_t iSerie, int32_t iNumero) {
    // The limits follow from the stored widths: the series is written with three digits, so 999 is
    // the largest. The number needs no upper test, because the largest int32_t, 2147483647,
    // already fits the ten digits of Bilhete.
    if (iSerie < 0 || iSerie > 999 || iNumero < 0)
        throw platform::Exception("Série ou número do BP-e fora do limite.");
    platform::Connection& c = *Gravacao();
    VerificarPassagemDoPrincipal(c, iPassagem_Id);
    // Series 7 becomes "007" and then, right-aligned in five, "  007"; number 45 becomes
    // "0000000045". The duplicate search and the UPDATE use these same strings, so they must match
    // the stored form exactly.
    const std::string serie = PadLeft(PadZerosInt(iSerie, 3), 5);
    const std::string bilhete = PadZerosInt(iNumero, 10);
    platform::Transaction t(c);
    platform::Query k(&c);
    // The ticket's row is locked first, so its company and model cannot change between this read
    // and the UPDATE. The locks are taken in a fixed order, ticket and then guard; another writer
    // that took them the other way round could deadlock with this one.
    k.SetSQL("SELECT Codigo, Modelo FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    k.ParamByName("Id").SetAsInteger(iPassagem_Id);
    k.Open();
    if (!k.Eof()) {
        const std::string codigo = TextoOuVazio(k.FieldByName("Codigo"));
        const std::string modelo = TextoOuVazio(k.FieldByName("Modelo"));
        // The series' guard row, held to the end of the transaction: a second session
        // numbering in this series waits here and then sees the first one's number.
        platform::Query g(&c);
        // The increment matters only as a write: whether the row is inserted or updated, this
        // session ends up holding its lock. An INSERT IGNORE would not give the same assurance for
        // a row that already exists.
        g.SetSQL("INSERT INTO VRK.BPeNumeroGuarda (Codigo, Modelo, Serie) VALUES (:Codigo, :Modelo, :Serie) "
                 "ON DUPLICATE KEY UPDATE Vezes = Vezes + 1");
        g.ParamByName("Codigo").SetAsString(codigo);
        g.ParamByName("Modelo").SetAsString(modelo);
        g.ParamByName("Serie").SetAsString(serie);
        g.ExecSQL();
        platform::Query u(&c);
        // A locking read: it sees what a session that held the guard before us committed.
        u.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Codigo AND Modelo = :Modelo AND Serie = :Serie "
                 "AND Bilhete = :Bilhete AND Id <> :Id LIMIT 1 FOR UPDATE");
        u.ParamByName("Codigo").SetAsString(codigo);
        u.ParamByName("Modelo").SetAsString(modelo);
        u.ParamByName("Serie").SetAsString(serie);
        u.ParamByName("Bilhete").SetAsString(bilhete);
        u.ParamByName("Id").SetAsInteger(iPassagem_Id);
        u.Open();
        // Another ticket with the same company, model, series and number stops the method before
        // the UPDATE and the commit. The ticket itself is left out by Id <> :Id, so writing the
        // same number to it again is accepted.
        if (!u.Eof())
            throw platform::Exception("Série e número do BP-e já usados pela passagem " + u.Fields(0).AsString() + ".");
    }
    platform::Query q(&c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Serie = :Serie, Bilhete = :Bilhete WHERE Id = :Id");
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(bilhete);
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.ExecSQL();
    t.Commit();
    return true;
}

void TSMBPe::BPe_LimparDadosVendaItemBPe(int32_t iVendaItemBPe_Id) {
    platform::Connection& c = *Gravacao();
    platform::Query p(&c);
    // The third column tells whether the sale in Venda_Id really exists, as the item may hold the
    // Id of a sale that has no row. Only then is the sale's ownership checked below.
    p.SetSQL("SELECT MSGPA50_Id, Venda_Id, EXISTS (SELECT 1 FROM Venda v WHERE v.Id = VendaItemBPe.Venda_Id) "
             "FROM VendaItemBPe WHERE Id = :Id");
    p.ParamByName("Id").SetAsInteger(iVendaItemBPe_Id);
    p.Open();
    // The item is its ticket's; an item without a ticket is its sale's; one with neither
    // has no owner to tell and is refused.
    if (!p.Eof()) {
        if (!p.Fields(0).IsNull()) VerificarPassagemDoPrincipal(c, p.Fields(0).AsInteger());
        else if (p.Fields(2).AsInteger() == 1) VerificarVendaDoPrincipal(c, p.Fields(1).AsInteger());
        else if (SessaoVinculadaAoPrincipal()) throw platform::Exception(kMsgVendaOutroSeccionamento);
    }
    platform::Query q(&c);
    // Emptying the key, the protocol and the contingency time makes the item count as not issued
    // in the test ConverterVoucher uses. The links to ticket and sale stay, so the item can be
    // issued again.
    q.SetSQL("UPDATE VendaItemBPe SET DataHoraContingencia = NULL, ChaveAcesso = NULL, Protocolo = NULL, "
             "DataHoraAutorizacao = NULL, Processado = NULL WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iVendaItemBPe_Id);
    q.ExecSQL();
}

// ---- Additional texts -----------------------------------------------------------------------

void TSMBPe::BPe_RetornaInformacaoAdicional(int32_t pPassagem_Id, std::string& pInfoAdicionalFisco,
                                            std::string& pInfoAdicionalContribuinte) {
    // For callers that do not need to know whether a row exists: the answer of
    // BPe_LerInformacaoAdicional is dropped, and a missing row looks the same as two empty texts.
    BPe_LerInformacaoAdicional(pPassagem_Id, pInfoAdicionalFisco, pInfoAdicionalContribuinte);
}

bool TSMBPe::BPe_LerInformacaoAdicional(int32_t pPassagem_Id, std::string& pInfoAdicionalFisco,
                                        std::string& pInfoAdicionalContribuinte) {
    // True means that a row exists, even if both texts are NULL and read as ""; false means there
    // is none. The outputs are cleared first, so in either case they hold nothing from before the
    // call.
    pInfoAdicionalFisco.clear();
    pInfoAdicionalContribuinte.clear();
    platform::Query q(Leitura());
    q.SetSQL("SELECT InformacoesAdicionaisFisco, InformacoesAdicionaisContribuinte FROM vrk.BPeComplemento "
             "WHERE Passagem_Id = :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    if (q.Eof()) return false;
    pInfoAdicionalFisco = TextoOuVazio(q.Fields(0));
    pInfoAdicionalContribuinte = TextoOuVazio(q.Fields(1));
    return true;
}

// Tests for the row, not for its content: a ticket saved with two empty texts answers true here.
bool TSMBPe::BPe_ExisteInformacaoComplementar(int32_t pPassagem_Id) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT Id FROM vrk.BPeComplemento WHERE Passagem_Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.Eof();
}

void TSMBPe::BPe_GravaInformacaoAdicional(int32_t pPassagem_Id, const std::string& pInfoAdicionalFisco,
                                          const std::string& pInfoAdicionalContribuinte) {
    platform::Connection& c = *Gravacao();
    // The ownership check stands outside the try, so its refusal reaches the caller with its own
    // message, without the prefix that the catch below puts on write failures.
    VerificarPassagemDoPrincipal(c, pPassagem_Id);
    // One row per ticket (unique key): a second writer at the same time updates the first
    // one's row instead of adding another.
    try {
        platform::Query q(&c);
        // Both texts are replaced on every call; an empty argument overwrites the stored text. A
        // caller that wants to change one of them must pass the other again.
        q.SetSQL("INSERT INTO VRK.BPeComplemento (Passagem_Id, InformacoesAdicionaisFisco, "
                 "InformacoesAdicionaisContribuinte) VALUES (:Id, :Fisco, :Contribuinte) "
                 "ON DUPLICATE KEY UPDATE InformacoesAdicionaisFisco = VALUES(InformacoesAdicionaisFisco), "
                 "InformacoesAdicionaisContribuinte = VALUES(InformacoesAdicionaisContribuinte)");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.ParamByName("Fisco").SetAsMemo(pInfoAdicionalFisco);
        q.ParamByName("Contribuinte").SetAsMemo(pInfoAdicionalContribuinte);
        q.ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao gravar informações complementares do BP-e: ") + e.what());
    }
}
