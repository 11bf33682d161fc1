// The list forms of the per-row company procedures: for a table of rows, the answer rows
// each row gets through one statement of the list form (TRotinaEmLista) are those the
// per-row statement and the read of its answer table give, in the same order: rows with
// several answer rows, none, repeated rows, NULL arguments and texts with accents; and the
// per-row answer table is left as the list found it.
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "schedules/uRotinaEmLista.h"
#include "support/TestDb.h"

namespace {

using platform::Query;
using Linhas = std::vector<std::vector<std::string>>;

// Every answer row of a dataset positioned on its first row, as texts (NULL as "<null>").
std::vector<std::string> Celulas(const Query& q) {
    std::vector<std::string> r;
    for (int i = 0; i < q.FieldCount(); ++i)
        r.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
    return r;
}

// The answer of the per-row statement: sent, then its answer table read.
Linhas PorLinha(platform::Connection* c, Query& chamada, const std::string& tabela, const std::string& colunas) {
    chamada.ExecSQL();
    Query q(c);
    q.SetSQL("SELECT " + colunas + " FROM " + tabela);
    q.Open();
    Linhas r;
    for (q.First(); !q.Eof(); q.Next()) r.push_back(Celulas(q));
    return r;
}

// The same row's answer rows out of the list form, the same columns.
Linhas DaLista(TRotinaEmLista& lista, size_t chave, const std::vector<std::string>& colunas) {
    Linhas r;
    for (size_t i = 0; i < lista.Respostas(chave); ++i) {
        const Query& q = lista.Resposta(chave, i);
        std::vector<std::string> linha;
        for (const std::string& c : colunas)
            linha.push_back(q.FieldByName(c).IsNull() ? "<null>" : q.FieldByName(c).AsString());
        r.push_back(linha);
    }
    return r;
}

class RotinaEmListaTest : public velumar::test::DbTest {
protected:
    void TearDown() override {
        for (const std::string& s : limpar) db->ExecSQL(s);
        DbTest::TearDown();
    }
    std::vector<std::string> limpar;
    // Line codes and trip ids of this process only.
    const std::string sufixo = std::to_string(::getpid() % 100000);
};

TEST_F(RotinaEmListaTest, DescontosPoltronaDaListaSaoOsDaChamadaPorLinha) {
    const std::string varias = "RL" + sufixo, nenhuma = "RN" + sufixo;
    db->ExecSQL("INSERT INTO DescontoPoltrona (Linha_Codigo, Poltrona, Percentagem) VALUES ('" + varias +
                "', 12, 20), ('" + varias + "', 5, 10.5), ('" + varias + "', 7, 0)");
    limpar.push_back("DELETE FROM DescontoPoltrona WHERE Linha_Codigo = '" + varias + "'");

    struct Caso {
        const char* tipo;
        std::string linha;
        const char* hora;  // nullptr: NULL
    };
    const std::vector<Caso> casos = {
        {"Efetivo", varias, "08:00:00"},  {"Efetivo", nenhuma, "08:00:00"}, {"Progressivo", varias, "09:00:00"},
        {"Efetivo", varias, nullptr},     {"Efetivo", varias, "08:00:00"},  // repeats the first row
        {"Efetivo", varias, "23:59:59"},
    };
    auto chamada = [&](const Caso& k) {
        auto q = std::make_unique<Query>(db.get());
        q->SetSQL(
            "CALL Proc_ConsDescontoPoltrona(:Tipo, :DataVenda, :DataViagem, :Linha, :DataSaida, :HoraSaida, "
            ":Sentido, :Origem, :Destino, :Embarque, :Desembarque, :Agencia, :TipoVeiculo, :Funcionario, 0)");
        q->ParamByName("Tipo").SetAsString(k.tipo);
        q->ParamByName("DataVenda").SetAsDate(platform::EncodeDate(2027, 6, 1));
        q->ParamByName("DataViagem").SetAsDate(platform::EncodeDate(2027, 6, 15));
        q->ParamByName("Linha").SetAsString(k.linha);
        q->ParamByName("DataSaida").SetAsDate(platform::EncodeDate(2027, 6, 15));
        if (k.hora) q->ParamByName("HoraSaida").SetAsString(k.hora);
        else q->ParamByName("HoraSaida").Clear(platform::FieldType::String);
        q->ParamByName("Sentido").SetAsString("Ida");
        for (const char* p : {"Origem", "Destino", "Embarque", "Desembarque", "Agencia"})
            q->ParamByName(p).SetAsString("0001");
        q->ParamByName("TipoVeiculo").SetAsInteger(3101);
        q->ParamByName("Funcionario").SetAsInteger(0);
        return q;
    };

    TRotinaEmLista lista(db.get(), "Proc_ConsDescontoPoltrona_Lista");
    std::vector<size_t> chaves;
    for (const Caso& k : casos) chaves.push_back(lista.Anexar(*chamada(k), {platform::Variant(int64_t(0))}));
    EXPECT_EQ(chaves[4], chaves[0]) << "a row asked twice is asked once";
    EXPECT_EQ(lista.Linhas(), casos.size() - 1);
    // The session's per-row answer table holds a row without discounts: the list, whose
    // last row has three, leaves it so (a read memory that saw the per-row CALL trusts it).
    chamada(casos[1])->ExecSQL();
    lista.Executar();
    {
        Query q(db.get());
        q.SetSQL("SELECT COUNT(*) FROM Proc_ConsDescontoPoltrona");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    }

    for (size_t i = 0; i < casos.size(); ++i) {
        auto q = chamada(casos[i]);
        const auto chave = lista.Chave(*q);
        ASSERT_TRUE(chave.has_value()) << "caso " << i;
        EXPECT_EQ(*chave, chaves[i]);
        EXPECT_EQ(DaLista(lista, *chave, {"Desconto_Poltrona", "Desconto_Percentagem"}),
                  PorLinha(db.get(), *q, "Proc_ConsDescontoPoltrona", "Desconto_Poltrona, Desconto_Percentagem"))
            << "caso " << i;
    }
    EXPECT_EQ(lista.Respostas(chaves[0]), 3u);
    EXPECT_EQ(lista.Respostas(chaves[1]), 0u);
    // A statement the list was not given is not answered by it.
    Caso outro{"Efetivo", varias, "10:00:00"};
    EXPECT_FALSE(lista.Chave(*chamada(outro)).has_value());
}

TEST_F(RotinaEmListaTest, RestricoesDaListaSaoAsDaChamadaPorLinha) {
    const int32_t restrita = 9100000 + int32_t(::getpid() % 100000), livre = restrita + 200000;
    db->ExecSQL("INSERT INTO ViagemRestricaoVenda (Viagem_Id, Seccionamento_Id_Origem, TipoRestricao, Mensagem) "
                "SELECT " + std::to_string(restrita) + ", Id, 'Ambos', 'Venda só na agência, não à distância' "
                "FROM Seccionamento WHERE Codigo = '0001'");
    limpar.push_back("DELETE FROM ViagemRestricaoVenda WHERE Viagem_Id = " + std::to_string(restrita));

    struct Caso {
        int32_t viagem;
        const char* origem;
        const char* embarque;  // nullptr: NULL
    };
    const std::vector<Caso> casos = {{restrita, "0001", "0001"}, {restrita, "0200", "0200"}, {livre, "0001", "0001"},
                                     {restrita, "0001", nullptr}, {restrita, "0200", "0001"}};
    auto chamada = [&](const Caso& k) {
        auto q = std::make_unique<Query>(db.get());
        q->SetSQL(
            "CALL Proc_VerificarViagemRestricaoVenda(:Viagem_Id, :Origem, :Destino, :Embarque, :Desembarque, "
            ":Poltrona, :Tipo, :TipoRestricao)");
        q->ParamByName("Viagem_Id").SetAsInteger(k.viagem);
        q->ParamByName("Origem").SetAsString(k.origem);
        q->ParamByName("Destino").SetAsString("0300");
        if (k.embarque) q->ParamByName("Embarque").SetAsString(k.embarque);
        else q->ParamByName("Embarque").Clear(platform::FieldType::String);
        q->ParamByName("Desembarque").SetAsString("0300");
        q->ParamByName("Poltrona").Clear(platform::FieldType::String);
        q->ParamByName("Tipo").SetAsString("Agência");
        q->ParamByName("TipoRestricao").SetAsString("Ambos");
        return q;
    };
    TRotinaEmLista lista(db.get(), "Proc_VerificarViagemRestricaoVenda_Lista");
    for (const Caso& k : casos) lista.Anexar(*chamada(k));
    lista.Executar();
    std::vector<size_t> respostas;
    for (const Caso& k : casos) {
        auto q = chamada(k);
        const auto chave = lista.Chave(*q);
        ASSERT_TRUE(chave.has_value());
        const Linhas daLista = DaLista(lista, *chave, {"BloquearAproveitamento", "Mensagem"});
        EXPECT_EQ(daLista,
                  PorLinha(db.get(), *q, "Proc_VerificarViagemRestricaoVenda", "BloquearAproveitamento, Mensagem"));
        respostas.push_back(daLista.size());
    }
    // Restricted where it boards at 0001 (the origin when no boarding stop is given).
    EXPECT_EQ(respostas, (std::vector<size_t>{1, 0, 0, 1, 1}));
}

TEST_F(RotinaEmListaTest, ListaSemLinhasNaoPerguntaNada) {
    TRotinaEmLista lista(db.get(), "Proc_Inexistente_Lista");
    lista.Executar();  // a routine that does not exist is never asked
    EXPECT_TRUE(lista.Executada());
    EXPECT_EQ(lista.Respostas(0), 0u);
}

}  // namespace
