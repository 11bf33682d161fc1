// The dataset provider dspAlp over TCP: an ALP read with its nested details and totals
// (elderly totals with two discounts); a new itinerary with a "Limite" discount and stops
// getting its key in pId; the "Limite" row removed at 0; a "Recurso" discount saved twice
// kept as one row; an itinerary delete taking its rows; an ALP with a reservation kept;
// a refunded ALP refused; a terminal issuing an ALP in another agency's name refused.
#include <string>
#include <utility>
#include <vector>

#include "AlpTeste.h"

namespace alptest {
namespace {

using platform::DataPacket;
using platform::PacketField;
using platform::RowState;
using Valores = std::vector<std::pair<const char*, Variant>>;

std::vector<Variant> Linha(const std::vector<PacketField>& campos, const Valores& valores, RowState estado) {
    std::vector<Variant> linha(campos.size(), estado == RowState::Modified ? Variant() : Variant::Null());
    for (const auto& [nome, valor] : valores) {
        size_t i = 0;
        while (i < campos.size() && campos[i].Name != nome) ++i;
        if (i == campos.size()) throw std::runtime_error(std::string("campo ausente: ") + nome);
        linha[i] = valor;
    }
    return linha;
}

Variant Aninhado(std::shared_ptr<DataPacket> p) { return Variant(std::shared_ptr<const DataPacket>(std::move(p))); }

class AlpProvedorTest : public AlpTest {
protected:
    std::shared_ptr<const DataPacket> Ler(int64_t alp) {
        auto r = Pdv.Call("TSMAlp", "AS_GetRecords", {"dspAlp", -1, 0, "", json::array{alp}, nullptr});
        return velumar::test::PacoteDe(r.Result);
    }
    // Applies the delta: the error count and the answer packet (null when none).
    std::pair<int64_t, std::shared_ptr<const DataPacket>> Aplicar(const DataPacket& delta) {
        auto r = Pdv.Call("TSMAlp", "AS_ApplyUpdates", {"dspAlp", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        std::shared_ptr<const DataPacket> resposta;
        if (r.Result.is_object() && r.Result.as_object().contains("packet")) resposta = velumar::test::PacoteDe(r.Result);
        return {r.Out[0].as_int64(), resposta};
    }
    static std::string ErroDe(const DataPacket& p) {
        for (size_t r = 0; r < p.RowCount(); ++r) {
            const Variant& m = p.Value(r, "ERROR_MESSAGE");
            if (!m.IsEmpty()) return m.AsString();
            for (size_t f = 0; f < p.FieldCount(); ++f)
                if (auto n = p.Nested(r, f)) {
                    std::string e = ErroDe(*n);
                    if (!e.empty()) return e;
                }
        }
        return {};
    }
    const std::vector<PacketField>& Campos(const DataPacket& modelo, const char* detalhe = nullptr) {
        return detalhe ? modelo.Field(modelo.FieldIndexOf(detalhe)).Fields : modelo.Fields();
    }
    // A delta whose master is the ALP as read, unchanged, carrying itinerary rows.
    DataPacket NoAlp(const DataPacket& lido, std::shared_ptr<DataPacket> itinerarios) {
        DataPacket delta(lido.Fields());
        std::vector<Variant> linha(lido.Row(0).begin(), lido.Row(0).end());
        for (size_t f = 0; f < lido.FieldCount(); ++f)
            if (lido.Field(f).Type == platform::FieldType::DataSet) linha[f] = Variant::Null();
        linha[lido.FieldIndexOf("ADQItinerario")] = Aninhado(std::move(itinerarios));
        delta.AppendRow(std::move(linha), RowState::Unmodified);
        return delta;
    }
    // A modification of the ALP's first itinerary as read (or of `dono`'s, an ALP read
    // too, carried under `lido`'s root).
    DataPacket ItinerarioAlterado(const DataPacket& lido, const Valores& valores, const DataPacket* dono = nullptr) {
        const DataPacket& de = dono ? *dono : lido;
        auto its = de.Nested(0, de.FieldIndexOf("ADQItinerario"));
        auto d = std::make_shared<DataPacket>(its->Fields());
        std::vector<Variant> original(its->Row(0).begin(), its->Row(0).end());
        original[its->FieldIndexOf("ADQReserva")] = Variant::Null();
        d->AppendRow(original, RowState::Original);
        d->AppendRow(Linha(its->Fields(), valores, RowState::Modified), RowState::Modified);
        return NoAlp(lido, d);
    }
    std::string Descontos(int64_t itinerario) {
        return Valor("SELECT IFNULL(GROUP_CONCAT(CONCAT(Tipo, ':', TipoTarifa, ':', Valor) ORDER BY Tipo, Id), '-') "
                     "FROM VRK.AlpPassagemDesconto WHERE AlpPassagem_Id = " + std::to_string(itinerario));
    }
};

TEST_F(AlpProvedorTest, AnAlpWithItsDetailsAndTotals) {
    const int32_t alp = Alp("Agência", 0, true);
    db->ExecSQL("UPDATE VRK.Alp SET ValorDinheiro = 10, ValorDespesa = 5, ValorDesconto = 2 WHERE Id = " +
                std::to_string(alp));
    const int32_t i = Itinerario(alp, 100, 2);
    // Two discount rows and two additions: the elderly total sums them.
    dados->Inserir("VRK.AlpPassagemDesconto", {{"AlpPassagem_Id", V(i)}, {"Tipo", V("Recurso")}, {"TipoTarifa", V("Cheia")}, {"Valor", Variant(3.0)}});
    dados->Inserir("VRK.AlpPassagemDesconto", {{"AlpPassagem_Id", V(i)}, {"Tipo", V("Limite")}, {"TipoTarifa", V("Líquida")}, {"Valor", Variant(2.0)}});
    dados->Inserir("VRK.AlpPassagemAdicional", {{"AlpPassagem_Id", V(i)}, {"TipoAdicionalTarifa_Id", V(4)}, {"Valor", Variant(1.5)}});
    dados->Inserir("VRK.AlpPassagemAdicional", {{"AlpPassagem_Id", V(i)}, {"TipoAdicionalTarifa_Id", V(3)}, {"Valor", Variant(0.5)}});
    dados->Inserir("VRK.AlpPassagemRecurso", {{"AlpPassagem_Id", V(i)}, {"Seccionamento_Id_Embarque", V(1)}, {"Seccionamento_Id_Desembarque", V(2203)}});
    const int32_t reserva = dados->Inserir("VRK.AlpPassagemReserva", {{"AlpPassagem_Id", V(i)}, {"MSGPA50_Id", V(64001)}});

    auto p = Ler(alp);
    ASSERT_EQ(p->RowCount(), 1u);
    // (100 - 5 + 0 + 5 + 2) x 2
    EXPECT_DOUBLE_EQ(p->Value(0, "TotalPassagens").AsFloat(), 204.0);
    EXPECT_DOUBLE_EQ(p->Value(0, "Total").AsFloat(), 204.0 + 10 + 5 - 2);
    EXPECT_EQ(p->Value(0, "QtdItinerario").AsLargeInt(), 1);
    EXPECT_EQ(p->Value(0, "pId").AsLargeInt(), 0);
    EXPECT_EQ(p->Value(0, "AgenciaEmitente_Codigo").AsString(), agenciaCodigo);
    EXPECT_EQ(p->Value(0, "Pessoa_Nome_Cliente").AsString(), "Cliente ALP Demonstração");
    EXPECT_EQ(p->Value(0, "EstornoSite").AsString(), "NÃO");
    auto its = p->Nested(0, p->FieldIndexOf("ADQItinerario"));
    ASSERT_EQ(its->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(its->Value(0, "DescontoRecurso").AsFloat(), 3.0);
    EXPECT_DOUBLE_EQ(its->Value(0, "DescontoLimite").AsFloat(), 2.0);
    EXPECT_EQ(its->Value(0, "DescontoLimite_Tipo").AsString(), "Líquida");
    EXPECT_DOUBLE_EQ(its->Value(0, "Adicional").AsFloat(), 2.0);
    EXPECT_DOUBLE_EQ(its->Value(0, "Total").AsFloat(), 204.0);
    EXPECT_EQ(its->Value(0, "Embarque_Codigo").AsString(), "0001");
    auto reservas = its->Nested(0, its->FieldIndexOf("ADQReserva"));
    ASSERT_EQ(reservas->RowCount(), 1u);
    EXPECT_EQ(reservas->Value(0, "Id").AsLargeInt(), reserva);
    EXPECT_EQ(reservas->Value(0, "Modelo").AsString(), "RESERVA");
    EXPECT_EQ(reservas->Value(0, "Situacao").AsString(), "Normal");
    for (const char* d : {"ADQAlpManual", "ADQContraPartida", "ADQValidade", "ADQDevolucao", "ADQPassagem", "ADQContestada"})
        EXPECT_GE(p->FieldIndex(d), 0) << d;

    // The ALP still holds a reservation: it is not deleted.
    DataPacket apagar(p->Fields());
    std::vector<Variant> linha(p->Row(0).begin(), p->Row(0).end());
    for (size_t f = 0; f < p->FieldCount(); ++f)
        if (p->Field(f).Type == platform::FieldType::DataSet) linha[f] = Variant::Null();
    apagar.AppendRow(linha, RowState::Deleted);
    auto [erros, resposta] = Aplicar(apagar);
    EXPECT_EQ(erros, 1);
    ASSERT_TRUE(resposta);
    EXPECT_EQ(ErroDe(*resposta), "É necessário desmarcar a(s) reserva(s) desta alp antes de exclui-la");
    EXPECT_EQ(Contar("VRK.Alp WHERE Id = " + std::to_string(alp)), 1);
}

TEST_F(AlpProvedorTest, ItineraryEditsKeepTheirDiscountsAndStops) {
    const int32_t alp = Alp("Agência");
    auto lido = Ler(alp);
    auto its = std::make_shared<DataPacket>(Campos(*lido, "ADQItinerario"));
    auto reservas = std::make_shared<DataPacket>(its->Field(its->FieldIndexOf("ADQReserva")).Fields);
    reservas->AppendRow(Linha(reservas->Fields(), {{"Id", Variant(int64_t(-1))}, {"MSGPA50_Id", V(64001)}}, RowState::Inserted),
                        RowState::Inserted);
    its->AppendRow(Linha(its->Fields(),
                         {{"Id", Variant(int64_t(-1))}, {"Quantidade", V(1)}, {"Seccionamento_Id_Origem", V(1)},
                          {"Seccionamento_Id_Destino", V(2203)}, {"Viagem_Id", V(4001)}, {"Tarifa", Variant(80.0)},
                          {"DescontoLimite", Variant(5.0)}, {"DescontoLimite_Tipo", V("Cheia")},
                          {"Seccionamento_Id_Embarque", V(1)}, {"Seccionamento_Id_Desembarque", V(2203)},
                          {"ADQReserva", Aninhado(reservas)}},
                         RowState::Inserted),
                   RowState::Inserted);
    auto [erros, resposta] = Aplicar(NoAlp(*lido, its));
    ASSERT_EQ(erros, 0) << (resposta ? ErroDe(*resposta) : "");
    ASSERT_TRUE(resposta);
    auto itResp = resposta->Nested(0, resposta->FieldIndexOf("ADQItinerario"));
    ASSERT_TRUE(itResp);
    const int64_t novo = itResp->Value(0, "pId").AsLargeInt();
    EXPECT_GT(novo, 0);
    EXPECT_EQ(Valor("SELECT Alp_Id FROM VRK.AlpPassagem WHERE Id = " + std::to_string(novo)), std::to_string(alp));
    auto resResp = itResp->Nested(0, itResp->FieldIndexOf("ADQReserva"));
    ASSERT_TRUE(resResp);
    EXPECT_EQ(Valor("SELECT AlpPassagem_Id FROM VRK.AlpPassagemReserva WHERE Id = " +
                    std::to_string(resResp->Value(0, "pId").AsLargeInt())),
              std::to_string(novo));
    EXPECT_EQ(Descontos(novo), "Limite:Cheia:5.00");
    EXPECT_EQ(Valor("SELECT CONCAT(Seccionamento_Id_Embarque, '-', Seccionamento_Id_Desembarque) FROM "
                    "VRK.AlpPassagemRecurso WHERE AlpPassagem_Id = " + std::to_string(novo)),
              "1-2203");

    // "Recurso" saved twice: one row, the last value.
    for (double recurso : {4.0, 6.0}) {
        auto [e, r] = Aplicar(ItinerarioAlterado(*Ler(alp), {{"DescontoRecurso", Variant(recurso)}}));
        ASSERT_EQ(e, 0) << (r ? ErroDe(*r) : "");
    }
    EXPECT_EQ(Descontos(novo), "Limite:Cheia:5.00,Recurso:Cheia:6.00");
    // "Limite" at 0 goes; the stops follow the itinerary.
    {
        auto [e, r] = Aplicar(ItinerarioAlterado(*Ler(alp), {{"DescontoLimite", Variant(0.0)}, {"Seccionamento_Id_Embarque", V(2202)}}));
        ASSERT_EQ(e, 0) << (r ? ErroDe(*r) : "");
    }
    EXPECT_EQ(Descontos(novo), "Recurso:Cheia:6.00");
    EXPECT_EQ(Valor("SELECT Seccionamento_Id_Embarque FROM VRK.AlpPassagemRecurso WHERE AlpPassagem_Id = " +
                    std::to_string(novo)),
              "2202");

    // A refunded ALP is read-only.
    dados->Inserir("VRK.AlpDevolucao", {{"Alp_Id", V(alp)}, {"Situacao", V(1)}});
    {
        auto [e, r] = Aplicar(ItinerarioAlterado(*Ler(alp), {{"Tarifa", Variant(1.0)}}));
        EXPECT_EQ(e, 1);
        ASSERT_TRUE(r);
        EXPECT_EQ(ErroDe(*r), "Esta Alp já foi devolvida, não é possível ser alterada.");
    }
    EXPECT_EQ(Valor("SELECT Tarifa FROM VRK.AlpPassagem WHERE Id = " + std::to_string(novo)), "80");
    db->ExecSQL("DELETE FROM VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp));

    // Deleting the itinerary takes its stops, discounts, additions, passengers and reservations.
    auto atual = Ler(alp);
    auto itsAtual = atual->Nested(0, atual->FieldIndexOf("ADQItinerario"));
    auto d = std::make_shared<DataPacket>(itsAtual->Fields());
    std::vector<Variant> row(itsAtual->Row(0).begin(), itsAtual->Row(0).end());
    row[itsAtual->FieldIndexOf("ADQReserva")] = Variant::Null();
    d->AppendRow(row, RowState::Deleted);
    {
        auto [e, r] = Aplicar(NoAlp(*atual, d));
        ASSERT_EQ(e, 0) << (r ? ErroDe(*r) : "");
    }
    for (const char* t : {"AlpPassagem WHERE Id", "AlpPassagemRecurso WHERE AlpPassagem_Id",
                          "AlpPassagemDesconto WHERE AlpPassagem_Id", "AlpPassagemReserva WHERE AlpPassagem_Id"})
        EXPECT_EQ(Contar(std::string("VRK.") + t + " = " + std::to_string(novo)), 0) << t;
}

// An ALP already recorded, with everything under it, is changed through the provider only
// by its issuing agency, and never handed to another agency's books; an ALP that records no
// issuing agency is no one's to change. A refused change writes nothing.
TEST_F(AlpProvedorTest, AnAlpIsChangedOnlyByItsIssuingAgency) {
    const std::string alheia = "Operação recusada: a ALP pertence a outro seccionamento.";
    auto alterado = [&](const DataPacket& lido, const Valores& valores) {
        DataPacket delta(lido.Fields());
        std::vector<Variant> original(lido.Row(0).begin(), lido.Row(0).end());
        for (size_t f = 0; f < lido.FieldCount(); ++f)
            if (lido.Field(f).Type == platform::FieldType::DataSet) original[f] = Variant::Null();
        delta.AppendRow(original, RowState::Original);
        delta.AppendRow(Linha(lido.Fields(), valores, RowState::Modified), RowState::Modified);
        return delta;
    };
    const struct Caso {
        const char* nome;
        const char* emitente;  // the ALP's issuing agency as recorded ("" keeps the test's)
        bool itinerario;       // the change is to its itinerary, else to the ALP row
        Valores valores;
        std::string erro;
    } casos[] = {
        {"ALP de outra agência", "1", false, {{"Obs", V("alterada")}}, alheia},
        {"itinerário de ALP de outra agência", "1", true, {{"Tarifa", Variant(0.01)}}, alheia},
        {"ALP sem agência emitente", "NULL", false, {{"Obs", V("alterada")}}, alheia},
        {"ALP passada a outra agência", "", false, {{"AgenciaEmitente_Id", V(1)}},
         "Operação recusada: a sessão pertence a outro seccionamento."},
        // The flow it must not break: the agency changes its own ALP.
        {"ALP da própria agência", "", false, {{"Obs", V("alterada")}}, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t alp = Alp("Agência");
        Itinerario(alp, 50.0);
        const std::string id = std::to_string(alp);
        auto lido = Ler(alp);
        if (*c.emitente) db->ExecSQL(std::string("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaEmitente = ") + c.emitente +
                                     " WHERE Id = " + id);
        const std::string estado = "SELECT CONCAT(IFNULL(Seccionamento_Id_AgenciaEmitente, '-'), '|', IFNULL(Obs, '-'), "
                                   "'|', (SELECT MIN(Tarifa) FROM VRK.AlpPassagem WHERE Alp_Id = Alp.Id)) FROM VRK.Alp "
                                   "WHERE Id = " + id;
        const std::string antes = Valor(estado);
        auto [e, r] = Aplicar(c.itinerario ? ItinerarioAlterado(*lido, c.valores) : alterado(*lido, c.valores));
        if (c.erro.empty()) {
            EXPECT_EQ(e, 0) << (r ? ErroDe(*r) : "");
            EXPECT_EQ(Valor(estado), std::to_string(agencia) + "|alterada|50.00");
        } else {
            EXPECT_EQ(e, 1);
            ASSERT_TRUE(r);
            EXPECT_EQ(ErroDe(*r), c.erro);
            EXPECT_EQ(Valor(estado), antes);
        }
    }
}

TEST_F(AlpProvedorTest, ATerminalIssuesInItsOwnName) {
    auto lido = Ler(0);
    auto fazer = [&](int32_t agenciaEmitente, int32_t agente) {
        DataPacket delta(lido->Fields());
        delta.AppendRow(Linha(lido->Fields(),
                              {{"Id", Variant(int64_t(-1))}, {"Tipo", V("Agência")}, {"Informatizada", V(1)},
                               {"Idoso", V(0)}, {"Confirmada", V(0)}, {"DataOperacao", Variant(platform::EncodeDate(2026, 12, 1))},
                               {"DataRegistro", Variant(platform::EncodeDate(2026, 12, 1))},
                               {"HoraRegistro", Variant(platform::EncodeTime(10, 0, 0))},
                               {"AgenciaEmitente_Id", V(agenciaEmitente)}, {"AgenciaDestino_Id", V(4001)},
                               {"AgenteEmitente_Id", V(agente)}, {"DataValidade", Variant(platform::EncodeDate(2027, 1, 31))},
                               {"ValorDespesa", Variant(0.0)}, {"ValorDinheiro", Variant(0.0)}},
                              RowState::Inserted),
                        RowState::Inserted);
        return Aplicar(delta);
    };
    {
        auto [e, r] = fazer(1, 3001);
        EXPECT_EQ(e, 1);
        ASSERT_TRUE(r);
        EXPECT_EQ(ErroDe(*r), "Operação recusada: a sessão pertence a outro seccionamento.");
    }
    {
        auto [e, r] = fazer(agencia, 3102);
        EXPECT_EQ(e, 1);
        ASSERT_TRUE(r);
        EXPECT_EQ(ErroDe(*r), "Operação recusada: o agente emitente não é o usuário da sessão.");
    }
    auto [e, r] = fazer(agencia, 3001);
    ASSERT_EQ(e, 0) << (r ? ErroDe(*r) : "");
    ASSERT_TRUE(r);
    const int64_t novo = r->Value(0, "pId").AsLargeInt();
    ASSERT_GT(novo, 0);
    Limpeza.push_back("DELETE FROM VRK.Alp WHERE Id = " + std::to_string(novo));
    EXPECT_EQ(Valor("SELECT Seccionamento_Id_AgenciaEmitente FROM VRK.Alp WHERE Id = " + std::to_string(novo)),
              std::to_string(agencia));
}

// The provider judges a delta by its root, and finds each detail row by its own id: a root
// naming an ALP id that names no ALP (one the database handed out and that was deleted, so
// no ALP takes it again: another agency's next ALP would have been born with it) takes no
// itinerary, and a root of the agency's own ALP does not reach another agency's itinerary
// through a detail row's id. A history line on another agency's ALP is refused too. Each
// refusal writes nothing; the same writes on the agency's own ALP pass.
TEST_F(AlpProvedorTest, DeltasAndHistoryReachingRowsOfNoOrAnotherAgencysAlpAreRefused) {
    auto novoItinerario = [&](const DataPacket& lido) {
        auto its = std::make_shared<DataPacket>(Campos(lido, "ADQItinerario"));
        its->AppendRow(Linha(its->Fields(),
                             {{"Id", Variant(int64_t(-1))}, {"Quantidade", V(40)}, {"Seccionamento_Id_Origem", V(1)},
                              {"Seccionamento_Id_Destino", V(2203)}, {"Viagem_Id", V(4001)}, {"Tarifa", Variant(0.01)},
                              {"Seccionamento_Id_Embarque", V(1)}, {"Seccionamento_Id_Desembarque", V(2203)}},
                             RowState::Inserted),
                       RowState::Inserted);
        return NoAlp(lido, its);
    };
    auto tarifas = [&](int32_t alp) {
        return Valor("SELECT CONCAT(COUNT(*), '|', IFNULL(MIN(Tarifa), '-')) FROM VRK.AlpPassagem WHERE Alp_Id = " +
                     std::to_string(alp));
    };
    auto recusa = [&](const DataPacket& delta) {
        auto [e, r] = Aplicar(delta);
        return e == 1 && r ? ErroDe(*r) : "aplicado";
    };

    // A root naming no ALP.
    const int32_t nenhuma = Alp("Agência");
    auto lidaNenhuma = Ler(nenhuma);
    db->ExecSQL("DELETE FROM VRK.Alp WHERE Id = " + std::to_string(nenhuma));
    Limpeza.push_back("DELETE FROM VRK.AlpPassagem WHERE Alp_Id = " + std::to_string(nenhuma));
    EXPECT_EQ(recusa(novoItinerario(*lidaNenhuma)).rfind("Operação recusada:", 0), 0u);
    EXPECT_EQ(tarifas(nenhuma), "0|-");

    // Another agency's itinerary under the agency's own root.
    const int32_t propria = Alp("Agência"), alheia = Alp("Agência");
    Itinerario(propria, 50.0);
    Itinerario(alheia, 50.0);
    auto lidaPropria = Ler(propria), lidaAlheia = Ler(alheia);
    db->ExecSQL("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaEmitente = 1 WHERE Id = " + std::to_string(alheia));
    const std::string recusaItinerario =
        recusa(ItinerarioAlterado(*lidaPropria, {{"Tarifa", Variant(0.01)}}, lidaAlheia.get()));
    EXPECT_EQ(recusaItinerario.rfind("Operação recusada:", 0), 0u) << recusaItinerario;
    EXPECT_EQ(tarifas(alheia), "1|50.00");

    // A history line on another agency's ALP.
    const std::string marca = dados->Codigo("H");
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Valor = '" + marca + "'");
    auto historico = [&](int32_t alp) {
        try {
            Pdv.Call("TSMAlp", "LogHistorico", {"Alteração", "ALP", "Obs", marca, alp, 1, Operador.Usuario_Id});
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return std::string();
    };
    auto linhas = [&](int32_t alp) {
        return Valor("SELECT COUNT(*) FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " +
                     std::to_string(alp) + " AND Valor = '" + marca + "'");
    };
    EXPECT_EQ(historico(alheia).rfind("Operação recusada:", 0), 0u);
    EXPECT_EQ(linhas(alheia), "0");

    // The flows they must not break: the agency's own ALP takes a new itinerary, a change
    // of its own itinerary and a history line.
    EXPECT_EQ(recusa(novoItinerario(*lidaPropria)), "aplicado");
    EXPECT_EQ(tarifas(propria), "2|0.01");
    const int32_t outraPropria = Alp("Agência");
    Itinerario(outraPropria, 50.0);
    auto lidaOutraPropria = Ler(outraPropria);
    EXPECT_EQ(recusa(ItinerarioAlterado(*lidaOutraPropria, {{"Tarifa", Variant(0.01)}})), "aplicado");
    EXPECT_EQ(tarifas(outraPropria), "1|0.01");
    EXPECT_EQ(historico(propria), "");
    EXPECT_EQ(linhas(propria), "1");
}

}  // namespace
}  // namespace alptest
