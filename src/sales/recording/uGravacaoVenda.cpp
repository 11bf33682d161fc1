// uGravacaoVenda: the point of sale's recording of what the seat confirmation priced.
// ConfirmarPassagem_v3 and the older ConfirmarPassagem_v2 are one routine: the older
// version's differences are switches of it (TVersao), never a second copy. Every row's
// ticket, satellites, sale and items, released seat locks and replaced reservations are
// written in one transaction on the session's write connection; any failure rolls the
// whole call back and answers False with the reason.
//
// Two clients recording one seat at once, on this route or any other: before a row's seat
// checks the row takes the one seat guard (KaGuardaPoltrona.h), held to the end of the
// transaction, and the transaction reads committed rows, so the second client waits for
// the first and then sees its ticket.
#include <cmath>
#include <memory>
#include <string>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uCLPassagem.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/checks/uServicoVerificacaoHorario.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"
#include "sales/recording/uMovimentosVenda.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::Currency;
using platform::TDateTime;
using uCLPassagem::TConfirmacaoParam;

std::string Maiusculas(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EhBPeOuVoucher(const std::string& modelo) {
    const std::string m = Maiusculas(platform::Trim(modelo));
    return m.rfind("BPE", 0) == 0 || m == "VOUCHER";
}

bool EhVoucher(const std::string& modelo) { return Maiusculas(platform::Trim(modelo)) == "VOUCHER"; }

std::string TipoBilheteAtendimento(const TConfirmacaoParam& p, const std::string& forcar, const std::string& atual,
                                   const std::string& acaoPromocional, bool v2) {
    using namespace uCLPassagem;
    std::string tipo = atual;
    if (p.TipoConfirmacao == ctConfirmacao) {
        tipo = "07";
    } else {
        switch (p.TipoAtendimento) {
            case ctNormal: tipo = (!v2 && !platform::Trim(forcar).empty()) ? forcar : "01"; break;
            case ctSubistituicao:
                if (!v2) tipo = !platform::Trim(forcar).empty() ? forcar : "01";
                break;
            case ctRequisitada: tipo = "02"; break;
            case ctClienteDesconto: tipo = "14"; break;
            case ctPasseDeficiente: tipo = "06"; break;
            case ctPasseLivre: tipo = "05"; break;
            case ctPasseAuditor: tipo = "09"; break;
            case ctJovem: tipo = "10"; break;
            case ctMilitar: tipo = "16"; break;
            case ctCortesia: if (!v2) tipo = "17"; break;
            case ctEstudanteParcial: if (!v2) tipo = "18"; break;
            case ctPasseDeficienteParcial: if (!v2) tipo = "22"; break;
            case ctAcaoPromocional: if (!v2) tipo = acaoPromocional; break;
            default: break;
        }
    }
    const auto a = p.TipoAtendimento;
    if (a == ctIdosoGratuito || p.TipoBilheteIdoso) return "11";
    if (a == ctIdosoParcial || p.TipoBilheteIdosoParcial) return "11";
    if (a == ctJovem || p.TipoBilheteJovem) return "10";
    if (a == ctMilitar || p.TipoBilheteMilitar) return "16";
    if (!v2 && a == ctPasseDeficiente) return "06";
    if (a == ctAlp) return "03";
    if (a == ctTelevenda) return "12";
    if (a == ctWeb) return "15";
    if (v2) return tipo;
    if (a == ctCortesia) return "17";
    if (a == ctEstudanteParcial) return "18";
    if (a == ctViagemDeTurismo) return "19";
    if (a == ctPasseDeficienteParcial) return "22";
    return tipo;
}

std::string OperacaoHistorico(const TConfirmacaoParam& p, bool v2) {
    using namespace uCLPassagem;
    if (v2) {
        switch (p.TipoAtendimento) {
            case ctIdosoGratuito: return "Confirmação de passagem idoso gratuito";
            case ctJovem: return "Confirmação de passagem jovem";
            case ctMilitar: return "Confirmação de passagem militar";
            case ctPasseDeficiente: return "Confirmação de passe deficiente";
            default: return "Confirmação de passagem";
        }
    }
    if (!p.TrocaTitularidade_Usuario.empty()) return "Confirmação de troca de titularidade ( VRK XE )";
    switch (p.TipoAtendimento) {
        case ctIdosoGratuito: return "Confirmação de passagem idoso gratuito ( VRK XE )";
        case ctPasseDeficiente: return "Confirmação de passe deficiente ( VRK XE )";
        case ctJovem: return "Confirmação de passagem jovem ( VRK XE )";
        case ctMilitar: return "Confirmação de passagem militar ( VRK XE )";
        case ctCortesia: return "Confirmação de cortesia autorizada ( VRK XE )";
        case ctEstudanteParcial: return "Confirmação de estudante parcial ( VRK XE )";
        case ctViagemDeTurismo: return "Confirmação de viagem de turismo ( VRK XE )";
        case ctPasseDeficienteParcial: return "Confirmação de passe deficiente parcial ( VRK XE )";
        default: return "Confirmação de passagem ( VRK XE )";
    }
}

// The ticket-type code of a confirmed promotional sale ticket; "" when none.
std::string TipoBilheteDaAcaoPromocional(platform::Connection* c, int32_t vendaBilhete) {
    if (vendaBilhete == 0) return "";
    platform::Query q(c);
    q.SetSQL("SELECT TipoBilhete.Codigo FROM VendaBilhete "
             "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1");
    q.ParamByName("Id").SetAsInteger(vendaBilhete);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

void InserirVendaItem(platform::Connection* c, int32_t passagem, int32_t venda, const std::string& empresa,
                      const std::string& modelo, const std::string& serie, const std::string& numero) {
    platform::Query q(c);
    q.SetSQL(
        "INSERT INTO VendaItem (MSGPA50_Id, Venda_Id, ProdutoIndividual_Id) VALUES (:P, :V, "
        "(SELECT ProdutoIndividual.Id FROM ProdutoIndividual "
        " JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
        " JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
        " JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
        " JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
        " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
        " WHERE PessoaEmpresa.Codigo = :E AND ModeloImpresso.Codigo = :M AND SerieImpresso.Codigo = :S "
        "   AND ProdutoIndividual.Numero = :N ORDER BY ProdutoIndividual.Id LIMIT 1))");
    q.ParamByName("P").SetAsInteger(passagem);
    q.ParamByName("V").SetAsInteger(venda);
    q.ParamByName("E").SetAsString(empresa);
    q.ParamByName("M").SetAsString(platform::Trim(modelo));
    q.ParamByName("S").SetAsString(platform::Trim(serie));
    q.ParamByName("N").SetAsInteger(platform::StrToIntDef(platform::Trim(numero), 0));
    q.ExecSQL();
}

}  // namespace

void TGravacaoVenda::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraGravacao =
        "the sale is recorded under the principal's own session, user, agency code and agent code "
        "(each checked), into a sale named only when it is the principal's agency's; an existing ticket it completes is refused when cancelled or refunded, "
        "and seats are taken under the seat guard; where agents keep cash sessions, the sold "
        "ticket goes once into the agent's open cash and without one the sale is refused";
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::GravacaoVenda>();
    t.Publish("ConfirmarPassagem_v3", &TGravacaoVenda::ConfirmarPassagem_v3,
              {"Passagem", "pConfirmacaoJSON", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id"),
               "pSeccionamentoUFEmiteBPe"})
        .Writes(rule::Owner | rule::State, kRegraGravacao);
    t.Publish("ConfirmarPassagem_v2", &TGravacaoVenda::ConfirmarPassagem_v2,
              {"Passagem", "pConfirmacaoJSON", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id")})
        .Writes(rule::Owner | rule::State, kRegraGravacao);
}

bool TGravacaoVenda::EhTipoBilheteGratuidade(const std::string& TipoBilh, Currency Tarifa) {
    if (IsOneOf(TipoBilh, {"04", "05", "08", "09", "13", "16", "17"})) return true;
    return IsOneOf(TipoBilh, {"06", "10", "11"}) && Tarifa == Currency();
}

TGravacaoVenda::TGravacaoVenda(const TModulos& Modulos, TServicos Servicos)
    : FModulos(Modulos), FServicos(std::move(Servicos)) {}

TServicoPassagem TGravacaoVenda::ServicoPassagem() const { return FServicos.Passagem(); }
TServicoItens TGravacaoVenda::ServicoItens() const { return FServicos.Itens(); }
TServicoApoioGravacao TGravacaoVenda::ServicoApoioGravacao() const { return FServicos.Reserva(); }
TServicoVouchers TGravacaoVenda::ServicoVouchers() const { return FServicos.Vouchers(); }
TServicoVerificacoes TGravacaoVenda::ServicoVerificacoes() const { return FServicos.Verificacoes(); }
TServicoPoltronas TGravacaoVenda::ServicoPoltronas() const { return FServicos.Poltronas(); }
TServicoImpressos TGravacaoVenda::ServicoImpressos() const { return FServicos.Impressos(); }
TServicosPrecificacao TGravacaoVenda::Precificacao() const { return FServicos.Precificacao(); }

bool TGravacaoVenda::ConfirmarPassagem_v3(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                          std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                          bool /*pSeccionamentoUFEmiteBPe*/) {
    return GravarConfirmacaoPassagem(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id, false);
}

bool TGravacaoVenda::ConfirmarPassagem_v2(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                          std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id) {
    return GravarConfirmacaoPassagem(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id, true);
}

// One round of the priced route: the call's parameters and answers, the round's memory and
// what its rows pass on to the next, and the steps each row takes.
struct TGravacaoVenda::TConfirmacao {
    // What separates the two published versions.
    struct TVersao {
        const char* nome;
        bool v2;
    };
    static constexpr TVersao kV3{"ConfirmarPassagem_v3", false};
    static constexpr TVersao kV2{"ConfirmarPassagem_v2", true};

    // One packet row on its way: its seat data, the ticket its form names and what it wrote.
    struct TRegistro {
        explicit TRegistro(const TLinhaVenda& Linha) : L(Linha) {}
        const TLinhaVenda& L;
        std::string sentido;  // "1" outbound, "2" return
        int32_t poltronaNum = 0;
        std::string poltrona2;
        bool semViagem = false;
        TDetalhePassagem det;
        std::unique_ptr<TMSGPA50> reg;
        bool simultanea = false;
        int32_t novo = 0;     // the new ticket's id
        int32_t idLinha = 0;  // the ticket this row wrote or confirmed
    };

    TConfirmacao(TGravacaoVenda& Gravacao, const TVersao& Versao, TConfirmacaoParam& Param, std::string& Mensagem,
                 int32_t& Venda_Id, int32_t& Passagem_Id, platform::Connection* Conexao)
        : g(Gravacao), versao(Versao), p(Param), Msg(Mensagem), pVenda_Id(Venda_Id), pPassagem_Id(Passagem_Id),
          c(Conexao) {}

    TGravacaoVenda& g;
    const TVersao& versao;
    TConfirmacaoParam& p;
    std::string& Msg;
    int32_t& pVenda_Id;
    int32_t& pPassagem_Id;
    platform::Connection* c;
    // What this round has read (uMemoriaGravacao.h), handed to the steps that read the
    // same things again; the const steps keep their answers too.
    mutable TMemoriaGravacao memoria;
    bool pedagioIntegrado = false;
    TDateTime agora;      // the agency's clock, one reading for the whole call
    TDateTime horaBanco;  // the older version's ticket time: the database's clock
    int32_t anterior = 0;  // this call's previous ticket
    // The line prefixes of the last new-ticket row that loaded them: a later row of the
    // call that asks for prefixes without loading any (an existing ticket) takes these, and
    // none when no row loaded them.
    std::vector<std::pair<int32_t, std::string>> prefixos;

    void Rodada(const platform::Variant& Passagem);
    void GravarLinha(TRegistro& r);
    void ChecarLinha(TRegistro& r);
    void MontarDetalhe(TRegistro& r);
    void ChecarHorarioEGuardarPoltrona(TRegistro& r);
    void ConfirmarExistente(TRegistro& r);
    void GravarNova(TRegistro& r);
    void LerPrefixos(TRegistro& r, const std::string& forcar);
    void MontarPassagem(TRegistro& r, const std::string& forcar);
    THistoricoPassagem Historico(const TRegistro& r) const;
    Currency PedagioIntegrado(TMSGPA50& m);
    void GravarComplemento(TRegistro& r);
    void GravarSatelites(TRegistro& r);
    void GravarVendaEItem(TRegistro& r);
    void GravarIntermediacao(TRegistro& r);
    void LiberarPoltrona(TRegistro& r);
    void MarcarImpresso(TRegistro& r);
    void GravarClasseTarifaria(TRegistro& r);
    void GravarPrefixo(TRegistro& r);
    void GravarVendaCasada(TRegistro& r);
    void LiberarSemaforo(const TDetalhePassagem& d) {
        // A row without a seat lock (id 0) has none to release: no lock row has id 0.
        if (d.Semaforo_Id != 0) g.ServicoPoltronas().LiberarSemaforoPoltrona(d, c);
    }
};

bool TGravacaoVenda::GravarConfirmacaoPassagem(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                               std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                               bool versao2) {
    const TConfirmacao::TVersao& versao = versao2 ? TConfirmacao::kV2 : TConfirmacao::kV3;
    VelumarServidor->InserirLog(std::string(versao.nome) + " - Utilizado");
    Msg.clear();

    TConfirmacaoParam p;
    platform::rpc::TransferFromJson(pConfirmacaoJSON, p);
    // The session and user the sale is recorded under are the caller's own.
    VerificarPrincipalSessao(p.Sessao);
    VerificarPrincipalUsuario(p.Usuario_Id);
    // The ticket's agency and agent are the operator's own on a terminal: a sale booked to
    // another agency or employee code is refused. Web callers sell for the agency they name.
    VerificarPrincipalSeccionamentoCodigo(p.Agencia_Codigo);
    VerificarPrincipalCodigoSAT(p.Agente_CodigoSAT);

    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // A round lost to another session's lock starts again from the call as it came: the
    // sale a lost round opened went with its rollback, so the next round must not name it.
    const TConfirmacaoParam recebido = p;
    const int32_t passagemRecebida = pPassagem_Id;
    try {
        // Each statement of every round sees what other sessions committed before it: the
        // seat check after the trip's lock must see the ticket of the client that held the
        // lock before us.
        vendastransacao::EmTransacaoLeituraConfirmada(*c, versao.nome, [&](platform::Connection&) {
            p = recebido;
            pPassagem_Id = passagemRecebida;
            Msg.clear();
            TConfirmacao rodada(*this, versao, p, Msg, pVenda_Id, pPassagem_Id, c);
            rodada.Rodada(Passagem);
        });
        return true;
    } catch (const std::exception& e) {
        // Message, a blank, class name, then the stack text (no stack provider: empty).
        Msg += platform::MessageOf(e) + " " + platform::ClassNameOf(e);
        return false;
    }
}

void TGravacaoVenda::TConfirmacao::Rodada(const platform::Variant& Passagem) {
    pedagioIntegrado = !versao.v2 && ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
    pVenda_Id = p.Venda_Id;
    // The tickets go into the sale named: it must be the principal's agency's, as on the
    // fast and open-date routes.
    if (p.Venda_Id != 0) VerificarVendaGravavelDoPrincipal(*c, p.Venda_Id);
    platform::MemTable cds;
    if (!Passagem.IsNull()) platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(cds);
    agora = LembrarNaGravacao(&memoria, &TMemoriaGravacao::HorasLocais, p.Agencia_Codigo,
                              [&] { return TDateTime(g.Precificacao().Seccionamento.Seccionamento_DataHora(p.Agencia_Codigo)); });
    horaBanco = versao.v2 ? g.ServicoApoioGravacao().DataHoraBanco() : TDateTime();
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const TLinhaVenda L(cds);
        TRegistro r(L);
        GravarLinha(r);
    }
}

void TGravacaoVenda::TConfirmacao::GravarLinha(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    ChecarLinha(r);
    MontarDetalhe(r);
    if (!r.semViagem) ChecarHorarioEGuardarPoltrona(r);
    r.reg = g.ServicoPassagem().CarregarPassagemConfirmacao(L.Bilhete_Empresa(), L.Bilhete_Modelo(), L.Bilhete_Serie(),
                                                             L.Bilhete_Numero(), c);
    r.simultanea = !versao.v2 && L.eOperacaoSimultanea();
    if (r.reg->Id != 0 && p.Impresso.Utilizado) ConfirmarExistente(r);
    else GravarNova(r);

    // The record's id: the new ticket of a sale, the confirmed existing ticket, 0 for a new
    // confirmation ticket (nothing below is written for it).
    const int32_t idRegistro = r.reg->Id;
    if (!versao.v2 && idRegistro != 0 && r.simultanea && !prefixos.empty()) GravarPrefixo(r);
    // Both versions: the sold ticket's value into the agent's open cash. The older version
    // keeps a sale's new ticket out of the record's id, yet the counter took its money all
    // the same.
    const int32_t vendida = idRegistro != 0 ? idRegistro : p.TipoConfirmacao == uCLPassagem::ctVenda ? r.idLinha : 0;
    movimentosvenda::LancarPassagemVendidaNoCaixa(*c, p.Sessao.Seccionamento_Codigo, p.Sessao.Seccionamento_Id,
                                                  p.Sessao.Usuario_Id, vendida);
    if (L.VendaCasada()) GravarVendaCasada(r);
    anterior = r.idLinha;
    if (!versao.v2) {
        if (const auto& cortesia = L.CortesiaAutorizacao_Id(); cortesia && *cortesia != 0)
            g.ServicoPassagem().GravarCortesiaAutorizacaoPassagem(L, *r.reg, r.idLinha, p.Agencia_Codigo,
                                                                  p.Agente_CodigoSAT, c);
    }
}

// Bad input is refused before anything of the row is written.
void TGravacaoVenda::TConfirmacao::ChecarLinha(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    r.sentido = Maiusculas(platform::Trim(L.Sentido())) == "IDA" ? "1" : "2";
    r.poltronaNum = platform::StrToIntDef(platform::Trim(L.Poltrona()), 0);
    r.poltrona2 = std::to_string(r.poltronaNum);
    if (r.poltrona2.size() < 2) r.poltrona2.insert(0, 2 - r.poltrona2.size(), '0');
    r.semViagem = L.DataHoraViagemNula();
    // The form key is needed before the trip: a row without one is refused by its name.
    L.Bilhete_Empresa();
    L.Bilhete_Modelo();
    L.Bilhete_Serie();
    L.Bilhete_Numero();
    const int32_t viagemId = L.Viagem_Id();
    LembrarNaGravacao(&memoria, &TMemoriaGravacao::ViagensVerificadas, viagemId, [&] {
        vendasoperador::VerificarViagemExiste(viagemId, c);
        return true;
    });
    vendasoperador::RecusarValoresNegativos(L);
    vendasoperador::RecusarTotalForaDaSoma(L);
}

// Seat data. A row without a trip takes its seat data from itself in both versions: the
// older one kept the previous row's, so its seat check and lock release would have worked
// on another seat.
void TGravacaoVenda::TConfirmacao::MontarDetalhe(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    TDetalhePassagem& det = r.det;
    det.Sentido = r.sentido;
    det.Poltrona = r.poltrona2;
    det.Codigo = det.Empresa = L.Bilhete_Empresa();
    det.Modelo = chaveformulario::Modelo(L.Bilhete_Modelo());
    det.Serie = chaveformulario::Serie(L.Bilhete_Serie());
    det.Bilhete = chaveformulario::Numero(L.Bilhete_Numero());
    det.Semaforo_Id = L.Semaforo_Id();
    det.CodAgExt = p.Agencia_Codigo;
    det.Agencia = p.Sessao.Seccionamento_Codigo;
    det.Operador = p.Agente_CodigoSAT;
    det.PodeSobrepor = p.PodeSobreporReserva;
    det.CodLin = L.Linha_Codigo();
    det.Hora = platform::TimeOf(agora);
    det.CodOrig = L.Origem_Codigo();
    det.CodDes = L.Destino_Codigo();
    det.CodEmb = L.Embarque_Codigo();
    det.Desemb = L.Desembarque_Codigo();
    det.Categ = L.Categoria_Codigo();
    if (r.semViagem) {
        det.Saida = det.HorInic = det.HorPart = TDateTime::Unset();
        return;
    }
    const TDateTime saida = L.DataHoraSaida();
    det.Saida = platform::DateOf(saida);
    det.HorInic = platform::TimeOf(saida);
    det.HorPart = platform::TimeOf(L.DataHoraViagem());
    det.Poltrona = L.Poltrona();
    det.Tipo = Confirmacao;
    det.MarcacaoIdosoParcial = p.TipoBilheteIdosoParcial;
    det.MelhorIdade = p.TipoBilheteMelhorIdade;
}

// The schedule check reads the departure's rows (trip, its and its schedule's state,
// stoppages, frequency, route, sale restrictions), never the seat: the rows of one call on
// one departure and stretch are judged by one reading. Then the seat guard.
void TGravacaoVenda::TConfirmacao::ChecarHorarioEGuardarPoltrona(TRegistro& r) {
    const TDetalhePassagem& det = r.det;
    const TDateTime saida = r.L.DataHoraSaida();
    const std::string& sentidoTexto = r.L.Sentido();
    const std::string texto = LembrarNaGravacao(
        &memoria,
        &TMemoriaGravacao::Horarios,
        TMemoriaGravacao::TChaveHorario(det.CodLin, det.CodOrig, det.CodDes, det.CodEmb, det.Desemb, sentidoTexto,
                                        det.Categ, saida.Value, 0),
        [&] {
            return TServicoVerificacaoHorario(*c, ParametroGlobal())
                .Verificar({.Linha = det.CodLin, .Origem = det.CodOrig, .Destino = det.CodDes, .Embarque = det.CodEmb,
                            .Desembarque = det.Desemb, .Sentido = sentidoTexto, .Categoria = det.Categ,
                            .Base = hvDataSaida, .DataHoraSaida = saida, .DataAtual = platform::Now(),
                            .Poltrona = r.poltronaNum, .PodeMarcarHorarioBloqueado = p.PodeMarcarHorarioBloqueado});
        });
    // The departure's state allows the sale (or the message refuses it).
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (!texto.empty()) {
        Msg += texto;
        throw platform::EAbort();
    }
    GuardarPoltrona(c, det.CodLin, det.Sentido, det.Saida, det.HorInic, r.poltronaNum);
    // The check once more under the guard only where it judges otherwise: the older
    // version's, which lets no blocked schedule pass though the first let it. Made with the
    // first one's settings it would read the same rows again: no route that takes the seat
    // guard writes a departure's schedule rows, so waiting for the guard waits for no change
    // of them, and a change the back office commits meanwhile is no more ordered by the
    // guard than one it commits just after the second reading.
    if (versao.v2 && p.PodeMarcarHorarioBloqueado) g.ServicoPoltronas().VerificarHorarioPassagem(r.det, c, 0);
    if (versao.v2) g.ServicoApoioGravacao().SubstituirReserva(r.det, c);
}

void TGravacaoVenda::TConfirmacao::ConfirmarExistente(TRegistro& r) {
    g.ServicoPoltronas().VerificarPoltronaReserva(r.det, c);
    bool resultado = true;
    int32_t confirmada = 0;
    g.ConfirmarPassagemExistente(*r.reg, r.L, p, r.sentido, r.poltrona2, p.Venda_Id, Msg, resultado, confirmada);
    LiberarSemaforo(r.det);
    r.idLinha = r.reg->Id;
}

void TGravacaoVenda::TConfirmacao::GravarNova(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    g.ServicoPoltronas().VerificarPoltronaReserva(r.det, c);
    const std::string forcar = versao.v2 ? std::string() : L.ForcarTipoDeBilhete();
    if (r.simultanea) LerPrefixos(r, forcar);
    MontarPassagem(r, forcar);
    TMSGPA50& m = *r.reg;
    THistoricoPassagem h = Historico(r);
    const Currency pedagio = PedagioIntegrado(m);
    // A form number is used once: the form check inside this transaction.
    vendasoperador::VerificarFormularioLivre(m.Codigo, m.Modelo, m.Serie, m.Bilhete, 0, c);
    g.ServicoPassagem().GravarMSGP50(m, h, r.novo, c);
    if (pedagio != Currency()) g.ServicoPassagem().GravarMSGPA50PedagioIntegrado(r.novo, pedagio, c);
    GravarComplemento(r);
    if (!versao.v2) GravarSatelites(r);
    GravarVendaEItem(r);
    g.ServicoPassagem().GravarDescontosPassagem(L, p.Agencia_Codigo, p.Agente_CodigoSAT, &memoria);
    if (L.DescontoLiquido() > Currency()) g.ServicoPassagem().GravarDescontoLiquidoPassagem(L, c, !versao.v2);
    VelumarServidor->InserirLog("Confirmando passagem - " + m.Modelo + " " + m.Serie + " " + m.Bilhete +
                                " venda = " + std::to_string(p.Venda_Id));
    // Intermediation (a ctConfirmacao ticket keeps the record's id 0: nothing).
    if (!versao.v2 && m.Id != 0 && g.Precificacao().Seccionamento.VerificarIntermediacaoAtiva(p.Sessao.Seccionamento_Codigo) &&
        m.TipoBilh != "02")
        GravarIntermediacao(r);
    LiberarPoltrona(r);
    MarcarImpresso(r);
    if (!versao.v2 && m.Id != 0) GravarClasseTarifaria(r);
    r.idLinha = r.novo;
}

void TGravacaoVenda::TConfirmacao::LerPrefixos(TRegistro& r, const std::string& forcar) {
    prefixos.clear();
    Variant pv = g.Consultas().PrefixoLinhaTrecho(
        r.L.Viagem_Id(), g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(r.det.CodOrig, &memoria),
        g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(r.det.CodDes, &memoria), r.det.Categ,
        dadosreferencia::TipoBilhete_Descricao(*VelumarServidor->ConexaoMysqlGravacao(), forcar));
    if (pv.IsNull()) return;
    platform::MemTable pt;
    platform::DataPacket::FromVariant(pv)->LoadIntoMemTable(pt);
    for (pt.First(); !pt.Eof(); pt.Next())
        prefixos.emplace_back(int32_t(pt.FieldByName("Linha_Id").AsInteger()), pt.FieldByName("Linha_Prefixo").AsString());
}

// The new ticket's record, over the one the form's look-up loaded.
void TGravacaoVenda::TConfirmacao::MontarPassagem(TRegistro& r, const std::string& forcar) {
    const TLinhaVenda& L = r.L;
    const TDetalhePassagem& det = r.det;
    const std::string& modelo = L.Bilhete_Modelo();
    TMSGPA50& m = *r.reg;
    m.Id = 0;
    m.Sentido = r.sentido;
    m.Poltrona = r.poltrona2;
    if (versao.v2) {
        m.Codigo = L.Bilhete_Empresa();
    } else {
        const std::string& empresaCodigo = L.Empresa_Codigo();
        std::string codigo;
        if (platform::Trim(forcar) == "02") codigo = EhVoucher(modelo) ? L.Contrato_EmpresaCodigo() : empresaCodigo;
        if (platform::Trim(codigo).empty())
            codigo = EhVoucher(modelo) ? dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(),
                                                                                p.Agencia_Codigo)
                                       : empresaCodigo;
        m.Codigo = codigo;
    }
    m.Empresa = L.Empresa_Codigo();
    m.Modelo = chaveformulario::Modelo(modelo);
    m.Serie = chaveformulario::Serie(L.Bilhete_Serie());
    m.Bilhete = chaveformulario::Numero(L.Bilhete_Numero());
    m.CodLin = m.Linha = det.CodLin;
    m.Categ = det.Categ;
    m.Venda = platform::DateOf(agora);
    if (r.semViagem) {
        m.Saida = m.HorInic = m.Viagem = m.HorPart = TDateTime();
    } else {
        const TDateTime saida = L.DataHoraSaida();
        const TDateTime viagem = L.DataHoraViagem();
        m.Saida = platform::DateOf(saida);
        m.HorInic = platform::TimeOf(saida);
        m.Viagem = platform::DateOf(viagem);
        m.HorPart = platform::TimeOf(viagem);
    }
    m.Hora = platform::TimeOf(versao.v2 ? horaBanco : agora);
    m.CodOrig = det.CodOrig;
    m.CodDes = det.CodDes;
    m.CodEmb = det.CodEmb;
    m.Desemb = det.Desemb;
    m.Desconto_Id = L.Desconto_Id();
    m.Tarifa = L.TarifaGravar();
    m.Seguro = L.Seguro();
    m.TaxaEmb = L.TaxaEmbarque();
    m.Pedagio = versao.v2 ? L.Adicional() : L.Pedagio();
    m.Balsa = versao.v2 ? Currency() : L.BalsaPreenchida().value_or(Currency());
    m.ExcBag = Currency();
    m.TipVenda = "1";
    if (p.TipoBilheteMelhorIdade) m.Tipo = "5";
    else if (!versao.v2 && p.TipoVoucherConfigurado) m.Tipo = "8";
    else m.Tipo = L.Tipo();
    m.MotViag = g.ServicoApoioGravacao().ViagemMotivoTipoId(L.MotivoViagem(), &memoria);
    m.CodAgExt = p.Agencia_Codigo;
    if (!versao.v2) {
        m.OpDigit.clear();
        m.CodOAg = p.Agencia_Codigo;
    }
    if (versao.v2) {
        m.Agencia = p.Sessao.Seccionamento_Codigo;
    } else if (p.TipoConfirmacao == uCLPassagem::ctConfirmacao) {
        m.Agencia = p.Sessao.Seccionamento_Codigo;
        m.OpConfir = p.Agente_CodigoSAT;
    }
    m.TipoBilh = TipoBilheteAtendimento(p, forcar, m.TipoBilh,
                                        (!versao.v2 && p.TipoAtendimento == ctAcaoPromocional)
                                            ? TipoBilheteDaAcaoPromocional(c, p.AcaoPromocional_VendaBilhete_Id)
                                            : std::string(),
                                        versao.v2);
    if (p.TipoConfirmacao == uCLPassagem::ctVenda &&
        (p.TipoAtendimento == ctRequisitada || p.TipoAtendimento == ctClienteDesconto)) {
        m.Acres = L.Contrato_ValorAcrescimo();
        m.Desconto = L.Contrato_ValorDesconto();
        const int32_t itinerario = L.Contrato_ItinerarioID();
        if (itinerario >= 1) m.NumReq = std::to_string(itinerario);
    }
    m.SitBilh = "N";
    m.NomePass = L.Passageiro_Nome();
    m.OrgExp = L.Passageiro_OrgaoExp();
    m.NumDoc = L.Passageiro_RG();
    m.Fone = L.TemPassageiro_Celular() ? L.Passageiro_Celular() : std::string();
    if (m.Fone.empty()) m.Fone = L.Passageiro_Telefone();
    m.Operador = p.Agente_CodigoSAT;
    m.Classe = "02";
    m.TipoSI = "00";
    m.TipLin = g.Consultas().CalcTipLinNaGravacao(m.CodOrig, m.CodDes, &memoria);
    if (!versao.v2 && !p.TrocaTitularidade_Usuario.empty()) m.TrocaTitularidade_Usuario = p.TrocaTitularidade_Usuario;
}

THistoricoPassagem TGravacaoVenda::TConfirmacao::Historico(const TRegistro& r) const {
    const TMSGPA50& m = *r.reg;
    THistoricoPassagem h;
    h.Operacao = OperacaoHistorico(p, versao.v2);
    if (!versao.v2 && !p.TrocaTitularidade_Usuario.empty()) h.Autorizacao = p.TrocaTitularidade_Usuario;
    h.Seccionamento_Codigo = p.Sessao.Seccionamento_Codigo;
    h.Seccionamento_Nome = p.Sessao.Seccionamento_Nome;
    h.Usuario_CodigoSAT = p.Sessao.Funcionario_CodigoSAT;
    h.Usuario_Nome = p.Sessao.Funcionario_NomeUsual;
    const std::string descricao = LembrarNaGravacao(&memoria, &TMemoriaGravacao::DescricoesLinha, m.CodLin,
                                                    [&] { return g.SMPrincipal()->Linha_Descricao(m.CodLin); });
    h.Texto = "Linha........: " + m.CodLin + "\r\n" + "Descrição....: " + descricao + "\r\n" + "Data saída...: " +
              (r.semViagem ? std::string() : platform::FormatDateTime("dd/mm/yyyy", m.Saida)) + "\r\n" +
              "Hora saída...: " + (r.semViagem ? std::string() : platform::FormatDateTime("hh:nn", m.HorInic));
    return h;
}

// The integrated toll of an interstate trip: moved into the fare when the row carries one,
// else the line's; 0 when none.
Currency TGravacaoVenda::TConfirmacao::PedagioIntegrado(TMSGPA50& m) {
    if (!pedagioIntegrado || Maiusculas(g.ServicoApoioGravacao().SeccionamentoUFSigla(m.CodOrig, &memoria)) ==
                                 Maiusculas(g.ServicoApoioGravacao().SeccionamentoUFSigla(m.CodDes, &memoria)))
        return Currency();
    if (m.Pedagio == Currency())
        return g.Precificacao().Tributos.Func_ConsPedagio(m.CodLin, m.Categ, m.CodEmb, m.Desemb, m.Sentido, m.Venda);
    const Currency pedagio = m.Pedagio;
    m.Tarifa = m.Tarifa + m.Pedagio;
    m.Pedagio = Currency();
    return pedagio;
}

void TGravacaoVenda::TConfirmacao::GravarComplemento(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    TMSGPA50Complemento comp;
    comp.MSGPA50_Id = r.novo;
    comp.Viagem_Id = L.Viagem_Id();
    comp.TarifaReal = L.TarifaReal();
    comp.TarifaPromocional = L.TarifaPromocional();
    comp.TarifaTipo = L.TarifaTipo();
    comp.ValorTotalPago = L.Total();
    comp.DescontoValor = L.DescontoValor();
    comp.DescontoPercentagem = L.DescontoPercentagem();
    comp.DescontoMsgPassagem = L.DescontoMsgPassagem();
    comp.DescontoBeneficio = L.DescontoBeneficio();
    if (!versao.v2) {
        comp.IntermediacaoValor = L.IntermediacaoValor();
        comp.IntermediacaoPercentagem = L.IntermediacaoPercentagem();
        comp.TaxaServicoValor = L.TaxaServicoValor();
        comp.TaxaServicoPercentagem = L.TaxaServicoPercentagem();
        comp.Desconto_Id = L.Desconto_Id();
        if (const auto& nascimento = L.Passageiro_DataNascimento())
            comp.PassageiroDataNascimento = platform::DateOf(*nascimento);
    }
    if (const auto& pessoa = L.Pessoa_IdSeHouver()) comp.Pessoa_Id = *pessoa;
    if (const auto& passageiro = L.Passageiro_IdSeHouver()) comp.Passageiro_Id = *passageiro;
    if (const auto& amigo = L.IDAmigoSeHouver()) comp.IDAmigo = *amigo;
    comp.Seccionamento_UF_ICMS = g.ServicoApoioGravacao().SeccionamentoUFSigla(r.reg->CodEmb, &memoria);
    g.ServicoPassagem().GravarMSGP50Complemento(comp, c, &memoria);
}

// The boarding point elsewhere and the pricing's calculation memory.
void TGravacaoVenda::TConfirmacao::GravarSatelites(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    if (const auto& embarque = L.Embarque_Alternativo()) {
        try {
            platform::Query q(c);
            q.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) "
                     "SELECT :Id, :E FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                     "DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :Id)");
            q.ParamByName("Id").SetAsInteger(r.novo);
            q.ParamByName("E").SetAsString(*embarque);
            q.ExecSQL();
        } catch (const std::exception& e) {
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception("Erro ao gravar Embarque Auxiliar");
        }
    }
    if (const auto& memoriaCalculo = L.MemoriaDeCalculo(); memoriaCalculo && L.Precificacao_Id() != 0) {
                g.Precificacao().Memoria().GravarMemoriaDeCalculo(r.novo, L.Precificacao_Id(), L.TarifaPraticada(), L.TarifaGravar(), *memoriaCalculo);
    }
}

// The sale (opened when the confirmation names none) and the ticket's item by its form's
// model.
void TGravacaoVenda::TConfirmacao::GravarVendaEItem(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    const std::string& modelo = L.Bilhete_Modelo();
    if (p.TipoConfirmacao == uCLPassagem::ctConfirmacao) {
        if (modelo == "CONEXAO") return;
        int32_t venda = p.Venda_Id;
        if (venda == 0)
            venda = g.ServicoApoioGravacao().VerificarVendaEmAberto(5, p.Agencia_Codigo, p.Funcionario_Id, p.Usuario_Id);
        if (venda == 0 && !p.TipoBilheteGratuito) {
            const int32_t agencia = g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(p.Agencia_Codigo, &memoria);
            const TDateTime quando = g.ServicoApoioGravacao().DataHoraSeccionamento(agencia);
            platform::Query q(c);
            q.SetSQL("INSERT INTO Venda (Tipo, Confirmada, DataOperacao, DataRegistro, HoraRegistro, "
                     "Seccionamento_Id, Pessoa_Id_Vendedor, Usuarios_Id) "
                     "VALUES (5, 0, :D, :D, :H, :S, :P, :U)");
            q.ParamByName("D").SetAsDateTime(quando);
            q.ParamByName("H").SetAsTime(platform::TimeOf(quando));
            q.ParamByName("S").SetAsInteger(agencia);
            q.ParamByName("P").SetAsInteger(p.Funcionario_Id);
            q.ParamByName("U").SetAsInteger(p.Usuario_Id);
            q.ExecSQL();
            venda = VelumarServidor->GetLastInsertId(c);
            VelumarServidor->InserirLog("Venda gerada: " + std::to_string(venda));
        }
        if (venda != 0 && !p.Impresso.Utilizado) {
            InserirVendaItem(c, r.novo, venda, L.Bilhete_Empresa(), modelo, L.Bilhete_Serie(), L.Bilhete_Numero());
            VelumarServidor->InserirLog("Venda " + std::to_string(venda) + " item gerada bilhete " + L.Bilhete_Numero());
        }
        pVenda_Id = p.Venda_Id = venda;
        if (!versao.v2) pPassagem_Id = r.novo;
        return;
    }
    const std::string inicio = Maiusculas(modelo.substr(0, std::min<size_t>(3, modelo.size())));
    if (inicio == "ECF") {
        platform::Query q(c);
        q.SetSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (:V, :P)");
        q.ParamByName("V").SetAsInteger(p.Venda_Id);
        q.ParamByName("P").SetAsInteger(chaveformulario::IdPassagem(c, "Empresa", L.Bilhete_Empresa(),
                                                                    chaveformulario::Modelo(modelo),
                                                                    chaveformulario::Serie(L.Bilhete_Serie()),
                                                                    chaveformulario::Numero(L.Bilhete_Numero()),
                                                                    chaveformulario::TQual::MaisRecente));
        q.ExecSQL();
        VelumarServidor->InserirLog("Venda ECF " + std::to_string(p.Venda_Id) + " item gerada bilhete " +
                                    L.Bilhete_Numero());
    } else if (!versao.v2 && EhBPeOuVoucher(modelo)) {
        g.ServicoItens().BPe_GravarVendaItem(p.Venda_Id, r.novo, c);
    } else if (p.Venda_Id > 0) {
        if (!versao.v2 && Maiusculas(platform::Trim(modelo)) == "TURISMO")
            g.ServicoItens().GravarVendaItemTerceiro(p.Venda_Id, r.novo, c);
        else
            InserirVendaItem(c, r.novo, p.Venda_Id, L.Bilhete_Empresa(), modelo, L.Bilhete_Serie(), L.Bilhete_Numero());
    }
    pPassagem_Id = r.novo;
    if (!versao.v2) r.reg->Id = r.novo;
}

void TGravacaoVenda::TConfirmacao::GravarIntermediacao(TRegistro& r) {
    const TMSGPA50& m = *r.reg;
    platform::Connection& gravacao = *VelumarServidor->ConexaoMysqlGravacao();
    const std::string trecho = Maiusculas(g.Precificacao().Seccionamento.VerificarIntermediacaoTipoTrecho(p.Sessao.Seccionamento_Codigo));
    const bool interestadual = Maiusculas(TServicoApoioGravacao::UFNaGravacao(gravacao, m.CodOrig, &memoria)) !=
                               Maiusculas(TServicoApoioGravacao::UFNaGravacao(gravacao, m.CodDes, &memoria));
    const bool aplica = trecho == "FEDERAL" ? interestadual : trecho == "ESTADUAL" ? !interestadual : true;
    if (!aplica || !(m.Tarifa > Currency())) return;
    const Currency perc = consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(
        gravacao, g.ServicoApoioGravacao().EmpresaCodigoVoucher(p.Sessao.Seccionamento_Codigo),
        p.Sessao.Seccionamento_Codigo);
    if (perc == Currency()) return;
    const Currency valor = r.L.IntermediacaoValor();
    const Currency base = valor != Currency() ? valor + m.Tarifa : m.Tarifa;
    const Currency inter = RoundTo(base * perc / 100.0, -2);
    const Currency tarifa = RoundTo(base - inter, -2);
    if (!consultasregrasvenda::AtualizarIntermediacaoPassagem(gravacao, m.Id, tarifa, inter, perc))
        throw platform::Exception("Erro ao emitir intermediação...");
}

// The reservations the sold seat replaces and the seat's lock.
void TGravacaoVenda::TConfirmacao::LiberarPoltrona(TRegistro& r) {
    if (!r.semViagem && !versao.v2) g.ServicoApoioGravacao().SubstituirReserva(r.det, c, r.novo);
    LiberarSemaforo(r.det);
}

// The paper form marked used, and the fiscal-printer voucher of a manual form.
void TGravacaoVenda::TConfirmacao::MarcarImpresso(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    const std::string& modelo = L.Bilhete_Modelo();
    if (!versao.v2 && EhBPeOuVoucher(modelo)) return;
    g.ServicoImpressos().MarcarImpressoComoUtilizado(L.Bilhete_Empresa(), modelo, L.Bilhete_Serie(),
                                                      platform::StrToIntDef(platform::Trim(L.Bilhete_Numero()), 0), c);
    if (!versao.v2 && !g.ServicoVouchers().GravarVOUCHERInformatizadoECF(pPassagem_Id, pVenda_Id))
        throw platform::Exception("Não foi possível gerar o voucher do impresso manual.");
}

void TGravacaoVenda::TConfirmacao::GravarClasseTarifaria(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    const TMSGPA50& m = *r.reg;
    const auto& classe = L.ClasseTarifaria_IdSeHouver();
    if (!classe || *classe == 0 || EhTipoBilheteGratuidade(m.TipoBilh, m.Tarifa)) return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO ClasseTarifariaPassagem (ClasseTarifaria_Id, Passagem_Id, Tipo, "
                 "Percentual, ValorAcrescimo) SELECT :C, :P, :T, :Pe, :V FROM DUAL WHERE NOT "
                 "EXISTS (SELECT 1 FROM ClasseTarifariaPassagem WHERE Passagem_Id = :P)");
        q.ParamByName("C").SetAsInteger(*classe);
        q.ParamByName("P").SetAsInteger(m.Id);
        q.ParamByName("T").SetAsString(L.ClasseTarifaria_Tipo());
        q.ParamByName("Pe").SetAsCurrency(L.ClasseTarifaria_Percentual());
        q.ParamByName("V").SetAsCurrency(L.ClasseTarifaria_ValorAcrescimo());
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(std::string("Problemas ao adicionar classe tarifária passagem: ") +
                                  platform::MessageOf(e));
    }
}

void TGravacaoVenda::TConfirmacao::GravarPrefixo(TRegistro& r) {
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) "
                 "SELECT :P, :L, :X FROM DUAL WHERE NOT EXISTS "
                 "(SELECT 1 FROM PassagemLinhaPrefixo WHERE Passagem_Id = :P)");
        q.ParamByName("P").SetAsInteger(r.reg->Id);
        q.ParamByName("L").SetAsInteger(prefixos.front().first);
        q.ParamByName("X").SetAsString(prefixos.front().second);
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(std::string("Problemas ao inserir passagem linha prefixo: ") + platform::MessageOf(e));
    }
}

// Paired outbound and return: the return is this row's ticket (by its key, else the id this
// row wrote or confirmed); the outbound is the one the row names, else this call's previous
// ticket. Neither: no link (the id just below may be another client's ticket).
void TGravacaoVenda::TConfirmacao::GravarVendaCasada(TRegistro& r) {
    const TLinhaVenda& L = r.L;
    int32_t volta = chaveformulario::IdPassagem(c, "Codigo", L.Empresa_Codigo(),
                                                chaveformulario::Modelo(L.Bilhete_Modelo()),
                                                chaveformulario::Serie(L.Bilhete_Serie()),
                                                chaveformulario::Numero(L.Bilhete_Numero()),
                                                chaveformulario::TQual::MaisRecente);
    if (volta == 0) volta = r.idLinha;
    int32_t ida = L.PassagemVendaCasada_Id();
    if (ida == 0) ida = anterior;
    if (ida == 0 || volta == 0 || ida == volta) {
        VelumarServidor->InserirLog("Venda casada sem passagem de ida: bilhete " + L.Bilhete_Numero());
        return;
    }
    // The outbound ticket is named by the client: pairing another agency's would write its
    // history and hand it to this sale's owner checks, as the pairing method refuses.
    VerificarPassagemDoPrincipal(*c, ida);
    platform::Query q(c);
    q.SetSQL("INSERT INTO PassagemVendaCasada (Passagem_Id_Ida, Passagem_Id_Volta) VALUES (:I, :V)");
    q.ParamByName("I").SetAsInteger(ida);
    q.ParamByName("V").SetAsInteger(volta);
    q.ExecSQL();
    for (int32_t id : {ida, volta}) {
        THistoricoPassagem hc(id, "Passagem venda casada", p.Sessao.Seccionamento_Codigo, p.Sessao.Seccionamento_Nome,
                              p.Sessao.Funcionario_CodigoSAT, "", p.Sessao.Funcionario_NomeUsual, "",
                              "Id Ida.......: " + std::to_string(ida) + "\r\n" + "Id Volta.....: " + std::to_string(volta));
        GravarHistoricoOperacao(*c, hc);
    }
}
