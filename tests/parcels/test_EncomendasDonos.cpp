// Whose parcel a write touches, over TCP as a cashier of the demo agency 0001: every write
// that names another agency's parcel (or one that records no agency), or puts a parcel in
// another agency's or agent's name, is refused with nothing written, beside the same write
// on the cashier's own parcel, which goes through. The cash date of a parcel is a
// back-office correction: a plain operator is refused, the administrator moves it.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncomendasTeste.h"
#include "platform/packet/DataPacket.h"

namespace encomendadonos {

using namespace encomendatest;
using platform::DataPacket;
using platform::RowState;
using platform::Variant;

// These texts are compared whole with what the server answers, accents and full stop included. The
// first is expected where the stored parcel belongs elsewhere, the other two where the data sent
// names another agency or another agent.
const char* const kOutraEncomenda = "Operação recusada: a encomenda pertence a outro seccionamento.";
const char* const kOutroSeccionamento = "Operação recusada: a sessão pertence a outro seccionamento.";
const char* const kOutroUsuario = "Operação recusada: a sessão pertence a outro usuário.";

std::string Num(int64_t v) { return std::to_string(v); }

// Fixture for writes over parcels the cashier could not have registered. Such rows go in through
// db, because the server refuses a registration under another agency, as the cases below check.
class EncomendasDonosTest : public EncomendasTest {
protected:
    // A parcel written straight to the table, of agency `agencia` (0: none recorded).
    int32_t EncomendaDe(int32_t agencia) {
        // The agent is the cashier's own kAgente whatever the agency, so a refusal on this parcel
        // can only be traced to the agency. The remark 'intacta' differs from every remark the
        // cases send, so a write that got through would show in Estado.
        db->ExecSQL("INSERT INTO VRK.Encomenda (Seccionamento_Id_AgenciaEmitente, Pessoa_Id_AgenteEmitente, "
                    "Pessoa_Id_Remetente, Pessoa_Nome_Destinatario, DataRegistro, HoraRegistro, ValorTarifa, Obs) "
                    "VALUES (" + Num(agencia) + ", " + Num(kAgente) + ", " + Num(kRemetente) +
                    ", 'Alheio', '2031-03-09', '14:30:00', 25.55, 'intacta')");
        // Read straight after the INSERT, before another statement on the connection can replace
        // the value.
        const int32_t id = int32_t(db->LastInsertId());
        Remover(id);
        return id;
    }
    // The leg ends at E702 while the cases that move a leg send E703, so a move that went through
    // changes the final section that Estado reports.
    int32_t PernaDe(int32_t encomenda) {
        db->ExecSQL("INSERT INTO VRK.EncomendaExpedicao (Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, "
                    "Seccionamento_Id_Final) VALUES (" + Num(encomenda) + ", " + Num(kViagem) + ", " + Num(kE701) +
                    ", " + Num(kE702) + ")");
        return int32_t(db->LastInsertId());
    }
    // Everything a write could change on a parcel: its row, its legs and its return.
    std::string Estado(int32_t id) {
        // Folds the legs into one value, each as Id:Viagem_Id:final section, ordered by Id so that
        // two readings of the same legs compare equal. A new, deleted or moved leg changes that
        // value, and a new return changes the count. IFNULL makes an empty remark or cash date
        // read as '-'.
        return Linha("SELECT Seccionamento_Id_AgenciaEmitente, Pessoa_Id_AgenteEmitente, IFNULL(Obs, '-'), "
                     "ValorTarifa, IFNULL(DataCaixa, '-'), (SELECT GROUP_CONCAT(CONCAT(Id, ':', Viagem_Id, ':', "
                     "Seccionamento_Id_Final) ORDER BY Id) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " +
                     Num(id) + "), (SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE Encomenda_Id = " + Num(id) +
                     ") FROM VRK.Encomenda WHERE Id = " + Num(id));
    }
    // One row for a leg E701 to E703. The two section columns are parameters because the modules
    // name them differently: Seccionamento_Inicial_Codigo for TSMEncomendas, SeccInicial_Codigo
    // for TSMEncomendaOO. The cases pass id 0 for a new leg and an existing leg's id to move it.
    json::value PacotePernas(const char* ini, const char* fim, int32_t id, int32_t encomenda) {
        DataPacket p;
        // Only the first element spells out std::pair; the braces after it take the type deduced
        // from that one, so it has to stay first or hand the spelling on.
        for (auto [n, t] : {std::pair{"Id", platform::FieldType::Integer},
                            {"Encomenda_Id", platform::FieldType::Integer}, {"Viagem_Id", platform::FieldType::Integer},
                            {ini, platform::FieldType::String}, {fim, platform::FieldType::String}}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = t;
            f.Size = t == platform::FieldType::String ? 10 : 0;
            p.AddField(f);
        }
        // Values go by position and must follow the order in which the fields were added above.
        p.AppendRow({Variant(int64_t(id)), Variant(int64_t(encomenda)), Variant(int64_t(kViagem)), Variant("E701"),
                     Variant("E703")});
        return json::object{{"packet", p.ToXml()}};
    }
    // With the defaults this is a write the cashier may make, so each case spoils one thing: the
    // id, the agency or the agent. Alterada(alheia) still claims the cashier's agency and agent,
    // so its refusal has to come from the agency stored with the parcel, not from the data sent.
    TEncomenda Alterada(int32_t id, int32_t agencia = kAgenciaOperador, int32_t agente = kAgente) {
        TEncomenda e = NovaEncomenda(kRemetente);
        e.Id = id;
        e.AgenciaEmitente->Id = agencia;
        e.AgenteEmitente->Id = agente;
        e.Obs = "alterada";
        e.ValorTarifa = platform::Currency::FromDouble(25.55);
        return e;
    }
};

// The call is held back in chamada so that the loop can read the state just before it runs. With
// alvo 0 a refusal is checked by its text and by the count of 'registro alheio' rows alone.
struct Caso {
    const char* nome;
    std::function<std::string()> chamada;  // the server's error text, "" when it answered
    std::string esperado;                  // "" for the cashier's own write, which must go through
    int32_t alvo;                          // the parcel whose state a refusal leaves unchanged
};

TEST_F(EncomendasDonosTest, WritesOnAnotherAgencysParcelAreRefusedAndTheCashiersOwnGoThrough) {
    const int32_t alheia = EncomendaDe(kE702);
    const int32_t pernaAlheia = PernaDe(alheia);
    const int32_t semAgencia = EncomendaDe(0);
    const int32_t pernaSemAgencia = PernaDe(semAgencia);
    const int32_t propria = Registrar(NovaEncomenda(kRemetente));
    const int32_t pernaPropria = PernaDe(propria);
    // The return gets a parcel of its own, so it cannot influence the cases that update propria or
    // move its leg.
    const int32_t propriaDevolvida = Registrar(NovaEncomenda(kRemetente));

    // metodo and args are captured by copy because the returned lambda runs in the loop, long
    // after this call has ended; by reference they would dangle.
    auto classico = [&](const char* metodo, json::array args) {
        return [&, metodo, args] { return ErroEm("TSMEncomendas", metodo, args); };
    };
    auto entidade = [&](const char* metodo, json::array args) {
        return [&, metodo, args] { return ErroEm("TSMEncomendaOO", metodo, args); };
    };
    // The parcel is turned into JSON here, at once, so a temporary from Alterada may die before
    // the call is made.
    auto salvar = [&](const TEncomenda& e) {
        return classico("InserirAtualizarEncomenda", {platform::rpc::TransferToJson(e)});
    };
    // Loads the cashier's parcel when the case runs, so it includes what earlier cases wrote, and
    // sends it under the given id. For alheia the content is wholly the cashier's and only the id
    // points elsewhere, which checks that the server looks up the stored parcel.
    auto executar = [&](int32_t id) {
        return [&, id] {
            TCLEncomenda e = CarregarOO(propria);
            e.Id = id;
            e.Obs = "pela entidade";
            e.UsuarioHistorico = kUsuario;
            return ErroEm("TSMEncomendaOO", "Execute", {platform::rpc::TransferToJson(e)});
        };
    };
    // Sends a parcel with just its id filled in, so the server has to find the agency by that id.
    auto devolver = [&](int32_t id) {
        TEncomenda e;
        e.Id = id;
        return classico("DevolverEncomenda", {"motivo", platform::rpc::TransferToJson(e)});
    };
    auto devolucaoOO = [&](int32_t id) {
        TCLEncomendaDevolucao d;
        d.Encomenda_Id = id;
        d.Pessoa_Id_AgenteEmitente = kAgente;
        d.Motivo = "motivo";
        d.UsuarioHistorico = kUsuario;
        return entidade("DevolucaoEncomenda", {platform::rpc::TransferToJson(d)});
    };
    // Two registrations with one wrong field each, the agency or the agent. Neither has an id to
    // check afterwards, so the remark 'registro alheio' marks them for the count in the loop.
    TEncomenda outraAgencia = NovaEncomenda(kRemetente);
    outraAgencia.AgenciaEmitente->Id = kE702;
    outraAgencia.Obs = "registro alheio";
    TEncomenda outroAgente = NovaEncomenda(kRemetente);
    outroAgente.AgenteEmitente->Id = kRemetente;
    outroAgente.Obs = "registro alheio";
    // Order matters for the cashier's own writes: the plain update sets Obs to 'alterada' and the
    // later entity save replaces it with 'pela entidade', which is what the check after the loop
    // expects. The id -7 separates a missing parcel, with its own message, from a parcel of
    // another agency.
    const std::vector<Caso> casos = {
        {"update of another agency's parcel", salvar(Alterada(alheia)), kOutraEncomenda, alheia},
        {"update of a parcel of no agency", salvar(Alterada(semAgencia)), kOutraEncomenda, semAgencia},
        {"own parcel moved to another agency", salvar(Alterada(propria, kE702)), kOutroSeccionamento, propria},
        {"own parcel put in another agent's name", salvar(Alterada(propria, kAgenciaOperador, kRemetente)),
         kOutroUsuario, propria},
        {"own parcel updated", salvar(Alterada(propria)), "", 0},
        {"new parcel of another agency", classico("InserirEncomenda", {platform::rpc::TransferToJson(outraAgencia)}),
         kOutroSeccionamento, 0},
        {"new parcel of another agent", classico("InserirEncomenda", {platform::rpc::TransferToJson(outroAgente)}),
         kOutroUsuario, 0},
        {"entity save of another agency's parcel", executar(alheia), kOutraEncomenda, alheia},
        {"entity save of the own parcel", executar(propria), "", 0},
        {"new leg on another agency's parcel", classico("InserirExpedicao", {Perna(alheia, "E701", "E703")}),
         kOutraEncomenda, alheia},
        {"new leg on a parcel that does not exist", classico("InserirExpedicao", {Perna(-7, "E701", "E703")}),
         "Encomenda não encontrada.", 0},
        {"another agency's leg moved", classico("InserirExpedicao", {Perna(alheia, "E701", "E703", pernaAlheia)}),
         kOutraEncomenda, alheia},
        {"legs packet on another agency's parcel",
         classico("InserirExpedicaoDataSet",
                  {PacotePernas("Seccionamento_Inicial_Codigo", "Seccionamento_Final_Codigo", 0, alheia)}),
         kOutraEncomenda, alheia},
        {"entity legs packet moving another agency's leg",
         entidade("InserirExpedicaoDataSet", {PacotePernas("SeccInicial_Codigo", "SeccFinal_Codigo", pernaAlheia,
                                                           alheia)}),
         kOutraEncomenda, alheia},
        {"another agency's leg deleted", classico("ExcluirExpedicao", {pernaAlheia}), kOutraEncomenda, alheia},
        {"a leg of a parcel of no agency deleted", entidade("ExcluirExpedicao", {pernaSemAgencia}), kOutraEncomenda,
         semAgencia},
        {"own leg moved", classico("InserirExpedicao", {Perna(propria, "E701", "E703", pernaPropria)}), "", 0},
        {"another agency's parcel returned", devolver(alheia), kOutraEncomenda, alheia},
        {"a parcel of no agency returned", devolver(semAgencia), kOutraEncomenda, semAgencia},
        {"another agency's parcel returned by the entity module", devolucaoOO(alheia), kOutraEncomenda, alheia},
        {"own parcel returned", devolucaoOO(propriaDevolvida), "", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string antes = c.alvo ? Estado(c.alvo) : "";
        // Compared with the count after the call rather than with zero, so rows already in the
        // table do not disturb the check.
        const std::string registros = Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE Obs = 'registro alheio'");
        EXPECT_EQ(c.chamada(), c.esperado);
        // Writes that must go through change the state, so they skip the comparison; their effects
        // are checked after the loop.
        if (c.esperado.empty()) continue;
        if (c.alvo) EXPECT_EQ(Estado(c.alvo), antes);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE Obs = 'registro alheio'"), registros);
    }
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.Encomenda WHERE Id = " + Num(propria)), "pela entidade");
    // PernaDe ended this leg at E702, so reading E703 shows that the move was written and not
    // merely answered without error.
    EXPECT_EQ(Valor("SELECT Seccionamento_Id_Final FROM VRK.EncomendaExpedicao WHERE Id = " + Num(pernaPropria)),
              Num(kE703));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE Encomenda_Id = " + Num(propriaDevolvida)), "1");
}

TEST_F(EncomendasDonosTest, CashDateNeedsTheAdministratorPermission) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    const double dia = platform::EncodeDate(2026, 1, 5).Value;
    velumar::test::RpcClient operador;
    // Copies the usual principal and changes just the user, so both sessions share the remaining
    // session data. The refused call goes through this second client, the accepted one through
    // Pdv.
    platform::rpc::Principal comum = Operador;
    comum.Usuario_Id = 3004;  // the demo plain operator of agency 0001
    comum.Usuario_Login = "operador";
    Conectar(operador, comum);
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "AlterarDataCaixa", {id, dia}, {&operador}),
              "Acesso negado: operação permitida somente a administradores de usuários.");
    // CONCAT turns the date into text for the comparison and leaves a NULL as NULL, which Valor
    // shows as "<null>". This has to be read before the administrator's call below sets the date.
    EXPECT_EQ(Valor("SELECT CONCAT(DataCaixa) FROM VRK.Encomenda WHERE Id = " + Num(id)), "<null>");
    operador.Close();
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "AlterarDataCaixa", {id, dia}).Result.as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT(DataCaixa) FROM VRK.Encomenda WHERE Id = " + Num(id)), "2026-01-05");
}

// The provider applies the same rules as the methods: another agency's parcel is not
// changed, and a tariff or discount the server did not compute is refused.
TEST_F(EncomendasDonosTest, ProviderChangesOnlyTheCashiersParcelsAtTheServersTariff) {
    const int32_t alheia = EncomendaDe(kE702);
    const int32_t propria = Registrar(NovaEncomenda(kRemetente));
    NovaPerna(propria, "E701", "E702");  // 60 km: the band of 25.55
    const int32_t desconto = NovoDescontoAutorizado();
    auto ler = [&](int32_t i) {
        return PacoteDe(Pdv.Call(Classe, "AS_GetRecords", {"dtspEncomenda", -1, 0, "", json::array{i}, nullptr}).Result);
    };
    // Used for its field layout, not for rows. campos refers into this packet, so modelo must
    // outlive each use of it.
    const auto modelo = ler(0);
    const auto& campos = modelo->Fields();
    // Builds a row as wide as the layout from the few columns named. The others stay an unset
    // Variant() in a Modified row and an explicit null in the other states, which keeps "not
    // changed" apart from "set to null".
    auto linha = [&](std::vector<std::pair<const char*, Variant>> valores, RowState estado) {
        std::vector<Variant> l(campos.size(), estado == RowState::Modified ? Variant() : Variant::Null());
        for (auto& [n, v] : valores) l[size_t(modelo->FieldIndexOf(n))] = v;
        // The legs column gets an empty packet instead of the filler, so these deltas carry no leg
        // changes.
        const size_t pernas = modelo->FieldIndexOf("QExpedicao");
        l[pernas] = Variant(std::shared_ptr<const DataPacket>(std::make_shared<DataPacket>(campos[pernas].Fields)));
        return l;
    };
    // The error of the delta's one change ("" when it was applied).
    auto aplicar = [&](int32_t id, std::vector<std::pair<const char*, Variant>> mudanca) {
        // Id 0 gives one Inserted row with the provisional key -1. Another id gives an Original
        // row holding the key, followed by a Modified row with the changes; a change to Obs on
        // propria thus travels as two rows. mudanca is a copy, so adding the key leaves the case
        // untouched.
        DataPacket delta(campos);
        if (id == 0) {
            mudanca.push_back({"Encomenda_Id", Variant(int64_t(-1))});
            delta.AppendRow(linha(mudanca, RowState::Inserted), RowState::Inserted);
        } else {
            delta.AppendRow(linha({{"Encomenda_Id", Variant(int64_t(id))}}, RowState::Original), RowState::Original);
            delta.AppendRow(linha(mudanca, RowState::Modified), RowState::Modified);
        }
        auto r = Pdv.Call(Classe, "AS_ApplyUpdates", {"dtspEncomenda", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        if (r.Out.at(0).as_int64() == 0) return std::string();
        const auto erros = PacoteDe(r.Result);
        // Takes the first message present. The fallback text keeps a failure without a message
        // from being returned as "", which the cases read as applied.
        for (size_t i = 0; i < erros->RowCount(); ++i)
            if (!erros->Value(i, "ERROR_MESSAGE").IsNull()) return erros->Value(i, "ERROR_MESSAGE").AsString();
        return std::string("erro sem mensagem");
    };
    const std::vector<std::pair<const char*, Variant>> novaComDesconto = {
        {"DataRegistro", Variant(platform::EncodeDate(2031, 3, 9))},
        {"HoraRegistro", Variant(platform::EncodeTime(9, 0, 0))},
        {"AgenciaEmitente_Id", Variant(int64_t(kAgenciaOperador))},
        {"Pessoa_Id_AgenteEmitente", Variant(int64_t(kAgente))},
        {"Pessoa_Id_Remetente", Variant(int64_t(kRemetenteCortesia))},
        {"Pessoa_Nome_Destinatario", Variant("registro alheio")},
        {"EncomendaDescontoAutorizado_Id", Variant(int64_t(desconto))}};
    // Depends on the order of novaComDesconto: the discount must be last, to be popped, and the
    // agency at index 2, to be replaced. novaDe(kE702) is therefore the same parcel with no
    // discount and another agency.
    auto novaDe = [&](int32_t agencia) {
        auto v = novaComDesconto;
        v.pop_back();
        v[2].second = Variant(int64_t(agencia));
        return v;
    };
    struct CasoProvedor {
        const char* nome;
        int32_t id;
        std::vector<std::pair<const char*, Variant>> mudanca;
        std::string esperado;
    };
    // The refused changes to propria come before the accepted one, so its state must stay the same
    // until the last case. The tariff case sends 0.01 against the 25.55 the server computes from
    // the E701 to E702 leg added above.
    const std::vector<CasoProvedor> casos = {
        {"another agency's parcel", alheia, {{"Obs", Variant("pelo provedor")}}, kOutraEncomenda},
        {"own parcel moved to another agency", propria, {{"AgenciaEmitente_Id", Variant(int64_t(kE702))}},
         kOutroSeccionamento},
        {"own parcel's tariff cut", propria, {{"ValorTarifa", Variant(0.01)}},
         "Valor da tarifa da encomenda (0,01) difere do calculado pelo servidor (25,55)."},
        {"own parcel given an unchecked discount", propria,
         {{"EncomendaDescontoAutorizado_Id", Variant(int64_t(desconto))}},
         "O desconto autorizado só pode ser aplicado pela verificação do código do desconto."},
        {"new parcel of another agency", 0, novaDe(kE702), kOutroSeccionamento},
        {"new parcel naming a discount", 0, novaComDesconto,
         "O desconto autorizado só pode ser aplicado pela verificação do código do desconto."},
        {"own parcel's remarks", propria, {{"Obs", Variant("pelo provedor")}}, ""},
    };
    for (const CasoProvedor& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both parcels are read for each case, so a refused delta that reached the wrong one would
        // show as well.
        const std::string antes = Estado(alheia) + "#" + Estado(propria);
        EXPECT_EQ(aplicar(c.id, c.mudanca), c.esperado);
        if (!c.esperado.empty()) EXPECT_EQ(Estado(alheia) + "#" + Estado(propria), antes);
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE Pessoa_Nome_Destinatario = 'registro alheio'"), "0");
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.Encomenda WHERE Id = " + Num(propria)), "pelo provedor");

    // A leg travelling in a parcel's row that carries nothing else: it goes on that parcel.
    const size_t iPernas = modelo->FieldIndexOf("QExpedicao");
    const auto& camposPerna = campos[iPernas].Fields;
    // Sends an Unmodified parcel row with only its key and one Inserted leg, E702 to E703, nested
    // in it. The leg row names no parcel, so the server has to take it from the enclosing row and
    // check that parcel's agency although the row itself has no change.
    auto novaPerna = [&](int32_t parcela) {
        auto pernas = std::make_shared<DataPacket>(camposPerna);
        std::vector<Variant> l(camposPerna.size(), Variant::Null());
        // Gives a reference into l for the named column. An unknown name throws, so a change in
        // the layout fails the test instead of sending a leg with a column left null.
        auto por = [&](const char* n) -> Variant& {
            for (size_t i = 0; i < camposPerna.size(); ++i)
                if (camposPerna[i].Name == n) return l[i];
            throw std::runtime_error(n);
        };
        por("EncomendaExpedicao_Id") = Variant(int64_t(-1));
        por("Viagem_Id") = Variant(int64_t(kViagem));
        por("Seccionamento_Id_Inicial") = Variant(int64_t(kE702));
        por("Seccionamento_Id_Final") = Variant(int64_t(kE703));
        pernas->AppendRow(l, RowState::Inserted);
        DataPacket delta(campos);
        std::vector<Variant> mestre(campos.size(), Variant::Null());
        mestre[size_t(modelo->FieldIndexOf("Encomenda_Id"))] = Variant(int64_t(parcela));
        mestre[iPernas] = Variant(std::shared_ptr<const DataPacket>(pernas));
        delta.AppendRow(mestre, RowState::Unmodified);
        auto r = Pdv.Call(Classe, "AS_ApplyUpdates", {"dtspEncomenda", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        if (r.Out.at(0).as_int64() == 0) return std::string();
        const auto resposta = PacoteDe(r.Result);
        // A leg's error comes back in the packet nested in the first answer row, not at the top
        // level where aplicar looks. If there is no nested packet the loop is skipped and the
        // fallback text reports the failure.
        const auto erros = resposta->Nested(0, resposta->FieldIndexOf("QExpedicao"));
        for (size_t i = 0; erros && i < erros->RowCount(); ++i)
            if (!erros->Value(i, "ERROR_MESSAGE").IsNull()) return erros->Value(i, "ERROR_MESSAGE").AsString();
        return std::string("erro sem mensagem");
    };
    const std::string antes = Estado(alheia);
    EXPECT_EQ(novaPerna(alheia), kOutraEncomenda);
    EXPECT_EQ(Estado(alheia), antes);
    EXPECT_EQ(novaPerna(propria), "");
    // Until here propria had the single leg E701 to E702, so exactly one leg ending at E703 is the
    // one just sent.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + Num(propria) +
                    " AND Seccionamento_Id_Final = " + Num(kE703)),
              "1");
}

}  // namespace encomendadonos
