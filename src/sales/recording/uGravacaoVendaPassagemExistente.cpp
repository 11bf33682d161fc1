// uGravacaoVendaPassagemExistente: the existing-ticket step of the recordings. A packet row that
// names a ticket whose form is already used is not recorded again: the ticket is checked
// (state, kind, seat, boarding points, minimum fare) and confirmed in place with the row's
// trip, seat and passenger, and so are its fiscal-printer copy and its linked ticket when
// the parameters ask for them. A failed check ends the recording the way its own failures
// do: the text goes to Msg, the result turns false and the silent abort is raised.
#include <cmath>
#include <string>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uCLPassagem.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

// Raised as a plain exception where a reload finds no record, so unlike Recusar it leaves Msg and
// Resultado untouched.
const char* const kNaoEncontrada = "Passagem não encontrada no sistema.";

double Arredondar(double v) { return double(RoundDecimals(v, 2)); }

// Msg is appended to, so text already gathered is kept. Both references are set before the throw
// because nothing after it runs, and callers rely on this never returning instead of coding an
// else branch.
[[noreturn]] void Recusar(std::string& Msg, bool& Resultado, const std::string& texto) {
    Msg += texto;
    Resultado = false;
    throw platform::EAbort();
}

}  // namespace

// Lowest fare accepted, in two steps: the effective discount comes off Base, then one of three
// reductions applies. With Base 100, no fixed value and 10 percent effective, the first step gives
// 90. From there a partial senior ticket gives 45, an authorised 15 gives 75, and a 20 percent
// limit gives 72.
double TGravacaoVenda::TarifaMinimaPermitida(double Base, double EfetivoValor, double EfetivoPercentual,
                                             double Autorizado, double LimitePercentual, bool IdosoParcial) {
    // A fixed value takes precedence; the percentage counts only when that value is zero or less.
    const double aposEfetivo =
        EfetivoValor > 0 ? Base - Arredondar(EfetivoValor) : Base - Arredondar(Base * EfetivoPercentual / 100);
    // The order of these tests is the priority: the senior half ignores both the authorised amount
    // and the limit, and an authorised amount replaces the limit percentage instead of adding to
    // it.
    if (IdosoParcial) return Arredondar(aposEfetivo / 2);
    if (Autorizado > 0) return aposEfetivo - Autorizado;
    return aposEfetivo - Arredondar(aposEfetivo * LimitePercentual / 100);
}

// Returns an empty string when the fare is acceptable and the refusal text otherwise;
// VerificarPassagemExistente turns a non-empty text into the abort. The price is worked out for
// the row's trip, while the amount paid comes from the stored ticket.
std::string TGravacaoVenda::VerificarTarifaMinima(const TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                                  const uCLPassagem::TConfirmacaoParam& Param) {
    if (Param.MarcarTarifaMaior) return "";
    // The travel date prices the ticket only if it is filled in and the service says sales go by
    // travel date; otherwise the sale date is used. The same date feeds both the fare lookup and
    // the discount lookup, so the two stay consistent.
    const platform::TDateTime dataOperacao =
        Param.DataViagem.Value != 0 && ServicoVerificacoes().VendaPorDataViagemVigencia(Param.DataViagem)
            ? Param.DataViagem
            : Param.DataVenda;
    const int32_t tipoVeiculo = Precificacao().Linha.TipoVeiculo_Id(Linha.Categoria_Codigo());
    TTarifaClass pedido;
    pedido.FLinha = Linha.Linha_Codigo();
    pedido.FOrigem = Linha.Origem_Codigo();
    pedido.FDestino = Linha.Destino_Codigo();
    pedido.FEmbarque = Linha.Embarque_Codigo();
    pedido.FDesembarque = Linha.Desembarque_Codigo();
    pedido.FCategoria = Linha.Categoria_Codigo();
    pedido.FTipoVeiculo = tipoVeiculo;
    pedido.FDataOperacao = dataOperacao;
    pedido.FBuscarLinhaEstadual = true;
    std::unique_ptr<TTarifaClass> tarifa;
    if (!Precificacao().Calculo.BuscarTarifa(pedido, tarifa) || !tarifa) return tarifa ? tarifa->FMsgErro : pedido.FMsgErro;

    TDescontoBusca busca;
    busca.Tipos = "dtEfetivo,dtLimite";
    busca.DataViagem = Param.DataViagem;
    busca.DataVenda = dataOperacao;
    busca.Linha_Codigo = Linha.Linha_Codigo();
    busca.DataSaida = platform::DateOf(Linha.DataHoraSaida());
    busca.HoraSaida = platform::TimeOf(Linha.DataHoraSaida());
    busca.Horario_Sentido = Linha.Sentido();
    busca.Origem_Codigo = Linha.Origem_Codigo();
    busca.Destino_Codigo = Linha.Destino_Codigo();
    busca.Embarque_Codigo = Linha.Embarque_Codigo();
    busca.Desembarque_Codigo = Linha.Desembarque_Codigo();
    busca.Agencia_Codigo = Passagem.CodAgExt;
    busca.Funcionario_Id = Param.Funcionario_Id;
    busca.TipoVeiculo_Id = tipoVeiculo;
    int32_t poltrona = 0;
    platform::TryStrToInt(Linha.Poltrona(), poltrona);
    busca.Poltrona = poltrona;
    // Same net base that is handed to TarifaMinimaPermitida below; change both together, or the
    // discounts would be looked up for one fare and applied to another.
    busca.Tarifa = tarifa->FTarifa - tarifa->FDescontoRecurso;
    busca.Bilhete.Empresa = Linha.Bilhete_Empresa();
    busca.Bilhete.Modelo = Linha.Bilhete_Modelo();
    busca.Bilhete.Serie = Linha.Bilhete_Serie();
    platform::TryStrToInt(Linha.Bilhete_Numero(), busca.Bilhete.Numero);
    // The search answers inside busca itself: Efetivo, Autorizado and Limite are read from it
    // afterwards, so the criteria above must be set before this call.
    Precificacao().Desconto.Buscar(busca);

    const double minimo = TarifaMinimaPermitida(
        tarifa->FTarifa.ToDouble() - tarifa->FDescontoRecurso.ToDouble(), busca.Efetivo.ValorLiquido.ToDouble(),
        busca.Efetivo.Percentagem.ToDouble(), busca.Autorizado.ToDouble(), busca.Limite.Percentagem.ToDouble(),
        Param.TipoBilheteIdosoParcial);
    // Discounts already applied to this ticket are subtracted from its fare before comparing. The
    // number is padded with zeros to ten digits for this lookup, whereas the discount search above
    // takes it as an integer.
    const double aplicados = ServicoPassagem().TotalDescontoAplicadoPassagem(
        Linha.Bilhete_Empresa(), Linha.Bilhete_Modelo(), Linha.Bilhete_Serie(),
        PadZeros(Linha.Bilhete_Numero(), 10));
    // The tiny margin keeps binary rounding noise from refusing an exact match. With a minimum of
    // 72.00, a fare of 80.00 less 8.00 applied passes, while 80.00 less 8.01 gives 71.99 and is
    // refused.
    if (minimo > Passagem.Tarifa.ToDouble() - aplicados + 1e-9)
        return platform::Format("A tarifa da passagem %d está menor que o mínimo permitido para este horário.",
                                {platform::Variant(int64_t(busca.Bilhete.Numero))});
    return "";
}

// Returns normally only if no check refuses; the first failure ends it, so at most one refusal
// text is added. The fare check comes last, as it needs price and discount lookups.
void TGravacaoVenda::VerificarPassagemExistente(const TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                                const uCLPassagem::TConfirmacaoParam& Param, std::string& Msg,
                                                bool& Resultado) {
    // The parsed number serves the messages only; the checks themselves read the ticket and the
    // row.
    int32_t numero = 0;
    platform::TryStrToInt(Linha.Bilhete_Numero(), numero);
    auto texto = [&](const char* formato) {
        return platform::Format(formato, {platform::Variant(int64_t(numero))});
    };
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (Passagem.SitBilh == "C" || Passagem.SitBilh == "D") Recusar(Msg, Resultado, "Passagem cancelada ou devolvida.");
    if (Passagem.TipoBilh == "13")
        Recusar(Msg, Resultado, texto("A passagem %d não pode ser confirmada porque é de excesso de bagagem."));
    int32_t poltronaAtual = 0;
    platform::TryStrToInt(platform::Trim(Passagem.Poltrona), poltronaAtual);
    // A seat number above zero means the ticket is already marked. Since confirming writes the
    // row's seat into this field, a ticket confirmed with a numbered seat is refused if it comes
    // through again.
    if (poltronaAtual > 0)
        Recusar(Msg, Resultado, texto("A passagem %d não pode ser confirmada porque já está marcada."));
    // Refusal needs all the conditions at once: the user lacks the permission, the row has a
    // non-zero travel date, and its seat is null. A row with a seat, or one without a travel date,
    // passes whatever the permission.
    if (!ServicoVerificacoes().VerificarPermissao("actMarcarPassagemNaoEmbarcada", Param.Sessao.Usuario_Id) &&
        !Linha.DataHoraViagemNula() && Linha.DataHoraViagemNumero() != 0 && Linha.PoltronaNula())
        Recusar(Msg, Resultado, texto("A passagem %d não pode ser confirmada porque é uma passagem não embarcada."));
    // Boarding and landing points must equal those on the ticket. The rewrite in
    // ConfirmarPassagemExistente does not set these two fields, so a differing row would otherwise
    // leave the ticket at odds with its new trip.
    for (const auto& [atual, novo, nome] :
         {std::tuple{Passagem.CodEmb, Linha.Embarque_Codigo(), "o embarque"},
          std::tuple{Passagem.Desemb, Linha.Desembarque_Codigo(), "o desembarque"}})
        if (atual != novo)
            Recusar(Msg, Resultado,
                    platform::Format("Não é permitido alterar %s da passagem %d.",
                                     {platform::Variant(std::string(nome)), platform::Variant(int64_t(numero))}));

    // Free, child and courtesy kinds, connections and courtesy forms carry no minimum fare.
    const std::string modelo = platform::Trim(Passagem.Modelo);
    // The parameter may separate models by commas, spaces or both: "A, B C" yields A, B and C.
    // Empty pieces are skipped, otherwise a ticket with a blank model would match the gap after a
    // comma and count as courtesy.
    bool cortesia = false;
    for (const std::string& parte : platform::SplitString(ParametroGlobal().AsString("ModeloPassagemCortesia"), ","))
        for (const std::string& item : platform::SplitString(parte, " "))
            if (!item.empty() && item == modelo) cortesia = true;
    static const char* const kSemMinimo[] = {"05", "06", "08", "09", "10", "13", "14"};
    bool tipoSemMinimo = false;
    for (const char* t : kSemMinimo) tipoSemMinimo = tipoSemMinimo || platform::SameText(Passagem.TipoBilh, t);
    // Kind 11 is exempt only while its fare is zero; with any other fare it is held to the minimum
    // like an ordinary ticket.
    if ((Passagem.TipoBilh != "11" || Passagem.Tarifa != platform::Currency()) && !tipoSemMinimo &&
        !platform::SameText(modelo, "CONEXAO") && !cortesia) {
        // Stays true for trips that TrechoEstadual does not recognise, so those are checked
        // whatever the categories.
        bool verificar = true;
        if (ServicoApoioGravacao().TrechoEstadual(Linha.Embarque_Codigo(), Linha.Desembarque_Codigo())) {
            // Within RO only a move into a dearer category is held to the minimum.
            const std::string de = Passagem.Categ, para = Linha.Categoria_Codigo();
            auto em = [](const std::string& v, std::initializer_list<const char*> l) {
                for (const char* x : l)
                    if (platform::SameText(v, x)) return true;
                return false;
            };
            // From 02 to 03 or from 07 to 03 the fare is checked; from 07 to 02, from 03 to 07, or
            // with the category unchanged it is not. Passagem.Categ must still hold the old
            // category here.
            verificar = (em(de, {"01", "02", "05", "06"}) && em(para, {"07", "03"})) ||
                        (em(de, {"07"}) && em(para, {"03"}));
        }
        if (verificar) {
            const std::string falha = VerificarTarifaMinima(Passagem, Linha, Param);
            if (!falha.empty()) Recusar(Msg, Resultado, falha);
        }
    }
}

// Writes up to three records through one connection: the ticket, its fiscal-printer clone and a
// linked ticket. Passagem is changed in place. Nothing here commits or rolls back, so an exception
// in a later step leaves the earlier writes to whoever controls the connection.
void TGravacaoVenda::ConfirmarPassagemExistente(TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                                const uCLPassagem::TConfirmacaoParam& Param, const std::string& Sentido,
                                                const std::string& Poltrona, int32_t Venda_Id, std::string& Msg,
                                                bool& Resultado, int32_t& Passagem_Id) {
    // Must come before any rewriting: the checks compare the ticket's stored seat, category and
    // points with the row, and reescrever overwrites the seat and category.
    VerificarPassagemExistente(Passagem, Linha, Param, Msg, Resultado);
    // Shared by the three records. With completa true it also sets agency, passenger data and
    // NumRMD, which is done only for the ticket itself; the clone and the linked ticket keep what
    // they were loaded with. The company is a parameter because the clone belongs to the one on
    // its own form.
    auto reescrever = [&](TMSGPA50& p, bool completa, const std::string& empresa) {
        if (completa) p.Agencia = Param.Agencia_Codigo;
        p.Sentido = Sentido;
        p.Poltrona = Poltrona;
        p.Empresa = empresa;
        p.CodLin = p.Linha = Linha.Linha_Codigo();
        p.Categ = Linha.Categoria_Codigo();
        const platform::TDateTime saida = Linha.DataHoraSaida();
        const platform::TDateTime viagem = Linha.DataHoraViagem();
        // Departure is split into a date and a time, while Viagem keeps the whole value and
        // HorPart repeats its time part.
        p.Saida = platform::DateOf(saida);
        p.HorInic = platform::TimeOf(saida);
        p.Viagem = viagem;
        p.HorPart = platform::TimeOf(viagem);
        p.CodOrig = Linha.Origem_Codigo();
        p.CodDes = Linha.Destino_Codigo();
        if (completa) {
            p.NomePass = Linha.Passageiro_Nome();
            p.OrgExp = Linha.Passageiro_OrgaoExp();
            p.NumDoc = Linha.Passageiro_RG();
            p.Fone = Linha.Passageiro_Telefone();
            p.NumRMD = Param.NumeroRMD;
        }
        p.OpConfir = Param.Agente_CodigoSAT;
        p.MotViag = Param.Motivo_Codigo;
    };
    const platform::TDateTime saida = Linha.DataHoraSaida();
    // History text built once from the row, so each record written here carries the same trip
    // description.
    const std::string bloco = "Linha........: " + Linha.Linha_Codigo() + "\r\nDescrição....: " +
                              SMPrincipal()->Linha_Descricao(Linha.Linha_Codigo()) +
                              "\r\nData saída...: " + platform::DateToStr(saida) +
                              "\r\nHora saída...: " + platform::FormatDateTime("hh:nn", saida);
    auto historico = [&](int32_t id, const char* operacao) {
        return THistoricoPassagem(id, operacao, Param.Sessao.Seccionamento_Codigo, Param.Sessao.Seccionamento_Nome,
                                  Param.Sessao.Funcionario_CodigoSAT, Param.Sessao.Usuario_Login,
                                  Param.Sessao.Funcionario_NomeUsual, "", bloco);
    };
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    auto log = [&](const std::string& rotulo, const TMSGPA50& p) {
        VelumarServidor->LogServidor(rotulo + p.Modelo + " " + p.Serie + " " + p.Bilhete +
                                     " Venda = " + std::to_string(Venda_Id));
    };

    reescrever(Passagem, true, Linha.Empresa_Codigo());
    THistoricoPassagem h = historico(Passagem.Id, "Confirmação de passagem");
    // Passagem_Id is filled from this save alone; the clone and linked saves use throwaway
    // variables so the caller still gets the main ticket's id.
    ServicoPassagem().GravarMSGP50(Passagem, h, Passagem_Id, c);
    log("Atualizando passagem - ", Passagem);

    // Stays null unless the clone branch runs, which is how the linked-ticket step tells which
    // record is current.
    std::unique_ptr<TMSGPA50> atual;
    if (Param.VinculoECF_Aberto) {
        const TImpressoPersistent& clone = Param.ImpressoClone;
        // Mind the argument order: ClonarPassagem takes series before model, while
        // CarregarPassagemConfirmacao takes model before series. The clone is then reloaded by its
        // new key to get its own Id, which its history entry needs.
        ServicoPassagem().ClonarPassagem(Passagem.Empresa, Passagem.Serie, Passagem.Modelo, Passagem.Bilhete,
                               clone.Empresa_Codigo, clone.Serie_Codigo, clone.Modelo_Codigo,
                               std::to_string(clone.Bilhete_Numero), c);
        atual = ServicoPassagem().CarregarPassagemConfirmacao(clone.Empresa_Codigo, clone.Modelo_Codigo, clone.Serie_Codigo,
                                                    std::to_string(clone.Bilhete_Numero), c);
        if (!atual || atual->Id == 0) throw platform::Exception(kNaoEncontrada);
        reescrever(*atual, false, clone.Empresa_Codigo);
        THistoricoPassagem hc = historico(atual->Id, "Confirmação de passagem em aberto modelo ECF");
        int32_t idClone = 0;
        ServicoPassagem().GravarMSGP50(*atual, hc, idClone, c);
        log("Atualizando passagem modelo ECF - ", *atual);
        // The form is marked as used only after the clone's record has been saved, so a failure in
        // that save never reaches this point.
        ServicoImpressos().MarcarImpressoComoUtilizado(clone.Empresa_Codigo, clone.Modelo_Codigo, clone.Serie_Codigo,
                                                        clone.Bilhete_Numero, c);
    }
    // The linked ticket followed is that of the current record: the clone once step 8 ran.
    const TMSGPA50& corrente = atual ? *atual : Passagem;
    if (corrente.PassagemVinculada_Id > 0 && Param.PassagemVinculada_Gravar) {
        platform::Query dados(c);
        // The link holds only an Id, but the loader wants company, model, series and number, so
        // the key is fetched first.
        dados.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
        dados.ParamByName("Id").SetAsInteger(corrente.PassagemVinculada_Id);
        dados.Open();
        // No row, or a blank in any key part, skips the linked ticket silently. A complete key
        // that then fails to load raises an exception instead.
        if (!dados.IsEmpty() && !dados.FieldByName("Codigo").AsString().empty() &&
            !dados.FieldByName("Modelo").AsString().empty() && !dados.FieldByName("Serie").AsString().empty() &&
            !dados.FieldByName("Bilhete").AsString().empty()) {
            auto vinculada = ServicoPassagem().CarregarPassagemConfirmacao(
                dados.FieldByName("Codigo").AsString(), dados.FieldByName("Modelo").AsString(),
                dados.FieldByName("Serie").AsString(), dados.FieldByName("Bilhete").AsString(), c);
            if (!vinculada || vinculada->Id == 0) throw platform::Exception(kNaoEncontrada);
            reescrever(*vinculada, false, Linha.Empresa_Codigo());
            // The linked ticket takes its agency from the session, not from Param.Agencia_Codigo
            // as the main ticket does; reescrever with completa false leaves the field alone.
            vinculada->Agencia = Param.Sessao.Seccionamento_Codigo;
            THistoricoPassagem hv = historico(vinculada->Id, "Confirmação de passagem");
            int32_t idVinculada = 0;
            ServicoPassagem().GravarMSGP50(*vinculada, hv, idVinculada, c);
            log("Atualizando passagem - ", *vinculada);
        }
    }
}
