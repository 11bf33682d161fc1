// uServicoVouchers: voucher tickets and their links (TServicoVouchers,
// recording/uServicoVouchers.h, which says what each method does, its connection and its
// transactions) and their publication on the sales module.
#include <functional>
#include <string>

#include "base/KaUtils.h"
#include "base/uUtil.h"
#include "base/uSeccionamento.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/changes/uServicoExclusaoVenda.h"
#include "sales/insurance/uServicoSeguro.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"

namespace {

// GravarVoucherSeguro throws this one and GravarVoucherTaxaRemarcacao the next when
// GravarVOUCHEROutrasReceitas returns false or leaves an id of zero or less. The insurance text
// also covers a certificate step that returns false.
const char* const kErroSeguro = "Erro ao gravar o VOUCHER Outras Receitas de seguro viagem!";
const char* const kErroMulta = "Erro ao gravar o VOUCHER Outras Receitas de multa de remarcação!";

using vendasconexoes::Gravacao;
using vendastransacao::EmTransacao;
using vendastransacao::RelancarComContexto;

// Locks the ticket's row for the rest of the caller's transaction level; false when the
// ticket does not exist.
bool TravarPassagem(platform::Connection* c, int32_t id) {
    // FOR UPDATE makes a second call for the same ticket wait here until the first one's
    // transaction ends. Both callers look for an existing link after this lock, so two
    // simultaneous calls can't both find none and write two vouchers. The lock is useless outside
    // a transaction.
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM DaRod.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return !q.IsEmpty();
}

// The direction of the link depends on the type. For types 3, 9 and 11 the ticket is the principal
// and the voucher the linked row; for type 10 the voucher is the principal and the ticket is
// linked. Searches in this unit rely on that direction, so swapping the two ids would hide a
// voucher from its own duplicate check.
void InserirVinculo(platform::Connection* c, int32_t principal, int32_t vinculada, int32_t tipo) {
    platform::Query q(c);
    q.SetSQL(
        "INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) "
        "VALUES (:Principal, :Vinculada, :Tipo)");
    q.ParamByName("Principal").SetAsInteger(principal);
    q.ParamByName("Vinculada").SetAsInteger(vinculada);
    q.ParamByName("Tipo").SetAsInteger(tipo);
    q.ExecSQL();
}

// Needs an open query positioned on a ticket row that carries these four columns. The values are
// joined with one blank between them and are not trimmed, so padding stored in the row appears in
// the history text too.
std::string ChaveGravada(platform::Query& q) {
    return q.FieldByName("Codigo").AsString() + " " + q.FieldByName("Modelo").AsString() + " " +
           q.FieldByName("Serie").AsString() + " " + q.FieldByName("Bilhete").AsString();
}


}  // namespace

// Each name list follows the order of the C++ parameters, including the output pVoucher_Id, so a
// change to a method's signature has to be made here as well. The text given to Writes states the
// ownership rule that the method itself enforces through its Verificar calls; changing one means
// changing the other.
void TServicoVouchers::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::Vouchers>();
    t.Publish("GravarVOUCHEROutrasReceitas", &TServicoVouchers::GravarVOUCHEROutrasReceitas,
              {"pPassagem_Id", "pPassagem_Empresa", "pPassagem_Modelo", "pPassagem_Serie", "pPassagem_Bilhete",
               "pTipoBilhete", "pValorTarifa", "pVoucher_Id", "pAgencia_Codigo", "pFuncionario_CodigoSAT",
               "pTipoPassagemVinculo"})
        .Writes(rule::Owner,
                "the voucher is written in the principal's agency's name, the ticket locked and "
                "a voucher of one kind written once; the ticket may be another agency's (a fee "
                "charged here for a ticket exchanged or rebooked here)");
    t.Publish("GravarVoucherSeguroViagem", &TServicoVouchers::GravarVoucherSeguroViagem,
              {"pSessao", "pEmpresaCodigo", "pPassagem_Id", "pVenda_Id", "pValorSeguro", "eSubstituicao"})
        .Writes(rule::Owner,
                "the session is the principal's, the sale is the principal's agency's and, "
                "outside a substitution, so is the ticket; in a substitution the ticket may be "
                "another agency's, exchanged here");
    t.Publish("GravarVoucherSeguroViagemSubstituicao", &TServicoVouchers::GravarVoucherSeguroViagemSubstituicao,
              {"pSeccionamento_Codigo", "pFuncionarioCodigoSAT", "pEmpresaCodigo", "pPessoa_Id", "pPassagem_Id",
               "pVenda_Id", "pValorSeguro", "eSubstituicao"})
        .Writes(rule::Owner,
                "the agency named is the principal's, the sale is the principal's agency's and, "
                "outside a substitution, so is the ticket; in a substitution the ticket may be "
                "another agency's, exchanged here");
    t.Publish("GravarVoucherTaxaRemarcacao", &TServicoVouchers::GravarVoucherTaxaRemarcacao,
              {"pSessao", "pEmpresaCodigo", "pPassagem_Id", "pVenda_Id", "pValor"})
        .Writes(rule::Owner,
                "the session is the principal's and the sale that takes the fee is the "
                "principal's agency's; the ticket rebooked may be another agency's (exchange at "
                "another agency)");
    t.Publish("GravarVOUCHERInformatizadoECF", &TServicoVouchers::GravarVOUCHERInformatizadoECF, {"pPassagem_Id", "pVenda_Id"})
        .Writes(rule::Owner,
                "the ticket and the sale are the principal's agency's");
    t.Publish("CarregarVendaPassagensVoucherPendentes", &TServicoVouchers::CarregarVendaPassagensVoucherPendentes,
              {"iVenda_Id"}).Reads();
}

// Writes one voucher per ticket and link type. It returns false with pVoucher_Id at 0 when the
// ticket does not exist, and true both for a new voucher and for one found from an earlier call,
// so a caller can't tell these two apart by the result. Database errors leave as exceptions.
bool TServicoVouchers::GravarVOUCHEROutrasReceitas(int32_t pPassagem_Id, const std::string&,
                                            const std::string& pPassagem_Modelo, const std::string& pPassagem_Serie,
                                            const std::string& pPassagem_Bilhete, const std::string& pTipoBilhete,
                                            platform::Currency pValorTarifa, int32_t& pVoucher_Id,
                                            const std::string& pAgencia_Codigo,
                                            const std::string& pFuncionario_CodigoSAT,
                                            int32_t pTipoPassagemVinculo) {
    // The voucher is written in the agency's name: a TCP session writes only for its own.
    VerificarPrincipalSeccionamentoCodigo(pAgencia_Codigo);
    try {
        // The body may run more than once after a lost lock, so it has to start from scratch each
        // time: pVoucher_Id is set again on each path that returns, and no other state outside the
        // lambda is changed by it directly.
        return EmTransacao(gravacao_, "GravarVOUCHEROutrasReceitas", [&](platform::Connection& cx) {
            platform::Connection* c = &cx;
            if (!TravarPassagem(c, pPassagem_Id)) {
                pVoucher_Id = 0;
                return false;
            }
            {
                platform::Query q(c);
                // The type is part of the search because one ticket can carry vouchers of several
                // kinds: an insurance voucher (11) does not stop a rebooking fee voucher (9). If
                // several links of one type exist, the oldest is taken, so repeated calls give the
                // same answer.
                q.SetSQL(
                    "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = :Tipo "
                    "ORDER BY Id LIMIT 1");
                q.ParamByName("Id").SetAsInteger(pPassagem_Id);
                q.ParamByName("Tipo").SetAsInteger(pTipoPassagemVinculo);
                q.Open();
                if (!q.IsEmpty()) {
                    // The earlier voucher is returned as it stands. The value, series and number
                    // passed in this time are not applied to it, so a caller that wants a new
                    // value must remove the old voucher first, as GravarVoucherTaxaRemarcacao
                    // does.
                    pVoucher_Id = q.Fields(0).AsInteger();
                        return true;
                }
            }
            platform::Query p(c);
            // This row stays open to the end of the body: it supplies the agency for the voucher
            // code, the source key for the history and the trip id for the complement. The
            // subselect takes the first complement row and gives null when the ticket has none.
            p.SetSQL(
                "SELECT Passagem.*, (SELECT C.Viagem_Id FROM DaRod.MSGPA50Complemento AS C "
                "WHERE C.MSGPA50_Id = Passagem.Id ORDER BY C.Id LIMIT 1) AS Complemento_Viagem_Id "
                "FROM DaRod.MSGPA50 AS Passagem WHERE Passagem.Id = :Id");
            p.ParamByName("Id").SetAsInteger(pPassagem_Id);
            p.Open();
            // The code is looked up from the agency stored on the ticket (CodAgExt), not from
            // pAgencia_Codigo, which goes into the voucher's own agency columns. The result is
            // brought to five characters with leading zeros: "12" becomes "00012".
            const std::string codigo =
                PadLeft(platform::Trim(dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), p.FieldByName("CodAgExt").AsString())), 5,
                        U'0');
            try {
                platform::Query i(c);
                // Trip, route and passenger data are copied from the ticket by the database, while
                // key, sale date and time, agency, operator and fare are new. The seat is NULL, so
                // the voucher does not repeat the ticket's seat, and the five other amounts are 0,
                // so the voucher carries pValorTarifa alone. Columns and selected values match by
                // position: add or move one in both lists.
                i.SetSQL(
                    "INSERT INTO DaRod.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Hora, Saida, Viagem, "
                    "HorInic, HorPart, CodLin, Linha, Sentido, Categ, CodOrig, CodDes, CodEmb, Desemb, Tipo, TipLin, "
                    "NomePass, NumDoc, OrgExp, Fone, Poltrona, Tarifa, Seguro, TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, "
                    "Agencia, TipoBilh, SitBilh, Operador) "
                    "SELECT :Codigo, Empresa, :Modelo, :Serie, :Bilhete, CURRENT_DATE, CURRENT_TIME, Saida, Viagem, "
                    "TIME(HorInic), TIME(HorPart), CodLin, Linha, Sentido, Categ, CodOrig, CodDes, CodEmb, Desemb, Tipo, "
                    "TipLin, NomePass, NumDoc, OrgExp, Fone, NULL, :Tarifa, 0, 0, 0, 0, 0, :Agencia, :Agencia2, "
                    ":TipoBilhete, 'N', :Operador FROM DaRod.MSGPA50 WHERE Id = :Id");
                i.ParamByName("Codigo").SetAsString(codigo);
                // The key parts are stored at fixed widths, filled on the left: "VOUCHER" gets
                // three leading blanks to reach 10, and number "123" becomes "0000000123".
                // Anything that compares Modelo has to allow for the blanks, as the TRIM in
                // CarregarVendaPassagensVoucherPendentes does.
                i.ParamByName("Modelo").SetAsString(PadLeft(platform::Trim(pPassagem_Modelo), 10));
                i.ParamByName("Serie").SetAsString(PadLeft(platform::Trim(pPassagem_Serie), 5));
                i.ParamByName("Bilhete").SetAsString(PadLeft(platform::Trim(pPassagem_Bilhete), 10, U'0'));
                i.ParamByName("Tarifa").SetAsCurrency(pValorTarifa);
                i.ParamByName("Agencia").SetAsString(pAgencia_Codigo);
                i.ParamByName("Agencia2").SetAsString(pAgencia_Codigo);
                i.ParamByName("TipoBilhete").SetAsString(pTipoBilhete);
                i.ParamByName("Operador").SetAsString(pFuncionario_CodigoSAT);
                i.ParamByName("Id").SetAsInteger(pPassagem_Id);
                i.ExecSQL();
            } catch (const std::exception& e) {
                RelancarComContexto(e, "Erro ao gerar voucher outras receitas: ");
            }
            // Must be read on the connection that did the insert and before InserirVinculo, whose
            // own insert could replace the last id.
            pVoucher_Id = VelumarServidor->GetLastInsertId(c);
            try {
                // This link is what the search at the top finds on the next call. Written in the
                // same transaction as the voucher, it can't be missing for a voucher that was
                // committed.
                InserirVinculo(c, pPassagem_Id, pVoucher_Id, pTipoPassagemVinculo);
            } catch (const std::exception& e) {
                RelancarComContexto(e, "Erro ao gerar passagem vinculo voucher outras receitas: ");
            }
            // The entry is filed under the voucher, not under the ticket, and names the ticket's
            // key as its origin.
            dadosreferencia::GravarHistoricoPassagem(
                pVoucher_Id,
                "Operação.......: VOUCHER Outras Receitas\r\nServidor DS..: " + std::to_string(VelumarServidor->ServidorDS()) +
                    "\r\nTipo...........: " + std::to_string(pTipoPassagemVinculo) + "\r\nData e hora....: " +
                    platform::DateTimeToStr(DataHoraAtual(gravacao_)) + " ( Servidor ) \r\nPassagem origem: " + ChaveGravada(p) + "\r\n",
                c);
            platform::Query m(c);
            m.SetSQL(
                "INSERT INTO DaRod.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaReal, ValorTotalPago) "
                "VALUES (:Id, :Viagem, :Tarifa, :Pago)");
            m.ParamByName("Id").SetAsInteger(pVoucher_Id);
            // A ticket without a complement row, or with a null trip there, gives the voucher trip
            // 0 instead of null.
            m.ParamByName("Viagem").SetAsInteger(p.FieldByName("Complemento_Viagem_Id").IsNull()
                                                     ? 0
                                                     : p.FieldByName("Complemento_Viagem_Id").AsInteger());
            // The voucher has no discount or extra charges, so the real fare and the total paid
            // are the same value.
            m.ParamByName("Tarifa").SetAsCurrency(pValorTarifa);
            m.ParamByName("Pago").SetAsCurrency(pValorTarifa);
            m.ExecSQL();
            return true;
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao gravar o VOUCHER Outras Receitas: ");
    }
}

// Common part of the two insurance methods, which differ in how the certificate is issued and pass
// that step as Certificado. The callback receives the id of a voucher already inserted but not yet
// committed, and must return false if it could not register it. Both callers check the principal's
// session or agency beforehand; this method checks the sale and the ticket.
void TServicoVouchers::GravarVoucherSeguro(const std::string& Agencia_Codigo, const std::string& FuncionarioCodigoSAT,
                                           const std::string& EmpresaCodigo, int32_t Passagem_Id, int32_t Venda_Id,
                                           Currency ValorSeguro, bool eSubstituicao,
                                           const std::function<bool(int32_t Voucher_Id)>& Certificado) {
    platform::Connection* c = &gravacao_;
    // The voucher goes into the operator's sale; in a substitution its ticket may be the
    // one sold at another agency and exchanged here.
    VerificarVendaDoPrincipal(*c, Venda_Id);
    if (!eSubstituicao) VerificarPassagemDoPrincipal(*c, Passagem_Id);
    try {
        // Holds voucher, certificate, sale item and links together. An exception leaves the block
        // before Commit, so none of the rows written on this connection is kept halfway. This
        // matters most for the outside insurer, whose path does not go through EmTransacao in the
        // caller.
        platform::Transaction t(*c);
        // Without a series or a number the method ends normally and writes no voucher; the caller
        // gets no error and no sign of it.
        auto serie = passos_.BPe_CalcularSerieBilheteUF(Agencia_Codigo, EmpresaCodigo, "VOUCHER", "");
        if (!serie || serie->Bilhete.empty()) {
            t.Commit();
            return;
        }
        int32_t voucher = 0;
        // "27" is stored as the ticket type of the voucher, while 11 is the type of its link to
        // the ticket. The two are separate codes: 11 is the one that decides whether the ticket
        // already has this voucher.
        if (!GravarVOUCHEROutrasReceitas(Passagem_Id, serie->Codigo, serie->Modelo, serie->Serie, serie->Bilhete,
                                         "27", ValorSeguro, voucher, Agencia_Codigo, FuncionarioCodigoSAT, 11) ||
            voucher <= 0)
            throw platform::Exception(kErroSeguro);
        // The certificate comes before the sale item, so a refusal stops the work while the sale
        // is still untouched, and the voucher just inserted is not committed.
        if (!Certificado(voucher)) throw platform::Exception(kErroSeguro);
        passos_.BPe_GravarVendaItem(Venda_Id, voucher, c);
        // In a substitution the same pair gets a second link, type 3, beside the type 11 one
        // written by GravarVOUCHEROutrasReceitas.
        if (eSubstituicao) InserirVinculo(c, Passagem_Id, voucher, 3);
        t.Commit();
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro! \r\r");
    }
}

void TServicoVouchers::GravarVoucherSeguroViagem(const TSessao& pSessao, const std::string& pEmpresaCodigo,
                                                 int32_t pPassagem_Id, int32_t pVenda_Id, Currency pValorSeguro,
                                                 bool eSubstituicao) {
    VerificarPrincipalSessao(pSessao);
    // The certificate is a row of ours: the whole voucher runs again after a lost lock.
    EmTransacao(gravacao_, "GravarVoucherSeguroViagem", [&](platform::Connection&) {
        // Agency and employee come from the session checked above, not from separate parameters.
        // The connection handed to the lambda is ignored because GravarVoucherSeguro works on
        // gravacao_, the same one given to EmTransacao.
        GravarVoucherSeguro(pSessao.Seccionamento_Codigo, pSessao.Funcionario_CodigoSAT, pEmpresaCodigo, pPassagem_Id,
                            pVenda_Id, pValorSeguro, eSubstituicao, [&](int32_t voucher) {
                                return TServicoSeguro(gravacao_).GravarSeguroViagemCertificado(voucher);
                            });
    });
}

void TServicoVouchers::GravarVoucherSeguroViagemSubstituicao(const std::string& pSeccionamento_Codigo,
                                                             const std::string& pFuncionarioCodigoSAT,
                                                             const std::string& pEmpresaCodigo, int32_t pPessoa_Id,
                                                             int32_t pPassagem_Id, int32_t pVenda_Id,
                                                             Currency pValorSeguro, bool eSubstituicao) {
    VerificarPrincipalSeccionamentoCodigo(pSeccionamento_Codigo);
    // Read once, before the lambda, because two decisions depend on it and have to agree: which
    // registration is made and whether the work may be repeated. Value 1 means our own
    // certificate; any other value goes to the outside insurer, which also needs the person and
    // the insured value.
    const int32_t fornecedor = ParametroGlobal().AsInteger("FornecedorSeguroViagem");
    auto gravar = [&](platform::Connection&) {
        GravarVoucherSeguro(pSeccionamento_Codigo, pFuncionarioCodigoSAT, pEmpresaCodigo, pPassagem_Id, pVenda_Id,
                            pValorSeguro, eSubstituicao, [&](int32_t voucher) {
                                TServicoSeguro seguro(gravacao_);
                                return fornecedor == 1 ? seguro.GravarSeguroViagemCertificado(voucher)
                                                       : seguro.GravarSeguroViagemVaiSeguro(voucher, pPessoa_Id,
                                                                                            pValorSeguro);
                            });
    };
    // Our own certificate runs again after a lost lock; the outside insurer's registration
    // is not repeated (a second round would register the passenger twice).
    if (fornecedor == 1) EmTransacao(gravacao_, "GravarVoucherSeguroViagemSubstituicao", gravar);
    else gravar(gravacao_);
}

void TServicoVouchers::GravarVoucherTaxaRemarcacao(const TSessao& pSessao, const std::string& pEmpresaCodigo,
                                            int32_t pPassagem_Id, int32_t pVenda_Id, platform::Currency pValor) {
    VerificarPrincipalSessao(pSessao);
    platform::Connection* c = &gravacao_;
    // The rebooking fee goes into the operator's sale; the ticket rebooked may be another
    // agency's.
    VerificarVendaDoPrincipal(*c, pVenda_Id);
    // The removal of the previous fee voucher and the new one stand or fall together, and
    // run again after a lost lock.
    EmTransacao(gravacao_, "GravarVoucherTaxaRemarcacao", [&](platform::Connection&) {
        // The removal has to come before the new voucher. While a type 9 link exists,
        // GravarVOUCHEROutrasReceitas returns the old voucher unchanged: after a fee of 20.00, a
        // second rebooking at 35.00 would get back the voucher of 20.00.
        TServicoExclusaoVenda::RemoverTaxaRemarcacao(gravacao_, pPassagem_Id, false);
        auto serie = passos_.BPe_CalcularSerieBilheteUF(pSessao.Seccionamento_Codigo, pEmpresaCodigo, "VOUCHER", "");
        if (!serie || serie->Bilhete.empty()) return;
        int32_t voucher = 0;
        // As with insurance, "25" is the voucher's ticket type and 9 its link type. This call
        // opens its own transaction level inside the current one, so its rows stand or fall with
        // the removal above.
        if (!GravarVOUCHEROutrasReceitas(pPassagem_Id, serie->Codigo, serie->Modelo, serie->Serie, serie->Bilhete,
                                         "25", pValor, voucher, pSessao.Seccionamento_Codigo,
                                         pSessao.Funcionario_CodigoSAT, 9) ||
            voucher <= 0)
            throw platform::Exception(kErroMulta);
        try {
            passos_.BPe_GravarVendaItem(pVenda_Id, voucher, c);
        } catch (const std::exception& e) {
            RelancarComContexto(e, "Erro! \r\r");
        }
    });
}

// Issues a voucher that mirrors an existing ticket, with the same fare, seat, agency and operator,
// and puts it into the given sale. Returns true when the ticket already has such a voucher, in
// which case nothing is written, not even the sale item; false when the ticket or a voucher number
// is missing.
bool TServicoVouchers::GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id) {
    VerificarPassagemDoPrincipal(gravacao_, pPassagem_Id);
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    try {
        return EmTransacao(gravacao_, "GravarVOUCHERInformatizadoECF", [&](platform::Connection& cx) {
            platform::Connection* c = &cx;
            if (!TravarPassagem(c, pPassagem_Id)) return false;
            {
                platform::Query q(c);
                // Type 10 has the voucher as principal, so the ticket is looked up on the linked
                // side, the reverse of the search in GravarVOUCHEROutrasReceitas.
                q.SetSQL("SELECT Id FROM PassagemVinculo WHERE Tipo = 10 AND Passagem_Id_Vinculada = :Id LIMIT 1");
                q.ParamByName("Id").SetAsInteger(pPassagem_Id);
                q.Open();
                if (!q.IsEmpty()) return true;
            }
            platform::Query p(c);
            p.SetSQL("SELECT * FROM DaRod.MSGPA50 WHERE Id = :Id");
            p.ParamByName("Id").SetAsInteger(pPassagem_Id);
            p.Open();
            // The series is chosen by the state of the ticket's origin (CodOrig) together with the
            // ticket's own agency and company, all taken from the stored row and none from the
            // caller.
            const std::string uf =
                SiglaUFDoSeccionamento(leitura_, p.FieldByName("CodOrig").AsString());
            auto serie = passos_.BPe_CalcularSerieBilheteUF(p.FieldByName("CodAgExt").AsString(), p.FieldByName("Empresa").AsString(),
                                                    "VOUCHER", uf);
            // Without a voucher series there is no number to write: the routes fail with their own texts.
            if (!serie || serie->Bilhete.empty()) {
                return false;
            }
            const std::string codigo = dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), p.FieldByName("CodAgExt").AsString());
            // Padded once and kept, so that the stored Modelo and the one quoted in the ticket's
            // history are identical.
            const std::string modelo = PadLeft(serie->Modelo, 10);
            platform::Query i(c);
            // Unlike the voucher for other receipts, all amounts, the seat and the sale date are
            // copied, and the status is set to 'E'. NULLIF turns zero times and zero dates, such
            // as '0000-00-00', into NULL so they are not written again. The column list and the
            // select list match by position.
            i.SetSQL(
                "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Saida, Viagem, CodLin, Linha, "
                "Sentido, HorInic, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, TaxaEmb, "
                "Balsa, Pedagio, ExcBag, CodAgExt, Agencia, TipoBilh, SitBilh, Tipo, TipLin, NomePass, NumDoc, OrgExp, "
                "NumAlp, Desconto, Class, TipoSI, OpDigit, DataDigit, CodOAg, AutDesc, Hora, NumRmd, SerieRmd, ModRmd, Fone, "
                "NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, OperResv, Operador, CatViag, MotViag, DataCaixa) "
                "SELECT :Codigo, :Empresa, :Modelo, :Serie, :Bilhete, DATE(Venda), Saida, Viagem, CodLin, Linha, Sentido, "
                "NULLIF(TIME(HorInic), '00:00:00'), NULLIF(TIME(HorPart), '00:00:00'), Categ, Poltrona, CodOrig, CodDes, "
                "CodEmb, Desemb, Tarifa, Seguro, TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, Agencia, TipoBilh, 'E', Tipo, "
                "TipLin, NomePass, NumDoc, OrgExp, NumAlp, Desconto, Class, TipoSI, OpDigit, "
                "NULLIF(DATE(DataDigit), '0000-00-00'), CodOAg, AutDesc, NULLIF(TIME(Hora), '00:00:00'), NumRmd, SerieRmd, "
                "ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, OperResv, Operador, CatViag, MotViag, "
                "NULLIF(DATE(DataCaixa), '0000-00-00') FROM DaROD.MSGPA50 WHERE Id = :Id");
            i.ParamByName("Codigo").SetAsString(codigo);
            i.ParamByName("Empresa").SetAsString(serie->Codigo);
            i.ParamByName("Modelo").SetAsString(modelo);
            i.ParamByName("Serie").SetAsString(serie->Serie);
            i.ParamByName("Bilhete").SetAsString(serie->Bilhete);
            i.ParamByName("Id").SetAsInteger(pPassagem_Id);
            i.ExecSQL();
            // Taken before the link is inserted, for the same reason as in
            // GravarVOUCHEROutrasReceitas.
            const int32_t voucher = VelumarServidor->GetLastInsertId(c);
            InserirVinculo(c, voucher, pPassagem_Id, 10);
            const std::string porta = std::to_string(VelumarServidor->ServidorDS());
            // Two entries are written so the pair can be followed from either side: the ticket's
            // history quotes the voucher's key, and the voucher's history quotes the ticket's.
            dadosreferencia::GravarHistoricoPassagem(
                pPassagem_Id,
                "Operação.......: Vínculo VOUCHER Emitido\r\nServidor DS..: " + porta + "\r\nData e hora....: " +
                    platform::DateTimeToStr(DataHoraAtual(gravacao_)) + " ( Servidor ) \r\nVOUCHER Emidido: " + codigo + " " + modelo + " " + serie->Serie +
                    " " + serie->Bilhete,
                c);
            dadosreferencia::GravarHistoricoPassagem(
                voucher,
                "Operação.......: VOUCHER Emissão\r\nServidor DS..: " + porta + "\r\nData e hora....: " + platform::DateTimeToStr(DataHoraAtual(gravacao_)) +
                    " ( Servidor ) \r\nPassagem origem: " + ChaveGravada(p) + "\r\n",
                c);
            platform::Query m(c);
            // Copies each complement row of the ticket, so a ticket without one gives a voucher
            // without one. Ids stored as 0 become NULL, meaning no reference, and a null
            // EmbarqueRealizado becomes 0.
            m.SetSQL(
                "INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, TarifaPromocional, "
                "DescontoValor, DescontoBeneficio, DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, ICMSValor, "
                "ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, BPe_Protocolo, EmbarqueRealizado, "
                "DataHoraGravacao, Pessoa_Id, IDAmigo, Desconto_Id, IntermediacaoValor, IntermediacaoPercentagem, "
                "TaxaServicoValor, TaxaServicoPercentagem, PassageiroDataNascimento) "
                "SELECT :Voucher, NULLIF(Viagem_Id, 0), TarifaTipo, TarifaReal, TarifaPromocional, DescontoValor, "
                "DescontoBeneficio, DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, ICMSValor, ICMSPercentagem, "
                "OutrosTributosValor, OutrosTributosPercentagem, BPe_Protocolo, IFNULL(EmbarqueRealizado, 0), "
                "DataHoraGravacao, NULLIF(Pessoa_Id, 0), NULLIF(IDAmigo, 0), NULLIF(Desconto_Id, 0), IntermediacaoValor, "
                "IntermediacaoPercentagem, TaxaServicoValor, TaxaServicoPercentagem, PassageiroDataNascimento "
                "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id ORDER BY Id");
            m.ParamByName("Voucher").SetAsInteger(voucher);
            m.ParamByName("Id").SetAsInteger(pPassagem_Id);
            m.ExecSQL();
            // Done last and on the same connection: if the sale item fails, voucher, links and
            // history are undone with it.
            passos_.BPe_GravarVendaItem(pVenda_Id, voucher, c);
            return true;
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao gerar VOUCHER informatizado / ecf: ");
    }
}

TServicoVouchers::Variant TServicoVouchers::CarregarVendaPassagensVoucherPendentes(int32_t iVenda_Id) {
    // A voucher principal of several links shows its first one (lowest Id).
    platform::Query q(&gravacao_);
    // Lists all vouchers of the sale whatever their status; SitBilh is returned for the caller to
    // judge. The test on Voucher.Modelo also drops items whose ticket row is missing, despite the
    // LEFT JOIN. The PassagemBPe columns are filled when the voucher is the principal of a link,
    // as in type 10; a voucher that is just the linked side, as in types 9 and 11, is still
    // listed, with those columns null.
    q.SetSQL(
        "SELECT VendaItemBPe.Id AS VendaItem_Id, Voucher.CodAgExt, Voucher.Codigo, Voucher.Empresa, Voucher.Modelo, "
        "Voucher.Serie, Voucher.Bilhete, Voucher.CodLin, Voucher.Id AS Passagem_Id, Voucher.Hora, Voucher.Venda, "
        "Voucher.SitBilh, Voucher.CodOrig, Voucher.CodDes, Voucher.CodEmb, Voucher.Desemb, Voucher.Poltrona, "
        "Voucher.NomePass, Voucher.TipoBilh, Vinculada.Codigo AS PassagemBPe_Codigo, "
        "Vinculada.Empresa AS PassagemBPe_Empresa, Vinculada.Serie AS PassagemBPe_Serie, "
        "Vinculada.Modelo AS PassagemBPe_Modelo, Vinculada.Bilhete AS PassagemBPe_Bilhete, "
        "Vinculada.SitBilh AS PassagemBPe_SitBilh FROM VendaItemBPe "
        "LEFT JOIN DaROD.MSGPA50 AS Voucher ON Voucher.Id = VendaItemBPe.MSGPA50_Id "
        "LEFT JOIN PassagemVinculo AS Vinculo ON Vinculo.Id = (SELECT MIN(V.Id) FROM PassagemVinculo AS V "
        "WHERE V.Passagem_Id_Principal = VendaItemBPe.MSGPA50_Id) "
        "LEFT JOIN DaROD.MSGPA50 AS Vinculada ON Vinculada.Id = Vinculo.Passagem_Id_Vinculada "
        "WHERE VendaItemBPe.Venda_Id = :Venda AND TRIM(Voucher.Modelo) = 'VOUCHER' ORDER BY VendaItemBPe.Id");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}
