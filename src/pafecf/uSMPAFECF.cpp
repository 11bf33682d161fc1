// uSMPAFECF: TSMPAFECF's method table and the coupon records: a coupon's counters, its
// print date, the non-fiscal documents, the confirmations, the sale set back to pending,
// the printed check and the agency's printers (see uSMPAFECF.h).
#include "pafecf/uSMPAFECF.h"

#include "host/uContextoChamada.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "pafecf/uPAFECFComum.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uSMImpressos.h"

namespace pafecf {

// Answers 0 for a serial with no row, which VerificarImpressoraDoPrincipal takes as "printer not
// found". When several rows share the serial, the lowest Id wins, so repeated calls agree on the
// printer.
int32_t IdECFItem(platform::Connection* c, const std::string& serial) {
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM ECFItem WHERE Serial = :NumeroSerie ORDER BY Id LIMIT 1");
    q.ParamByName("NumeroSerie").SetAsString(serial);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Same look-up narrowed to one point of sale: a serial held by several rows resolves to the row of
// that PDV, and a serial known only under another PDV answers 0.
int32_t IdECFItemPDV(platform::Connection* c, const std::string& serial, int32_t pdv) {
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM ECFItem WHERE Serial = :NumeroSerie AND PDV = :PDV ORDER BY Id LIMIT 1");
    q.ParamByName("NumeroSerie").SetAsString(serial);
    q.ParamByName("PDV").SetAsInteger(pdv);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Refuses a printer outside the principal's agency by following ECFItem to its ECF and comparing
// that Seccionamento_Id. Returns normally when the printer is accepted; every refusal is an
// exception, so callers must run it before they write.
void VerificarImpressoraDoPrincipal(platform::Connection* c, int32_t ecfItem) {
    // Stands ahead of the early return, so a session with no bound principal also marks the Owner
    // rule.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    if (ecfItem == 0) throw platform::Exception(kMsgImpressoraNaoEncontrada);
    platform::Query q(c);
    // The LEFT JOIN keeps a printer that has no ECF row and gives it agency 0. An empty result
    // therefore means only that the ECFItem itself does not exist, and the two cases reach
    // different checks below.
    q.SetSQL("SELECT IFNULL(ECF.Seccionamento_Id, 0) FROM ECFItem LEFT JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "WHERE ECFItem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(ecfItem);
    q.Open();
    if (q.Eof()) throw platform::Exception(kMsgImpressoraNaoEncontrada);
    ExigirAgenciaDoPrincipal({q.Fields(0).AsInteger()}, kMsgImpressoraOutroSeccionamento);
}

// Resolves the Bloco X row to its printer and leaves the decision to
// VerificarImpressoraDoPrincipal.
void VerificarBlocoXDoPrincipal(platform::Connection* c, int32_t blocoX) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(c);
    q.SetSQL("SELECT IFNULL(ECFItem_Id, 0) FROM VRK.BlocoX WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(blocoX);
    q.Open();
    // A row that does not exist has no owner to compare, so it passes without an error; callers
    // cannot take a normal return as proof that the row exists.
    if (q.Eof()) return;
    const int32_t ecf = q.Fields(0).AsInteger();
    // A row that names no printer cannot be told to be the principal's.
    if (ecf == 0) throw platform::Exception(kMsgImpressoraOutroSeccionamento);
    VerificarImpressoraDoPrincipal(c, ecf);
}

// The conversion both validates and normalises: "000042" becomes 42, and text that is not an
// integer raises before the caller writes.
int32_t Contador(const std::string& texto) { return platform::StrToInt(texto); }

// Takes a query with its SQL set and its parameters bound but not opened, as DadosECF hands it
// over.
platform::Variant Pacote(TContextoChamada& ctx, platform::Query& q) { return ctx.ResultOleVariantQuery(q); }

// The statement must contain both :DataInicial and :DataFinal. DateOf drops the time of day, so a
// period given as 10 March 14:30 starts at 10 March.
void VincularPeriodo(platform::Query& q, platform::TDateTime inicial, platform::TDateTime final) {
    q.ParamByName("DataInicial").SetAsDate(platform::DateOf(inicial));
    q.ParamByName("DataFinal").SetAsDate(platform::DateOf(final));
}

// Sets the two outputs to the first and last day of the month. The last day comes from the
// calendar, leap years included: mes 2, ano 2024 parses "01/2/2024", DaysInMonth gives 29, and
// final becomes 29/2/2024. The text is built day first, the order StrToDate has to read.
void Mes(int32_t mes, int32_t ano, platform::TDateTime& inicial, platform::TDateTime& final) {
    inicial = platform::StrToDate("01/" + std::to_string(mes) + "/" + std::to_string(ano));
    int a = 0, m = 0, d = 0;
    platform::DecodeDate(inicial, a, m, d);
    final = platform::StrToDate(std::to_string(platform::DaysInMonth(a, m)) + "/" + std::to_string(mes) + "/" +
                                std::to_string(ano));
}

// Stores an empty text as NULL, so a value that was not sent stays distinct from one that was. The
// type given to Clear keeps the parameter a string even without a value.
void VincularTextoOuNulo(platform::Query& q, const char* nome, const std::string& valor) {
    if (valor.empty())
        q.ParamByName(nome).Clear(platform::FieldType::String);
    else
        q.ParamByName(nome).SetAsString(valor);
}

// A scalar subquery to embed in a statement that has Passagem in scope, from which it reads
// CodLin, Sentido, Saida and HorInic. The aliases ending in T keep its tables apart from the same
// tables in the outer statement. LIMIT 1 keeps it to a single value, and a ticket with no
// confirmed matching trip yields NULL. Sentido '1' matches 'Ida'; anything else, NULL included,
// matches 'Volta'.
std::string SqlTipoViagem() {
    return "(SELECT ViagemT.Tipo FROM Viagem AS ViagemT JOIN Horario AS HorarioT ON HorarioT.Id = ViagemT.Horario_Id "
           "JOIN Linha AS LinhaT ON LinhaT.Id = HorarioT.Linha_Id "
           "JOIN TipoVeiculo AS TipoVeiculoT ON TipoVeiculoT.Id = ViagemT.TipoVeiculo_Id "
           "WHERE ViagemT.Confirmado AND LinhaT.Codigo = Passagem.CodLin "
           "AND HorarioT.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') "
           "AND ViagemT.DataSaida = Passagem.Saida AND ViagemT.HoraSaida = Passagem.HorInic LIMIT 1)";
}

}  // namespace pafecf

using namespace pafecf;

platform::Connection* TSMPAFECF::Gravacao() const { return ContextoDe(*this).ConexaoMysqlGravacao(); }
platform::Connection* TSMPAFECF::Leitura() const { return ContextoDe(*this).ConexaoMysqlLeitura(); }

// Binds each remote name to its method, with the parameter names in the order of the C++
// signature. A writing method also states its ownership rule, which has to stay in step with the
// checks in its body: changing one means changing the other.
void TSMPAFECF::Publish(platform::rpc::MethodTable<TSMPAFECF>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    t.Publish("InserirDadosVendaItemECF", &TSMPAFECF::InserirDadosVendaItemECF, {"ADadosECF", "Passagem"})
        .Writes(rule::Owner,
                "the agency named is the principal's, the ticket is the principal's (its issuing agency or its "
                "sale's agencies) and the coupon's printer belongs to the principal's agency");
    t.Publish("AtualizarVendaItemECF", &TSMPAFECF::AtualizarVendaItemECF, {"pVendaItemECF_Id", "pData", "pHora"})
        .Writes(rule::Owner,
                "the coupon's sale is the principal's agency's (or, for a coupon of no sale, its printer is); a "
                "coupon of neither is refused");
    t.Publish("InserirDadosECFItem_RG", &TSMPAFECF::InserirDadosECFItem_RG, {"ADados"})
        .Writes(rule::Owner, "the printer and the agency recorded are the principal's agency's");
    t.Publish("InserirECFConfirmado", &TSMPAFECF::InserirECFConfirmado, {"ANumeroECF", "ACOO", "ACCF", "AConfirmado"})
        .Writes(rule::Owner, "the printer belongs to the principal's agency");
    t.Publish("VendaPendente", &TSMPAFECF::VendaPendente, {"AVenda_Id"})
        .Writes(rule::Owner, "the sale is the principal's agency's (its agency or requesting agency)");
    // Out marks oId as a value that travels back to the caller beside the boolean result.
    t.Publish("VerificarPassagemEmitidaECF", &TSMPAFECF::VerificarPassagemEmitidaECF,
              {"pEmpresa", "pSerie", "pModelo", "pBilhete", Out("oId")})
        .Reads();
    t.Publish("DadosECF", &TSMPAFECF::DadosECF, {"FAgencia"}).Reads();
    t.Publish("BuscarDadosECFPorSeccionamento", &TSMPAFECF::BuscarDadosECFPorSeccionamento,
              {"FAgencia", "FPDV", "ANumeroECF"})
        .Reads();
    t.Publish("ECFItemDescricao", &TSMPAFECF::ECFItemDescricao, {}).Reads();
    // The rest of the class is registered by these helpers into the same table; a group whose
    // helper is not called here cannot be reached by its remote names.
    PublishReducaoZ(t);
    PublishCancelamento(t);
    PublishRegistros(t);
    PublishBlocoX(t);
    PublishRelatorios(t);
}

// Runs in three stages: agency check and number conversion, ticket ownership, then one transaction
// that fills the coupon row and moves the printer's ticket number. Failures leave as exceptions,
// and the lambda's only result is true.
bool TSMPAFECF::InserirDadosVendaItemECF(TKaDadosECF& ADadosECF, TMSGPA50& Passagem) {
    VerificarPrincipalSeccionamentoCodigo(Passagem.Agencia);
    // Every counter converts before the first write: a bad one leaves nothing behind.
    const int32_t coo = Contador(ADadosECF.COO);
    const int32_t ccf = Contador(ADadosECF.CCF);
    const int32_t grg = Contador(ADadosECF.GRG);
    const int32_t gnf = Contador(ADadosECF.GNF);
    // The ticket number is converted with the counters because it is written as an integer to
    // ECFItem.NumeroBilhete: "004567" is stored as 4567.
    const int32_t bilhete = platform::StrToInt(Passagem.Bilhete);

    platform::Connection* c = Gravacao();
    // The agency code and the ticket id arrive as separate fields, so passing the agency check
    // says nothing about the ticket; its own ownership is checked here.
    VerificarPassagemDoPrincipal(*c, Passagem.Id);
    // The body may run again when the transaction is retried, so it works from values converted
    // beforehand and only sets columns to fixed values. Adding an increment or an outside effect
    // here would break that; the log lines may already repeat.
    return platform::RetryTransaction(*c, "InserirDadosVendaItemECF", [&](platform::Connection& conn) {
        ContextoDe(*this).InserirLog("Carregar ECF - Confirmando vinculo Agencia: " + Passagem.Agencia +
                                     " Empresa: " + Passagem.Empresa + " PDV: " + std::to_string(Passagem.PDV));
        // Finds the printer series registered for this agency, company and PDV. Its serial and
        // company select the row for the second update, while the coupon row uses the serial the
        // caller reported.
        const TECF ecf = TSMImpressos::SerieECF(*c, Passagem.Agencia, Passagem.Empresa, Passagem.PDV);
        ContextoDe(*this).InserirLog("Carregar ECF - Confirmando vinculo  Numero do Bilhete: " +
                                     std::to_string(ecf.NumeroBilhete));

        // Looked up on the transaction's connection. An unknown serial gives 0, which the next
        // check refuses for a session bound to a principal.
        const int32_t ecfItem = IdECFItem(&conn, ADadosECF.NumeroFabricacaoECF);
        VerificarImpressoraDoPrincipal(&conn, ecfItem);
        ContextoDe(*this).InserirLog("Carregar ECF - ECFItem_Id Id =  " + std::to_string(ecfItem) +
                                     " Numero ECF: " + ADadosECF.NumeroFabricacaoECF);
        platform::Query q(&conn);
        // Completes a coupon row that already exists, found by its ticket; it never inserts one.
        q.SetSQL("UPDATE VendaItemECF SET NumeroECF = :NumeroECF,  CRZ = :CRZ, COO = :COO, CCF = :CCF, "
                 "MFAdicional = :MFAdicional,  NumeroOrdemUsuarioECF = :NumeroOrdem,  GRG = :GRG, GNF = :GNF, "
                 "CBP = :CBP, DataImpressao = :Data,  HoraImpressao = :Hora, CRO = :CRO, ECFItem_Id = :ECF,  "
                 "Totalizador = :Totalizador, COOVinculado = :COOVinculado  WHERE MSGPA50_Id = :Passagem");
        q.ParamByName("NumeroECF").SetAsString(ADadosECF.NumeroFabricacaoECF);
        q.ParamByName("CRZ").SetAsString(ADadosECF.CRZ);
        // COO, CCF, GRG and GNF go back to text from their integers, which is what strips leading
        // zeros. CRZ, CRO, CBP and COOVinculado are stored exactly as sent.
        q.ParamByName("COO").SetAsString(std::to_string(coo));
        q.ParamByName("CCF").SetAsString(std::to_string(ccf));
        q.ParamByName("MFAdicional").SetAsString(ADadosECF.MFDAdicional);
        q.ParamByName("NumeroOrdem").SetAsString(ADadosECF.NumeroOrdemUsuario);
        q.ParamByName("GRG").SetAsString(std::to_string(grg));
        q.ParamByName("GNF").SetAsString(std::to_string(gnf));
        q.ParamByName("CBP").SetAsString(ADadosECF.CBP);
        q.ParamByName("Data").SetAsDate(platform::DateOf(ADadosECF.DataEmissao));
        q.ParamByName("Hora").SetAsTime(platform::TimeOf(ADadosECF.HoraEmissao));
        q.ParamByName("CRO").SetAsString(ADadosECF.CRO);
        q.ParamByName("ECF").SetAsInteger(ecfItem);
        q.ParamByName("Totalizador").SetAsFloat(ADadosECF.TotalizadorParcial);
        q.ParamByName("COOVinculado").SetAsString(ADadosECF.COOVinculado);
        q.ParamByName("Passagem").SetAsInteger(Passagem.Id);
        q.ExecSQL();

        platform::Query u(&conn);
        // PessoaEmpresa is joined only to restrict the update to the printer of this company. The
        // number is set as given, not compared with the one already stored, so reporting an older
        // ticket moves it back.
        u.SetSQL("UPDATE ECFItem   JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = ECFItem.Pessoa_Id  "
                 "SET ECFItem.NumeroBilhete = :NumeroBilhete   WHERE ECFItem.Serial = :Serial     "
                 "AND PessoaEmpresa.Codigo = :Empresa    AND ECFItem.PDV = :PDV ");
        u.ParamByName("NumeroBilhete").SetAsInteger(bilhete);
        u.ParamByName("Serial").SetAsString(ecf.Serial);
        u.ParamByName("Empresa").SetAsString(ecf.Empresa_Codigo);
        u.ParamByName("PDV").SetAsInteger(Passagem.PDV);
        u.ExecSQL();
        ContextoDe(*this).InserirLog("Atualizando bilhetes Empresa: " + ecf.Empresa_Codigo +
                                     " PDV: " + std::to_string(Passagem.PDV) + " Numero Bilhete: " + Passagem.Bilhete +
                                     " Numero de Serie: " + ecf.Serial);
        return true;
    });
}

// Changes only the print date and time of one coupon. Ownership is decided by the coupon's sale
// when it has one, otherwise by its printer.
void TSMPAFECF::AtualizarVendaItemECF(int32_t pVendaItemECF_Id, TDateTime pData, TDateTime pHora) {
    platform::Connection* c = Gravacao();
    {
        // The inner block ends this query before the update runs on the same connection.
        platform::Query v(c);
        // IFNULL makes a missing sale or printer read as 0, the value the branches below test for.
        v.SetSQL("SELECT IFNULL(Venda_Id, 0), IFNULL(ECFItem_Id, 0) FROM VendaItemECF WHERE Id = :Id");
        v.ParamByName("Id").SetAsInteger(pVendaItemECF_Id);
        v.Open();
        // An unknown id skips the ownership checks, and the update below then matches no row.
        if (!v.Eof()) {
            const int32_t venda = v.Fields(0).AsInteger();
            const int32_t ecf = v.Fields(1).AsInteger();
            if (venda != 0) {
                VerificarVendaDoPrincipal(*c, venda);
            } else if (SessaoVinculadaAoPrincipal()) {
                // A coupon of no sale is its printer's; one of neither is nobody's.
                if (ecf == 0) throw platform::Exception(kMsgImpressoraOutroSeccionamento);
                VerificarImpressoraDoPrincipal(c, ecf);
            }
        }
    }
    platform::Query q(c);
    q.SetSQL("UPDATE VendaItemECF SET DataImpressao = :Data,  HoraImpressao = :Hora  WHERE Id = :Id");
    // The date comes only from pData and the time only from pHora; any other part of either value
    // is dropped. VerificarPassagemEmitidaECF needs both columns filled to count the ticket as
    // printed.
    q.ParamByName("Data").SetAsDate(platform::DateOf(pData));
    q.ParamByName("Hora").SetAsTime(platform::TimeOf(pHora));
    q.ParamByName("Id").SetAsInteger(pVendaItemECF_Id);
    q.ExecSQL();
}

// Records one non-fiscal document of a printer, optionally linked to the coupon it belongs to.
// Look-ups use the read connection; the ownership check and the insert use the write connection.
bool TSMPAFECF::InserirDadosECFItem_RG(const TECFItem_RG& ADados) {
    VerificarPrincipalSeccionamentoCodigo(ADados.Agencia);
    platform::Connection* leitura = Leitura();
    const int32_t ecf = IdECFItem(leitura, ADados.NumeroFabricacaoECF);
    VerificarImpressoraDoPrincipal(Gravacao(), ecf);
    int32_t vinculo = 0;
    if (ADados.TemVinculo) {
        platform::Query v(leitura);
        // The linked coupon is found by serial, COO and CCF together, since a counter alone
        // repeats from one printer to another.
        v.SetSQL("SELECT Id FROM VendaItemECF   WHERE NumeroECF = :NumeroSerie     AND COO = :COO     "
                 "AND CCF = :CCF ");
        v.ParamByName("NumeroSerie").SetAsString(ADados.NumeroFabricacaoECF);
        v.ParamByName("COO").SetAsString(ADados.COOVinculo);
        v.ParamByName("CCF").SetAsString(ADados.CCFVinculo);
        v.Open();
        vinculo = v.Eof() ? 0 : v.Fields(0).AsInteger();
    }
    platform::Query q(Gravacao());
    q.SetSQL(" INSERT INTO ECFItem_RG (ECFItem_Id, DataRegistro, HoraRegistro, COO, CDC, TipoDoc,  GRG, GNF, Valor, "
             "Totalizador, Agencia, VendaItemECF_Id, CRZ) VALUES  (:ECF, :Data, :Hora, :COO, :CDC, :Tipo, :GRG, :GNF, "
             ":Valor, :Totalizador,  :Agencia, :VendaItemECF, :CRZ)");
    // Counters the printer did not report become NULL instead of an empty text. Tipo and Agencia
    // are bound directly, so an empty value there stays an empty text.
    auto textoOuNulo = [&](const char* nome, const std::string& v) {
        if (v.empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
        else q.ParamByName(nome).SetAsString(v);
    };
    q.ParamByName("ECF").SetAsInteger(ecf);
    q.ParamByName("Data").SetAsDate(platform::DateOf(ADados.DataRegistro));
    q.ParamByName("Hora").SetAsTime(platform::TimeOf(ADados.HoraRegistro));
    textoOuNulo("COO", ADados.COO);
    textoOuNulo("CRZ", ADados.CRZ);
    textoOuNulo("CDC", ADados.CDC);
    textoOuNulo("GRG", ADados.GRG);
    textoOuNulo("GNF", ADados.GNF);
    q.ParamByName("Tipo").SetAsString(ADados.TipoDocumento);
    q.ParamByName("Agencia").SetAsString(ADados.Agencia);
    q.ParamByName("Valor").SetAsFloat(ADados.Valor);
    q.ParamByName("Totalizador").SetAsFloat(ADados.Totalizador);
    // NULL means the document claims no link, while 0 means a link was claimed but no coupon
    // matched; readers of the column can tell the two apart.
    if (ADados.TemVinculo) q.ParamByName("VendaItemECF").SetAsInteger(vinculo);
    else q.ParamByName("VendaItemECF").Clear(platform::FieldType::Integer);
    q.ExecSQL();
    return true;
}

// Safe to repeat for one printer, COO and CCF: the last AConfirmado wins and the same id comes
// back. The printer is resolved and checked before anything is written.
int32_t TSMPAFECF::InserirECFConfirmado(const std::string& ANumeroECF, const std::string& ACOO,
                                        const std::string& ACCF, bool AConfirmado) {
    const int32_t ecf = IdECFItem(Leitura(), ANumeroECF);
    VerificarImpressoraDoPrincipal(Gravacao(), ecf);
    // One statement on the unique key: two reports of the same coupon at once leave one
    // row, and LAST_INSERT_ID names that row whether it was inserted or updated.
    platform::Connection* c = Gravacao();
    platform::Query q(c);
    // For example, a first report of COO 120, CCF 45 with false inserts a row, say id 7; a second
    // with true only switches Confirmado and still answers 7.
    q.SetSQL("INSERT INTO ECFItem_Confirmado(ECFItem_Id, COO, CCF, Confirmado)  VALUES (:ECF, :COO, :CCF, :Confirmado) "
             "ON DUPLICATE KEY UPDATE Confirmado = VALUES(Confirmado), Id = LAST_INSERT_ID(Id)");
    q.ParamByName("ECF").SetAsInteger(ecf);
    q.ParamByName("COO").SetAsString(ACOO);
    q.ParamByName("CCF").SetAsString(ACCF);
    q.ParamByName("Confirmado").SetAsBoolean(AConfirmado);
    q.ExecSQL();
    // LAST_INSERT_ID belongs to the connection, so this must run on the same c, with no other
    // insert in between.
    platform::Query id(c);
    id.Open("SELECT LAST_INSERT_ID(); ");
    return id.Fields(0).AsInteger();
}

// Clears only the Confirmada flag; the sale's coupons and tickets are not touched. Repeating the
// call leaves the same state.
void TSMPAFECF::VendaPendente(int32_t AVenda_Id) {
    platform::Connection* c = Gravacao();
    VerificarVendaDoPrincipal(*c, AVenda_Id);
    platform::Query q(c);
    q.SetSQL(" UPDATE Venda SET Confirmada = 0 WHERE Id = :Venda_Id ");
    q.ParamByName("Venda_Id").SetAsInteger(AVenda_Id);
    q.ExecSQL();
}

// Answers whether the ticket's coupon has been printed and gives the coupon's id in oId either
// way, so false means found but not printed. A ticket with no coupon row raises instead and leaves
// oId as it was.
bool TSMPAFECF::VerificarPassagemEmitidaECF(const std::string& pEmpresa, const std::string& pSerie,
                                            const std::string& pModelo, const std::string& pBilhete, int32_t& oId) {
    platform::Query q(Leitura());
    // The key columns hold padded text, so the arguments are padded to match: company "12" becomes
    // "00012" and ticket "4567" becomes "0000004567", while model and series are filled with
    // blanks on the left. LPAD also cuts a longer value to the given length. A ticket with a NULL
    // company code matches whatever company is asked for, and the lowest coupon id wins among
    // several matches.
    q.SetSQL("SELECT VendaItemECF.Id, VendaItemECF.DataImpressao, VendaItemECF.HoraImpressao FROM VendaItemECF "
             "JOIN DAROD.MSGPA50 ON MSGPA50.Id = VendaItemECF.MSGPA50_Id "
             "WHERE (MSGPA50.Codigo IS NULL OR MSGPA50.Codigo = LPAD(:Empresa_Codigo, 5, \"0\")) "
             "AND MSGPA50.Modelo = LPAD(:Modelo_Codigo, 10, \" \") AND MSGPA50.Serie = LPAD(:Serie_Codigo, 5, \" \") "
             "AND MSGPA50.Bilhete = LPAD(:Bilhete_Numero, 10, \"0\") ORDER BY VendaItemECF.Id");
    q.ParamByName("Empresa_Codigo").SetAsString(pEmpresa);
    q.ParamByName("Modelo_Codigo").SetAsString(pModelo);
    q.ParamByName("Serie_Codigo").SetAsString(pSerie);
    q.ParamByName("Bilhete_Numero").SetAsString(pBilhete);
    q.Open();
    if (q.Eof()) throw platform::Exception("Passagem não encontrada!");
    oId = q.Fields(0).AsInteger();
    return !q.Fields(1).IsNull() && !q.Fields(2).IsNull();
}

// The inner joins keep only printers attached to an agency through ECF. The agency code is
// compared as given, without padding, and an unknown one yields no rows.
platform::Variant TSMPAFECF::DadosECF(const std::string& FAgencia) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ECFItem.Serial AS NumeroECF, ECFItem.ModeloECF, ECFItem.NumeroOrdemUsuarioECF FROM ECFItem "
             "JOIN ECF ON ECF.Id = ECFItem.ECF_Id JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id "
             "WHERE Seccionamento.Codigo = :Agencia");
    q.ParamByName("Agencia").SetAsString(FAgencia);
    return Pacote(ContextoDe(*this), q);
}

// Answers every column of the agency's printers, or of the one with the given serial. FPDV takes
// no part in the selection.
platform::Variant TSMPAFECF::BuscarDadosECFPorSeccionamento(const std::string& FAgencia, int32_t /*FPDV*/,
                                                             const std::string& ANumeroECF) {
    platform::Query q(Leitura());
    std::string sql = "SELECT ECFItem.* FROM ECFItem  JOIN ECF ON ECF.Id = ECFItem.ECF_Id  JOIN Seccionamento ON "
                      "Seccionamento.Id = ECF.Seccionamento_Id  WHERE Seccionamento.Codigo = :Agencia";
    // The condition and its parameter depend on the same test as the binding below; the two must
    // change together, because :Serial exists only when this text was appended.
    if (!ANumeroECF.empty()) sql += " AND ECFItem.Serial = :Serial";
    q.SetSQL(sql);
    q.ParamByName("Agencia").SetAsString(FAgencia);
    if (!ANumeroECF.empty()) q.ParamByName("Serial").SetAsString(ANumeroECF);
    return Pacote(ContextoDe(*this), q);
}

platform::Variant TSMPAFECF::ECFItemDescricao() {
    return ContextoDe(*this).ResultOleVariant("SELECT * FROM ECFItemDescricao ORDER BY ID");
}
