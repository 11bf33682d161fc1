// uSMPAFECF (Redução Z): the day-closing report of a printer with its pending Bloco X row,
// the P2 flag and the report look-ups (see uSMPAFECF.h).
#include <cmath>

#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"

using namespace pafecf;

// Stores a printer's day-closing report together with its pending Bloco X row, maintains the P2
// flag and answers the report queries. Both insert methods go through GravarReducaoZ, which
// gathers the settings, checks the printer and writes the two rows in one transaction; the table's
// unique key settles repeated reports. The rows it creates are the ones the Bloco X methods later
// read and mark as sent. The queries share a pattern: build the SQL, bind the agency, state or
// printer, bind the period through VincularPeriodo, and hand the result to Pacote.
void TSMPAFECF::PublishReducaoZ(platform::rpc::MethodTable<TSMPAFECF>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    // Shared by the two insert methods, since both end in GravarReducaoZ and so keep the same
    // rule.
    constexpr const char* kRegraReducaoZ =
        "the printer belongs to the principal's agency; a Redução Z already filed (printer, emission day "
        "and CRZ) is never rewritten";
    t.Publish("InserirReducaoZ", &TSMPAFECF::InserirReducaoZ, {"ADados"})
        .Writes(rule::Owner | rule::State, kRegraReducaoZ);
    t.Publish("InserirReducaoZ_New", &TSMPAFECF::InserirReducaoZ_New, {"ADados", Out("AMsg")})
        .Writes(rule::Owner | rule::State, kRegraReducaoZ);
    t.Publish("AtualizarReducaoZ", &TSMPAFECF::AtualizarReducaoZ, {"ADados"})
        .Writes(rule::Owner | rule::State,
                "the printer belongs to the principal's agency; only the P2 register flag is set, never the filed "
                "figures");
    t.Publish("GerarRegistroP2", &TSMPAFECF::GerarRegistroP2, {"ADataIni", "ADataFinal", "AAgencia"}).Reads();
    t.Publish("DadosECFReducaoZ", &TSMPAFECF::DadosECFReducaoZ, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("DadosUltimaReducaoZ", &TSMPAFECF::DadosUltimaReducaoZ, {"AAGencia", "ANumeroECF", "pPDV"}).Reads();
    t.Publish("DataHoraUltimaReducaoZ", &TSMPAFECF::DataHoraUltimaReducaoZ, {"pNumeroSerieECF"}).Reads();
    t.Publish("DetalheReducaoZ", &TSMPAFECF::DetalheReducaoZ, {"FSigla", "FDataInicial", "FDataFinal", "ANumeroECF"})
        .Reads();
    t.Publish("RelacaoReducaoZ", &TSMPAFECF::RelacaoReducaoZ, {"FUF", "FDataInicial", "FDataFinal", "ANumeroECF"})
        .Reads();
    t.Publish("RelatorioReducaoZ", &TSMPAFECF::RelatorioReducaoZ, {"pECF_Id", "pDataIni", "pDataFim"}).Reads();
    t.Publish("RegistroR03_ReducaoZ", &TSMPAFECF::RegistroR03_ReducaoZ,
              {"ADataInicial", "ADataFinal", "AAGencia", "ANumeroECF"})
        .Reads();
}

namespace {

// The establishment's and the program's data of a Bloco X row. The certificate's path and
// password keep their historical defaults; the registration numbers belong to the
// deployment and come only from its settings.
struct TDadosBlocoX {
    // The first four fields are filled by position in GravarReducaoZ, so their order is part of
    // the contract: all are strings, and swapping two would compile and store values in the wrong
    // columns.
    std::string VersaoER, PAFECF_Versao, IE, CNPJ;
    std::string Caminho, NumeroSerie, Credenciamento;
};

const char* const kNomeEstabelecimento = "OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI";

// Must run in the transaction that inserted the report, with that report's id; otherwise a report
// could be kept without its pending row.
void InserirBlocoX(platform::Connection& c, int32_t ecf, int32_t reducaoZ, platform::TDateTime emissao,
                   const TDadosBlocoX& d) {
    platform::Query q(&c);
    // Two parameters appear twice: :Nome fills both the establishment's and the developer's name,
    // and :CNPJ fills both CNPJ columns, so one binding serves two columns. Enviado is not in the
    // list, so a new row takes that column's default, and BlocoX finds it only when that is 0.
    q.SetSQL("INSERT INTO BlocoX (ECFItem_Id, ECFItemReducaoZ_Id, VersaoER, CertificadoCaminho, CertificadoSenha, "
             "CertificadoNumeroSerie, Estabelecimento_IE, Estabelecimento_CNPJ, Estabelecimento_Nome, PAFECF_Versao, "
             "PAFECF_NumeroCredenciamento, PAFECF_NomeComercial, PAFECF_NomeEmpresaDesenvolvedor, "
             "PAFECF_CNPJDesenvolvedor, DataEmissao) VALUES (:ECF, :ReducaoZ, :VersaoER, :Caminho, :Senha, "
             ":NumeroSerie, :IE, :CNPJ, :Nome, :Versao, :Credenciamento, 'VRK', :Nome, :CNPJ, :DataEmissao)");
    q.ParamByName("ECF").SetAsInteger(ecf);
    q.ParamByName("ReducaoZ").SetAsInteger(reducaoZ);
    q.ParamByName("VersaoER").SetAsString(d.VersaoER);
    q.ParamByName("Caminho").SetAsString(d.Caminho);
    // The certificate's password stays in the settings: a copy in every row would be a secret
    // kept in the clear wherever the table is read or dumped.
    q.ParamByName("Senha").Clear(platform::FieldType::String);
    q.ParamByName("NumeroSerie").SetAsString(d.NumeroSerie);
    q.ParamByName("IE").SetAsString(d.IE);
    q.ParamByName("CNPJ").SetAsString(d.CNPJ);
    q.ParamByName("Nome").SetAsString(kNomeEstabelecimento);
    q.ParamByName("Versao").SetAsString(d.PAFECF_Versao);
    q.ParamByName("Credenciamento").SetAsString(d.Credenciamento);
    // Stored as a day without time, like the report's own DataEmissao.
    q.ParamByName("DataEmissao").SetAsDate(platform::DateOf(emissao));
    q.ExecSQL();
}

}  // namespace

// A setting that is absent, empty or cannot be read gives the default, so a missing setting does
// not stop a report from being stored.
std::string pafecf::Configuracao(TContextoChamada& ctx, const char* nome, const char* padrao) {
    std::string v;
    try {
        v = ctx.Parametros().AsString(nome);
    } catch (const std::exception& e) {
        // A lock conflict is the exception to that: hiding it would let the caller go on in a
        // transaction the database may already have undone.
        if (platform::IsLockConflict(e)) throw;
    }
    return v.empty() ? padrao : v;
}

// True when this call stored the report. The report and its Bloco X row go in together or
// not at all; the unique key on printer, emission date and CRZ lets one of two terminals
// reporting the same day at once store it, and the other finds it stored.
bool TSMPAFECF::GravarReducaoZ(const TKaDadosECF& ADados, bool versaoNova) {
    // Settings are read before the transaction starts, which keeps it short and gives a repeated
    // attempt the same values.
    TDadosBlocoX d;
    // The flag picks the version pair and the establishment's registration settings, those ending
    // in _New when it is true. The certificate and accreditation settings below are common to
    // both.
    if (versaoNova) {
        d = {"02.05", "3.0", Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoIE_New"),
             Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoCNPJ_New")};
    } else {
        d = {"02.06", "3.1", Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoIE"),
             Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoCNPJ")};
    }
    d.Caminho = Configuracao(ContextoDe(*this), "BlocoXCertificadoCaminho", "C:\\ostrevan.pfx");
    d.NumeroSerie = Configuracao(ContextoDe(*this), "BlocoXCertificadoNumeroSerie");
    d.Credenciamento = Configuracao(ContextoDe(*this), "BlocoXNumeroCredenciamento");
    platform::Connection* c = Gravacao();
    return platform::RetryTransaction(*c, "InserirReducaoZ", [&](platform::Connection& conn) {
        // The printer is resolved and its agency checked inside the transaction and before the
        // insert, so a report for another agency's printer never reaches the table.
        const int32_t ecf = IdECFItemPDV(&conn, ADados.NumeroFabricacaoECF, ADados.PDV);
        VerificarImpressoraDoPrincipal(&conn, ecf);
        // A Redução Z filed already (printer, day, CRZ) is refused by the table's unique key.
        platform::escritas::Verificado(platform::rpc::rule::State);
        platform::Query q(&conn);
        // RegistroP2 goes in as 1, so a report stored here already carries the flag that
        // AtualizarReducaoZ sets.
        q.SetSQL("INSERT INTO ECFItemReducaoZ (ECFItem_Id, DataEmissao, HoraEmissao, CRZ, COO, CRO, "
                 "DataMovimento, VendaBrutaDiaria, ParametrosECF_ISSQN, TotalizadorParcial, ValorAcumulado, RegistroP2) "
                 "VALUES (:ECFItem_Id, :DataEmissao, :HoraEmissao, :CRZ, :COO, :CRO, :DataMovimento, :VendaBrutaDiaria, "
                 ":ISSQN, :TotalizadorParcial, :ValorAcumulado, 1)");
        q.ParamByName("ECFItem_Id").SetAsInteger(ecf);
        // The emission day is part of the unique key, so the time is removed: two reports of the
        // same printer and CRZ sent at different hours of one day must collide.
        q.ParamByName("DataEmissao").SetAsDate(platform::DateOf(ADados.DataEmissao));
        q.ParamByName("HoraEmissao").SetAsTime(platform::TimeOf(ADados.HoraEmissao));
        q.ParamByName("CRZ").SetAsString(ADados.CRZ);
        q.ParamByName("COO").SetAsString(ADados.COO);
        q.ParamByName("CRO").SetAsString(ADados.CRO);
        // The movement day with the emission time, as the point of sale has always sent
        // it; the column keeps the day.
        q.ParamByName("DataMovimento")
            .SetAsDateTime(platform::TDateTime(platform::DateOf(ADados.DataMovimento).Value +
                                               platform::TimeOf(ADados.HoraEmissao).Value));
        // The fraction is cut and not rounded, so 1234.99 is stored as 1234. TotalizadorParcial is
        // treated the same way, while ValorAcumulado keeps its fraction.
        q.ParamByName("VendaBrutaDiaria").SetAsLargeInt(int64_t(std::trunc(ADados.VendaBrutaDiaria)));
        q.ParamByName("ISSQN").SetAsInteger(ADados.ParametrosECF_ISSQN);
        q.ParamByName("TotalizadorParcial").SetAsLargeInt(int64_t(std::trunc(ADados.TotalizadorParcial)));
        q.ParamByName("ValorAcumulado").SetAsFloat(ADados.ValorAcumulado);
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            // Leaves before the Bloco X insert, so a repeated report does not gain a second
            // pending row. Any other database error goes on and ends the transaction.
            if (platform::IsDuplicateKey(e)) return false;  // stored already, by an earlier call or another terminal
            throw;
        }
        platform::Query id(&conn);
        // LAST_INSERT_ID belongs to the connection, so inserts by other terminals do not disturb
        // it. It has to be read on conn and before InserirBlocoX, whose own insert could replace
        // the value.
        id.Open("SELECT LAST_INSERT_ID() AS ECFItemReducaoZ_Id");
        InserirBlocoX(conn, ecf, id.Fields(0).AsInteger(), ADados.DataEmissao, d);
        return true;
    });
}

// Answers true for a report that was already stored too, so a terminal that lost the first answer
// can send it again.
bool TSMPAFECF::InserirReducaoZ(const TKaDadosECF& ADados) {
    GravarReducaoZ(ADados, false);
    return true;
}

bool TSMPAFECF::InserirReducaoZ_New(const TKaDadosECF& ADados, std::string& AMsg) {
    // The message tells the two successful outcomes apart: filled when this call stored the
    // report, empty when it was there before.
    AMsg = GravarReducaoZ(ADados, true) ? kMsgReducaoZAguardandoEnvio : "";
    return true;
}

bool TSMPAFECF::AtualizarReducaoZ(const TKaDadosECF& ADados) {
    // The printer is found by serial alone, with no point of sale, and on the read connection; the
    // agency check and the update then use the write connection.
    const int32_t ecf = IdECFItem(Leitura(), ADados.NumeroFabricacaoECF);
    VerificarImpressoraDoPrincipal(Gravacao(), ecf);
    platform::Query q(Gravacao());
    platform::escritas::Verificado(platform::rpc::rule::State);  // the filed figures are never written: the flag alone
    // Printer, CRZ, movement day and gross sale must all match, so figures that differ from the
    // filed ones touch no row.
    q.SetSQL("UPDATE ECFItemReducaoZ SET RegistroP2 = 1  WHERE ECFItem_Id = :ECFItem_Id   AND CRZ = :CRZ   "
             "AND DataMovimento = :DataMovimento   AND VendaBrutaDiaria = :VendaBrutaDiaria ");
    q.ParamByName("ECFItem_Id").SetAsInteger(ecf);
    q.ParamByName("CRZ").SetAsString(ADados.CRZ);
    q.ParamByName("DataMovimento").SetAsDate(platform::DateOf(ADados.DataMovimento));
    q.ParamByName("VendaBrutaDiaria").SetAsFloat(ADados.VendaBrutaDiaria);
    q.ExecSQL();
    // True means that the statement ran, not that a report was found.
    return true;
}

// Judges the whole period by one report, the one with the lowest id. With flags 0, 1, 1 in id
// order the answer is false; with no report in the period it is also false.
bool TSMPAFECF::GerarRegistroP2(TDateTime ADataIni, TDateTime ADataFinal, const std::string& AAgencia) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT ECFItemReducaoZ.RegistroP2 FROM ECFItemReducaoZ JOIN ECFItem ON ECFItem.Id = "
             "ECFItemReducaoZ.ECFItem_Id JOIN ECF ON ECF.Id = ECFItem.ECF_Id JOIN Seccionamento ON Seccionamento.Id = "
             "ECF.Seccionamento_Id WHERE Seccionamento.Codigo = :Agencia AND ECFItemReducaoZ.DataMovimento BETWEEN "
             ":DataInicial AND :DataFinal ORDER BY ECFItemReducaoZ.Id LIMIT 1");
    q.ParamByName("Agencia").SetAsString(AAgencia);
    // VincularPeriodo receives just the query and the two dates, so the SQL of its callers has to
    // keep the parameter names :DataInicial and :DataFinal.
    VincularPeriodo(q, ADataIni, ADataFinal);
    q.Open();
    return !q.Eof() && q.Fields(0).AsBoolean();
}

// Lists the reports of an agency in a period, both end days included, grouped by printer and in
// order of movement day within each.
platform::Variant TSMPAFECF::DadosECFReducaoZ(const std::string& FAgencia, TDateTime ADataInicial,
                                              TDateTime ADataFinal) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ECFItem.Serial AS NumeroECF, ECFItem.ModeloECF, ECFItem.NumeroOrdemUsuarioECF, "
             "ECFItemReducaoZ.CRO, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.COO, ECFItemReducaoZ.DataMovimento, "
             "ECFItemReducaoZ.TotalizadorParcial, ECFItemReducaoZ.VendaBrutaDiaria FROM ECFItemReducaoZ "
             "JOIN ECFItem ON ECFItem.Id = ECFItemReducaoZ.ECFItem_Id JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id WHERE Seccionamento.Codigo = :Agencia "
             "AND ECFItemReducaoZ.DataMovimento BETWEEN :DataInicial AND :DataFinal "
             "ORDER BY ECFItemReducaoZ.ECFItem_Id, ECFItemReducaoZ.DataMovimento");
    q.ParamByName("Agencia").SetAsString(FAgencia);
    VincularPeriodo(q, ADataInicial, ADataFinal);
    return Pacote(ContextoDe(*this), q);
}

// Returns at most one row, the report stored last and so the one with the highest id, which need
// not be the one with the latest date.
platform::Variant TSMPAFECF::DadosUltimaReducaoZ(const std::string& AAGencia, const std::string& ANumeroECF,
                                                 int32_t pPDV) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ECFItemReducaoZ.CRO, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.VendaBrutaDiaria, ECFItem.Serial AS "
             "NumeroECF, ECFItem.NSerieCrip, ECFItem.GTCrip FROM ECFItemReducaoZ "
             "LEFT JOIN ECFItem ON ECFItem.Id = ECFItemReducaoZ.ECFItem_Id LEFT JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "LEFT JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id WHERE Seccionamento.Codigo = :Agencia "
             "AND ECFItem.PDV = :PDV AND (:ECF IS NULL OR ECFItem.Serial = :ECF) "
             "ORDER BY ECFItemReducaoZ.ID DESC LIMIT 1");
    q.ParamByName("Agencia").SetAsString(AAGencia);
    q.ParamByName("PDV").SetAsInteger(pPDV);
    // A null serial makes the condition ":ECF IS NULL" true and so switches the filter off. The
    // null needs an explicit string type because there is no value to take one from.
    if (ANumeroECF.empty()) q.ParamByName("ECF").Clear(platform::FieldType::String);
    else q.ParamByName("ECF").SetAsString(ANumeroECF);
    return Pacote(ContextoDe(*this), q);
}

// Joins the emission day and the emission time of the printer's last stored report, which are kept
// in separate columns. The serial is matched without a point of sale.
platform::TDateTime TSMPAFECF::DataHoraUltimaReducaoZ(const std::string& pNumeroSerieECF) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT ECFItemReducaoZ.DataMovimento, ECFItemReducaoZ.DataEmissao, ECFItemReducaoZ.HoraEmissao "
             "FROM ECFItemReducaoZ JOIN ECFItem ON ECFItem.Id = ECFItemReducaoZ.ECFItem_Id "
             "WHERE ECFItem.Serial = :Serial ORDER BY ECFItemReducaoZ.ID DESC LIMIT 1");
    q.ParamByName("Serial").SetAsString(pNumeroSerieECF);
    q.Open();
    // A printer with no report gives a default date value, which the caller must be ready for.
    if (q.Eof()) return platform::TDateTime();
    // Fields go by position, 1 being DataEmissao and 2 HoraEmissao, so the SELECT order matters.
    // Days are whole numbers and times fractions: 45000 plus 0.75 is 18:00 of day 45000. A null
    // time counts as midnight.
    const double data = q.Fields(1).IsNull() ? 0 : platform::DateOf(q.Fields(1).AsDateTime()).Value;
    const double hora = q.Fields(2).IsNull() ? 0 : platform::TimeOf(q.Fields(2).AsDateTime()).Value;
    return platform::TDateTime(data + hora);
}

namespace {

// The optional serial filter of the report look-ups, bound.
void FiltroSerial(std::string& sql, const std::string& serial) {
    // The serial goes in as a parameter and not as text, so quotes inside it cannot change the
    // statement.
    if (!serial.empty()) sql += " AND ECFItem.Serial = :Serial";
}
// Has to be called with the same serial as FiltroSerial: the parameter exists in the SQL only when
// the serial is not empty, and binding must follow the same test.
void VincularSerial(platform::Query& q, const std::string& serial) {
    if (!serial.empty()) q.ParamByName("Serial").SetAsString(serial);
}

// Finds the state through the printer's agency and that agency's locality. These are inner joins,
// so a printer whose agency has no locality or state does not appear. It already contains the
// WHERE, so further filters are appended with AND.
const char* const kReducaoZDaUF =
    " FROM ECFItemReducaoZ JOIN ECFItem ON ECFItem.Id = ECFItemReducaoZ.ECFItem_Id JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
    "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id JOIN Localidade ON Localidade.Id = "
    "Seccionamento.Localidade_Id JOIN UF ON UF.Id = Localidade.Uf_Id WHERE UF.Sigla = :UF "
    "AND ECFItemReducaoZ.DataMovimento BETWEEN :DataInicial AND :DataFinal";

}  // namespace

// The column named ValorAcumulado in the result is VendaBrutaDiaria, not the report's own
// ValorAcumulado. The tax rate comes from the state of the printer's agency.
platform::Variant TSMPAFECF::DetalheReducaoZ(const std::string& FSigla, TDateTime FDataInicial, TDateTime FDataFinal,
                                             const std::string& ANumeroECF) {
    std::string sql = std::string("SELECT ECFItem.Serial AS NumeroECF, ECFItem.MFAdicional, ECFItem.ModeloECF, "
                                  "ECFItem.NumeroOrdemUsuarioECF, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.VendaBrutaDiaria "
                                  "AS ValorAcumulado, UF.ICMSSaida AS ICMS") +
                      kReducaoZDaUF;
    // The filter has to be added before the GROUP BY, since a condition after it would not be
    // valid SQL.
    FiltroSerial(sql, ANumeroECF);
    sql += " GROUP BY ECFItem.Id, UF.ICMSSaida";
    platform::Query q(Leitura());
    q.SetSQL(sql);
    q.ParamByName("UF").SetAsString(FSigla);
    VincularPeriodo(q, FDataInicial, FDataFinal);
    VincularSerial(q, ANumeroECF);
    return Pacote(ContextoDe(*this), q);
}

// Same source and filters as DetalheReducaoZ, but without grouping, so each report of the period
// has a row of its own.
platform::Variant TSMPAFECF::RelacaoReducaoZ(const std::string& FUF, TDateTime FDataInicial, TDateTime FDataFinal,
                                             const std::string& ANumeroECF) {
    std::string sql = std::string("SELECT ECFItem.Serial AS NumeroECF, ECFItem.MFAdicional, ECFItem.ModeloECF, "
                                  "ECFItem.NumeroOrdemUsuarioECF, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.COO, "
                                  "ECFItemReducaoZ.CRO, ECFItemReducaoZ.DataMovimento, ECFItemReducaoZ.DataEmissao, "
                                  "ECFItemReducaoZ.HoraEmissao, ECFItemReducaoZ.VendaBrutaDiaria, "
                                  "ECFItemReducaoZ.ParametrosECF_ISSQN, ECFItemReducaoZ.TotalizadorParcial") +
                      kReducaoZDaUF;
    FiltroSerial(sql, ANumeroECF);
    // The SQL text must be complete, serial filter included, before it is set, because the
    // parameters are bound by the names found in it.
    platform::Query q(Leitura());
    q.SetSQL(sql);
    q.ParamByName("UF").SetAsString(FUF);
    VincularPeriodo(q, FDataInicial, FDataFinal);
    VincularSerial(q, ANumeroECF);
    return Pacote(ContextoDe(*this), q);
}

// Despite its name, pECF_Id is compared with ECFItem_Id: it is the id of a single printer, not of
// an ECF row. Nothing fixes the order of the rows, so a caller that needs one must sort them.
platform::Variant TSMPAFECF::RelatorioReducaoZ(int32_t pECF_Id, TDateTime pDataIni, TDateTime pDataFim) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ECFItem.Serial, ECFItem.PDV, ECFItemReducaoZ.DataEmissao, ECFItemReducaoZ.DataMovimento, "
             "ECFItemReducaoZ.COO, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.CRO, ECFItemReducaoZ.VendaBrutaDiaria, "
             "ECFItemReducaoZ.TotalizadorParcial FROM ECFItemReducaoZ JOIN ECFItem ON ECFItem.Id = "
             "ECFItemReducaoZ.ECFItem_Id WHERE ECFItemReducaoZ.ECFItem_Id = :ECF "
             "AND ECFItemReducaoZ.DataMovimento BETWEEN :DataInicial AND :DataFinal");
    q.ParamByName("ECF").SetAsInteger(pECF_Id);
    VincularPeriodo(q, pDataIni, pDataFim);
    return Pacote(ContextoDe(*this), q);
}

// Reads ECFItem_RG instead of the filed reports and adds up the values of documents whose type
// starts with CN. The agency is matched on the code stored in that table, with no join to
// Seccionamento. The serial is accepted but takes no part in the query.
platform::Variant TSMPAFECF::RegistroR03_ReducaoZ(TDateTime ADataInicial, TDateTime ADataFinal,
                                                  const std::string& AAGencia, const std::string& /*ANumeroECF*/) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ECFItem.Serial AS NumeroECF, ECFItem.MFAdicional, ECFItem.ModeloECF, "
             "ECFItem.NumeroOrdemUsuarioECF, ECFItem_RG.CRZ, SUM(ECFItem_RG.VALOR) AS ValorTotal FROM ECFItem_RG "
             "JOIN ECFItem ON ECFItem.Id = ECFItem_RG.ECFItem_Id WHERE ECFItem_RG.Agencia = :Agencia "
             "AND ECFItem_RG.DataRegistro BETWEEN :DataInicial AND :DataFinal AND ECFItem_RG.TipoDoc LIKE 'CN%' "
             "GROUP BY ECFItem_RG.DataRegistro ORDER BY ECFItem.Id");
    q.ParamByName("Agencia").SetAsString(AAGencia);
    VincularPeriodo(q, ADataInicial, ADataFinal);
    return Pacote(ContextoDe(*this), q);
}
