// EstoqueTeste: the form-stock tests end to end. A started server with the registered
// classes, point-of-sale clients whose sessions carry the demo operator's principal (user
// 3002 at agency 0001), and builders of the rows a test needs: products with their forms,
// agencies, shipments. Each test makes its own products, models and agencies (codes no
// other test uses), so tests never share forms; the clean-up list removes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbRemessaEstoque.h"
#include "stock/tbRemessaEstoqueCob.h"
#include "support/HostTestServer.h"

namespace estoquetest {

namespace json = boost::json;
using velumar::test::PacoteDe;

inline constexpr int32_t kUsuario = 3002;
inline constexpr int32_t kAgencia = 1;  // 0001
inline constexpr int32_t kEmpresaPessoa = 2201;  // company 00001

inline const std::string& PastaInstanciaEstoque() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("estoque");
    return pasta;
}

// A code no other test or run uses: the prefix and random digits, `largura` characters.
inline std::string CodigoUnico(const std::string& prefixo, size_t largura) {
    static std::mt19937_64 gerador{std::random_device{}()};
    std::string s = prefixo;
    while (s.size() < largura) s += char('0' + gerador() % 10);
    return s;
}

// A pre-printed form product of the demo company: its codes and ids.
struct TProdutoTeste {
    int32_t Id = 0;
    std::string Codigo, Modelo, Serie;
    int32_t ModeloId = 0, SerieId = 0, EmbalagemId = 0;
};

class EstoqueTest : public velumar::test::ServidorModuloTest {
protected:
    explicit EstoqueTest(std::string classe = "TSMRemessaEstoqueOO") : ServidorModuloTest(std::move(classe)) {}
    void SetUp() override {
        PastaInstanciaEstoque();
        ServidorModuloTest::SetUp();
        Limpeza.NaOrdemEscrita();
    }

    int32_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int32_t(db->LastInsertId());
    }
    // The first column of the first row as text ("<null>" for NULL, "<none>" without a row).
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // Every row as "a|b|c", rows joined by ";".
    std::string Linhas(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        std::string r;
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                r += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
            r += ";";
        }
        return r;
    }

    // A product in packages of `embalagem` forms (indivisible unless told), of ticket forms
    // of its own model and series.
    TProdutoTeste NovoProduto(int embalagem, bool divisivel = false, bool informatizado = false,
                              const std::string& tipoImpresso = "Passagem", int32_t empresaPessoa = kEmpresaPessoa) {
        TProdutoTeste p;
        p.EmbalagemId = Inserir("INSERT INTO VRK.Embalagem (Descricao, Quantidade, Divisivel) VALUES ('Teste estoque', " +
                                std::to_string(embalagem) + ", " + (divisivel ? "1" : "0") + ")");
        p.Modelo = CodigoUnico("T", 8);
        p.Serie = CodigoUnico("S", 4);
        p.Codigo = CodigoUnico("P", 6);
        p.ModeloId = Inserir("INSERT INTO VRK.ModeloImpresso (Codigo) VALUES ('" + p.Modelo + "')");
        p.SerieId = Inserir("INSERT INTO VRK.SerieImpresso (Codigo) VALUES ('" + p.Serie + "')");
        p.Id = Inserir("INSERT INTO VRK.Produto (Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, "
                       "ControlaEstoque, Numerado, Consumivel) VALUES ('" + p.Codigo + "', 'Produto de teste', " +
                       std::to_string(p.EmbalagemId) + ", " + std::to_string(empresaPessoa) + ", 'Impresso', 1, 1, 0)");
        Inserir("INSERT INTO VRK.ProdutoImpresso (Produto_Id, Tipo, SubTipo, Informatizado, ModeloImpresso_Id, "
                "SerieImpresso_Id) VALUES (" + std::to_string(p.Id) + ", '" + tipoImpresso + "', 'Normal', " +
                (informatizado ? "1" : "0") + ", " + std::to_string(p.ModeloId) + ", " + std::to_string(p.SerieId) + ")");
        const std::string id = std::to_string(p.Id);
        Limpeza.push_back("DELETE FROM VRK.ProdutoInventario WHERE Produto_Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.ProdutoIndividual WHERE Produto_Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.ProdutoImpresso WHERE Produto_Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.Produto WHERE Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.ModeloImpresso WHERE Id = " + std::to_string(p.ModeloId));
        Limpeza.push_back("DELETE FROM VRK.SerieImpresso WHERE Id = " + std::to_string(p.SerieId));
        Limpeza.push_back("DELETE FROM VRK.Embalagem WHERE Id = " + std::to_string(p.EmbalagemId));
        return p;
    }
    // Forms ini..fim of the product at the agency (and in the employee's hands when given).
    // Form rows are written beside other tests writing theirs: an insert or update of a range
    // can lose a deadlock on the shared indexes; the database rolled it back, so it runs again.
    void ExecutarFormas(const std::string& sql) {
        platform::RetryOnLockConflict("formas de teste", [&] { db->ExecSQL(sql); });
    }
    void Formas(const TProdutoTeste& p, int ini, int fim, int32_t agencia = kAgencia, int32_t funcionario = 0,
                const std::string& extras = "") {
        ExecutarFormas("INSERT INTO VRK.ProdutoIndividual (Produto_Id, Numero, Seccionamento_Id, Pessoa_Id_Funcionario) "
                    "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(ini) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(fim) + ") SELECT " + std::to_string(p.Id) + ", i, " + std::to_string(agencia) + ", " +
                    (funcionario ? std::to_string(funcionario) : "NULL") + " FROM n");
        if (!extras.empty())
            ExecutarFormas("UPDATE VRK.ProdutoIndividual SET " + extras + " WHERE Produto_Id = " + std::to_string(p.Id) +
                        " AND Numero BETWEEN " + std::to_string(ini) + " AND " + std::to_string(fim));
    }
    // An agency of that type with a code of its own; its id.
    int32_t NovaAgencia(const std::string& tipo, bool administrativo = false, std::string* codigo = nullptr) {
        const std::string c = CodigoUnico("E", 6);
        const int32_t id = Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome, Tipo, Administrativo) VALUES ('" + c +
                                   "', 'Agência " + c + "', '" + tipo + "', " + (administrativo ? "1" : "0") + ")");
        Limpeza.push_back("DELETE FROM VRK.SeccionamentoContrato WHERE Seccionamento_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + std::to_string(id));
        if (codigo) *codigo = c;
        return id;
    }
    std::string CodigoAgencia(int32_t id) { return Valor("SELECT Codigo FROM VRK.Seccionamento WHERE Id = " + std::to_string(id)); }

    // An agency shipment from `origem` to `destino` with these items (product, first, last).
    TCLRemessaEstoque Remessa(int32_t origem, int32_t destino,
                              const std::vector<std::tuple<int32_t, int, int>>& itens) {
        TCLRemessaEstoque r;
        r.Lote = "Lote de teste";
        r.DataRemessa = platform::EncodeDate(2026, 3, 5);
        r.Seccionamento_Id_Origem = origem;
        r.Seccionamento_Id_Destino = destino;
        r.Origem_Codigo = CodigoAgencia(origem);
        r.Destino_Codigo = CodigoAgencia(destino);
        r.UsuarioHistorico = kUsuario;
        for (const auto& [produto, ini, fim] : itens) {
            auto& i = r.Itens.Add();
            i.Produto_Id = produto;
            i.NumeroInicial = ini;
            i.NumeroFinal = fim;
        }
        return r;
    }
    // Saves the shipment over TCP (Execute) and gives it back with its keys.
    TCLRemessaEstoque Salvar(const TCLRemessaEstoque& r, velumar::test::RpcClient* cliente = nullptr) {
        auto reply = (cliente ? *cliente : Pdv).Call("TSMRemessaEstoqueOO", "Execute", {platform::rpc::TransferToJson(r)});
        TCLRemessaEstoque salvo;
        platform::rpc::TransferFromJson(reply.Out.at(0), salvo);
        LimparRemessa(salvo.Id);
        return salvo;
    }
    void LimparRemessa(int32_t id) {
        const std::string s = std::to_string(id);
        Limpeza.Primeiro("DELETE FROM VRK.EstornoRemessaEstoque WHERE RemessaEstoque_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueItem WHERE RemessaEstoque_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoque WHERE Id = " + s);
        Limpeza.Primeiro("DELETE FROM Historico.Historico WHERE Usuario = " + std::to_string(kUsuario) +
                         " AND Entidade IN ('RemessaEstoque', 'RemessaEstoqueItem') AND Chave = " + s);
    }
    TCLRemessaEstoqueCob SalvarCob(const TCLRemessaEstoqueCob& r) {
        auto reply = Pdv.Call("TSMRemessaEstoqueOO", "ExecuteRemessaEstoqueCOb", {platform::rpc::TransferToJson(r)});
        TCLRemessaEstoqueCob salvo;
        platform::rpc::TransferFromJson(reply.Out.at(0), salvo);
        const std::string s = std::to_string(salvo.Id);
        Limpeza.Primeiro("DELETE FROM VRK.EstornoRemessaEstoqueCob WHERE RemessaEstoqueCob_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobViagem WHERE RemessaEstoqueCob_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCob WHERE Id = " + s);
        return salvo;
    }

    // The answer of a confirmation: its result and out packets (null when absent).
    struct TConfirmacao {
        bool Ok = false;
        std::vector<std::shared_ptr<const platform::DataPacket>> Pacotes;
    };
    static TConfirmacao Resposta(const velumar::test::RpcReply& r) {
        TConfirmacao c;
        c.Ok = r.Result.as_bool();
        for (const auto& o : r.Out)
            c.Pacotes.push_back(o.is_object() && o.as_object().contains("packet") ? PacoteDe(o) : nullptr);
        return c;
    }
    TConfirmacao Confirmar(const TCLRemessaEstoque& r, velumar::test::RpcClient* cliente = nullptr) {
        return Resposta((cliente ? *cliente : Pdv)
                            .Call("TSMRemessaEstoqueOO", "ConfirmarRemessaEstoque", {platform::rpc::TransferToJson(r)}));
    }
    // The rows of a packet as "a|b|c;" over the named columns.
    static std::string Texto(const std::shared_ptr<const platform::DataPacket>& p, const std::vector<std::string>& colunas) {
        if (!p) return "<vazio>";
        std::string r;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            for (size_t c = 0; c < colunas.size(); ++c) r += (c ? "|" : "") + p->Value(i, colunas[c]).AsString();
            r += ";";
        }
        return r;
    }
    std::string Transito(const TProdutoTeste& p) {
        return Valor("SELECT CONCAT(SUM(EmTransito), '/', COUNT(*)) FROM VRK.ProdutoIndividual WHERE Produto_Id = " +
                     std::to_string(p.Id));
    }
};

}  // namespace estoquetest
