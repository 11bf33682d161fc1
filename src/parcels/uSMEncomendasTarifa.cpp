// uSMEncomendasTarifa: tariff, quotes and the authorised discount of the classic parcel
// module (see uSMEncomendas.h and uEncomendaRegras.h).
#include "base/KaDialogs.h"
#include "host/uSMContainer.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uSMEncomendas.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

double TSMEncomendas::CalcularTarifa(int32_t pEncomenda_Id) {
    return encomenda::CalcularTarifa(pEncomenda_Id).ToDouble();
}

void TSMEncomendas::CalcularValorTarifa(TEncomenda& Encomenda) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL("SELECT EncomendaExpedicao.Seccionamento_Id_Inicial, SeccInicial.Codigo AS SeccInicial_Codigo, "
              "EncomendaExpedicao.Seccionamento_Id_Final, SeccFinal.Codigo AS SeccFinal_Codigo, "
              "Linha.Codigo AS Linha_Codigo "
              "FROM EncomendaExpedicao "
              "JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaExpedicao.Seccionamento_Id_Inicial "
              "JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaExpedicao.Seccionamento_Id_Final "
              "JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id "
              "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
              "JOIN Linha ON Linha.Id = Horario.Linha_Id "
              "WHERE EncomendaExpedicao.Encomenda_Id = :Id ORDER BY EncomendaExpedicao.Id");
    q->ParamByName("Id").SetAsInteger(Encomenda.Id);
    q->Open();
    int32_t inicial = 0, final = 0;
    double distancia = 0;
    auto km = Servidor().CriarADQueryLeitura();
    km->SetSQL("(SELECT Func_LinhaKmTotal(:Linha_Codigo,:Secc_Inicial,:Secc_Final) AS KmTrecho)");
    for (bool primeiro = true; !q->Eof(); q->Next(), primeiro = false) {
        if (primeiro) inicial = q->FieldByName("Seccionamento_Id_Inicial").AsInteger();
        final = q->FieldByName("Seccionamento_Id_Final").AsInteger();
        km->ParamByName("Linha_Codigo").SetAsString(q->FieldByName("Linha_Codigo").AsString());
        km->ParamByName("Secc_Inicial").SetAsString(q->FieldByName("SeccInicial_Codigo").AsString());
        km->ParamByName("Secc_Final").SetAsString(q->FieldByName("SeccFinal_Codigo").AsString());
        km->Open();
        distancia += km->Fields(0).AsFloat();
        km->Close();
    }
    Encomenda.ValorTarifa = encomenda::TarifaDaRota(*Servidor().ConexaoMysqlGravacao(), inicial, final, distancia,
                                                    IdDe(Encomenda.Remetente));
}

double TSMEncomendas::ConsultarTarifa(int32_t pOrigem_Id, int32_t pDestino_Id, int32_t pKmTrecho,
                                      std::string& pPromocional) {
    platform::Connection& c = *Servidor().ConexaoMysqlLeitura();
    platform::Currency valor;
    if (encomenda::TarifaPromocional(c, pOrigem_Id, pDestino_Id, valor)) {
        pPromocional = "SIM";
        return valor.ToDouble();
    }
    pPromocional = "NÃO";
    return encomenda::TarifaPorDistancia(c, pKmTrecho).ToDouble();
}

double TSMEncomendas::ConsultarKmTrecho(int32_t pOrigem_Id, int32_t pDestino_Id) {
    auto q = Servidor().CriarADQueryLeitura();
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
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0.0 : q->Fields(0).AsFloat();
}

void TSMEncomendas::VerificarCortesia(const std::string& Codigo, const std::shared_ptr<TEncomenda>& Encomenda,
                                      const boost::json::array& JSONExpedicao) {
    if (!Encomenda) RaiseError(encomenda::kMsgEncomendaNaoInformada);
    encomenda::TRotaCortesia rota;
    bool primeiro = true;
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
    platform::Connection& c = *Servidor().ConexaoMysqlGravacao();
    auto aplicar = [&](platform::Connection& cx) {
        const auto aplicado = encomenda::VerificarDescontoAutorizado(cx, Codigo, IdDe(Encomenda->Remetente), rota,
                                                                     Encomenda->ValorTarifa);
        TEncomenda e = *Encomenda;
        e.ValorTarifa = aplicado.Tarifa;
        e.DescontoAutorizado_Id = aplicado.Id;
        Gravar(e, false);
        return e;
    };
    if (c.InTransaction()) {
        // Inside a caller's transaction a lost conflict is the caller's to run again.
        c.StartTransaction();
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
