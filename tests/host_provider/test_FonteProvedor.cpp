// The provider engine behind the modules' providers, on a test module of its own: masters
// with a nested detail read as nested rows (the field list too when there is no row); a
// delta that inserts a master with details, changes and deletes details of an unchanged
// master and deletes a master with its details, each row seen by the hooks before and
// after it is written, rows found by their key alone, a reserved word as a column, the
// ids and values the server set sent back; a refused change under a zero error limit
// undoing everything and, without a limit, leaving the rest; a read-only detail.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uFonteProvedor.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using platform::DataPacket;
using platform::RowState;
using platform::Variant;
using velumar::test::RpcClient;

// Guards g_trilha: the hooks append to it while the server handles a call, and the fixture clears
// and copies it from the test's side. Every access in the file takes this lock.
std::mutex g_trilhaMutex;
std::vector<std::string> g_trilha;  // what the hooks saw, in order

// Unmodified and Original rows fall to "?", so a hook that fired for one of them would show in the
// trail and break the exact comparison of the write test.
std::string Tipo(RowState t) {
    switch (t) {
        case RowState::Inserted: return "inc";
        case RowState::Modified: return "alt";
        case RowState::Deleted: return "exc";
        default: return "?";
    }
}

// A master over ProvedorTesteMestre (a column named `Desc`) with its items nested, and a
// read-only view of the same items.
class TSMTesteProvedor : public platform::rpc::ServerModule {
public:
    // The name has to match the one given to AddProvider in OnCreate and the first argument the
    // fixture's Ler and Aplicar send.
    static void Publish(platform::rpc::MethodTable<TSMTesteProvedor>& t) { t.Provider("dspMestre"); }

    void OnCreate() override {
        TDefinicaoProvedor mestre;
        // Reads the first parameter as the name prefix, so a caller must send at least one, a
        // string: "T4711_2_" becomes LIKE 'T4711_2_%'. That keeps the rows of other tests out of
        // the packet.
        mestre.Consulta = [](const Variant& params) {
            auto q = VelumarServidor->CriarADQueryGravacao();
            // DESC is a reserved word in MySQL, hence the backquotes. CamposGravaveis below names
            // the column bare, which leaves the quoting in the written statements to the engine.
            q->SetSQL("SELECT Id, Nome, `Desc` FROM ProvedorTesteMestre WHERE Nome LIKE :Prefixo ORDER BY Id");
            q->ParamByName("Prefixo").SetAsString(params.AsArray().front().AsString() + "%");
            return q;
        };
        mestre.Tabela = "ProvedorTesteMestre";
        // Rows are found by Id alone and the other old values are not compared, so a client with a
        // stale copy of Nome can still change the row.
        mestre.CamposWhere = {"Id"};
        mestre.CamposGravaveis = {"Nome", "Desc"};
        mestre.CampoAutoIncremento = "Id";
        mestre.GravacaoSoAdministrador = false;
        // Builds both details over the same table and the same SELECT; they differ only in field
        // name and in the read-only message. A change refused through "Historico" is therefore
        // refused by that message and not by anything in the table.
        auto itens = [](bool somenteLeitura) {
            TDetalheProvedor d;
            d.Campo = somenteLeitura ? "Historico" : "Itens";
            // Detail column first, master column second. The master's Id reaches Consulta as m[0],
            // and an inserted item gets it as its Mestre_Id.
            d.Ligacao = {{"Mestre_Id", "Id"}};
            d.Consulta = [](const std::vector<Variant>& m) {
                auto q = VelumarServidor->CriarADQueryGravacao();
                q->SetSQL("SELECT Id, Mestre_Id, Nome, Carimbo FROM ProvedorTesteItem WHERE Mestre_Id = :M ORDER BY Id");
                // With an empty master value a typed null is bound. `Mestre_Id = NULL` holds for
                // no row, so the query gives its columns and no items, which is enough to describe
                // the nested fields.
                if (m[0].IsEmpty()) q->ParamByName("M").Clear(platform::FieldType::Integer);
                else q->ParamByName("M").SetValue(m[0]);
                return q;
            };
            d.Definicao.Tabela = "ProvedorTesteItem";
            d.Definicao.CamposWhere = {"Id"};
            // Carimbo is listed although the client sends it null: the before hook fills it on
            // insert and the value has to reach the table.
            d.Definicao.CamposGravaveis = {"Mestre_Id", "Nome", "Carimbo"};
            d.Definicao.CampoAutoIncremento = "Id";
            if (somenteLeitura) d.Definicao.MensagemSomenteLeitura = "O histórico não se altera por aqui.";
            return d;
        };
        // The order matters to the tests, which fill master rows by position: Id, Nome, Desc, then
        // Itens, then Historico.
        mestre.Detalhes.push_back(itens(false));
        mestre.Detalhes.push_back(itens(true));
        // Set on the master alone, yet called for item rows too; Conjunto() is empty for the
        // master and holds the detail's field name otherwise. The row is noted before the check,
        // so a refused item leaves an "antes" with no "depois".
        mestre.AntesDoRegistro = [](TRegistroProvedor& r) {
            Anotar("antes", r);
            if (r.Conjunto() == "Itens" && r.Tipo() != RowState::Deleted && r.Valor("Nome").AsString() == "recusado")
                throw platform::Exception("Item recusado.");
            // Only inserts are stamped. A renamed item keeps the Carimbo it had, which is why the
            // write test expects "a1x" with no "/servidor" after it.
            if (r.Conjunto() == "Itens" && r.Tipo() == RowState::Inserted) r.DefinirValor("Carimbo", Variant("servidor"));
        };
        mestre.DepoisDoRegistro = [](TRegistroProvedor& r) { Anotar("depois", r); };
        AddProvider("dspMestre", CriarFonteProvedor(std::move(mestre)));
    }

private:
    // One line per call, such as "antes Itens inc ProvedorTesteItem n1"; the empty set name of the
    // master is written as "mestre".
    static void Anotar(const char* quando, const TRegistroProvedor& r) {
        std::lock_guard lock(g_trilhaMutex);
        g_trilha.push_back(std::string(quando) + " " + (r.Conjunto().empty() ? "mestre" : r.Conjunto()) + " " +
                           Tipo(r.Tipo()) + " " + r.Tabela() + " " + r.Valor("Nome").AsString());
    }
};

// One server for the whole process, started by the first call and kept until exit. The tests share
// it and stay apart by their name prefix. The instance folder is created before the start, and the
// module is registered through the start options.
TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> s = [] {
        velumar::test::CriarPastaInstancia("provedor");
        velumar::test::OpcoesServidorTeste o;
        o.Registrar = [](TVelumarServidor& srv) {
            srv.Registro().Register<TSMTesteProvedor>("DSCTesteProvedor", "TSMTesteProvedor");
        };
        return velumar::test::IniciarServidorTeste(o);
    }();
    return *s;
}

// Makes a packet the value of a nested column. The pointer comes by value, so the caller's own
// copy stays valid after the move.
Variant Aninhado(std::shared_ptr<DataPacket> p) { return Variant(std::shared_ptr<const DataPacket>(std::move(p))); }

class FonteProvedor : public ::testing::Test {
protected:
    void SetUp() override {
        // The two tables are shared by every test process and the clean-up scans them by name
        // prefix, so parallel processes would deadlock on each other's rows: take turns.
        trava.emplace("velumar_provedor_teste");
        db = velumar::test::OpenTestDb();
        db->ExecSQL("CREATE TABLE IF NOT EXISTS VRK.ProvedorTesteMestre (Id INT NOT NULL AUTO_INCREMENT, Nome "
                    "VARCHAR(40) NOT NULL, `Desc` VARCHAR(40) NULL, PRIMARY KEY (Id)) ENGINE=InnoDB");
        db->ExecSQL("CREATE TABLE IF NOT EXISTS VRK.ProvedorTesteItem (Id INT NOT NULL AUTO_INCREMENT, Mestre_Id INT "
                    "NOT NULL, Nome VARCHAR(40) NOT NULL, Carimbo VARCHAR(40) NULL, PRIMARY KEY (Id), KEY "
                    "IX_ProvedorTesteItem_Mestre (Mestre_Id)) ENGINE=InnoDB");
        // Process id plus a counter: the second test of process 4711 gets "T4711_2_". Reading,
        // checking and clean-up all select by it.
        prefixo = "T" + std::to_string(::getpid()) + "_" + std::to_string(++contador) + "_";
        cliente.Open("127.0.0.1", Servidor().PortaTCPEscuta());
        cliente.Connect(RpcClient::TerminalProperties("1"));
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Terminal_Id = 1;
        // Binds the user to the server's side of this connection, so it has to come after Connect;
        // the tests make no login call of their own.
        ASSERT_TRUE(velumar::test::VincularPrincipal(Servidor(), cliente, p));
        std::lock_guard lock(g_trilhaMutex);
        g_trilha.clear();
    }
    // Items go first because they are found by joining to their master's name; once the masters
    // were gone, nothing would tie them to this test. The named lock is released last, so both
    // scans run under it.
    void TearDown() override {
        cliente.Close();
        db->ExecSQL("DELETE ProvedorTesteItem FROM VRK.ProvedorTesteItem JOIN VRK.ProvedorTesteMestre ON "
                    "ProvedorTesteMestre.Id = ProvedorTesteItem.Mestre_Id WHERE ProvedorTesteMestre.Nome LIKE '" +
                    prefixo + "%'");
        db->ExecSQL("DELETE FROM VRK.ProvedorTesteMestre WHERE Nome LIKE '" + prefixo + "%'");
        trava.reset();
    }

    // The last insert id belongs to the connection in MySQL, so the server's own inserts on other
    // connections cannot change the result.
    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    // Seeds rows directly, past the provider: no hook runs, and Desc and Carimbo stay null. Only
    // the master's name carries the prefix; items belong to the test through Mestre_Id.
    int64_t Mestre(const std::string& nome, std::initializer_list<const char*> itens) {
        const int64_t m = Inserir("INSERT INTO VRK.ProvedorTesteMestre (Nome) VALUES ('" + prefixo + nome + "')");
        for (const char* i : itens)
            Inserir("INSERT INTO VRK.ProvedorTesteItem (Mestre_Id, Nome) VALUES (" + std::to_string(m) + ", '" + i + "')");
        return m;
    }
    // A count of -1 brings all the rows and 0 brings only the field list. The prefix is the sole
    // parameter and arrives as the front of params in the master's Consulta.
    std::shared_ptr<const DataPacket> Ler(int32_t count = -1) {
        auto r = cliente.Call("TSMTesteProvedor", "AS_GetRecords", {"dspMestre", count, 0, "", json::array{prefixo}, nullptr});
        return velumar::test::PacoteDe(r.Result);
    }
    // Returns the error count, taken from the first output argument, and the answer packet, which
    // is null when the result holds none. A maxErros of 0 undoes everything at the first error; -1
    // sets no limit.
    std::pair<int64_t, std::shared_ptr<const DataPacket>> Aplicar(const DataPacket& delta, int maxErros) {
        auto r = cliente.Call("TSMTesteProvedor", "AS_ApplyUpdates",
                              {"dspMestre", json::object{{"packet", delta.ToXml()}}, maxErros, nullptr});
        std::shared_ptr<const DataPacket> resposta;
        if (r.Result.is_object() && r.Result.as_object().contains("packet")) resposta = velumar::test::PacoteDe(r.Result);
        return {r.Out[0].as_int64(), resposta};
    }
    // "Mestre:item,item" of every master of the test, by id.
    std::vector<std::string> Banco() {
        platform::Query q(db.get());
        // SUBSTRING counts from 1, so an eight-character prefix is cut by starting at 9. CONCAT
        // with a null gives null, and IFNULL turns that into an empty text, so the "/" appears
        // only beside a value: "N/reservada:n1/servidor". A master without items ends in a bare
        // colon, as in "B:".
        q.Open("SELECT CONCAT(SUBSTRING(m.Nome, " + std::to_string(prefixo.size() + 1) +
               "), IFNULL(CONCAT('/', m.`Desc`), ''), ':', IFNULL((SELECT GROUP_CONCAT(CONCAT(i.Nome, IFNULL(CONCAT('/', "
               "i.Carimbo), '')) ORDER BY i.Id) FROM VRK.ProvedorTesteItem i WHERE i.Mestre_Id = m.Id), '')) FROM "
               "VRK.ProvedorTesteMestre m WHERE m.Nome LIKE '" + prefixo + "%' ORDER BY m.Id");
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
    // Returns a copy, so the comparison runs outside the lock.
    std::vector<std::string> Trilha() {
        std::lock_guard lock(g_trilhaMutex);
        return g_trilha;
    }
    // An empty packet with the nested columns of "Itens", in the order Id, Mestre_Id, Nome,
    // Carimbo, ready for rows appended by position.
    std::shared_ptr<DataPacket> Itens(const DataPacket& modelo) const {
        return std::make_shared<DataPacket>(modelo.Field(modelo.FieldIndexOf("Itens")).Fields);
    }

    std::unique_ptr<platform::Connection> db;
    RpcClient cliente;
    std::string prefixo;
    // Empty until SetUp takes the lock; TearDown's reset gives it up.
    std::optional<velumar::test::TravaNomeada> trava;
    // Static because each test gets a new fixture object; a plain member would restart and repeat
    // the prefix.
    static inline int contador = 0;
};

TEST_F(FonteProvedor, MastersComeWithTheirDetailsNested) {
    // No row: the nested fields are there all the same.
    auto vazio = Ler(0);
    EXPECT_EQ(vazio->RowCount(), 0u);
    const auto& itens = vazio->Field(vazio->FieldIndexOf("Itens"));
    EXPECT_EQ(itens.Type, platform::FieldType::DataSet);
    EXPECT_EQ(velumar::test::Colunas(DataPacket(itens.Fields)),
              (std::vector<std::string>{"Id", "Mestre_Id", "Nome", "Carimbo"}));

    const int64_t a = Mestre("A", {"a1", "a2"});
    Mestre("B", {});
    auto p = Ler();
    ASSERT_EQ(p->RowCount(), 2u);
    auto n = p->Nested(0, p->FieldIndexOf("Itens"));
    ASSERT_TRUE(n);
    ASSERT_EQ(n->RowCount(), 2u);
    EXPECT_EQ(n->Value(1, "Nome").AsString(), "a2");
    EXPECT_EQ(n->Value(1, "Mestre_Id").AsLargeInt(), a);
    // A master without items still has a nested packet, with zero rows, and not a null pointer.
    EXPECT_EQ(p->Nested(1, p->FieldIndexOf("Itens"))->RowCount(), 0u);
    EXPECT_EQ(p->Nested(0, p->FieldIndexOf("Historico"))->RowCount(), 2u);
}

TEST_F(FonteProvedor, MastersAndDetailsAreWrittenInOrderAndServerValuesComeBack) {
    Mestre("A", {"a1", "a2", "a3"});
    Mestre("B", {"b1", "b2"});
    auto lido = Ler();
    const auto& campos = lido->Fields();
    const size_t iItens = lido->FieldIndexOf("Itens");
    auto itensA = lido->Nested(0, iItens);
    auto linhaDe = [](const DataPacket& p, size_t r) { return std::vector<Variant>(p.Row(r).begin(), p.Row(r).end()); };

    // The master rows are applied in the order they are appended here (N, A, B), and the expected
    // trail below depends on it.
    DataPacket delta(campos);
    // A new master with two items (their master id unknown to the client).
    auto novos = Itens(*lido);
    // Negative ids are the client's placeholders. One item carries the master's placeholder and
    // the next a null; both must end up with the real master id.
    novos->AppendRow({Variant(int64_t(-1)), Variant(int64_t(-1)), Variant("n1"), Variant::Null()}, RowState::Inserted);
    novos->AppendRow({Variant(int64_t(-2)), Variant::Null(), Variant("n2"), Variant::Null()}, RowState::Inserted);
    delta.AppendRow({Variant(int64_t(-1)), Variant(prefixo + "N"), Variant("reservada"), Aninhado(novos), Variant::Null()},
                    RowState::Inserted);
    // A unchanged: a1 renamed though the client's copy of its name is stale (found by key
    // alone), a3 deleted.
    auto mudancas = Itens(*lido);
    auto original = linhaDe(*itensA, 0);
    original[2] = Variant("nome antigo");
    // A change takes two rows: the Original with the old values, then the Modified with the new.
    // In the second, an empty Variant() means the column did not change, unlike Variant::Null(),
    // so Id and Mestre_Id keep their values.
    mudancas->AppendRow(original, RowState::Original);
    mudancas->AppendRow({Variant(), Variant(), Variant("a1x"), Variant()}, RowState::Modified);
    mudancas->AppendRow(linhaDe(*itensA, 2), RowState::Deleted);
    auto a = linhaDe(*lido, 0);
    a[iItens] = Aninhado(mudancas);
    // The Unmodified master only carries its nested changes: the trail has no "mestre" line for A.
    delta.AppendRow(a, RowState::Unmodified);
    // B deleted: its items go with it.
    delta.AppendRow(linhaDe(*lido, 1), RowState::Deleted);

    auto [erros, resposta] = Aplicar(delta, 0);
    ASSERT_EQ(erros, 0);
    EXPECT_EQ(Banco(), (std::vector<std::string>{"A:a1x,a2", "N/reservada:n1/servidor,n2/servidor"}));
    // The new master's "depois" comes before its items' "antes": it must be in the table first, as
    // its generated id is what the items are linked by.
    EXPECT_EQ(Trilha(), (std::vector<std::string>{
                            "antes mestre inc ProvedorTesteMestre " + prefixo + "N",
                            "depois mestre inc ProvedorTesteMestre " + prefixo + "N",
                            "antes Itens inc ProvedorTesteItem n1",
                            "depois Itens inc ProvedorTesteItem n1",
                            "antes Itens inc ProvedorTesteItem n2",
                            "depois Itens inc ProvedorTesteItem n2",
                            "antes Itens alt ProvedorTesteItem a1x",
                            "depois Itens alt ProvedorTesteItem a1x",
                            "antes Itens exc ProvedorTesteItem a3",
                            "depois Itens exc ProvedorTesteItem a3",
                            "antes mestre exc ProvedorTesteMestre " + prefixo + "B",
                            "depois mestre exc ProvedorTesteMestre " + prefixo + "B",
                        }));

    // The answer: the new master with its id, and its items with theirs, the master's id
    // and the stamp the server gave; nothing about A or B, whose rows the server left as
    // the client sent them.
    ASSERT_TRUE(resposta);
    ASSERT_EQ(resposta->RowCount(), 1u);
    const int64_t n = resposta->Value(0, "Id").AsLargeInt();
    EXPECT_EQ(std::to_string(n), [&] {
        platform::Query q(db.get());
        q.Open("SELECT Id FROM VRK.ProvedorTesteMestre WHERE Nome = '" + prefixo + "N'");
        return q.Fields(0).AsString();
    }());
    EXPECT_EQ(resposta->State(0), RowState::Inserted);
    EXPECT_TRUE(resposta->Value(0, "ERROR_MESSAGE").IsNull());
    auto itensVolta = resposta->Nested(0, resposta->FieldIndexOf("Itens"));
    ASSERT_TRUE(itensVolta);
    ASSERT_EQ(itensVolta->RowCount(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(itensVolta->Value(r, "Mestre_Id").AsLargeInt(), n);
        EXPECT_EQ(itensVolta->Value(r, "Carimbo").AsString(), "servidor");
        EXPECT_GT(itensVolta->Value(r, "Id").AsLargeInt(), 0);
    }
}

TEST_F(FonteProvedor, ARefusedDetailUndoesAllUnderAZeroLimitAndOnlyItselfWithout) {
    auto modelo = Ler(0);
    auto delta = [&](const char* nomeItem) {
        auto itens = Itens(*modelo);
        // The good item goes before the refused one, so by the time of the refusal there is
        // already a written master and item to undo.
        itens->AppendRow({Variant(int64_t(-1)), Variant::Null(), Variant("bom"), Variant::Null()}, RowState::Inserted);
        itens->AppendRow({Variant(int64_t(-2)), Variant::Null(), Variant(nomeItem), Variant::Null()}, RowState::Inserted);
        DataPacket d(modelo->Fields());
        d.AppendRow({Variant(int64_t(-1)), Variant(prefixo + "N"), Variant::Null(), Aninhado(itens), Variant::Null()},
                    RowState::Inserted);
        return d;
    };
    // Gives the first failed item as "name: message #record", or an empty text when none failed.
    auto erroDoItem = [](const DataPacket& r) {
        auto itens = r.Nested(0, r.FieldIndexOf("Itens"));
        EXPECT_TRUE(itens);
        if (!itens) return std::string();
        for (size_t i = 0; i < itens->RowCount(); ++i)
            if (!itens->Value(i, "ERROR_MESSAGE").IsNull())
                return itens->Value(i, "Nome").AsString() + ": " + itens->Value(i, "ERROR_MESSAGE").AsString() + " #" +
                       itens->Value(i, "ERROR_RECORDNO").AsString();
        return std::string();
    };

    auto [erros0, resposta0] = Aplicar(delta("recusado"), 0);
    EXPECT_EQ(erros0, 1);
    EXPECT_TRUE(Banco().empty());
    ASSERT_TRUE(resposta0);
    ASSERT_EQ(resposta0->RowCount(), 1u);  // the master only as the way to its failed item
    // Record 3 is the refused row's place in the delta counted through the nesting: master 1,
    // "bom" 2, "recusado" 3.
    EXPECT_EQ(erroDoItem(*resposta0), "recusado: Item recusado. #3");
    EXPECT_EQ(resposta0->Nested(0, resposta0->FieldIndexOf("Itens"))->RowCount(), 1u);

    // The same delta can be sent again because the first attempt left nothing behind; a single "N"
    // in the table confirms it.
    auto [erros1, resposta1] = Aplicar(delta("recusado"), -1);
    EXPECT_EQ(erros1, 1);
    EXPECT_EQ(Banco(), (std::vector<std::string>{"N:bom/servidor"}));
    ASSERT_TRUE(resposta1);
    EXPECT_EQ(erroDoItem(*resposta1), "recusado: Item recusado. #3");

    // A read-only detail refuses any change with its own text.
    auto lido = Ler();
    auto hist = std::make_shared<DataPacket>(lido->Field(lido->FieldIndexOf("Historico")).Fields);
    auto h = lido->Nested(0, lido->FieldIndexOf("Historico"));
    // The row is the "bom" item that survived the second attempt. It exists and could be deleted
    // through "Itens", so the refusal comes from the detail it was sent through.
    hist->AppendRow(std::vector<Variant>(h->Row(0).begin(), h->Row(0).end()), RowState::Deleted);
    DataPacket d(lido->Fields());
    auto linha = std::vector<Variant>(lido->Row(0).begin(), lido->Row(0).end());
    linha[lido->FieldIndexOf("Historico")] = Aninhado(hist);
    d.AppendRow(linha, RowState::Unmodified);
    auto [erros2, resposta2] = Aplicar(d, 0);
    EXPECT_EQ(erros2, 1);
    ASSERT_TRUE(resposta2);
    auto hv = resposta2->Nested(0, resposta2->FieldIndexOf("Historico"));
    ASSERT_TRUE(hv);
    EXPECT_EQ(hv->Value(0, "ERROR_MESSAGE").AsString(), "O histórico não se altera por aqui.");
    EXPECT_EQ(Banco(), (std::vector<std::string>{"N:bom/servidor"}));
}

}  // namespace
