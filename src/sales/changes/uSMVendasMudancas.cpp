// uSMVendasMudancas: the transfer, rebooking, unmarking, substitution-by-voucher and undo
// topic of TSMVendas: its method table entries and forwards to the topic's services. The
// caller's identity is checked here.
#include <string>

#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "sales/changes/uServicoDesfazerSubstituicao.h"
#include "sales/changes/uServicoDesmarcacao.h"
#include "sales/changes/uServicoSubstituicaoVoucher.h"
#include "sales/changes/uServicoTransferencia.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uServicoReserva.h"
#include "sales/uSMVendas.h"

// Writes entries name the rules that guard them, while the two lookups are marked Reads and carry
// no rule. Several operations appear in more than one version; these entries keep separate
// published names, but their forwards meet in one service method, told apart by a flag or by the
// type of the argument. A rule changed for one version therefore usually has to be changed for its
// siblings too.
void TSMVendas::PublishMudancas(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("ConfirmarOperacaoTransferirPassagem", &TSMVendas::ConfirmarOperacaoTransferirPassagem,
              {"Passagem", "Sessao", "actMarcarPassagemTarifaMaior", "TipoBilheteParcial", "DataViagem", "DataVenda",
               "Autorizacao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; each ticket moved, locked, must be the principal's "
                "(its issuing agency or a sale holding it) and neither cancelled nor refunded; only a "
                "seat hold of the principal's agency is released");
    t.Publish("ConfirmarOperacaoRemarcarPassagem", &TSMVendas::ConfirmarOperacaoRemarcarPassagem,
              {"Passagem", "Sessao", "actMarcarPassagemTarifaMaior", "TipoBilheteIdosoParcial", "DataViagem",
               "DataVenda", "Autorizacao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; each ticket moved, locked, must be the principal's "
                "(its issuing agency or a sale holding it) and neither cancelled nor refunded; only a "
                "seat hold of the principal's agency is released");
    // A plain lookup that answers whether a rebooking exists, so neither the entry nor the forward
    // asks for a session.
    t.Publish("ExisteRemarcacao", &TSMVendas::ExisteRemarcacao, {"pPassagem_id"}).Reads();
    // State matters here because the ticket is refused once cancelled or refunded, and
    // PassNaoEmbarcada decides whether the ownership condition applies.
    t.Publish("DesmarcarPassagem_New", &TSMVendas::DesmarcarPassagem_New,
              {"Codigo", "Modelo", "Serie", "Bilhete", "IdosoMotivo", "PassNaoEmbarcada", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's and the late-unmark permission the principal user's; "
                "the ticket, locked, is refused when cancelled or refunded, and must be the principal's "
                "unless it is a passenger who did not board, marked where the bus boards");
    // The key is listed as company, series, model, ticket, whereas the undo entries below put
    // model before series. The order must match the member function, and as all four are strings a
    // mix-up would go unnoticed by the compiler.
    t.Publish("ConfirmarSubstituicaoDePassagemVoucher", &TSMVendas::ConfirmarSubstituicaoDePassagemVoucher,
              {"pEmpresa", "pSerie", "pModelo", "pBilhete", "pAgencia", "pAgenteCodigoSAT", "AImpresso", "pVenda_Id",
               "eBPe", "ADadosECF", "iPassagem_Nova_Id"})
        .Writes(rule::Owner,
                "made at the principal's agency by the principal's agent (both checked) into a sale of "
                "the principal's agency; the ticket replaced, locked, is refused once replaced before; it "
                "may be another agency's, an exchange at another agency recording both");
    // Differs from the entry above by the extra ADadosNFSe at the end.
    t.Publish("ConfirmarSubstituicaoDePassagemVoucher_V2", &TSMVendas::ConfirmarSubstituicaoDePassagemVoucher_V2,
              {"pEmpresa", "pSerie", "pModelo", "pBilhete", "pAgencia", "pAgenteCodigoSAT", "AImpresso", "pVenda_Id",
               "eBPe", "ADadosECF", "iPassagem_Nova_Id", "ADadosNFSe"})
        .Writes(rule::Owner,
                "made at the principal's agency by the principal's agent (both checked) into a sale of "
                "the principal's agency; the ticket replaced, locked, is refused once replaced before; it "
                "may be another agency's, an exchange at another agency recording both");
    // The three undo entries list the same argument names; what differs is the type of
    // VendaSubstituicao that each member function accepts.
    t.Publish("DesfazerSubstituicaoDePassagem_V3", &TSMVendas::DesfazerSubstituicaoDePassagem_V3,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner,
                "the new sale (locked) must be of the principal's agency and the new ticket the "
                "principal's (issuing agency or a sale holding it); a row recording no agency is refused; "
                "the old ticket is given back only through its link to the new one, or when it is the "
                "principal's own");
    t.Publish("DesfazerSubstituicaoDePassagem_V2", &TSMVendas::DesfazerSubstituicaoDePassagem_V2,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner,
                "the new sale (locked) must be of the principal's agency and the new ticket the "
                "principal's (issuing agency or a sale holding it); a row recording no agency is refused; "
                "the old ticket is given back only through its link to the new one, or when it is the "
                "principal's own");
    t.Publish("DesfazerSubstituicaoDePassagem", &TSMVendas::DesfazerSubstituicaoDePassagem,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner,
                "the new sale (locked) must be of the principal's agency and the new ticket the "
                "principal's (issuing agency or a sale holding it); a row recording no agency is refused; "
                "the old ticket is given back only through its link to the new one, or when it is the "
                "principal's own");
    t.Publish("DesfazerProcessoSubstituicaoEmissaoBPe_v2", &TSMVendas::DesfazerProcessoSubstituicaoEmissaoBPe_v2,
              {"iVenda_Id", "pMsg"})
        .Writes(rule::Owner,
                "the sale (locked) must be of the principal's agency and its ticket the principal's "
                "(issuing agency or a sale holding it); a row recording no agency is refused; an issued "
                "BP-e keeps it all");
    t.Publish("DesfazerProcessoSubstituicaoEmissaoBPe", &TSMVendas::DesfazerProcessoSubstituicaoEmissaoBPe,
              {"iVenda_Id"})
        .Writes(rule::Owner,
                "the sale (locked) must be of the principal's agency and its ticket the principal's "
                "(issuing agency or a sale holding it); a row recording no agency is refused");
    t.Publish("DesfazerBPeTemporario", &TSMVendas::DesfazerBPeTemporario,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pEmpresaVoucher", "pModeloVoucher", "pSerieVoucher",
               "pBilheteVoucher"})
        .Writes(rule::Owner,
                "the ticket named, locked, must be the principal's: its issuing agency or a sale holding "
                "it is the principal's agency; a ticket recording no agency is refused");
    t.Publish("AtualizarPassagemVoucher", &TSMVendas::AtualizarPassagemVoucher,
              {"sError", "pPassagem_Id", "sCodigo", "sModelo", "sSerie", "sBilhete"})
        .Writes(rule::Owner,
                "the ticket named, locked, must be the principal's: its issuing agency or a sale holding "
                "it is the principal's agency; a ticket recording no agency is refused");
    t.Publish("DesfazerVinculoProcessando_v2", &TSMVendas::DesfazerVinculoProcessando_v2,
              {"Codigo", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner,
                "the ticket named, locked, must be the principal's: its issuing agency or a sale holding "
                "it is the principal's agency; a ticket recording no agency is refused");
    t.Publish("DesfazerVinculoProcessando", &TSMVendas::DesfazerVinculoProcessando,
              {"Empresa", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner,
                "the ticket named, locked, must be the principal's: its issuing agency or a sale holding "
                "it is the principal's agency; a ticket recording no agency is refused");
    // Marked Reads because it compares a ticket with the trip data sent and reports the result as
    // a boolean.
    t.Publish("VerificarPassagemVinculoEhSimilar", &TSMVendas::VerificarPassagemVinculoEhSimilar,
              {"pPassagem_Id_Principal", "Embarque_Codigo", "Desembarque_Codigo", "Sentido", "Categoria"}).Reads();
}

namespace {

// Gives the helpers and forwards one way to reach the write connection. It dereferences the
// pointer at once, so the server must already be able to supply a connection. It asks again on
// each call and keeps nothing.
platform::Connection& Gravacao() { return *VelumarServidor->ConexaoMysqlGravacao(); }

// Gathers the settings of a move into one record, so that transfer and rebooking can share Mover.
// Three booleans and two dates sit side by side in the parameter list, so the order has to be
// watched: the first boolean alone says which operation it is, true for a rebooking.
TModoMudanca Modo(bool remarcacao, bool marcarTarifaMaior, bool parcial, platform::TDateTime DataViagem,
                  platform::TDateTime DataVenda, const std::string& Autorizacao) {
    TModoMudanca m;
    m.Remarcacao = remarcacao;
    m.MarcarTarifaMaior = marcarTarifaMaior;
    m.TipoBilheteParcial = parcial;
    m.DataViagem = DataViagem;
    m.DataVenda = DataVenda;
    m.Autorizacao = Autorizacao;
    return m;
}

}  // namespace

// Builds the service that moves tickets, with the modules it consults in the first list and the
// sales services in the second. Keeping this in its own method also avoids a name clash: in the
// two forwards below, the parameter Passagem hides the member function Passagem().
TServicoTransferencia TSMVendas::Transferencia(const TSessao& Sessao) {
    return TServicoTransferencia(Gravacao(), Sessao,
                                 {*SMHorario(), *SMTarifa(), *SMDesconto(), *SMEvento(), *SMPrincipal()},
                                 {Passagem(), Reserva(), Verificacoes(), ConsultasVenda()});
}

// Takes no session: the agency and agent of a substitution travel in the request that
// SubstituirVoucher fills in.
TServicoSubstituicaoVoucher TSMVendas::SubstituicaoVoucher() {
    return TServicoSubstituicaoVoucher(Gravacao(), *SMTarifa(), {Reserva(), Passagem(), Impressos(), Vouchers()});
}

// Moves tickets under the transfer settings and reshapes errors on the way out. The session check
// is inside the try, so a refusal there is reworded like other failures. Nothing is returned;
// success means that no exception was thrown.
void TSMVendas::ConfirmarOperacaoTransferirPassagem(const Variant& Passagem, const TSessao& Sessao,
                                                    bool actMarcarPassagemTarifaMaior, bool TipoBilheteParcial,
                                                    TDateTime DataViagem, TDateTime DataVenda,
                                                    const std::string& Autorizacao) {
    try {
        VerificarPrincipalSessao(Sessao);
        // The leading false marks a transfer, and here the flags and dates sent by the caller are
        // honoured.
        Transferencia(Sessao).Mover(Passagem, Modo(false, actMarcarPassagemTarifaMaior, TipoBilheteParcial,
                                                   DataViagem, DataVenda, Autorizacao));
    } catch (const std::exception& e) {
        // A lock conflict is rethrown as it is, with its type intact, so that code further up can
        // still recognise it, for instance to try again. Wrapping it in a new exception would hide
        // that.
        if (platform::IsLockConflict(e)) throw;
        // The original type is lost in the new exception, so its class name is added to the text.
        // A message "X" from class E becomes "3488 ConfirmarOperacaoTransferirPassagem - X E".
        throw platform::Exception("3488 ConfirmarOperacaoTransferirPassagem - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
}

// The two flags and two dates are accepted so that the signature matches the transfer's, but they
// are left unnamed and have no effect on a rebooking.
void TSMVendas::ConfirmarOperacaoRemarcarPassagem(const Variant& Passagem, const TSessao& Sessao, bool, bool,
                                                  TDateTime, TDateTime, const std::string& Autorizacao) {
    try {
        VerificarPrincipalSessao(Sessao);
        // True marks a rebooking. Fixed values take the place of the ignored arguments: both flags
        // false and both dates default-constructed.
        Transferencia(Sessao).Mover(Passagem, Modo(true, false, false, TDateTime(), TDateTime(), Autorizacao));
    } catch (const std::exception& e) {
        // Same rule as in the transfer: a lock conflict must leave with its type unchanged.
        if (platform::IsLockConflict(e)) throw;
        // Only the message and the class name are joined here, without the number and method name
        // that the transfer puts in front.
        throw platform::Exception(platform::MessageOf(e) + " " + platform::ClassNameOf(e));
    }
}

bool TSMVendas::ExisteRemarcacao(int32_t pPassagem_id) {
    // The transfer service cannot be built without a session, and this lookup has none to give.
    // The empty one is static and const, so it is created once, on the first call, and shared
    // unchanged by later ones.
    static const TSessao semSessao;
    return Transferencia(semSessao).ExisteRemarcacao(pPassagem_id);
}

// Usuario_Permissao is passed apart from the session because the user whose permission counts is
// chosen by the caller. Verificacoes() is wrapped in a lambda, so it is built when the service
// asks for it and not on each unmarking. The lambda holds this, so the service must not outlive
// the module.
TServicoDesmarcacao TSMVendas::Desmarcacao(const TSessao& Sessao, int32_t Usuario_Permissao) {
    return TServicoDesmarcacao(Gravacao(), Sessao, Usuario_Permissao,
                               {*SMEvento(), *SMPessoa(), Reserva(), [this] { return Verificacoes(); }});
}

// The undo service needs just the write connection and the log writer. It receives no session, so
// what its methods work on has to come from their arguments and from the database.
TServicoDesfazerSubstituicao TSMVendas::Desfazer() { return TServicoDesfazerSubstituicao(Gravacao(), EscritorLog()); }

void TSMVendas::DesmarcarPassagem_New(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                      const std::string& Bilhete, const std::string& IdosoMotivo,
                                      bool PassNaoEmbarcada, const TSessao& pSessao) {
    // Must come before the choice of user below, which falls back on the session's own user id.
    VerificarPrincipalSessao(pSessao);
    // The late-unmark permission is the acting user's: on TCP the principal's.
    const auto principal = PrincipalAtual();
    // With a principal present its user id is used; without one the session's is. If the principal
    // is user 12, then 12 is the user whose permission is looked at, whatever path the session
    // took.
    const int32_t usuario = principal ? principal->Usuario_Id : pSessao.Usuario_Id;
    Desmarcacao(pSessao, usuario)
        .DesmarcarPassagem(Codigo, Modelo, Serie, Bilhete, IdosoMotivo, PassNaoEmbarcada);
}

namespace {

// Common body of both voucher substitutions. It runs the three ownership checks, packs the key and
// the sale into a request and the version flags into a second record, then lets the service do the
// work. It has no false result: a refusal shows as an exception, and reaching the end means
// success.
bool SubstituirVoucher(TServicoSubstituicaoVoucher Servico, int32_t ECFItem_Id, const std::string& pEmpresa,
                       const std::string& pSerie, const std::string& pModelo, const std::string& pBilhete,
                       const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                       const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe, const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id, bool V2) {
    // The substitution is made at the principal's agency, by the principal's agent, into a
    // sale of that agency.
    VerificarPrincipalSeccionamentoCodigo(pAgencia);
    // The agent code is checked apart from the agency, since both are plain arguments and both are
    // handed to the service as the maker of the substitution.
    VerificarPrincipalCodigoSAT(pAgenteCodigoSAT);
    // The sale receiving the new ticket must belong to the principal's agency. The replaced ticket
    // is not checked at this point, as it may come from another agency.
    VerificarVendaDoPrincipal(Gravacao(), pVenda_Id);
    // Fields are assigned by name, so the series-before-model order of the parameters does no harm
    // from here on.
    TPedidoSubstituicaoVoucher p;
    p.Empresa = pEmpresa;
    p.Serie = pSerie;
    p.Modelo = pModelo;
    p.Bilhete = pBilhete;
    p.Agencia = pAgencia;
    p.AgenteCodigoSAT = pAgenteCodigoSAT;
    p.Venda_Id = pVenda_Id;
    // The item id was worked out by the caller; 0 means that no fiscal-printer lookup was made for
    // this substitution.
    p.ECFItem_Id = ECFItem_Id;
    TVersaoSubstituicaoVoucher v;
    v.V2 = V2;
    v.eBPe = eBPe;
    // The new ticket's id is assigned after Substituir returns. If it throws, the caller's
    // variable keeps the value it had.
    iPassagem_Nova_Id = Servico.Substituir(p, AImpresso, ADadosECF, v);
    return true;
}

}  // namespace

bool TSMVendas::ConfirmarSubstituicaoDePassagemVoucher(const std::string& pEmpresa, const std::string& pSerie,
                                                       const std::string& pModelo, const std::string& pBilhete,
                                                       const std::string& pAgencia,
                                                       const std::string& pAgenteCodigoSAT,
                                                       const TImpressoPersistent& AImpresso, int32_t pVenda_Id,
                                                       bool eBPe, const TKaDadosECF& ADadosECF,
                                                       int32_t& iPassagem_Nova_Id) {
    // The printer item is looked up only when the form's model is an ECF one and the printer is
    // not in network mode. With an ECF model and ModoEmRede true the result is 0, and with another
    // model it is 0 without ModoEmRede being read. The lookup uses the printer's manufacturing
    // number and the agency code.
    const int32_t ecf = TServicoSubstituicaoVoucher::FormaECF(AImpresso.Modelo_Codigo) && !ADadosECF.ModoEmRede
                            ? Impressao().ECFItemId(ADadosECF.NumeroFabricacaoECF, pAgencia)
                            : 0;
    // The final false selects the first version; the rest of the argument list is the same as in
    // the V2 forward.
    return SubstituirVoucher(SubstituicaoVoucher(), ecf, pEmpresa, pSerie, pModelo, pBilhete, pAgencia,
                             pAgenteCodigoSAT, AImpresso, pVenda_Id, eBPe, ADadosECF, iPassagem_Nova_Id, false);
}

// The NFS-e data is part of the signature but is left unnamed and goes no further. What sets this
// version apart is the flag true given to SubstituirVoucher.
bool TSMVendas::ConfirmarSubstituicaoDePassagemVoucher_V2(const std::string& pEmpresa, const std::string& pSerie,
                                                          const std::string& pModelo, const std::string& pBilhete,
                                                          const std::string& pAgencia,
                                                          const std::string& pAgenteCodigoSAT,
                                                          const TImpressoPersistent& AImpresso, int32_t pVenda_Id,
                                                          bool eBPe, const TKaDadosECF& ADadosECF,
                                                          int32_t& iPassagem_Nova_Id, const TNFSeDados&) {
    // Same condition as in the first version; the two must be kept alike, or the same form would
    // get a printer item in one version and 0 in the other.
    const int32_t ecf = TServicoSubstituicaoVoucher::FormaECF(AImpresso.Modelo_Codigo) && !ADadosECF.ModoEmRede
                            ? Impressao().ECFItemId(ADadosECF.NumeroFabricacaoECF, pAgencia)
                            : 0;
    return SubstituirVoucher(SubstituicaoVoucher(), ecf, pEmpresa, pSerie, pModelo, pBilhete, pAgencia,
                             pAgenteCodigoSAT, AImpresso, pVenda_Id, eBPe, ADadosECF, iPassagem_Nova_Id, true);
}

bool TSMVendas::DesfazerSubstituicaoDePassagem_V3(const TVendaSubstituicaoV3& VendaSubstituicao, bool,
                                                  TKaDadosECF&) {
    // The V3 record is reduced to a plain TVendaSubstituicao, which lets the three versions share
    // one service method. A field that the plain type lacks cannot reach the service. The copy
    // also leaves the caller's const record untouched.
    TVendaSubstituicao s = VendaSubstituicao;
    return Desfazer().DesfazerSubstituicao(s);
}

// The boolean and the ECF data are unnamed in all three undo forwards, so sending different values
// for them changes nothing.
bool TSMVendas::DesfazerSubstituicaoDePassagem_V2(const TVendaSubstituicaoV2& VendaSubstituicao, bool,
                                                  TKaDadosECF&) {
    TVendaSubstituicao s = VendaSubstituicao;
    return Desfazer().DesfazerSubstituicao(s);
}

bool TSMVendas::DesfazerSubstituicaoDePassagem(const TVendaSubstituicao& VendaSubstituicao, bool, TKaDadosECF&) {
    // The type is already the right one here; the local copy keeps this forward in line with the
    // V2 and V3 ones.
    TVendaSubstituicao s = VendaSubstituicao;
    return Desfazer().DesfazerSubstituicao(s);
}

bool TSMVendas::DesfazerProcessoSubstituicaoEmissaoBPe_v2(int32_t iVenda_Id, std::string& pMsg) {
    // True selects the v2 behaviour, and pMsg goes by reference so that the service's text can
    // reach the caller.
    return Desfazer().DesfazerProcessoEmissaoBPe(iVenda_Id, true, pMsg);
}

bool TSMVendas::DesfazerProcessoSubstituicaoEmissaoBPe(int32_t iVenda_Id) {
    std::string semTexto;
    // The service wants a place for its message in both versions. This signature has none, so the
    // text goes into a local and is lost on return.
    return Desfazer().DesfazerProcessoEmissaoBPe(iVenda_Id, false, semTexto);
}

// The four voucher arguments are non-const references handed straight to the service, so the
// voucher's key can come back through them. The first four are const and just name the ticket.
bool TSMVendas::DesfazerBPeTemporario(const std::string& pEmpresa, const std::string& pModelo,
                                      const std::string& pSerie, const std::string& pBilhete,
                                      std::string& pEmpresaVoucher, std::string& pModeloVoucher,
                                      std::string& pSerieVoucher, std::string& pBilheteVoucher) {
    return Desfazer()
        .DesfazerBPeTemporario(pEmpresa, pModelo, pSerie, pBilhete, pEmpresaVoucher, pModeloVoucher, pSerieVoucher,
                               pBilheteVoucher);
}

// Passes two ways of naming a document: pPassagem_Id is a row id, and the last four strings are a
// form key in the order company code, model, series, number.
bool TSMVendas::AtualizarPassagemVoucher(const std::string& sError, int32_t pPassagem_Id, const std::string& sCodigo,
                                         const std::string& sModelo, const std::string& sSerie,
                                         const std::string& sBilhete) {
    return Desfazer()
        .AtualizarPassagemVoucher(sError, pPassagem_Id, sCodigo, sModelo, sSerie, sBilhete);
}

bool TSMVendas::DesfazerVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete) {
    // The leading true marks the v2 call; the key that follows has the same four parts in the same
    // order as in the older version.
    return Desfazer().DesfazerVinculoProcessando(true, Codigo, Modelo, Serie, Bilhete);
}

bool TSMVendas::DesfazerVinculoProcessando(const std::string& Empresa, const std::string& Modelo,
                                           const std::string& Serie, const std::string& Bilhete) {
    // False selects the older behaviour of the same service method. A change made there reaches
    // both published names unless it looks at this flag.
    return Desfazer()
        .DesfazerVinculoProcessando(false, Empresa, Modelo, Serie, Bilhete);
}

// Although it only reads, it goes through the undo service and so uses the write connection. The
// ticket is given by id, while boarding point, destination, direction and category arrive as
// strings to be compared with it.
bool TSMVendas::VerificarPassagemVinculoEhSimilar(int32_t pPassagem_Id_Principal, const std::string& Embarque_Codigo,
                                                  const std::string& Desembarque_Codigo, const std::string& Sentido,
                                                  const std::string& Categoria) {
    return Desfazer()
        .VerificarPassagemVinculoEhSimilar(pPassagem_Id_Principal, Embarque_Codigo, Desembarque_Codigo, Sentido,
                                           Categoria);
}
