// The database's owner guard over every table the owner map guards (db/donos.map): for each
// one, rows of two agencies are built as a trusted caller, then a connection carrying agency
// 0001's principal (the call mark the dispatcher makes) writes them. Writing the other
// agency's row, moving its own row to the other agency and naming a parent that does not
// exist are refused; writing its own row passes the guard. The map's first path of each
// table is walked down to the agency, each step a row of its own. Everything runs in a
// transaction that is rolled back, so no row is left behind.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/DonoChamada.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

namespace {

struct GuardaPasso {
    std::string coluna;  // the column of the row below that names this step's row
    std::string tabela;  // Schema.Table of the parent, or "" for the agency itself
    std::string chave;   // the parent's key column
    bool codigo = false; // the last step: an agency code instead of an id
};

struct GuardaCaso {
    std::string tabela;
    std::string tipo;
    std::vector<GuardaPasso> passos;
};

std::vector<GuardaCaso> GuardaCasos() {
    const std::string comando = std::string(VELUMAR_SCRIPTS_DIR) + "/donos casos";
    FILE* p = popen(comando.c_str(), "r");
    if (!p) throw std::runtime_error("scripts/donos casos não rodou");
    std::string saida;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    if (pclose(p) != 0) throw std::runtime_error("scripts/donos casos falhou");
    std::vector<GuardaCaso> casos;
    std::istringstream linhas(saida);
    std::string linha;
    while (std::getline(linhas, linha)) {
        std::istringstream campos(linha);
        GuardaCaso c;
        std::string passos;
        std::getline(campos, c.tabela, '\t');
        std::getline(campos, c.tipo, '\t');
        std::getline(campos, passos);
        std::istringstream ps(passos);
        std::string passo;
        while (ps >> passo) {
            GuardaPasso g;
            const size_t seta = passo.find('>');
            if (seta != std::string::npos) {
                g.coluna = passo.substr(0, seta);
                const std::string alvo = passo.substr(seta + 1);
                const size_t ponto = alvo.rfind('.');
                g.tabela = alvo.substr(0, ponto);
                g.chave = alvo.substr(ponto + 1);
            } else {
                const size_t dois = passo.find(':');
                g.codigo = passo.substr(0, dois) == "codigo";
                g.coluna = passo.substr(dois + 1);
            }
            c.passos.push_back(g);
        }
        casos.push_back(c);
    }
    return casos;
}

std::string GuardaTexto(platform::Connection& db, const std::string& sql) {
    platform::Query q(&db);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// The table's auto-increment column, "" when it has none.
std::string GuardaAutoId(platform::Connection& db, const std::string& tabela) {
    const size_t ponto = tabela.find('.');
    return GuardaTexto(db, "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                               db.QuoteString(tabela.substr(0, ponto)) +
                               " AND TABLE_NAME = " + db.QuoteString(tabela.substr(ponto + 1)) +
                               " AND EXTRA LIKE '%auto_increment%'");
}

// Columns of the table's unique keys (its primary key and auto id aside), with their types:
// rows built with empty values would clash on them.
std::vector<std::pair<std::string, std::string>> GuardaColunasUnicas(platform::Connection& db,
                                                                      const std::string& tabela) {
    const size_t ponto = tabela.find('.');
    platform::Query q(&db);
    q.SetSQL("SELECT DISTINCT s.COLUMN_NAME, c.DATA_TYPE FROM information_schema.STATISTICS s "
             "JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = s.TABLE_SCHEMA AND c.TABLE_NAME = s.TABLE_NAME "
             "AND c.COLUMN_NAME = s.COLUMN_NAME WHERE s.TABLE_SCHEMA = :s AND s.TABLE_NAME = :t AND s.NON_UNIQUE = 0 "
             "AND s.INDEX_NAME <> 'PRIMARY' AND c.EXTRA NOT LIKE '%auto_increment%'");
    q.ParamByName("s").SetAsString(tabela.substr(0, ponto));
    q.ParamByName("t").SetAsString(tabela.substr(ponto + 1));
    q.Open();
    std::vector<std::pair<std::string, std::string>> out;
    for (; !q.Eof(); q.Next()) out.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString());
    return out;
}

// A value no other row of a unique key holds: numbers and texts of this process.
std::string GuardaValorNovo(const std::string& tipo) {
    static int contador = 0;
    const long n = 700000000L + long(getpid() % 1000) * 100000L + ++contador;
    if (tipo.find("char") != std::string::npos || tipo.find("text") != std::string::npos)
        return "'G" + std::to_string(n) + "'";
    if (tipo.find("date") != std::string::npos || tipo.find("time") != std::string::npos)
        return "DATE_ADD('2000-01-01', INTERVAL " + std::to_string(n % 100000) + " SECOND)";
    return std::to_string(n % 2000000000L);
}

// "INSERT INTO t (c, ...) VALUES (v, ...)" with the unique-key columns not given filled.
std::string GuardaInsercao(platform::Connection& db, const std::string& tabela,
                           std::vector<std::pair<std::string, std::string>> valores) {
    for (const auto& [coluna, tipo] : GuardaColunasUnicas(db, tabela)) {
        bool dada = false;
        for (const auto& v : valores) dada = dada || v.first == coluna;
        if (!dada) valores.emplace_back(coluna, GuardaValorNovo(tipo));
    }
    std::string colunas, lista;
    for (const auto& [coluna, valor] : valores) {
        colunas += (colunas.empty() ? "`" : ", `") + coluna + "`";
        lista += (lista.empty() ? "" : ", ") + valor;
    }
    return "INSERT INTO " + tabela + " (" + colunas + ") VALUES (" + lista + ")";
}

struct GuardaAgencia {
    int32_t id = 0;
    std::string codigo;
};

// What a write under the guard answered: "" when it ran, else the error's text.
std::string GuardaTentar(platform::Connection& db, const std::string& sql) {
    try {
        db.ExecSQL(sql);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool GuardaRecusou(const std::string& erro) { return erro.rfind("Operação recusada:", 0) == 0; }

class GuardaDono : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = velumar::test::OpenTestDb(false, 1);
        // Columns the rows below leave out take their type's empty value.
        db_->ExecSQL("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION'");
        db_->ExecSQL("SET SESSION foreign_key_checks = 0");
        propria_ = Agencia("0001");
        outra_ = Agencia("4602");
    }

    GuardaAgencia Agencia(const std::string& codigo) {
        GuardaAgencia a;
        a.codigo = codigo;
        a.id = std::atoi(
            GuardaTexto(*db_, "SELECT Id FROM VRK.Seccionamento WHERE Codigo = " + db_->QuoteString(codigo)).c_str());
        if (a.id == 0) throw std::runtime_error("agência de demonstração " + codigo + " ausente");
        return a;
    }

    // Inserts a row of `tabela` whose column `coluna` holds `valor`, as a trusted caller,
    // and answers the value of `chave` of the new row (its auto id, or a fresh value).
    std::string Inserir(const std::string& tabela, const std::string& coluna, const std::string& valor,
                        const std::string& chave) {
        const std::string autoId = GuardaAutoId(*db_, tabela);
        if (!chave.empty() && chave != autoId && chave != coluna) {
            const std::string nova = GuardaTexto(
                *db_, "SELECT COALESCE(MAX(`" + chave + "`), 0) + 1000 FROM " + tabela);
            db_->ExecSQL(GuardaInsercao(*db_, tabela, {{coluna, valor}, {chave, nova}}));
            return nova;
        }
        db_->ExecSQL(GuardaInsercao(*db_, tabela, {{coluna, valor}}));
        if (chave == coluna) return valor;
        return std::to_string(db_->LastInsertId());
    }

    // Builds the chain of rows from the agency up to the table's own row; answers the value
    // its first column holds (what names the parent, or the agency) and the row's auto id.
    std::pair<std::string, std::string> Montar(const GuardaCaso& c, const GuardaAgencia& a) {
        const GuardaPasso& raiz = c.passos.back();
        std::string valor = raiz.codigo ? db_->QuoteString(a.codigo) : std::to_string(a.id);
        for (size_t i = c.passos.size() - 1; i > 0; --i) {
            const GuardaPasso& acima = c.passos[i - 1];
            const GuardaPasso& esta = c.passos[i];
            valor = db_->QuoteString(Inserir(acima.tabela, esta.coluna, valor, acima.chave));
        }
        const std::string autoId = GuardaAutoId(*db_, c.tabela);
        db_->ExecSQL(GuardaInsercao(*db_, c.tabela, {{c.passos[0].coluna, valor}}));
        return {valor, autoId.empty() ? std::string() : std::to_string(db_->LastInsertId())};
    }

    std::unique_ptr<platform::Connection> db_;
    GuardaAgencia propria_, outra_;
};

TEST_F(GuardaDono, CadaTabelaGuardadaRecusaOutraAgenciaEPaiInexistenteEAceitaAPropria) {
    const std::vector<GuardaCaso> casos = GuardaCasos();
    ASSERT_FALSE(casos.empty());
    for (const GuardaCaso& c : casos) {
        SCOPED_TRACE(c.tabela);
        db_->StartTransaction();
        try {
            const platform::dono::Chamador principal{propria_.id, "Teste.GuardaDono"};
            if (c.tipo == "empresa") {
                platform::dono::MarcaChamada marca(principal);
                EXPECT_TRUE(GuardaRecusou(GuardaTentar(*db_, "INSERT INTO " + c.tabela + " () VALUES ()")));
                db_->Rollback();
                continue;
            }
            ASSERT_FALSE(c.passos.empty());
            const std::string coluna = "`" + c.passos[0].coluna + "`";
            const auto [valorOutra, idOutra] = Montar(c, outra_);
            const auto [valorPropria, idPropria] = Montar(c, propria_);
            platform::dono::MarcaChamada marca(principal);
            const std::string& col = c.passos[0].coluna;
            EXPECT_TRUE(GuardaRecusou(GuardaTentar(*db_, GuardaInsercao(*db_, c.tabela, {{col, valorOutra}}))))
                << "inserção de linha da outra agência";
            if (c.passos.size() > 1) {
                const std::string erro = GuardaTentar(*db_, GuardaInsercao(*db_, c.tabela, {{col, "'-987654'"}}));
                EXPECT_TRUE(GuardaRecusou(erro)) << "pai inexistente: " << erro;
                EXPECT_NE(erro.find("não existe"), std::string::npos) << erro;
            }
            const std::string proprio = GuardaTentar(*db_, GuardaInsercao(*db_, c.tabela, {{col, valorPropria}}));
            // One row per parent is a key of some tables: the copy then clashes with the row
            // built above, past the guard.
            EXPECT_TRUE(proprio.empty() || proprio.rfind("Duplicate entry", 0) == 0) << "inserção da própria: " << proprio;
            const std::string autoId = GuardaAutoId(*db_, c.tabela);
            if (!autoId.empty()) {
                const std::string onde = " WHERE `" + autoId + "` = ";
                EXPECT_TRUE(GuardaRecusou(GuardaTentar(
                    *db_, "UPDATE " + c.tabela + " SET " + coluna + " = " + coluna + onde + idOutra)))
                    << "alteração de linha da outra agência";
                EXPECT_TRUE(GuardaRecusou(GuardaTentar(*db_, "DELETE FROM " + c.tabela + onde + idOutra)))
                    << "exclusão de linha da outra agência";
                EXPECT_TRUE(GuardaRecusou(GuardaTentar(
                    *db_, "UPDATE " + c.tabela + " SET " + coluna + " = " + valorOutra + onde + idPropria)))
                    << "linha própria passada à outra agência";
                const std::string alterar = GuardaTentar(
                    *db_, "UPDATE " + c.tabela + " SET " + coluna + " = " + coluna + onde + idPropria);
                EXPECT_FALSE(GuardaRecusou(alterar)) << "alteração da própria: " << alterar;
                const std::string excluir = GuardaTentar(*db_, "DELETE FROM " + c.tabela + onde + idPropria);
                EXPECT_FALSE(GuardaRecusou(excluir)) << "exclusão da própria: " << excluir;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        db_->Rollback();
    }
}

// The same writes pass when the connection carries no principal (the web platform, the
// server's own work), and a connection that served a principal stops carrying it as soon
// as it writes for a trusted caller.
TEST_F(GuardaDono, ChamadorConfiavelPassaEAConexaoLargaOPrincipal) {
    const std::vector<GuardaCaso> casos = GuardaCasos();
    const GuardaCaso* venda = nullptr;
    for (const GuardaCaso& c : casos)
        if (c.tabela == "VRK.Venda") venda = &c;
    ASSERT_NE(venda, nullptr) << "VRK.Venda fora do mapa";
    db_->StartTransaction();
    const auto [valorOutra, idOutra] = Montar(*venda, outra_);
    const std::string sql = "UPDATE VRK.Venda SET Seccionamento_Id = Seccionamento_Id WHERE Id = " + idOutra;
    {
        platform::dono::MarcaChamada marca(platform::dono::Chamador{propria_.id, "Teste.GuardaDono"});
        EXPECT_TRUE(GuardaRecusou(GuardaTentar(*db_, sql)));
        {
            platform::dono::TrabalhoDoServidor servidor;
            EXPECT_EQ(GuardaTentar(*db_, sql), "");
        }
        EXPECT_TRUE(GuardaRecusou(GuardaTentar(*db_, sql))) << "o principal volta depois do trabalho do servidor";
    }
    EXPECT_EQ(GuardaTentar(*db_, sql), "");
    db_->Rollback();
}

}  // namespace
