// uSMPAFECF (Bloco X rows): the pending rows of a printer, the tickets of a day that make
// a file's totalisers, and the receipt of a transmission (see uSMPAFECF.h).
#include <string>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uLogArquivo.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

using namespace pafecf;

// Serves the pending Bloco X rows of a printer, the ticket values of an emission day and the
// marking of a row as sent, and logs failed transmissions. PublishBlocoX registers the remote
// methods with the rule their writes keep. The row, item and sent-mark methods come in pairs, one
// on the server's write connection and one on the local one, and each pair shares its SQL or
// helper so that both sides answer alike. A caller reads a row, reads its items, and afterwards
// stores the receipt, which also takes the row out of the pending ones unless the receipt says it
// was not generated.
void TSMPAFECF::PublishBlocoX(platform::rpc::MethodTable<TSMPAFECF>& t) {
    namespace rule = platform::rpc::rule;
    // One text for both receipt methods, so the server and local versions declare the same rule.
    constexpr const char* kRegraBlocoX =
        "the row's printer belongs to the principal's agency; only a pending row (never sent, or whose "
        "receipt says it was not generated) takes a receipt: a sent one is never rewritten";
    t.Publish("BlocoX", &TSMPAFECF::BlocoX, {"pNumeroSerieECF", "iPDV"}).Reads();
    t.Publish("BlocoXLocal", &TSMPAFECF::BlocoXLocal, {"pNumeroSerieECF", "iPDV", "pBlocoX_Id"}).Reads();
    t.Publish("BlocoXItens", &TSMPAFECF::BlocoXItens, {"pECFItem_Id", "pDataEmissao"}).Reads();
    t.Publish("BlocoXItensLocal", &TSMPAFECF::BlocoXItensLocal, {"pECFItem_Id", "pDataEmissao"}).Reads();
    t.Publish("BlocoXEnviado", &TSMPAFECF::BlocoXEnviado, {"pId", "pRecibo"})
        .Writes(rule::Owner | rule::State, kRegraBlocoX);
    t.Publish("BlocoXEnviadoLocal", &TSMPAFECF::BlocoXEnviadoLocal, {"pId", "pRecibo"})
        .Writes(rule::Owner | rule::State, kRegraBlocoX);
    t.Publish("GerarEEnviarAoFiscoReducaoZ_BlocoX", &TSMPAFECF::GerarEEnviarAoFiscoReducaoZ_BlocoX,
              {"ANumeroSerieECF", "APDV"})
        .Reads();
    t.Publish("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", &TSMPAFECF::GerarEEnviarAoFiscoReducaoZ_BlocoXLocal,
              {"ANumeroSerieECF", "APDV", "AId"})
        .Writes(rule::Owner | rule::State,
                "the row's printer belongs to the principal's agency, checked before anything is sent; only a "
                "pending row is sent and marked sent, with the receipt the tax service gave");
    // Retentar and Tratado stay in the published list because the method still takes them,
    // although it neither reads nor changes them.
    t.Publish("KaBlocoXTransmitError", &TSMPAFECF::KaBlocoXTransmitError,
              {"HttpError", "InternalError", "URL", "DadosEnviados", "SoapAction", "Retentar", "Tratado"})
        .Writes(rule::None,
                "writes no row, only a new error log file in the instance folder, its texts cut to 64 KiB, "
                "within the caller's log quota of the minute and under the files' size cap");
}

namespace {

// Id exists in the three joined tables, so the alias BlocoX_Id is what tells the row's own id
// apart. The left joins keep a row whose printer or report is not found, and the trailing blank
// lets a caller append its WHERE.
const char* const kLinhaBlocoX =
    "SELECT blocox.Id AS BlocoX_Id, BlocoX.*, ECFItem.*, ECFItemReducaoZ.* FROM VRK.BlocoX "
    "LEFT JOIN ECFItem ON ECFItem.Id = BlocoX.ECFItem_Id "
    "LEFT JOIN ECFItemReducaoZ ON ECFItemReducaoZ.Id = BlocoX.ECFItemReducaoZ_Id ";


// The caller picks the connection, which is the one difference between the server and local
// versions.
platform::Variant Itens(TContextoChamada& ctx, platform::Connection* c, int32_t ecfItem, platform::TDateTime data) {
    platform::Query q(c);
    q.SetSQL(SqlItensBlocoX());
    q.ParamByName("ECFItem_Id").SetAsInteger(ecfItem);
    // DataImpressao is compared by equality, so the time of day is dropped before binding; a
    // leftover time would miss rows stored with the day alone.
    q.ParamByName("Data").SetAsDate(platform::DateOf(data));
    return Pacote(ctx, q);
}

// The pending test is part of the UPDATE itself, so no other call can mark the row between a check
// and the write.
bool Enviado(platform::Connection* c, int32_t id, const std::string& recibo) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // only a pending row takes the receipt
    platform::Query q(c);
    q.SetSQL(std::string("UPDATE BlocoX SET Enviado = 1,  DataHoraEnvioFisco = :DataHora,  ReciboFisco = :Recibo "
                         "WHERE Id = :Id AND ") +
             kBlocoXPendente);
    q.ParamByName("DataHora").SetAsDateTime(platform::Now());
    q.ParamByName("Recibo").SetAsString(recibo);
    q.ParamByName("Id").SetAsInteger(id);
    // False means that no row took the receipt: the id is unknown, or the row is no longer
    // pending.
    return q.ExecSQL() == 1;
}

}  // namespace

// Throws instead of handing back null, so callers use the result without a test of their own.
platform::Connection* pafecf::ConexaoLocal(TContextoChamada& ctx) {
    platform::Connection* c = ctx.ConexaoMysqlGravacaoLocal();
    if (!c) throw platform::Exception("Conexão local de gravação indisponível");
    return c;
}

// IFNULL keeps one missing value from turning a whole sum into NULL. With Tarifa 100, Seguro 2,
// TaxaEmb 5, Pedagio 3 and Balsa NULL, TotalIsento is 10 and Total is 110. A ticket whose state
// cannot be found stays in the result with a null Sigla, and sorting by state first keeps the
// tickets of one state together.
std::string pafecf::SqlItensBlocoX() {
    return "SELECT Passagem.Tarifa, Passagem.Seguro, Passagem.TaxaEmb, Passagem.Pedagio, Passagem.Balsa, "
           "IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0) + "
           "IFNULL(Passagem.Balsa, 0) AS TotalIsento, IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.TaxaEmb, 0) + "
           "IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0) + IFNULL(Passagem.Balsa, 0) AS Total, UF.Sigla "
           "FROM VendaItemECF JOIN DAROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemECF.MSGPA50_Id "
           "LEFT JOIN Seccionamento ON Seccionamento.Codigo = Passagem.CodEmb "
           "LEFT JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
           "LEFT JOIN UF ON UF.Id = Localidade.Uf_Id "
           "WHERE VendaItemECF.ECFItem_Id = :ECFItem_Id AND VendaItemECF.DataImpressao = :Data "
           "ORDER BY UF.Id, VendaItemECF.Id";
}

// Serial and point of sale are first resolved to the printer's id, and the rows are then looked up
// by that id.
platform::Variant TSMPAFECF::BlocoX(const std::string& pNumeroSerieECF, int32_t iPDV) {
    platform::Connection* c = Gravacao();
    const int32_t ecf = IdECFItemPDV(c, pNumeroSerieECF, iPDV);
    platform::Query q(c);
    // The filter is Enviado = 0 alone, so a row marked sent is not listed, whatever its receipt
    // says.
    q.SetSQL(std::string(kLinhaBlocoX) + "WHERE blocox.ECFItem_Id = :ECFItem_Id   AND BlocoX.Enviado = 0");
    q.ParamByName("ECFItem_Id").SetAsInteger(ecf);
    return Pacote(ContextoDe(*this), q);
}

// The row id alone selects the row; serial and point of sale remain in the signature but are not
// read.
platform::Variant TSMPAFECF::BlocoXLocal(const std::string& /*pNumeroSerieECF*/, int32_t /*iPDV*/,
                                         int32_t pBlocoX_Id) {
    platform::Query q(ConexaoLocal(ContextoDe(*this)));
    q.SetSQL(std::string(kLinhaBlocoX) + "WHERE blocox.Id = :Id AND " + kBlocoXPendente);
    q.ParamByName("Id").SetAsInteger(pBlocoX_Id);
    return Pacote(ContextoDe(*this), q);
}

platform::Variant TSMPAFECF::BlocoXItens(int32_t pECFItem_Id, TDateTime pDataEmissao) {
    return Itens(ContextoDe(*this), Gravacao(), pECFItem_Id, pDataEmissao);
}

platform::Variant TSMPAFECF::BlocoXItensLocal(int32_t pECFItem_Id, TDateTime pDataEmissao) {
    return Itens(ContextoDe(*this), ConexaoLocal(ContextoDe(*this)), pECFItem_Id, pDataEmissao);
}

bool TSMPAFECF::BlocoXEnviado(int32_t pId, const std::string& pRecibo) {
    // The ownership check comes before the update, and its result is not tested, so a refusal has
    // to arrive as an exception.
    VerificarBlocoXDoPrincipal(Gravacao(), pId);
    return Enviado(Gravacao(), pId, pRecibo);
}

bool TSMPAFECF::BlocoXEnviadoLocal(int32_t pId, const std::string& pRecibo) {
    // Check and update both use the local connection, because pId must mean the same row in both.
    VerificarBlocoXDoPrincipal(ConexaoLocal(ContextoDe(*this)), pId);
    return Enviado(ConexaoLocal(ContextoDe(*this)), pId, pRecibo);
}

// Neither argument is read and nothing is sent from here: the answer is a fixed message, the same
// one InserirReducaoZ_New gives for a newly stored report.
std::string TSMPAFECF::GerarEEnviarAoFiscoReducaoZ_BlocoX(const std::string&, int32_t) {
    return kMsgReducaoZAguardandoEnvio;
}

void TSMPAFECF::KaBlocoXTransmitError(int32_t HttpError, int32_t InternalError, const std::string& URL,
                                      const std::string& DadosEnviados, const std::string& SoapAction, bool&,
                                      bool&) {
    // A caller's text is cut before it reaches the disk, and what is left counts against the
    // caller's log quota of the minute; the file counts under the size cap of the files
    // written in the instance folder. Two errors of the same millisecond share the file,
    // one after the other.
    constexpr size_t kLimite = 64 * 1024;
    // The limit applies to each text by itself, in bytes: one of 70000 bytes keeps its first
    // 65536, and three long texts can still add up to 192 KiB.
    auto cortar = [](const std::string& t) { return t.size() > kLimite ? t.substr(0, kLimite) : t; };
    const std::string texto = "Http erro: " + std::to_string(HttpError) + " Erro interno: " +
                              std::to_string(InternalError) + "\r\n" + cortar(URL) + " - " + cortar(DadosEnviados) +
                              " - " + cortar(SoapAction) + "\r\n";
    // Charged after the cut and outside the try, so a refused quota reaches the caller with its
    // own message and no file is written.
    logarquivo::ExigirCotaDoChamador(texto.size());
    // The name is built from the time of day: an error at 14:05:09.123 goes to
    // LogErroDeTransmissao_140509123.txt.
    const std::string arquivo =
        ExeFolder() + "LogErroDeTransmissao_" + platform::FormatDateTime("hhnnsszzz", platform::Now()) + ".txt";
    try {
        logarquivo::Gravar(arquivo, texto);
    } catch (const std::exception&) {
        throw platform::Exception("Não foi possível gravar o arquivo " + arquivo);
    }
}
