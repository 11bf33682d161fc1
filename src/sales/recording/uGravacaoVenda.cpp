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
#include "pricing/uSMEvento.h"
#include "pricing/uSMPrecificacao.h"
#include "pricing/uSMTarifa.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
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

// What separates the two published versions.
struct TVersao {
    const char* nome;
    bool v2;
};
constexpr TVersao kV3{"ConfirmarPassagem_v3", false};
constexpr TVersao kV2{"ConfirmarPassagem_v2", true};

std::string Maiusculas(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Right-aligned in n characters, blank-filled; a longer text keeps its first n.
std::string Alinhado(const std::string& s, size_t n) {
    if (s.size() >= n) return s.substr(0, n);
    return std::string(n - s.size(), ' ') + s;
}

std::string Zeros(const std::string& s, size_t n) {
    const std::string t = platform::Trim(s);
    if (t.size() >= n) return t;
    return std::string(n - t.size(), '0') + t;
}

// The packet row's columns: a required one must be there (the dataset's own error
// otherwise), an optional one is looked for first.
struct TLinha {
    platform::DataSet& d;
    platform::Field& F(const char* n) const { return d.FieldByName(n); }
    std::string S(const char* n) const { return F(n).AsString(); }
    Currency C(const char* n) const { return F(n).IsNull() ? Currency() : F(n).AsCurrency(); }
    int32_t I(const char* n) const { return F(n).IsNull() ? 0 : int32_t(F(n).AsInteger()); }
    bool B(const char* n) const { return !F(n).IsNull() && F(n).AsBoolean(); }
    platform::Field* Opt(const char* n) const { return d.FindField(n); }
};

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

int32_t IdPassagemPorChave(platform::Connection* c, const std::string& codigo, const std::string& modelo,
                           const std::string& serie, const std::string& bilhete, const char* coluna = "Codigo") {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Id FROM DaROD.MSGPA50 WHERE ") + coluna +
             " = :C AND Modelo = :M AND Serie = :S AND Bilhete = :B ORDER BY Id DESC LIMIT 1");
    q.ParamByName("C").SetAsString(codigo);
    q.ParamByName("M").SetAsString(Alinhado(modelo, 10));
    q.ParamByName("S").SetAsString(Alinhado(serie, 5));
    q.ParamByName("B").SetAsString(Zeros(bilhete, 10));
    q.Open();
    return q.Eof() ? 0 : int32_t(q.Fields(0).AsInteger());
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
        "(each checked); an existing ticket it completes is refused when cancelled or refunded, "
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
TServicoApoioGravacao TGravacaoVenda::ServicoReserva() const { return FServicos.Reserva(); }
TServicoVouchers TGravacaoVenda::ServicoVouchers() const { return FServicos.Vouchers(); }
TServicoVerificacoes TGravacaoVenda::ServicoVerificacoes() const { return FServicos.Verificacoes(); }
TServicoPoltronas TGravacaoVenda::ServicoPoltronas() const { return FServicos.Poltronas(); }
TServicoImpressos TGravacaoVenda::ServicoImpressos() const { return FServicos.Impressos(); }

bool TGravacaoVenda::ConfirmarPassagem_v3(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                          std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                          bool /*pSeccionamentoUFEmiteBPe*/) {
    return GravarConfirmacaoPassagem(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id, false);
}

bool TGravacaoVenda::ConfirmarPassagem_v2(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                          std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id) {
    return GravarConfirmacaoPassagem(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id, true);
}

bool TGravacaoVenda::GravarConfirmacaoPassagem(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                               std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                               bool versao2) {
    const TVersao& versao = versao2 ? kV2 : kV3;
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
            TMemoriaGravacao memoria;
            const auto DescricaoLinha = [&](const std::string& linha) {
                return LembrarNaGravacao("linha\x1f" + linha, [&] { return SMPrincipal()->Linha_Descricao(linha); });
            };
            // A row without a seat lock (id 0) has none to release: no lock row has id 0.
            const auto LiberarSemaforo = [&](const TDetalhePassagem& d, platform::Connection* cx) {
                if (d.Semaforo_Id != 0) ServicoPoltronas().LiberarSemaforoPoltrona(d, cx);
            };
            const bool pedagioIntegrado = !versao.v2 && ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
            pVenda_Id = p.Venda_Id;
            platform::MemTable cds;
            if (!Passagem.IsNull()) platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(cds);
            const TDateTime agora = LembrarNaGravacao("horalocal\x1f" + p.Agencia_Codigo, [&] {
                return TDateTime(SMEvento()->Seccionamento_DataHora(p.Agencia_Codigo));
            });
            const TDateTime horaBanco = versao.v2 ? ServicoReserva().DataHoraBanco() : TDateTime();
            TDetalhePassagem det;
            TLinha L{cds};
            int32_t anterior = 0;  // this call's previous ticket
            // The line prefixes of the last new-ticket row that loaded them: a later row of
            // the call that asks for prefixes without loading any (an existing ticket) takes
            // these, and none when no row loaded them.
            std::vector<std::pair<int32_t, std::string>> prefixos;

            for (cds.First(); !cds.Eof(); cds.Next()) {
                const std::string sentidoTexto = L.S("Sentido");
                const std::string sentido = Maiusculas(platform::Trim(sentidoTexto)) == "IDA" ? "1" : "2";
                const int32_t poltronaNum = platform::StrToIntDef(platform::Trim(L.S("Poltrona")), 0);
                const std::string poltrona2 = Zeros(std::to_string(poltronaNum), 2);
                const bool semViagem = L.F("DataHoraViagem").IsNull();
                const std::string empresaBilhete = L.S("Bilhete_Empresa");
                const std::string modelo = L.S("Bilhete_Modelo");
                const std::string serie = L.S("Bilhete_Serie");
                const std::string numero = L.S("Bilhete_Numero");
                const int32_t viagemId = L.I("Viagem_Id");
                // Bad input is refused before anything of the row is written.
                LembrarNaGravacao("viagem\x1f" + std::to_string(viagemId), [&] {
                    vendasoperador::VerificarViagemExiste(viagemId, c);
                    return true;
                });
                vendasoperador::RecusarValoresNegativos(L.d);
                vendasoperador::RecusarTotalForaDaSoma(L.d);

                // Seat data. A row without a trip takes its seat data from itself in both
                // versions: the older one kept the previous row's, so its seat check and lock
                // release would have worked on another seat.
                det = TDetalhePassagem();
                det.Sentido = sentido;
                det.Poltrona = poltrona2;
                det.Codigo = det.Empresa = empresaBilhete;
                det.Modelo = Alinhado(modelo, 10);
                det.Serie = Alinhado(serie, 5);
                det.Bilhete = Zeros(numero, 10);
                det.Semaforo_Id = L.I("Semaforo_Id");
                det.CodAgExt = p.Agencia_Codigo;
                det.Agencia = p.Sessao.Seccionamento_Codigo;
                det.Operador = p.Agente_CodigoSAT;
                det.PodeSobrepor = p.PodeSobreporReserva;
                det.CodLin = L.S("Linha_Codigo");
                det.Hora = platform::TimeOf(agora);
                det.CodOrig = L.S("Origem_Codigo");
                det.CodDes = L.S("Destino_Codigo");
                det.CodEmb = L.S("Embarque_Codigo");
                det.Desemb = L.S("Desembarque_Codigo");
                det.Categ = L.S("Categoria_Codigo");
                if (semViagem) {
                    det.Saida = det.HorInic = det.HorPart = TDateTime::Unset();
                } else {
                    const TDateTime saida = L.F("DataHoraSaida").AsDateTime();
                    det.Saida = platform::DateOf(saida);
                    det.HorInic = platform::TimeOf(saida);
                    det.HorPart = platform::TimeOf(L.F("DataHoraViagem").AsDateTime());
                    det.Poltrona = L.S("Poltrona");
                    det.Tipo = Confirmacao;
                    det.MarcacaoIdosoParcial = p.TipoBilheteIdosoParcial;
                    det.MelhorIdade = p.TipoBilheteMelhorIdade;
                    // The schedule check reads the departure's rows (trip, its and its schedule's
                    // state, stoppages, frequency, route, sale restrictions), never the seat: the
                    // rows of one call on one departure and stretch are judged by one reading.
                    const std::string texto = LembrarNaGravacao(
                        "horario\x1f" + det.CodLin + "\x1f" + det.CodOrig + "\x1f" + det.CodDes + "\x1f" + det.CodEmb +
                            "\x1f" + det.Desemb + "\x1f" + sentidoTexto + "\x1f" + det.Categ + "\x1f" +
                            std::to_string(saida.Value),
                        [&] {
                            return SMHorario()->VerificarHorario(det.CodLin, det.CodOrig, det.CodDes, det.CodEmb,
                                                                 det.Desemb, sentidoTexto, det.Categ, "hvDataSaida", saida,
                                                                 platform::Now(), poltronaNum,
                                                                 p.PodeMarcarHorarioBloqueado, 0);
                        });
                    // The departure's state allows the sale (or the message refuses it).
                    platform::escritas::Verificado(platform::rpc::rule::State);
                    if (!texto.empty()) {
                        Msg += texto;
                        throw platform::EAbort();
                    }
                    GuardarPoltrona(c, det.CodLin, det.Sentido, det.Saida, det.HorInic, poltronaNum);
                    // The check once more under the guard only where it judges otherwise: the
                    // older version's, which lets no blocked schedule pass though the first let
                    // it. Made with the first one's settings it would read the same rows again:
                    // no route that takes the seat guard writes a departure's schedule rows, so
                    // waiting for the guard waits for no change of them, and a change the back
                    // office commits meanwhile is no more ordered by the guard than one it
                    // commits just after the second reading.
                    if (versao.v2 && p.PodeMarcarHorarioBloqueado) ServicoPoltronas().VerificarHorarioPassagem(det, c, 0);
                    if (versao.v2) ServicoReserva().SubstituirReserva(det, c);
                }

                std::unique_ptr<TMSGPA50> reg =
                    ServicoPassagem().CarregarPassagemConfirmacao(empresaBilhete, modelo, serie, numero, c);

                const bool simultanea = !versao.v2 && L.B("eOperacaoSimultanea");
                int32_t idLinha = 0;  // the ticket this row wrote or confirmed
                if (reg->Id != 0 && p.Impresso.Utilizado) {
                    ServicoPoltronas().VerificarPoltronaReserva(det, c);
                    bool resultado = true;
                    int32_t confirmada = 0;
                    ConfirmarPassagemExistente(*reg, L.d, p, sentido, poltrona2, p.Venda_Id, Msg, resultado, confirmada);
                    LiberarSemaforo(det, c);
                    idLinha = reg->Id;
                } else {
                    ServicoPoltronas().VerificarPoltronaReserva(det, c);
                    const std::string forcar = versao.v2 ? std::string() : L.S("ForcarTipoDeBilhete");
                    if (simultanea) {
                        prefixos.clear();
                        Variant pv = Consultas().PrefixoLinhaTrecho(viagemId, ServicoReserva().SeccionamentoId(det.CodOrig),
                                                                    ServicoReserva().SeccionamentoId(det.CodDes), det.Categ,
                                                                    dadosreferencia::TipoBilhete_Descricao(*VelumarServidor->ConexaoMysqlGravacao(), forcar));
                        if (!pv.IsNull()) {
                            platform::MemTable pt;
                            platform::DataPacket::FromVariant(pv)->LoadIntoMemTable(pt);
                            for (pt.First(); !pt.Eof(); pt.Next())
                                prefixos.emplace_back(int32_t(pt.FieldByName("Linha_Id").AsInteger()),
                                                      pt.FieldByName("Linha_Prefixo").AsString());
                        }
                    }

                    // ---- new ticket ----
                    TMSGPA50& m = *reg;
                    m.Id = 0;
                    m.Sentido = sentido;
                    m.Poltrona = poltrona2;
                    if (versao.v2) {
                        m.Codigo = empresaBilhete;
                    } else {
                        const std::string empresaCodigo = L.S("Empresa_Codigo");
                        std::string codigo;
                        if (platform::Trim(forcar) == "02")
                            codigo = EhVoucher(modelo) ? L.S("Contrato_EmpresaCodigo") : empresaCodigo;
                        if (platform::Trim(codigo).empty())
                            codigo = EhVoucher(modelo) ? dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), p.Agencia_Codigo)
                                                       : empresaCodigo;
                        m.Codigo = codigo;
                    }
                    m.Empresa = L.S("Empresa_Codigo");
                    m.Modelo = Alinhado(modelo, 10);
                    m.Serie = Alinhado(serie, 5);
                    m.Bilhete = Zeros(numero, 10);
                    m.CodLin = m.Linha = det.CodLin;
                    m.Categ = det.Categ;
                    m.Venda = platform::DateOf(agora);
                    if (semViagem) {
                        m.Saida = m.HorInic = m.Viagem = m.HorPart = TDateTime();
                    } else {
                        const TDateTime saida = L.F("DataHoraSaida").AsDateTime();
                        const TDateTime viagem = L.F("DataHoraViagem").AsDateTime();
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
                    m.Desconto_Id = L.I("Desconto_Id");
                    m.Tarifa = L.C("TarifaGravar");
                    m.Seguro = L.C("Seguro");
                    m.TaxaEmb = L.C("TaxaEmbarque");
                    m.Pedagio = versao.v2 ? L.C("Adicional") : L.C("Pedagio");
                    m.Balsa = (!versao.v2 && L.Opt("Balsa") && !L.Opt("Balsa")->IsNull()) ? L.C("Balsa") : Currency();
                    m.ExcBag = Currency();
                    m.TipVenda = "1";
                    if (p.TipoBilheteMelhorIdade) m.Tipo = "5";
                    else if (!versao.v2 && p.TipoVoucherConfigurado) m.Tipo = "8";
                    else m.Tipo = L.S("Tipo");
                    m.MotViag = ServicoReserva().ViagemMotivoTipoId(L.S("MotivoViagem"));
                    if (!versao.v2) {
                        m.OpDigit.clear();
                        m.CodAgExt = m.CodOAg = p.Agencia_Codigo;
                    } else {
                        m.CodAgExt = p.Agencia_Codigo;
                    }
                    if (versao.v2) {
                        m.Agencia = p.Sessao.Seccionamento_Codigo;
                    } else if (p.TipoConfirmacao == uCLPassagem::ctConfirmacao) {
                        m.Agencia = p.Sessao.Seccionamento_Codigo;
                        m.OpConfir = p.Agente_CodigoSAT;
                    }
                    m.TipoBilh = TipoBilheteAtendimento(
                        p, forcar, m.TipoBilh,
                        (!versao.v2 && p.TipoAtendimento == ctAcaoPromocional)
                            ? TipoBilheteDaAcaoPromocional(c, p.AcaoPromocional_VendaBilhete_Id)
                            : std::string(),
                        versao.v2);
                    if (p.TipoConfirmacao == uCLPassagem::ctVenda &&
                        (p.TipoAtendimento == ctRequisitada ||
                         p.TipoAtendimento == ctClienteDesconto)) {
                        m.Acres = L.C("Contrato_ValorAcrescimo");
                        m.Desconto = L.C("Contrato_ValorDesconto");
                        const int32_t itinerario = L.I("Contrato_ItinerarioID");
                        if (itinerario >= 1) m.NumReq = std::to_string(itinerario);
                    }
                    m.SitBilh = "N";
                    m.NomePass = L.S("Passageiro_Nome");
                    m.OrgExp = L.S("Passageiro_OrgaoExp");
                    m.NumDoc = L.S("Passageiro_RG");
                    m.Fone = L.Opt("Passageiro_Celular") ? L.S("Passageiro_Celular") : std::string();
                    if (m.Fone.empty()) m.Fone = L.S("Passageiro_Telefone");
                    m.Operador = p.Agente_CodigoSAT;
                    m.Classe = "02";
                    m.TipoSI = "00";
                    m.TipLin = Consultas().CalcTipLin(m.CodOrig, m.CodDes);
                    if (!versao.v2 && !p.TrocaTitularidade_Usuario.empty())
                        m.TrocaTitularidade_Usuario = p.TrocaTitularidade_Usuario;

                    THistoricoPassagem h;
                    h.Operacao = OperacaoHistorico(p, versao.v2);
                    if (!versao.v2 && !p.TrocaTitularidade_Usuario.empty()) h.Autorizacao = p.TrocaTitularidade_Usuario;
                    h.Seccionamento_Codigo = p.Sessao.Seccionamento_Codigo;
                    h.Seccionamento_Nome = p.Sessao.Seccionamento_Nome;
                    h.Usuario_CodigoSAT = p.Sessao.Funcionario_CodigoSAT;
                    h.Usuario_Nome = p.Sessao.Funcionario_NomeUsual;
                    h.Texto = "Linha........: " + m.CodLin + "\r\n" + "Descrição....: " +
                              DescricaoLinha(m.CodLin) + "\r\n" + "Data saída...: " +
                              (semViagem ? std::string() : platform::FormatDateTime("dd/mm/yyyy", m.Saida)) + "\r\n" +
                              "Hora saída...: " +
                              (semViagem ? std::string() : platform::FormatDateTime("hh:nn", m.HorInic));

                    // Integrated toll of an interstate trip.
                    Currency pedagio{};
                    if (pedagioIntegrado && Maiusculas(ServicoReserva().SeccionamentoUFSigla(m.CodOrig)) !=
                                                Maiusculas(ServicoReserva().SeccionamentoUFSigla(m.CodDes))) {
                        if (m.Pedagio != Currency()) {
                            pedagio = m.Pedagio;
                            m.Tarifa = m.Tarifa + m.Pedagio;
                            m.Pedagio = Currency();
                        } else {
                            pedagio = SMTarifa()->Func_ConsPedagio(m.CodLin, m.Categ, m.CodEmb, m.Desemb, m.Sentido,
                                                                   m.Venda);
                        }
                    }

                    // A form number is used once: the form check inside this transaction.
                    vendasoperador::VerificarFormularioLivre(m.Codigo, m.Modelo, m.Serie, m.Bilhete, 0, c);
                    int32_t novo = 0;
                    ServicoPassagem().GravarMSGP50(m, h, novo, c);
                    if (pedagio != Currency()) ServicoPassagem().GravarMSGPA50PedagioIntegrado(novo, pedagio, c);

                    TMSGPA50Complemento comp;
                    comp.MSGPA50_Id = novo;
                    comp.Viagem_Id = viagemId;
                    comp.TarifaReal = L.C("TarifaReal");
                    comp.TarifaPromocional = L.C("TarifaPromocional");
                    comp.TarifaTipo = L.S("TarifaTipo");
                    comp.ValorTotalPago = L.C("Total");
                    comp.DescontoValor = L.C("DescontoValor");
                    comp.DescontoPercentagem = L.C("DescontoPercentagem");
                    comp.DescontoMsgPassagem = L.S("DescontoMsgPassagem");
                    comp.DescontoBeneficio = L.C("DescontoBeneficio");
                    if (!versao.v2) {
                        comp.IntermediacaoValor = L.C("IntermediacaoValor");
                        comp.IntermediacaoPercentagem = L.C("IntermediacaoPercentagem");
                        comp.TaxaServicoValor = L.C("TaxaServicoValor");
                        comp.TaxaServicoPercentagem = L.C("TaxaServicoPercentagem");
                        comp.Desconto_Id = L.I("Desconto_Id");
                        if (auto* f = L.Opt("Passageiro_DataNascimento"); f && !f->IsNull())
                            comp.PassageiroDataNascimento = platform::DateOf(f->AsDateTime());
                    }
                    if (auto* f = L.Opt("Pessoa_Id"); f && !f->IsNull()) comp.Pessoa_Id = int32_t(f->AsInteger());
                    if (auto* f = L.Opt("Passageiro_Id"); f && !f->IsNull()) comp.Passageiro_Id = int32_t(f->AsInteger());
                    if (auto* f = L.Opt("IDAmigo"); f && !f->IsNull()) comp.IDAmigo = f->AsString();
                    comp.Seccionamento_UF_ICMS = ServicoReserva().SeccionamentoUFSigla(m.CodEmb);
                    ServicoPassagem().GravarMSGP50Complemento(comp, c);

                    if (!versao.v2) {
                        if (auto* f = L.Opt("Embarque_Alternativo"); f && !f->IsNull()) {
                            try {
                                platform::Query q(c);
                                q.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) "
                                         "SELECT :Id, :E FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                                         "DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :Id)");
                                q.ParamByName("Id").SetAsInteger(novo);
                                q.ParamByName("E").SetAsString(f->AsString());
                                q.ExecSQL();
                            } catch (const std::exception& e) {
                                if (platform::IsLockConflict(e)) throw;
                                throw platform::Exception("Erro ao gravar Embarque Auxiliar");
                            }
                        }
                        if (auto* f = L.Opt("MemoriaDeCalculo"); f && !f->IsNull() && L.I("Precificacao_Id") != 0) {
                            auto pr = platform::rpc::ServerModule::Create<TSMPrecificacao>();
                            pr->GravarMemoriaDeCalculo(novo, L.I("Precificacao_Id"), L.C("TarifaPraticada"),
                                                       L.C("TarifaGravar"), f->AsString());
                        }
                    }

                    // Sale and item.
                    if (p.TipoConfirmacao == uCLPassagem::ctConfirmacao) {
                        if (modelo != "CONEXAO") {
                            int32_t venda = p.Venda_Id;
                            if (venda == 0)
                                venda = ServicoReserva().VerificarVendaEmAberto(5, p.Agencia_Codigo, p.Funcionario_Id, p.Usuario_Id);
                            if (venda == 0 && !p.TipoBilheteGratuito) {
                                const int32_t agencia = ServicoReserva().SeccionamentoId(p.Agencia_Codigo);
                                const TDateTime quando = ServicoReserva().DataHoraSeccionamento(agencia);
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
                                InserirVendaItem(c, novo, venda, empresaBilhete, modelo, serie, numero);
                                VelumarServidor->InserirLog("Venda " + std::to_string(venda) + " item gerada bilhete " +
                                                            numero);
                            }
                            pVenda_Id = p.Venda_Id = venda;
                            if (!versao.v2) pPassagem_Id = novo;
                        }
                    } else {
                        const std::string inicio = Maiusculas(modelo.substr(0, std::min<size_t>(3, modelo.size())));
                        if (inicio == "ECF") {
                            platform::Query q(c);
                            q.SetSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (:V, :P)");
                            q.ParamByName("V").SetAsInteger(p.Venda_Id);
                            q.ParamByName("P").SetAsInteger(
                                IdPassagemPorChave(c, empresaBilhete, modelo, serie, numero, "Empresa"));
                            q.ExecSQL();
                            VelumarServidor->InserirLog("Venda ECF " + std::to_string(p.Venda_Id) +
                                                        " item gerada bilhete " + numero);
                        } else if (!versao.v2 && EhBPeOuVoucher(modelo)) {
                            ServicoItens().BPe_GravarVendaItem(p.Venda_Id, novo, c);
                        } else if (p.Venda_Id > 0) {
                            if (!versao.v2 && Maiusculas(platform::Trim(modelo)) == "TURISMO")
                                ServicoItens().GravarVendaItemTerceiro(p.Venda_Id, novo, c);
                            else
                                InserirVendaItem(c, novo, p.Venda_Id, empresaBilhete, modelo, serie, numero);
                        }
                        pPassagem_Id = novo;
                        if (!versao.v2) m.Id = novo;
                    }

                    // Discounts.
                    ServicoPassagem().GravarDescontosPassagem(L.d, p.Agencia_Codigo, p.Agente_CodigoSAT);
                    if (L.C("DescontoLiquido") > Currency()) ServicoPassagem().GravarDescontoLiquidoPassagem(L.d, c, !versao.v2);
                    VelumarServidor->InserirLog("Confirmando passagem - " + m.Modelo + " " + m.Serie + " " + m.Bilhete +
                                                " venda = " + std::to_string(p.Venda_Id));

                    // Intermediation (a ctConfirmacao ticket keeps the record's id 0: nothing).
                    if (!versao.v2 && m.Id != 0 && SMEvento()->VerificarIntermediacaoAtiva(p.Sessao.Seccionamento_Codigo) &&
                        m.TipoBilh != "02") {
                        const std::string trecho =
                            Maiusculas(SMEvento()->VerificarIntermediacaoTipoTrecho(p.Sessao.Seccionamento_Codigo));
                        const bool interestadual =
                            Maiusculas(TServicoApoioGravacao::UFNaGravacao(*VelumarServidor->ConexaoMysqlGravacao(), m.CodOrig)) !=
                            Maiusculas(TServicoApoioGravacao::UFNaGravacao(*VelumarServidor->ConexaoMysqlGravacao(), m.CodDes));
                        const bool aplica = trecho == "FEDERAL" ? interestadual : trecho == "ESTADUAL" ? !interestadual : true;
                        if (aplica && m.Tarifa > Currency()) {
                            const Currency perc = consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(*VelumarServidor->ConexaoMysqlGravacao(),
                                ServicoReserva().EmpresaCodigoVoucher(p.Sessao.Seccionamento_Codigo), p.Sessao.Seccionamento_Codigo);
                            if (perc != Currency()) {
                                const Currency valor = L.C("IntermediacaoValor");
                                const Currency base = valor != Currency() ? valor + m.Tarifa : m.Tarifa;
                                const Currency inter = RoundTo(base * perc / 100.0, -2);
                                const Currency tarifa = RoundTo(base - inter, -2);
                                if (!consultasregrasvenda::AtualizarIntermediacaoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), m.Id, tarifa, inter, perc))
                                    throw platform::Exception("Erro ao emitir intermediação...");
                            }
                        }
                    }

                    if (!semViagem && !versao.v2) ServicoReserva().SubstituirReserva(det, c, novo);
                    LiberarSemaforo(det, c);

                    if (versao.v2) {
                        ServicoImpressos().MarcarImpressoComoUtilizado(
                            empresaBilhete, modelo, serie, platform::StrToIntDef(platform::Trim(numero), 0), c);
                    } else if (!EhBPeOuVoucher(modelo)) {
                        ServicoImpressos().MarcarImpressoComoUtilizado(
                            empresaBilhete, modelo, serie, platform::StrToIntDef(platform::Trim(numero), 0), c);
                        if (!ServicoVouchers().GravarVOUCHERInformatizadoECF(pPassagem_Id, pVenda_Id))
                            throw platform::Exception("Não foi possível gerar o voucher do impresso manual.");
                    }

                    if (!versao.v2 && m.Id != 0) {
                        if (auto* f = L.Opt("ClasseTarifaria_Id"); f && !f->IsNull() && f->AsInteger() != 0 &&
                                                                    !EhTipoBilheteGratuidade(m.TipoBilh, m.Tarifa)) {
                            try {
                                platform::Query q(c);
                                q.SetSQL("INSERT INTO ClasseTarifariaPassagem (ClasseTarifaria_Id, Passagem_Id, Tipo, "
                                         "Percentual, ValorAcrescimo) SELECT :C, :P, :T, :Pe, :V FROM DUAL WHERE NOT "
                                         "EXISTS (SELECT 1 FROM ClasseTarifariaPassagem WHERE Passagem_Id = :P)");
                                q.ParamByName("C").SetAsInteger(int32_t(f->AsInteger()));
                                q.ParamByName("P").SetAsInteger(m.Id);
                                q.ParamByName("T").SetAsString(L.S("ClasseTarifaria_Tipo"));
                                q.ParamByName("Pe").SetAsCurrency(L.C("ClasseTarifaria_Percentual"));
                                q.ParamByName("V").SetAsCurrency(L.C("ClasseTarifaria_ValorAcrescimo"));
                                q.ExecSQL();
                            } catch (const std::exception& e) {
                                if (platform::IsLockConflict(e)) throw;
                                throw platform::Exception(std::string("Problemas ao adicionar classe tarifária passagem: ") +
                                                          platform::MessageOf(e));
                            }
                        }
                    }
                    idLinha = novo;
                }

                // The record's id: the new ticket of a sale, the confirmed existing ticket, 0
                // for a new confirmation ticket (nothing below is written for it).
                const int32_t idRegistro = reg->Id;
                if (!versao.v2 && idRegistro != 0) {
                    if (simultanea && !prefixos.empty()) {
                        try {
                            platform::Query q(c);
                            q.SetSQL("INSERT INTO PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) "
                                     "SELECT :P, :L, :X FROM DUAL WHERE NOT EXISTS "
                                     "(SELECT 1 FROM PassagemLinhaPrefixo WHERE Passagem_Id = :P)");
                            q.ParamByName("P").SetAsInteger(idRegistro);
                            q.ParamByName("L").SetAsInteger(prefixos.front().first);
                            q.ParamByName("X").SetAsString(prefixos.front().second);
                            q.ExecSQL();
                        } catch (const std::exception& e) {
                            if (platform::IsLockConflict(e)) throw;
                            throw platform::Exception(std::string("Problemas ao inserir passagem linha prefixo: ") +
                                                      platform::MessageOf(e));
                        }
                    }
                }
                // Both versions: the sold ticket's value into the agent's open cash. The older
                // version keeps a sale's new ticket out of the record's id, yet the counter took
                // its money all the same.
                const int32_t vendida =
                    idRegistro != 0 ? idRegistro : p.TipoConfirmacao == uCLPassagem::ctVenda ? idLinha : 0;
                movimentosvenda::LancarPassagemVendidaNoCaixa(*c, p.Sessao.Seccionamento_Codigo, p.Sessao.Seccionamento_Id,
                                                              p.Sessao.Usuario_Id, vendida);

                // Paired outbound and return: the return is this row's ticket (by its key, else
                // the id this row wrote or confirmed); the outbound is the one the row names,
                // else this call's previous ticket. Neither: no link (the id just below may be
                // another client's ticket).
                if (L.B("VendaCasada")) {
                    int32_t volta = IdPassagemPorChave(c, L.S("Empresa_Codigo"), modelo, serie, numero);
                    if (volta == 0) volta = idLinha;
                    int32_t ida = L.I("PassagemVendaCasada_Id");
                    if (ida == 0) ida = anterior;
                    if (ida == 0 || volta == 0 || ida == volta) {
                        VelumarServidor->InserirLog("Venda casada sem passagem de ida: bilhete " + numero);
                    } else {
                        platform::Query q(c);
                        q.SetSQL("INSERT INTO PassagemVendaCasada (Passagem_Id_Ida, Passagem_Id_Volta) VALUES (:I, :V)");
                        q.ParamByName("I").SetAsInteger(ida);
                        q.ParamByName("V").SetAsInteger(volta);
                        q.ExecSQL();
                        for (int32_t id : {ida, volta}) {
                            THistoricoPassagem hc(id, "Passagem venda casada", p.Sessao.Seccionamento_Codigo,
                                                  p.Sessao.Seccionamento_Nome, p.Sessao.Funcionario_CodigoSAT, "",
                                                  p.Sessao.Funcionario_NomeUsual, "",
                                                  "Id Ida.......: " + std::to_string(ida) + "\r\n" +
                                                      "Id Volta.....: " + std::to_string(volta));
                            GravarHistoricoOperacao(*c, hc);
                        }
                    }
                }
                anterior = idLinha;

                if (!versao.v2) {
                    if (auto* f = L.Opt("CortesiaAutorizacao_Id"); f && !f->IsNull() && f->AsInteger() != 0)
                        ServicoPassagem().GravarCortesiaAutorizacaoPassagem(L.d, *reg, idLinha, p.Agencia_Codigo,
                                                                           p.Agente_CodigoSAT, c);
                }
            }
        });
        return true;
    } catch (const std::exception& e) {
        // Message, a blank, class name, then the stack text (no stack provider: empty).
        Msg += platform::MessageOf(e) + " " + platform::ClassNameOf(e);
        return false;
    }
}
