// The point of sale's recording of priced seats over TCP against the private database:
// what a call writes for each kind of sale, that a failure anywhere leaves nothing of the
// call, and that the sale is recorded under the caller's own session only.
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uCLPassagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"

namespace vendastest {
namespace {

using platform::FieldType;
using platform::Variant;

// Numero's clean-up statements and Tickets spell this code out as '84001', so a change here must
// be made there too, or rows stay behind and the look-ups find nothing.
constexpr const char* kEmpresa = "84001";

// One priced row as the seat confirmation hands it to the recording.
struct Linha {
    std::string Bilhete;
    // Sent as it stands in Bilhete_Modelo, without padding.
    std::string Modelo = "BPE84";
    bool ComViagem = false;  // a trip on a line no schedule knows: the schedule check refuses it
    // Plain decimal text, parsed by Currency::FromPlainString; Pacote puts it in TarifaGravar,
    // Total and TarifaReal, and the other amounts are 0.
    std::string Tarifa = "100";
};

class GravacaoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // The agent is this process's own, so no other test's open sale is found.
        agente = 84000000 + int32_t(getpid() % 900000);
        // The item deletions stand ahead of the sale's own because they find their rows through
        // VRK.Venda: with the sale gone first, the subquery would match nothing and the items
        // would stay.
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id IN (SELECT Id FROM VRK.Venda WHERE "
                          "Pessoa_Id_Vendedor = " + std::to_string(agente) + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPE WHERE Venda_Id IN (SELECT Id FROM VRK.Venda WHERE "
                          "Pessoa_Id_Vendedor = " + std::to_string(agente) + ")");
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + std::to_string(agente));
    }

    // Gives a ten-digit ticket number from the process id and n, and queues the clean-up of
    // whatever gets recorded under it. Process 1234567 with n = 1 gives 34567 * 100 + 1 = 3456701,
    // padded to "0003456701". Keep n below 100: 100 would give the first number of the next
    // process.
    std::string Numero(int n) {
        const std::string b = std::to_string(getpid() % 100000 * 100 + n);
        // The size is unsigned, so a number longer than ten digits would wrap the subtraction;
        // with n below 100 there are at most seven digits.
        const std::string bilhete = std::string(10 - b.size(), '0') + b;
        // Goes to the front of the list because it finds its rows through MSGPA50, whose own
        // deletion is added at the back.
        Limpeza.insert(Limpeza.begin(),
                       "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                       "Codigo = '84001' AND Bilhete = '" + bilhete + "')");
        // Matches by company and number, not through the ticket row, so its place relative to the
        // ticket's deletion does not matter.
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '84001' AND cBilhet = '" + bilhete + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + bilhete + "'");
        return bilhete;
    }

    // Builds the packet in two passes over the same name lists: first the fields, then the cells
    // of each row. Cells are matched to fields by position alone, so both passes must keep the
    // order texts, integers, amounts, dates, booleans; a column added to one pass only would shift
    // those after it.
    json::value Pacote(const std::vector<Linha>& linhas) {
        std::vector<platform::PacketField> campos;
        const std::vector<const char*> textos = {
            "Sentido", "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Empresa_Codigo",
            "Contrato_EmpresaCodigo", "ForcarTipoDeBilhete", "Linha_Codigo", "Origem_Codigo", "Destino_Codigo",
            "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Tipo", "MotivoViagem", "Passageiro_Nome",
            "Passageiro_OrgaoExp", "Passageiro_RG", "Passageiro_Telefone", "TarifaTipo", "DescontoMsgPassagem",
            "Agencia_Codigo", "Agente_CodigoSAT", "CupomDesconto"};
        const std::vector<const char*> inteiros = {"Poltrona", "Semaforo_Id", "Viagem_Id", "Desconto_Id",
                                                   "PassagemVendaCasada_Id", "Precificacao_Id"};
        const std::vector<const char*> valores = {
            "TarifaGravar", "Seguro", "TaxaEmbarque", "Pedagio", "Total", "TarifaReal", "TarifaPromocional",
            "IntermediacaoValor", "IntermediacaoPercentagem", "TaxaServicoValor", "TaxaServicoPercentagem",
            "DescontoValor", "DescontoPercentagem", "DescontoBeneficio", "DescontoRecurso", "DescontoEfetivo",
            "DescontoAutorizado", "DescontoLimite", "DescontoCupomDescontoValor", "DescontoLiquido",
            "Contrato_ValorAcrescimo", "Contrato_ValorDesconto", "TarifaPraticada", "Adicional"};
        for (const char* n : textos) campos.push_back(CampoPacote(n, FieldType::String, 60));
        for (const char* n : inteiros) campos.push_back(CampoPacote(n, FieldType::Integer));
        for (const char* n : valores) campos.push_back(CampoPacote(n, FieldType::Currency));
        for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(CampoPacote(n, FieldType::DateTime));
        for (const char* n : {"eOperacaoSimultanea", "VendaCasada"}) campos.push_back(CampoPacote(n, FieldType::Boolean));
        auto p = std::make_shared<platform::DataPacket>(campos);
        for (const Linha& l : linhas) {
            std::vector<Variant> row;
            for (const char* n : textos) {
                // Copied into a string so that the comparisons below are of text, not of pointers.
                const std::string c = n;
                std::string v;
                // A name with no branch below, such as CupomDesconto, goes as an empty string and
                // not as null.
                if (c == "Sentido") v = "Ida";
                else if (c == "Bilhete_Empresa" || c == "Empresa_Codigo") v = kEmpresa;
                else if (c == "Bilhete_Modelo") v = l.Modelo;
                else if (c == "Bilhete_Serie") v = "1";
                else if (c == "Bilhete_Numero") v = l.Bilhete;
                else if (c == "Linha_Codigo") v = l.ComViagem ? dados->Codigo("L") : "";
                else if (c == "Categoria_Codigo") v = "01";
                else if (c == "Origem_Codigo" || c == "Embarque_Codigo") v = "0001";  // demo agencies
                else if (c == "Destino_Codigo" || c == "Desembarque_Codigo") v = "0120";
                else if (c == "Tipo") v = "1";
                else if (c == "Passageiro_Nome") v = "Passageiro de teste";
                else if (c == "Agencia_Codigo") v = "0001";
                row.push_back(Variant(v));
            }
            // Viagem_Id is 0 even for a row with ComViagem; such a row differs from the others
            // only in its line code and its two dates.
            for (size_t i = 0; i < inteiros.size(); ++i) row.push_back(Variant(int64_t(0)));
            for (const char* n : valores) {
                const std::string c = n;
                // The three comparisons group before the conditional, so these three columns take
                // the row's fare and the others take "0".
                row.push_back(Variant(platform::Currency::FromPlainString(
                    c == "TarifaGravar" || c == "Total" || c == "TarifaReal" ? l.Tarifa : "0")));
            }
            // Both date columns take this one moment when the row has a trip, and are null when it
            // has none.
            const platform::TDateTime quando = platform::EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
            row.push_back(l.ComViagem ? Variant(quando) : Variant::Null());
            row.push_back(l.ComViagem ? Variant(quando) : Variant::Null());
            row.push_back(Variant(false));
            row.push_back(Variant(false));
            p->AppendRow(row);
        }
        return platform::rpc::PacketToJson(p);
    }

    // A confirmation that the recording accepts; tests copy it and change one thing. The user
    // stands in it twice, in Usuario_Id and in Sessao.Usuario_Id, and OnlyTheCallersSession shows
    // that both must be right.
    uCLPassagem::TConfirmacaoParam Param() {
        uCLPassagem::TConfirmacaoParam p;
        p.Agencia_Codigo = "0001";
        p.Agente_CodigoSAT = "3001";
        // This is the value that VendasDoAgente and the clean-up look for in Pessoa_Id_Vendedor.
        p.Funcionario_Id = agente;
        p.Usuario_Id = 3002;
        p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
        p.Sessao.Usuario_Id = 3002;
        p.Sessao.Seccionamento_Id = 1;
        p.Sessao.Seccionamento_Codigo = "0001";
        p.Sessao.Seccionamento_Nome = "Agência de teste";
        return p;
    }

    // The call's own result and its three output parameters; 0 in an id means that the call gave
    // none.
    struct Resposta {
        bool ok = false;
        std::string msg;
        int64_t venda = 0, passagem = 0;
    };
    // Sends the rows and the confirmation through the Pdv client and unpacks the answer. A refused
    // recording comes back here as ok = false with its text, whereas a call that ends in an error
    // is tested with Erro instead.
    Resposta Gravar(const std::vector<Linha>& linhas, const uCLPassagem::TConfirmacaoParam& p,
                    const std::string& metodo = "ConfirmarPassagem_v3") {
        // The "" and the two zeros hold the places of the text, the sale id and the ticket id,
        // which come back in rep.Out in that order.
        json::array args{Pacote(linhas), platform::rpc::TransferToJson(p), "", 0, 0};
        // The v3 call carries one more argument than v2, so a call by the other name must go
        // without it.
        if (metodo == "ConfirmarPassagem_v3") args.push_back(false);
        const auto rep = Pdv.Call("TSMVendas", metodo, std::move(args));
        Resposta r;
        r.ok = rep.Result.as_bool();
        r.msg = json::value_to<std::string>(rep.Out.at(0));
        r.venda = rep.Out.at(1).to_number<int64_t>();
        r.passagem = rep.Out.at(2).to_number<int64_t>();
        return r;
    }

    // Tells no row ("") from a null value ("NULL"). An aggregate without GROUP BY gives one row
    // even when nothing matches, so an empty GROUP_CONCAT reads "NULL" in the tests below.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // Evaluates coluna, any SQL expression, on each ticket and joins the results in ticket number
    // order. It needs at least one number, since an empty list would leave "IN ()", which is not
    // valid SQL.
    std::string Tickets(const std::vector<std::string>& bilhetes, const std::string& coluna) {
        std::string in;
        // The first number gets just its opening quote, later ones a comma too: 'x', then 'x',
        // 'y'.
        for (const auto& b : bilhetes) in += (in.empty() ? "'" : ", '") + b + "'";
        return Valor("SELECT GROUP_CONCAT(" + coluna + " ORDER BY Bilhete) FROM DaROD.MSGPA50 WHERE Codigo = '84001' "
                     "AND Bilhete IN (" + in + ")");
    }
    std::string Itens(int64_t venda) {
        return Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda));
    }
    // Lists the agent's sales as type/confirmed, with Tipo + 0 reading the type as a number: one
    // open sale of type 5 gives "5/0", two give "5/0,5/0", none gives "NULL".
    std::string VendasDoAgente() {
        return Valor("SELECT GROUP_CONCAT(CONCAT(Tipo + 0, '/', Confirmada)) FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " +
                     std::to_string(agente));
    }

    int32_t agente = 0;
};

// Confirmations without a given sale: the first row opens the agent's sale (type 5, open)
// and every row gets its item; a free sale opens none; the elderly flag wins over the
// confirmation's own type.
TEST_F(GravacaoTest, ConfirmationsOpenOneSaleForTheCall) {
    const std::string a = Numero(1), b = Numero(2);
    Resposta r = Gravar({{a}, {b}}, Param());
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.msg, "");
    EXPECT_GT(r.venda, 0);
    // Had each row opened its own sale, this would read "5/0,5/0".
    EXPECT_EQ(VendasDoAgente(), "5/0");
    EXPECT_EQ(Itens(r.venda), "2");
    EXPECT_EQ(Tickets({a, b}, "CONCAT(TipoBilh, SitBilh, Tarifa)"), "07N100.00,07N100.00");
    // With several rows, the ticket id that comes back is the last row's.
    EXPECT_EQ(std::to_string(r.passagem),
              Valor("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + b + "'"));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(r.passagem)),
              "1");

    struct Caso {
        const char* nome;
        bool gratuito, idoso;
        std::string modelo;
        const char* tipo;
        bool abreVenda;
    };
    const std::vector<Caso> casos = {
        {"gratuito", true, false, "BPE84", "07", false},
        {"idoso", false, true, "BPE84", "11", true},
    };
    // Starts clear of the numbers 1 and 2 used above.
    int n = 10;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Without this the sale opened above would still be listed, and the free case would read
        // "5/0" instead of "NULL". The items go first because they are found through the sale.
        db->ExecSQL("DELETE FROM VRK.VendaItem WHERE Venda_Id IN (SELECT Id FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " +
                    std::to_string(agente) + ")");
        db->ExecSQL("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + std::to_string(agente));
        const std::string x = Numero(n++);
        auto p = Param();
        p.TipoBilheteGratuito = c.gratuito;
        p.TipoBilheteIdoso = c.idoso;
        Linha l{x};
        l.Modelo = c.modelo;
        r = Gravar({l}, p);
        ASSERT_TRUE(r.ok) << r.msg;
        EXPECT_EQ(Tickets({x}, "TipoBilh"), c.tipo);
        EXPECT_EQ(VendasDoAgente(), c.abreVenda ? "5/0" : "NULL");
        EXPECT_EQ(r.venda == 0, !c.abreVenda);
        EXPECT_NE(r.passagem, 0);
    }
}

// A schedule check that refuses the last row: False with its text and the abort, and
// nothing of the call stays (the first row's ticket and sale included).
TEST_F(GravacaoTest, FailureInTheLastRowLeavesNothing) {
    const std::string a = Numero(1), b = Numero(2);
    Linha ruim{b};
    // Gives this row a line code and dates, which the first row lacks, so the refusal falls on the
    // second row, after a row that is good by itself.
    ruim.ComViagem = true;
    const Resposta r = Gravar({{a}, ruim}, Param());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.msg, "");
    EXPECT_NE(r.msg.find("Operation aborted EAbort"), std::string::npos) << r.msg;
    // A text that was not found would also compare greater than 0, so this check counts only
    // together with the one before it.
    EXPECT_GT(r.msg.find("Operation aborted"), 0u) << "the check's own text comes first";
    EXPECT_EQ(Tickets({a, b}, "Id"), "NULL");
    EXPECT_EQ(VendasDoAgente(), "NULL");
}

// The older version records the same rows through the same routine.
TEST_F(GravacaoTest, OlderVersionRecordsTheSameSale) {
    const std::string a = Numero(1);
    const Resposta r = Gravar({{a}}, Param(), "ConfirmarPassagem_v2");
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(VendasDoAgente(), "5/0");
    EXPECT_EQ(Tickets({a}, "CONCAT(TipoBilh, SitBilh)"), "07N");
    EXPECT_EQ(r.passagem, 0) << "the older version leaves the ticket id of a confirmation out";
}

// The sale is recorded under the caller's own session and user only.
TEST_F(GravacaoTest, OnlyTheCallersSession) {
    const std::string a = Numero(1);
    auto outraSessao = Param();
    outraSessao.Sessao.Usuario_Id = 1;
    auto outroUsuario = Param();
    outroUsuario.Usuario_Id = 1;
    // One copy has the wrong session user and the other the wrong confirmation user, so each check
    // is tried with the other one satisfied.
    for (const auto& p : {outraSessao, outroUsuario}) {
        json::array args{Pacote({{a}}), platform::rpc::TransferToJson(p), "", 0, 0, false};
        EXPECT_NE(Erro("ConfirmarPassagem_v3", std::move(args)), "");
    }
    // Both attempts used the same number, so one look covers them.
    EXPECT_EQ(Tickets({a}, "Id"), "NULL");
}

}  // namespace
}  // namespace vendastest
