// uServicoRegras: the passenger-rule check of a marked seat, TServicoRegras
// (confirmation/uServicoRegras.h, which says what it answers and raises and on which
// connection), and its publication on the sales module.
#include <algorithm>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "base/uTipo_Horario.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoRegras.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/uSMVendas.h"
#include "schedules/KaHorario.h"
#include "sales/queries/uConsultasRegrasVenda.h"

namespace {

// Used when the database function refuses one more seat, or when the new seats exceed the quota.
// kNenhumaOfertada is for a trip that offers none of the kind at all.
constexpr const char* kCheio = "Já foram marcadas todas poltronas especiais disponíveis para este horário.";
constexpr const char* kCompartilhadoCheio = "Já foram marcadas todas poltronas \"compartilhadas\" para este horário.";
constexpr const char* kNenhumaOfertada = "Não existem poltronas especiais disponíveis para este horário.";
// Starts with a blank because the state is put before it: "AM" gives "AM não é uma UF
// permitida...".
constexpr const char* kUFNaoPermitida = " não é uma UF permitida para este tipo de operação.";
constexpr const char* kEstadoNaoLiberado = "Estado não liberado para este tipo de atendimento!";
constexpr const char* kCategoriaNaoPermitida = "Categoria não permitida para este tipo de operação ";

// A substring test, case-sensitive, not a test of list items: "1" is found in "01,12". Where whole
// items matter, ItemDaLista is the one to use.
bool Contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// An item of a comma list (blanks around items ignored).
bool ItemDaLista(const std::string& lista, const std::string& item) {
    // The list's items are trimmed, but the comparison is exact and the searched item is taken as
    // it is: "RO, AM" holds "AM" and not "am".
    for (const std::string& x : platform::SplitString(lista, ","))
        if (platform::Trim(x) == item) return true;
    return false;
}

std::string UFDaAgencia(platform::Connection& c, const std::string& codigo) {
    return SiglaUFDoSeccionamento(c, codigo);
}

// The starting values are also the answer for a rule that doesn't exist: no tolerance for delay,
// no minimum advance, no quantity per departure. Both times are in minutes.
struct TRegraVenda {
    int32_t TempoMaxAtraso = 0;
    int32_t TempoMinAntecipado = 0;
    bool ValidarQtdPorHorario = false;
};

// A missing row is not an error; the caller gets the defaults. The IF in the SQL turns a NULL flag
// into 0, which is why the flag is read without the NULL test the two times need.
TRegraVenda RegraVenda(platform::Connection& c, int32_t VendaBilhete_Id) {
    TRegraVenda r;
    platform::Query q(&c);
    q.SetSQL("SELECT ConfPasTempoMaxAtraso, ConfPasTempoMinAntecipado, "
             "IF(ValidarQtdPermitidaPorHorario, 1, 0) AS ValidarQtdPermitidaPorHorario "
             "FROM VendaBilhete WHERE Id = :VendaBilhete_Id");
    q.ParamByName("VendaBilhete_Id").SetAsInteger(VendaBilhete_Id);
    q.Open();
    if (q.Eof()) return r;
    r.TempoMaxAtraso = q.FieldByName("ConfPasTempoMaxAtraso").IsNull() ? 0 : q.FieldByName("ConfPasTempoMaxAtraso").AsInteger();
    r.TempoMinAntecipado =
        q.FieldByName("ConfPasTempoMinAntecipado").IsNull() ? 0 : q.FieldByName("ConfPasTempoMinAntecipado").AsInteger();
    r.ValidarQtdPorHorario = q.FieldByName("ValidarQtdPermitidaPorHorario").AsInteger() == 1;
    return r;
}

// Takes minutes but prints whole hours by integer division: 120 reads as 2 horas, and a remainder
// is dropped, so 90 reads as 1.
std::string MsgAtraso(int32_t minutos) {
    return "O Prazo para marcação de passagem com atraso\r\npassou do limite máximo de " +
           std::to_string(minutos / 60) + " horas";
}

std::string MsgForaDoPrazo(platform::TDateTime limite) {
    return "Passagem gratuita!\r\rO atendimento a este tipo de passagem não está mais disponível.\r"
           "*** A disponibilidade para este horário era até " +
           platform::DateTimeToStr(limite) + ".";
}

// The date value counts days, and a day has 1440 minutes: adding 360 minutes adds 0.25. A negative
// number goes back in time, which is how the limits for advance are computed.
platform::TDateTime MaisMinutos(platform::TDateTime t, int32_t minutos) {
    return platform::TDateTime{t.Value + double(minutos) / 1440.0};
}

// A template because the two published methods fill different form types that share these field
// names. It runs before the special-seat questions, which are asked with the stretch H holds
// afterwards.
template <class THorario>
void VerificarRecursoDaLinha(platform::Connection& c, THorario& H) {
    TKaHorarioVerifica v;
    v.Connection = &c;
    v.VerificarRecurso_NEW(H.Origem_Codigo, H.Destino_Codigo, H.Embarque_Codigo, H.Desembarque_Codigo,
                           H.DadosHorario.Linha_Codigo, H.DadosHorario.Sentido);
}

}  // namespace

// Both methods return a bool together with fMsg. The bool alone is not the whole answer: the
// markers for partial tickets come back with false, just as a refusal does, so the caller has to
// read the text.
void TServicoRegras::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::Regras>();
    t.Publish("HorarioMarcarPoltronaFast", &TServicoRegras::HorarioMarcarPoltronaFast,
              {"FHorarioMarcarPoltrona", platform::rpc::Out("fMsg")}).Reads();
    t.Publish("HorarioMarcarPoltrona_V2", &TServicoRegras::HorarioMarcarPoltrona_V2,
              {"FHorarioMarcarPoltrona", platform::rpc::Out("fMsg")}).Reads();
}

// The permission check is handed over as a function that captures this module, so the module must
// outlive the service. The seat service is built anew along with it.
TServicoRegras TSMVendas::Regras() {
    return TServicoRegras(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura(),
                          Poltronas(), [this](const std::string& Permissao, int32_t Usuario_Id) {
                              return Verificacoes().VerificarPermissao(Permissao, Usuario_Id);
                          });
}

// Two conditions in turn: the line must have a schedule at that time open to this sale, then the
// agency's rule must be in force on the day of the trip. Only the second refusal fills Msg; the
// first returns false with it empty, and RegrasGerais adds its own text after whatever is there.
bool TServicoRegras::VerificarRegraMelhorIdade(const std::string& Linha_Codigo, int32_t Seccionamento_Id,
                                               std::string& Msg, TDateTime DataViagem, TDateTime HoraSaida) {
    Msg.clear();
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Horario.Id FROM Horario JOIN Linha ON Linha.Id = Horario.Linha_Id "
             "WHERE Linha.Codigo = :CodigoLinha AND Horario.HoraSaida = :HoraSaida AND Horario.VendaMelhorIdade = 1");
    q.ParamByName("CodigoLinha").SetAsString(Linha_Codigo);
    // The schedule is matched by time of day alone, so the date part is cut off.
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    q.Open();
    if (q.Eof()) return false;
    if (!precificacao_.Seccionamento.VerificaRegraPorDataVigente(Seccionamento_Id, 6, platform::DateOf(DataViagem))) {
        Msg = "Regras de vigência para o \"Melhor idade\" não vigente!";
        return false;
    }
    return true;
}

// The first gate of a marking. Refusals here are raised as exceptions: blocked lines, services
// switched off, states that don't match. A military ticket with a sale rule of its own is then
// decided completely in this method; everything else goes on to RegrasGerais, where most refusals
// are written to fMsg instead.
bool TServicoRegras::HorarioMarcarPoltronaFast(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg) {
    fMsg.clear();
    THorarioMarcarPoltronaFast H;
    platform::rpc::TransferFromJson(FHorarioMarcarPoltrona, H);
    TDadosConsultaHorario_V2& D = H.DadosHorario;
    const TTipoBilhete& T = H.TiposDeBilhetes;
    const TSessao& S = H.Sessao;
    // Must come before the rest, because the session's agency and user choose the parameters, the
    // clock and the permission used below.
    VerificarPrincipalSessao(S);

    // Line block of international lines at agencies under restriction.
    const std::string bloqueio = ctx_.Parametros().AsString("BloqueioInternacionalPorLinha");
    // All three conditions must hold: the line and the direction both appear in the parameter's
    // text, and the selling agency is marked as restricted. The agency's parameter is read only
    // once the first two are met.
    if (Contem(bloqueio, D.Linha_Codigo) && Contem(bloqueio, D.Sentido) &&
        ctx_.Parametros().AsBoolean("BloqueioInternacionalPorAgencia", S.Seccionamento_Codigo))
        throw platform::Exception("Agência com restrição para venda nesta linha e sentido!");
    if ((T.EstudanteParcial || T.Estudante) && !ctx_.Parametros().AsBoolean("HabilitarAtendimentoDeEstudante"))
        throw platform::Exception("Atendimento de \"Estudante\" não autorizado!");

    // Chooses the Amazonas variants of the quota questions in RegrasGerais. It starts from the
    // boarding point's state here, and RegrasGerais also sets it when the selling agency is in
    // that state.
    bool am = false;
    if (T.EstudanteParcial || T.Crianca || T.PasseDeficienteParcial) {
        const std::string ufOrigem = UFDaAgencia(leitura_, H.Origem_Codigo);
        const std::string ufDestino = UFDaAgencia(leitura_, H.Destino_Codigo);
        const std::string ufAgencia = UFDaAgencia(leitura_, S.Seccionamento_Codigo);
        // Origin, destination and selling agency must lie in one state. With an agency in RO, a
        // trip from RO to AM is refused at the second test, and the message names AM. The origin
        // is tested first, so it is the one named when both differ.
        if (ufOrigem != ufAgencia) throw platform::Exception(ufOrigem + kUFNaoPermitida);
        if (ufDestino != ufAgencia) throw platform::Exception(ufDestino + kUFNaoPermitida);
        am = platform::SameText(precificacao_.Seccionamento.SeccionamentoUF(H.Embarque_Codigo), "AM");
        if (T.PasseDeficienteParcial) {
            if (!ItemDaLista(ctx_.Parametros().AsString("UFPermissaoAtendimentoDeficienteParcial"), ufAgencia))
                throw platform::Exception(kEstadoNaoLiberado);
            if (D.PoltronaEspecialDeficiente == 0)
                throw platform::Exception("Atendimento passe parcial não disponível!\rNão existem poltronas especiais "
                                          "(Passe deficiente) disponíveis para essa viagem.");
        } else if (T.Estudante) {
            if (!ItemDaLista(ctx_.Parametros().AsString("UFPermissaoAtendimentoEstudanteParcial"), ufAgencia))
                throw platform::Exception(kEstadoNaoLiberado);
            if (D.PoltronaEspecialJovem == 0)
                throw platform::Exception("Atendimento estudante parcial não disponível!\rNão existem poltronas "
                                          "especiais (Jovem) disponíveis para essa viagem.");
        } else if (T.Crianca) {
            if (!ItemDaLista(ctx_.Parametros().AsString("UFPermissaoAtendimentoCrianca10Anos"), ufAgencia))
                throw platform::Exception(kEstadoNaoLiberado);
            // Categories are compared as two-character texts, so "1" would not count as "01".
            if (!platform::SameText(D.Categoria, "01") && !platform::SameText(D.Categoria, "02") &&
                !platform::SameText(D.Categoria, "06"))
                throw platform::Exception(kCategoriaNaoPermitida);
            am = true;
        }
    }

    int32_t qtdOfertada = 0;
    // A line with a resource for the pair sells the resource's stretch.
    VerificarRecursoDaLinha(gravacao_, H);

    // With a sale rule, the limits come from that rule's own row and from the ticket type's fields
    // in H, not from the state parameters that RegrasGerais uses. The block ends in a return, so
    // the two sets of limits are never applied together. A military ticket with no rule id takes
    // the general path.
    if (T.Militar && H.TipoBilheteVendaBilhete_Id > 0) {
        const TRegraVenda regra = RegraVenda(gravacao_, H.TipoBilheteVendaBilhete_Id);
        // The delay is measured on the boarding point's clock. A trip at 14:00 with a tolerance of
        // 120 minutes can be marked until 16:00; the comparison is strict, so 16:00 itself still
        // passes.
        if (MaisMinutos(D.DataHoraViagem, regra.TempoMaxAtraso).Value <
            precificacao_.Seccionamento.Seccionamento_DataHora(H.Embarque_Codigo).Value)
            throw platform::Exception(MsgAtraso(regra.TempoMaxAtraso));
        if (regra.ValidarQtdPorHorario) {
            platform::Query q(&gravacao_);
            // A rule may have several rows for one trip, and the one with the highest Id counts.
            // No row means a quota of 0, so a single new seat is refused just below.
            q.SetSQL("SELECT Quantidade FROM ViagemPoltronaEspecial WHERE VendaBilhete_Id = :VendaBilhete_Id "
                     "AND Viagem_Id = :Viagem_Id ORDER BY Id DESC LIMIT 1");
            q.ParamByName("VendaBilhete_Id").SetAsInteger(H.TipoBilheteVendaBilhete_Id);
            q.ParamByName("Viagem_Id").SetAsInteger(D.Viagem_Id);
            q.Open();
            qtdOfertada = q.Eof() ? 0 : q.Fields(0).AsInteger();
            // The seats of this marking alone must fit the quota before the database function is
            // asked with the same quantity.
            if (H.QuantidadePoltronaMarcadaNova > qtdOfertada)
                throw platform::Exception("Não existem poltronas disponíveis para este tipo de venda!");
            // The trip's own direction text goes to this function, not the code.
            if (!poltronas_.VerificaPoltronaEspecialPorTipoBilhete(D.Linha_Codigo, D.Sentido, H.TipoBilheteCodigo,
                                                                   H.Embarque_Codigo, H.Desembarque_Codigo,
                                                                   D.DataHoraSaida, D.DataHoraSaida, qtdOfertada))
                throw platform::Exception(kCheio);
        }
        const std::vector<std::string> categorias = platform::SplitString(H.TipoBilheteCategorias, ",");
        // An empty list leaves every category allowed. Otherwise one item must match, with blanks
        // and letter case ignored: "01, 06" admits "06".
        if (!H.TipoBilheteCategorias.empty()) {
            bool ok = false;
            for (const std::string& c : categorias) ok = ok || platform::SameText(platform::Trim(c), D.Categoria);
            if (!ok) throw platform::Exception(kCategoriaNaoPermitida);
        }
        // Either condition needs the agency's state, so it is looked up once for both. A rule with
        // no state and the stretch type "Ambos" skips the look-ups.
        if (!H.TipoBilheteUF.empty() || !platform::SameText(H.TipoBilheteTipoTrecho, "Ambos")) {
            const std::string ufAgencia = UFDaAgencia(leitura_, S.Seccionamento_Codigo);
            if (!H.TipoBilheteUF.empty()) {
                // Two separate conditions: the agency must be in the rule's state, and that state
                // must also be in the general list of states open to military service.
                if (ufAgencia != H.TipoBilheteUF) throw platform::Exception(ufAgencia + kUFNaoPermitida);
                if (!ItemDaLista(ctx_.Parametros().AsString("UFPermissaoAtendimentoMilitar"), ufAgencia))
                    throw platform::Exception(kEstadoNaoLiberado);
            }
            if (!platform::SameText(H.TipoBilheteTipoTrecho, "Ambos")) {
                const std::string ufOrigem = UFDaAgencia(leitura_, H.Origem_Codigo);
                const std::string ufDestino = UFDaAgencia(leitura_, H.Destino_Codigo);
                // "Estadual" asks for both ends in the agency's own state: RO to RO sold in AM is
                // refused. "Federal" asks only that the ends lie in different states and leaves
                // the agency's state out of it, so RO to AM passes here wherever it is sold.
                if (platform::SameText(H.TipoBilheteTipoTrecho, "Estadual")) {
                    if (ufOrigem != ufDestino)
                        throw platform::Exception("Tipo de trecho federal não permitido para essa operação.");
                    if (ufOrigem != ufAgencia) throw platform::Exception(ufOrigem + kUFNaoPermitida);
                    if (ufDestino != ufAgencia) throw platform::Exception(ufDestino + kUFNaoPermitida);
                } else if (platform::SameText(H.TipoBilheteTipoTrecho, "Federal")) {
                    if (ufOrigem == ufDestino)
                        throw platform::Exception("Tipo de trecho estadual não permitido para essa operação.");
                }
            }
        }
        // The permission lifts only the minimum advance. The delay, quantity, category and state
        // checks above still apply to a user who holds it.
        if (!verificarPermissao_("actMarcarPassagemMilitarForaPrazo", S.Usuario_Id)) {
            // With a trip at 14:00 and an advance of 180 minutes the limit is 11:00. The clock
            // here is the selling agency's, while the delay check above uses the boarding point's.
            const platform::TDateTime limite = MaisMinutos(D.DataHoraViagem, -regra.TempoMinAntecipado);
            if (precificacao_.Seccionamento.Seccionamento_DataHora(S.Seccionamento_Codigo).Value > limite.Value)
                throw platform::Exception(MsgForaDoPrazo(limite));
        }
        // The refusals above all leave by exception and nothing has written to fMsg, so reaching
        // this line means a yes.
        return fMsg.empty() || fMsg == "MelhorIdade";
    }
    return RegrasGerais(H, fMsg, am);
}

// Works in stages: delay, quotas, the partial elderly and "MelhorIdade" sales, an exit for tickets
// that need no special seat, then one branch for the kind of ticket. Refusals are mostly assigned
// to fMsg without returning, so a later failed check replaces an earlier message and the caller
// sees the last one. The order of the checks is therefore also the priority of the messages.
bool TServicoRegras::RegrasGerais(THorarioMarcarPoltronaFast& H, std::string& fMsg, bool am) {
    TDadosConsultaHorario_V2& D = H.DadosHorario;
    const TTipoBilhete& T = H.TiposDeBilhetes;
    const TSessao& S = H.Sessao;
    // Only an empty message or "MelhorIdade" counts as a yes. Another marker text gives false,
    // like a refusal.
    auto fim = [&] { return fMsg.empty() || fMsg == "MelhorIdade"; };

    const int32_t maxAtraso = ctx_.Parametros().AsInteger("MaxAtrasoConfirmarPassagem");
    if (MaisMinutos(D.DataHoraViagem, maxAtraso).Value < precificacao_.Seccionamento.Seccionamento_DataHora(H.Embarque_Codigo).Value)
        fMsg = MsgAtraso(maxAtraso);
    VerificarRecursoDaLinha(gravacao_, H);
    const int32_t mult = H.MultiplicadorBeneficioOperacaoSimultanea;
    // Raises a trip quota by the benefit multiplier: 2 seats with a multiplier of 2 give 4. A
    // quota below 1 becomes 0, so the tests for zero further down also catch negative values.
    auto cota = [&](int32_t base) { return base < 1 ? 0 : base * mult; };
    const int32_t cotaIdoso = cota(D.PoltronaEspecialIdoso);
    const int32_t cotaIdosoParcial = cota(D.PoltronaEspecialIdosoParcial);
    const int32_t cotaJovem = cota(D.PoltronaEspecialJovem);
    const int32_t cotaDeficiente = cota(D.PoltronaEspecialDeficiente);
    int32_t cotaPromo = 0;
    // Three outcomes: 0 with no sale rule, the trip's quantity times the multiplier when the rule
    // limits each departure, and otherwise 1, which keeps the exits for an empty quota from
    // firing.
    if (H.VendaBilhete_Id != 0) {
        if (RegraVenda(gravacao_, H.VendaBilhete_Id).ValidarQtdPorHorario) {
            cotaPromo = consultasregrasvenda::QtdPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(), D.Viagem_Id, S.Seccionamento_Codigo,
                                                                             H.VendaBilhete_Id, D.DataHoraViagem);
            if (cotaPromo > 0) cotaPromo *= mult;
        } else {
            cotaPromo = 1;
        }
    }
    // The reverse of the conversion made for the validators: this database function and the ticket
    // rows want the code. Any text other than "Ida" becomes "2".
    const std::string sentido = platform::SameText(D.Sentido, "Ida") ? "1" : "2";
    // The kind's name is data for the database function, so the literals passed as tipo can't be
    // reworded like a message. The departure moment goes in twice, once for its date and once for
    // its time.
    auto especial = [&](const std::string& tipo, int32_t qtd) {
        return poltronas_.VerificarPoltronaEspecial(D.Linha_Codigo, sentido, tipo, H.Embarque_Codigo,
                                                    H.Desembarque_Codigo, D.DataHoraSaida, D.DataHoraSaida, qtd);
    };
    const int32_t novas = H.QuantidadePoltronaMarcadaNova;

    // The three checks run one after another with no exit between them; a category refusal
    // replaces a quota refusal.
    if (T.IdosoParcial) {
        if (novas > cotaIdosoParcial) fMsg = "Não existe poltrona disponível para venda de idoso parcial";
        if (!especial("Idoso parcial", cotaIdosoParcial)) fMsg = kCheio;
        if (Contem(ctx_.Parametros().AsString("CategoriaNaoMarcaIdosoParcial"), D.Categoria))
            fMsg = "Categoria " + D.Categoria + " não permitida para venda idoso parcial.";
        // Runs only if nothing has failed so far, and only for a trip within one state that boards
        // in RO. With a start at 15:00 and a parameter of 60 minutes, confirmation opens at 14:00
        // by the boarding point's clock, and the message prints that moment.
        if (fMsg.empty() && precificacao_.UF.VerificaTrechoEstadual(H.Embarque_Codigo, H.Desembarque_Codigo) &&
            platform::SameText(precificacao_.Seccionamento.SeccionamentoUF(H.Embarque_Codigo), "RO")) {
            const platform::TDateTime de =
                MaisMinutos(D.DataHoraInicial, -ctx_.Parametros().AsInteger("MinAntConfPasIdosoParcialEmRondonia"));
            if (precificacao_.Seccionamento.Seccionamento_DataHora(H.Embarque_Codigo).Value < de.Value)
                fMsg = "Esta passagem só poderá ser confirmada 1 horas antes do início do embarque.\r\r"
                       "Marcação liberada a partir de " +
                       platform::DateTimeToStr(de) + ".";
        }
    } else if (H.MelhorIdade) {
        // The trip's category must appear in the parameter, the opposite sense of the partial
        // elderly parameter above, which lists the categories that are shut out.
        if (Contem(ctx_.Parametros().AsString("CategoriaVendaMelhorIdade"), D.Categoria)) {
            fMsg.clear();
            if (VerificarRegraMelhorIdade(D.Linha_Codigo, S.Seccionamento_Id, fMsg, D.DataHoraInicial,
                                          platform::TimeOf(D.DataHoraSaida)))
                fMsg = "MelhorIdade";
            else
                fMsg += "Não existe poltrona disponível para venda melhor idade";
        } else {
            fMsg = std::string(kCategoriaNaoPermitida) + " \"Melhor Idade\"";
        }
    }
    // Past this line fMsg is either empty or "MelhorIdade"; a delay or a refusal of the two sales
    // above ends here. The branches below can therefore write to it without covering a refusal
    // from the earlier stages.
    if (!fim()) return false;

    const bool aplica = (T.IdosoParcial && fMsg != "MelhorIdade") || T.IdosoGratuito || T.JovemParcial || T.Jovem ||
                        T.PasseDeficiente || T.Crianca || T.EstudanteParcial || T.Estudante ||
                        T.PasseDeficienteParcial || T.Militar || T.AcaoPromocional;
    // A ticket of a kind outside the list needs no special seat and ends with the result reached
    // so far.
    if (!aplica) return fim();
    // Military tickets are exempt because their quota comes from the parameters of the agency's
    // state, not from the trip's own quotas.
    if (cotaIdoso < 1 && cotaIdosoParcial < 1 && cotaJovem < 1 && cotaDeficiente < 1 && cotaPromo < 1 && !T.Militar) {
        fMsg = "Não existe poltrona especial para marcação disponível";
        return false;
    }
    // The selling agency's clock, used for the advance limit; the delay check at the top uses the
    // boarding point's.
    const platform::TDateTime agora = precificacao_.Seccionamento.Seccionamento_DataHora(S.Seccionamento_Codigo);
    // Makes the operator take the numbered seats first. With 2 of them free, the list "03,04" and
    // 1 new seat, choosing 12 raises and choosing 3 passes. The seat is padded to two digits to
    // match the list, since a bare "3" could be found inside another number. When the new seats
    // equal the free ones, or none is free, nothing is asked.
    auto identificada = [&](int32_t livres, const std::string& lista) {
        if (novas != livres && livres > 0 && !Contem(lista, PadZerosInt(H.PoltronaSelecionada, 2)))
            throw platform::Exception("A poltrona " + std::to_string(H.PoltronaSelecionada) +
                                      " não está disponível para esta operação.\rMarque primeiramente todas as "
                                      "poltronas obrigatórias.");
    };
    // Both ends of the stretch are checked against the passenger's pass. No result is read, so a
    // refusal can reach the caller only as an exception.
    auto trechosPasse = [&] {
        auto pessoa = platform::rpc::ServerModule::Create<TSMPessoa>();
        pessoa->VerificarTrechosPasse(H.DadosPasseLivre.Id, H.Embarque_Codigo, "Embarque");
        pessoa->VerificarTrechosPasse(H.DadosPasseLivre.Id, H.Desembarque_Codigo, "Desembarque");
    };

    // Handles a military ticket without a sale rule, and a child's ticket. Quota and advance
    // depend on the selling agency's state, and only RO and AM have them. In another state the
    // quota stays 0, so one new seat is already refused.
    if (T.Militar || T.Crianca) {
        int32_t cotaMilitar = 0, antecedencia = 0;
        const std::string uf = precificacao_.Seccionamento.Seccionamento_UF(S.Seccionamento_Codigo);
        if (uf == "RO") {
            cotaMilitar = ctx_.Parametros().AsInteger("QtdPoltronaEspecialMilitar_RO");
            antecedencia = ctx_.Parametros().AsInteger("MinAntConfPasMilitar_RO");
        } else if (uf == "AM") {
            // The agency's state counts here as well, because for a military ticket the first gate
            // doesn't look at the boarding point.
            am = true;
            cotaMilitar = ctx_.Parametros().AsInteger("QtdPoltronaEspecialMilitar_AM");
            antecedencia = ctx_.Parametros().AsInteger("MinAntConfPasMilitar_AM");
        }
        if (novas > cotaMilitar) fMsg = "Não existe poltrona disponível para venda de militar";
        if (T.Crianca) {
            // A child seat shares the military quota of the agency's state; no time limit.
            if (!especial("Criança até 10 anos", cotaMilitar)) fMsg = kCompartilhadoCheio;
        } else {
            const platform::TDateTime limite = MaisMinutos(D.DataHoraViagem, -antecedencia);
            // In Amazonas the question and the refusal text both change to the shared-seat
            // variant. The time limit is tested afterwards, so its message wins when both fail.
            if (!especial(am ? "Militar AM" : "Militar", cotaMilitar)) fMsg = am ? kCompartilhadoCheio : kCheio;
            if (!verificarPermissao_("actMarcarPassagemMilitarForaPrazo", S.Usuario_Id) && agora.Value > limite.Value)
                fMsg = MsgForaDoPrazo(limite);
        }
    } else if (T.IdosoGratuito) {
        // Returns before the database is asked, so that a trip offering none of these seats isn't
        // reported as full.
        if (cotaIdoso == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        if (novas > cotaIdoso) fMsg = kCheio;
        if (!especial("Idoso", cotaIdoso)) fMsg = kCheio;
        // Runs even when the quota check has just failed; if it raises, its exception reaches the
        // caller in place of fMsg.
        identificada(H.QuantidadePoltronaIdosoIdentDisp, H.PoltronaEspecialIdosoIdent);
    } else if (T.PasseDeficiente) {
        // There is no exit for a zero quota here, unlike the elderly branch: 0 is passed on and
        // the database function decides.
        if (!especial("Deficiente", cotaDeficiente)) fMsg = kCheio;
        identificada(H.QuantidadePoltronaDeficienteIdentDisp, H.PoltronaEspecialDeficienteIdent);
        trechosPasse();
    } else if (T.PasseLivre) {
        trechosPasse();
    } else if (T.AcaoPromocional) {
        if (cotaPromo == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        // Raises by itself when the quota is exceeded. What it returns is the ticket type's code,
        // which the two seat lists below are asked for.
        const std::string codigo = VerificarVendidasAcaoPromocional(H.VendaBilhete_Id, D, novas, cotaPromo, sentido, true);
        const std::string lista = consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(),
            D.Viagem_Id, S.Seccionamento_Codigo, codigo, D.DataHoraViagem, false);
        // Counts the seats in the list as commas plus one: "05,06,07" has two commas and gives 3.
        // A text shorter than two characters can't hold a padded seat and counts as none.
        const int32_t qtd = lista.size() >= 2 ? int32_t(std::count(lista.begin(), lista.end(), ',')) + 1 : 0;
        // The numbered seats bind only while this marking has fewer new seats than the list holds
        // and some are still free. The chosen seat is then looked for in a second list, asked for
        // with the last argument true.
        if (novas < qtd && H.QuantidadePoltronaAcaoPromoIdentDisp > 0) {
            const std::string linhas = consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(),
                D.Viagem_Id, S.Seccionamento_Codigo, codigo, D.DataHoraViagem, true);
            if (!Contem(linhas, PadZerosInt(H.PoltronaSelecionada, 2)))
                throw platform::Exception("A poltrona " + std::to_string(H.PoltronaSelecionada) +
                                          " não está disponível para esta operação.");
        }
    } else if (T.Jovem || T.Estudante || T.JovemParcial) {
        if (cotaJovem == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        // Partial tickets are held to this parameter, not to the trip's quota for the young, which
        // only has to differ from zero for them to get this far.
        const int32_t maxParcial = ctx_.Parametros().AsInteger("MaxPasJovemParcial");
        if (T.Jovem || T.JovemParcial) {
            if (T.JovemParcial) {
                // At most two partial seats in one marking, whatever the quota: a third is refused
                // without asking the database.
                if (novas > 2) {
                    fMsg = kCheio;
                    return false;
                }
                // Success is reported as a marker text, for which fim answers false. The caller
                // has to compare fMsg with the marker to tell it from a refusal.
                fMsg = especial("Jovem e Estudante parcial", maxParcial) ? "TipoBilheteJovemParcial" : kCheio;
            }
            // Both young flags may be set. This test comes second, so a refusal of the full
            // benefit replaces the marker written above, while a success leaves the marker
            // standing.
            if (T.Jovem) {
                if (novas > cotaJovem) {
                    fMsg = kCheio;
                    return false;
                }
                if (!especial("Jovem", cotaJovem)) fMsg = kCheio;
            }
        } else {
            if (novas > cotaJovem) {
                fMsg = kCheio;
                return false;
            }
            // The state changes the name of the kind that is asked for and the refusal text; the
            // quantity stays the same. Success is again a marker, for which fim answers false.
            if (am)
                // The partial student of Amazonas is held to the same partial-young quantity.
                fMsg = especial("Estudante parcial AM", maxParcial) ? "PodeMarcarEstudanteParcial" : kCompartilhadoCheio;
            else
                fMsg = especial("Jovem e Estudante parcial", maxParcial) ? "PodeMarcarEstudanteParcial" : kCheio;
        }
        // Full young, partial young and student tickets share one set of numbered seats, so the
        // check stands after the branches that separate them.
        identificada(H.QuantidadePoltronaJovemIdentDisp, H.PoltronaEspecialJovemIdent);
    }
    return fim();
}

// Finds the ticket type of the sale rule, counts the valid tickets of that type already sold with
// a seat on the departure, adds the new ones and raises when the quota doesn't allow the total.
// The code is returned because the callers need it for the seat lists.
std::string TServicoRegras::VerificarVendidasAcaoPromocional(int32_t VendaBilhete_Id, const TDadosConsultaHorario_V2& D,
                                                             int32_t novas, int32_t cotaPromo,
                                                             const std::string& sentido, bool confirmadas) {
    platform::Query q(&gravacao_);
    // A rule that is unknown or not confirmed leaves codigo empty; it is still used in the count
    // and returned.
    q.SetSQL("SELECT TipoBilhete.Codigo FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Confirmado AND VendaBilhete.Id = :Id");
    q.ParamByName("Id").SetAsInteger(VendaBilhete_Id);
    q.Open();
    const std::string codigo = q.Eof() ? std::string() : q.Fields(0).AsString();
    // Several sale rules may share a ticket type, and the join then repeats each ticket once per
    // rule: one ticket under three rules gives three rows. Counting distinct ids keeps it at 1.
    // The optional piece of text continues the join's ON condition, so it has to stay between the
    // last JOIN and the WHERE.
    q.SetSQL(std::string("SELECT Passagem.TipoBilh AS AcaoPromocional_Tipo, COUNT(DISTINCT Passagem.Id) AS AcaoPromocional_Qtd "
                         "FROM DaRod.MSGPA50 AS Passagem "
                         "JOIN TipoBilhete ON TipoBilhete.Codigo = Passagem.TipoBilh "
                         "JOIN VendaBilhete ON VendaBilhete.TipoBilhete_Id = TipoBilhete.Id ") +
             (confirmadas ? "AND VendaBilhete.Confirmado " : "") +
             "WHERE Passagem.CodLin = :Linha AND Passagem.Sentido = :Sentido AND Passagem.Saida = :Saida "
             "AND Passagem.HorInic = :Hora AND Passagem.SitBilh = 'N' AND Passagem.Viagem IS NOT NULL "
             "AND Passagem.Poltrona > 0 AND Passagem.TipoBilh = :Codigo GROUP BY Passagem.TipoBilh");
    q.ParamByName("Linha").SetAsString(D.Linha_Codigo);
    q.ParamByName("Sentido").SetAsString(sentido);
    q.ParamByName("Saida").SetAsDate(platform::DateOf(D.DataHoraSaida));
    q.ParamByName("Hora").SetAsTime(platform::TimeOf(D.DataHoraSaida));
    q.ParamByName("Codigo").SetAsString(codigo);
    q.Open();
    if (!q.Eof()) {
        // With a quota of 4, 3 sold and 1 new, the total is 4. The confirmed count lets it pass,
        // because the quota may be filled exactly; the other one raises at 4 and so leaves the
        // last seat unsold.
        const int32_t vendidas = q.FieldByName("AcaoPromocional_Qtd").AsInteger() + novas;
        // The older check counts every rule of the type and stops when the quota is reached.
        if (confirmadas ? cotaPromo < vendidas : cotaPromo <= vendidas) throw platform::Exception(kCheio);
    }
    return codigo;
}

// Answers the same question for the other form, whose ticket kinds are flags of H itself. It has
// no line block and no comparison of states, and it applies no multiplier to the quotas. Messages
// work as in RegrasGerais: a later failed check replaces an earlier text.
bool TServicoRegras::HorarioMarcarPoltrona_V2(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg) {
    fMsg.clear();
    THorarioMarcarPoltrona_V2 H;
    platform::rpc::TransferFromJson(FHorarioMarcarPoltrona, H);
    TDadosConsultaHorario_V2& D = H.DadosHorario;
    const TSessao& S = H.Sessao;
    VerificarPrincipalSessao(S);
    auto fim = [&] { return fMsg.empty() || fMsg == "MelhorIdade"; };

    const int32_t maxAtraso = ctx_.Parametros().AsInteger("MaxAtrasoConfirmarPassagem");
    if (MaisMinutos(D.DataHoraViagem, maxAtraso).Value < precificacao_.Seccionamento.Seccionamento_DataHora(H.Embarque_Codigo).Value)
        fMsg = MsgAtraso(maxAtraso);
    VerificarRecursoDaLinha(gravacao_, H);
    // This form takes the trip's quotas as they come.
    const int32_t cotaIdoso = D.PoltronaEspecialIdoso;
    const int32_t cotaJovem = D.PoltronaEspecialJovem;
    const int32_t cotaDeficiente = D.PoltronaEspecialDeficiente;
    // Asked for whatever the kind of ticket, because the test for a trip with no special seats
    // further down needs all four quotas.
    const int32_t cotaPromo = consultasregrasvenda::QtdPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(),
        D.Viagem_Id, S.Seccionamento_Codigo, H.VendaBilhete_Id, D.DataHoraViagem);
    const std::string sentido = platform::SameText(D.Sentido, "Ida") ? "1" : "2";
    auto especial = [&](const std::string& tipo, int32_t qtd) {
        return poltronas_.VerificarPoltronaEspecial(D.Linha_Codigo, sentido, tipo, H.Embarque_Codigo,
                                                    H.Desembarque_Codigo, D.DataHoraSaida, D.DataHoraSaida, qtd);
    };
    const int32_t novas = H.QuantidadePoltronaMarcadaNova;

    // Tested before the partial elderly flag, the reverse of RegrasGerais, so with both flags set
    // it is this sale that decides here.
    if (H.MelhorIdade) {
        fMsg.clear();
        if (VerificarRegraMelhorIdade(D.Linha_Codigo, S.Seccionamento_Id, fMsg, D.DataHoraInicial,
                                      platform::TimeOf(D.DataHoraSaida)))
            fMsg = "MelhorIdade";
    } else if (H.IdosoParcial) {
        if (Contem(ctx_.Parametros().AsString("CategoriaNaoMarcaIdosoParcial"), D.Categoria))
            fMsg = "Não é possível confirmar passagem idoso em carro executivo";
        // A connecting leg skips the opening time for trips within RO; RegrasGerais has no such
        // exception. The window itself is computed the same way, back from DataHoraInicial.
        if (fMsg.empty() && !H.eConexao && precificacao_.UF.VerificaTrechoEstadual(H.Embarque_Codigo, H.Desembarque_Codigo) &&
            platform::SameText(precificacao_.Seccionamento.SeccionamentoUF(H.Embarque_Codigo), "RO")) {
            const platform::TDateTime de =
                MaisMinutos(D.DataHoraInicial, -ctx_.Parametros().AsInteger("MinAntConfPasIdosoParcialEmRondonia"));
            if (precificacao_.Seccionamento.Seccionamento_DataHora(H.Embarque_Codigo).Value < de.Value)
                fMsg = "Esta passagem só poderá ser confirmada 1 horas antes do início do embarque.\r\r"
                       "Marcação liberada a partir de " +
                       platform::DateTimeToStr(de) + ".";
        }
    }

    // With no special quota the method ends here for everything but military tickets, whose quota
    // comes from the state's parameters. The kinds named in the inner test get a refusal; the
    // others keep the result so far.
    if (cotaIdoso < 1 && cotaJovem < 1 && cotaDeficiente < 1 && cotaPromo < 1 && !H.Militar) {
        if (H.IdosoGratuito || H.Jovem || H.PasseDeficiente || H.AcaoPromocional) fMsg = kNenhumaOfertada;
        return fim();
    }
    const platform::TDateTime agora = precificacao_.Seccionamento.Seccionamento_DataHora(S.Seccionamento_Codigo);
    // The same numbered-seat rule as in RegrasGerais, so a change to one should be weighed for the
    // other: they are separate lambdas, each bound to its own form type.
    auto identificada = [&](int32_t livres, const std::string& lista) {
        if (novas != livres && livres > 0 && !Contem(lista, PadZerosInt(H.PoltronaSelecionada, 2)))
            throw platform::Exception("A poltrona " + std::to_string(H.PoltronaSelecionada) +
                                      " não está disponível para esta operação.\rMarque primeiramente todas as "
                                      "poltronas obrigatórias.");
    };
    auto trechosPasse = [&] {
        auto pessoa = platform::rpc::ServerModule::Create<TSMPessoa>();
        pessoa->VerificarTrechosPasse(H.DadosPasseLivre.Id, H.Embarque_Codigo, "Embarque");
        pessoa->VerificarTrechosPasse(H.DadosPasseLivre.Id, H.Desembarque_Codigo, "Desembarque");
    };

    // Takes quota and advance from the agency's state like RegrasGerais, but asks for "Militar" in
    // both states and has no variant for Amazonas.
    if (H.Militar) {
        int32_t cotaMilitar = 0, antecedencia = 0;
        const std::string uf = precificacao_.Seccionamento.Seccionamento_UF(S.Seccionamento_Codigo);
        if (uf == "RO") {
            cotaMilitar = ctx_.Parametros().AsInteger("QtdPoltronaEspecialMilitar_RO");
            antecedencia = ctx_.Parametros().AsInteger("MinAntConfPasMilitar_RO");
        } else if (uf == "AM") {
            cotaMilitar = ctx_.Parametros().AsInteger("QtdPoltronaEspecialMilitar_AM");
            antecedencia = ctx_.Parametros().AsInteger("MinAntConfPasMilitar_AM");
        }
        if (!especial("Militar", cotaMilitar)) fMsg = kCheio;
        const platform::TDateTime limite = MaisMinutos(D.DataHoraViagem, -antecedencia);
        // Tested last, so the message about the time limit replaces one about a full quota. A user
        // with the permission is spared only this test.
        if (!verificarPermissao_("actMarcarPassagemMilitarForaPrazo", S.Usuario_Id) && agora.Value > limite.Value)
            fMsg = MsgForaDoPrazo(limite);
    } else if (H.IdosoGratuito) {
        if (cotaIdoso == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        if (!especial("Idoso", cotaIdoso)) fMsg = kCheio;
        identificada(H.QuantidadePoltronaIdosoIdentDisp, H.PoltronaEspecialIdosoIdent);
    } else if (H.PasseDeficiente) {
        if (!especial("Deficiente", cotaDeficiente)) fMsg = kCheio;
        identificada(H.QuantidadePoltronaDeficienteIdentDisp, H.PoltronaEspecialDeficienteIdent);
        trechosPasse();
    } else if (H.PasseLivre) {
        trechosPasse();
    } else if (H.AcaoPromocional) {
        if (cotaPromo == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        // Passes false for confirmadas, which selects the stricter comparison: the marking is
        // refused as soon as its seats would fill the quota.
        const std::string codigo = VerificarVendidasAcaoPromocional(H.VendaBilhete_Id, D, novas, cotaPromo, sentido, false);
        const std::string lista = consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(),
            D.Viagem_Id, S.Seccionamento_Codigo, codigo, D.DataHoraViagem, false);
        const int32_t qtd = lista.size() >= 2 ? int32_t(std::count(lista.begin(), lista.end(), ',')) + 1 : 0;
        if (novas < qtd && H.QuantidadePoltronaAcaoPromoIdentDisp > 0) {
            const std::string linhas = consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*ctx_.ConexaoMysqlGravacao(),
                D.Viagem_Id, S.Seccionamento_Codigo, codigo, D.DataHoraViagem, true);
            if (!Contem(linhas, PadZerosInt(H.PoltronaSelecionada, 2)))
                throw platform::Exception("A poltrona " + std::to_string(H.PoltronaSelecionada) +
                                          " não está disponível para esta operação.");
        }
    } else if (H.Jovem || H.EstudanteParcial) {
        if (cotaJovem == 0) {
            fMsg = kNenhumaOfertada;
            return false;
        }
        const int32_t maxParcial = ctx_.Parametros().AsInteger("MaxPasJovemParcial");
        // A ticket type already marked as partial gets the marker without a question. Otherwise
        // the full benefit is tried first, and only when it is refused is the partial one asked
        // for. RegrasGerais has no such fallback: there a full "Jovem" quota is a refusal.
        if (H.Jovem) {
            if (H.TipoBilheteJovemParcial)
                fMsg = "TipoBilheteJovemParcial";
            else if (!especial("Jovem", cotaJovem))
                fMsg = especial("Jovem e Estudante parcial", maxParcial) ? "TipoBilheteJovemParcial" : kCheio;
        } else {
            // The student ticket has only the partial benefit to ask for, and success is a marker
            // text for which fim answers false.
            fMsg = especial("Jovem e Estudante parcial", maxParcial) ? "PodeMarcarEstudanteParcial" : kCheio;
        }
        identificada(H.QuantidadePoltronaJovemIdentDisp, H.PoltronaEspecialJovemIdent);
    }
    // A marker or a refusal left in fMsg makes this false; only an empty text or "MelhorIdade"
    // gives true.
    return fim();
}
