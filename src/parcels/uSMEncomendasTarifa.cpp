// uSMEncomendasTarifa: tariff, quotes and the authorised discount of the classic parcel
// module (see uSMEncomendas.h and uEncomendaRegras.h).
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uSMEncomendas.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

// Prices parcels: by saved parcel, by agency pair and distance, or with an authorised discount
// applied. The arithmetic and the discount rules live in the encomenda functions; the methods here
// pick the connection, gather the route and convert Currency to double where the signature asks
// for it. VerificarCortesia takes the route from the legs it receives, has the code checked and
// saves the parcel at the reduced price in one transaction. CalcularValorTarifa takes the discount
// off again when a parcel saved that way is priced anew.
double TSMEncomendas::CalcularTarifa(int32_t pEncomenda_Id) {
    return encomenda::CalcularTarifa(*ContextoDe(*this).ConexaoMysqlLeitura(), pEncomenda_Id).ToDouble();
}

void TSMEncomendas::CalcularValorTarifa(TEncomenda& Encomenda) {
    const encomenda::TRotaPernas rota = encomenda::RotaDasPernas(*ContextoDe(*this).ConexaoMysqlLeitura(), Encomenda.Id);
    // A parcel saved with an authorised discount is shown at its discounted price: the one
    // a save of it must carry.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The full price of the route for this sender is worked out first and the discount taken from
    // it. The ValorTarifa that came in is not used, so calling this twice does not discount twice.
    Encomenda.ValorTarifa = encomenda::MenosDescontoAutorizado(
        c, Encomenda.DescontoAutorizado_Id,
        encomenda::TarifaDaRota(c, rota.Inicial, rota.Final, rota.Distancia, IdDe(Encomenda.Remetente)));
}

double TSMEncomendas::ConsultarTarifa(int32_t pOrigem_Id, int32_t pDestino_Id, int32_t pKmTrecho,
                                      std::string& pPromocional) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlLeitura();
    platform::Currency valor;
    // A promotional price for the agency pair wins over distance; pKmTrecho counts only when there
    // is none. pPromocional tells the caller which of the two was used.
    if (encomenda::TarifaPromocional(c, pOrigem_Id, pDestino_Id, valor)) {
        pPromocional = "SIM";
        return valor.ToDouble();
    }
    pPromocional = "NÃO";
    return encomenda::TarifaPorDistancia(c, pKmTrecho).ToDouble();
}

double TSMEncomendas::ConsultarKmTrecho(int32_t pOrigem_Id, int32_t pDestino_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The OR accepts the section in either direction: asking for 5 to 9 also matches one stored as
    // 9 to 5.
    q->SetSQL("SELECT SUM(KmPisoTrecho.Km) AS Km FROM EncomendaExpedicao "
              "JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id "
              "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
              "JOIN Linha ON Linha.Id = Horario.Linha_Id "
              "JOIN ItinerarioLinha ON ItinerarioLinha.Linha_Id = Linha.Id "
              "JOIN KmPisoTrecho ON KmPisoTrecho.ItinerarioLinha_Id = ItinerarioLinha.Id "
              "WHERE (ItinerarioLinha.SeccionamentoInicial_Id = :Origem AND ItinerarioLinha.SeccionamentoFinal_Id = "
              ":Destino) OR (ItinerarioLinha.SeccionamentoInicial_Id = :Destino AND "
              "ItinerarioLinha.SeccionamentoFinal_Id = :Origem) "
              "GROUP BY EncomendaExpedicao.Encomenda_Id LIMIT 1");
    q->ParamByName("Origem").SetAsInteger(pOrigem_Id);
    q->ParamByName("Destino").SetAsInteger(pDestino_Id);
    q->Open();
    // No matching section gives no row, and sections with only null Km give a null sum; both
    // answer 0.0.
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0.0 : q->Fields(0).AsFloat();
}

void TSMEncomendas::VerificarCortesia(const std::string& Codigo, const std::shared_ptr<TEncomenda>& Encomenda,
                                      const boost::json::array& JSONExpedicao) {
    if (!Encomenda) RaiseError(encomenda::kMsgEncomendaNaoInformada);
    encomenda::TRotaCortesia rota;
    bool primeiro = true;
    // The route runs from the start of the first non-null leg to the end of the last one, so array
    // order matters: legs 1 to 2 and 2 to 3 give 1 to 3. FinalId is overwritten on each pass.
    for (const boost::json::value& j : JSONExpedicao) {
        if (j.is_null()) continue;
        TExpedicao x;
        platform::rpc::TransferFromJson(j, x);
        auto texto = [](const std::shared_ptr<TSeccionamento>& s) {
            return s ? s->Codigo + " - " + s->Descricao : std::string(" - ");
        };
        if (primeiro) {
            rota.InicialId = IdDe(x.Seccionamento_Inicial);
            rota.InicialTexto = texto(x.Seccionamento_Inicial);
            primeiro = false;
        }
        rota.FinalId = IdDe(x.Seccionamento_Final);
        rota.FinalTexto = texto(x.Seccionamento_Final);
    }
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // One whole attempt: check the code, then save the parcel with the new price and discount id.
    // It works on a copy, so a run that is rolled back leaves the original price for the next one.
    // If 100.00 became 90.00 and the transaction was lost, the retry starts from 100.00 again.
    auto aplicar = [&](platform::Connection& cx) {
        const auto aplicado = encomenda::VerificarDescontoAutorizado(cx, Codigo, IdDe(Encomenda->Remetente), rota,
                                                                     Encomenda->ValorTarifa);
        TEncomenda e = *Encomenda;
        e.ValorTarifa = aplicado.Tarifa;
        e.DescontoAutorizado_Id = aplicado.Id;
        Gravar(e, false, aplicado.Id);
        return e;
    };
    if (c.InTransaction()) {
        // Inside a caller's transaction a lost conflict is the caller's to run again.
        c.StartTransaction();
        // The caller's object changes only after the commit returns. The bare throw passes the
        // same exception on, so the outer transaction can still recognise a conflict.
        try {
            TEncomenda e = aplicar(c);
            c.Commit();
            *Encomenda = e;
        } catch (...) {
            c.Rollback();
            throw;
        }
        return;
    }
    // Two terminals using one code lock its row; the one that loses a deadlock runs again and
    // then finds the code used.
    *Encomenda = platform::RetryTransaction(c, "Desconto autorizado da encomenda", aplicar);
}
