// The list forms of the per-row company procedures: for a table of rows, the answer rows
// each row gets through one statement of the list form (TRotinaEmLista) are those the
// per-row statement and the read of its answer table give, in the same order: rows with
// several answer rows, none, repeated rows, NULL arguments and texts with accents; and the
// per-row answer table is left as the list found it (seat discounts, sale restrictions,
// cashback).
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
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

// The cashback list reads the per-row answer table only for rows that have an offer: rows
// with none, with one in force among expired ones, and a row asked with no travel date get
// what their own CALL leaves in the table, and the table is left as the list found it.
TEST_F(RotinaEmListaTest, CashbackDaListaEOdaChamadaPorLinha) {
    const std::string comOferta = "RC" + sufixo, semOferta = "RS" + sufixo;
    db->ExecSQL("INSERT INTO Linha (Codigo) VALUES ('" + comOferta + "'), ('" + semOferta + "')");
    limpar.push_back("DELETE FROM Linha WHERE Codigo IN ('" + comOferta + "', '" + semOferta + "')");
    const std::string linha = "(SELECT Id FROM Linha WHERE Codigo = '" + comOferta + "')";
    // The lowest id in force wins: the expired offer before June, the open one without a date.
    db->ExecSQL("INSERT INTO Cashback (Linha_Id, Descricao, Tipo, Valor, DataInicial, DataFinal) SELECT " + linha +
                ", 'Até janeiro', 'Valor', 5, NULL, '2027-01-31' UNION ALL SELECT " + linha +
                ", 'Desde junho', 'Percentual', 7.5, '2027-06-01', NULL UNION ALL SELECT " + linha +
                ", 'Sempre', 'Valor', 1, NULL, NULL");
    limpar.insert(limpar.begin(), "DELETE FROM Cashback WHERE Linha_Id = " + linha);

    struct Caso {
        std::string linha;
        const char* viagem;  // nullptr: NULL
    };
    const std::vector<Caso> casos = {{comOferta, "2027-01-15"}, {comOferta, "2027-06-15"}, {comOferta, nullptr},
                                     {semOferta, "2027-06-15"}, {comOferta, "2027-03-01"}};
    auto chamada = [&](const Caso& k) {
        auto q = std::make_unique<Query>(db.get());
        q->SetSQL(
            "CALL Proc_ConsCashback(:DataVenda, :DataViagem, :Linha_Codigo, :DataSaida, :HoraSaida, "
            ":Horario_Sentido, :Origem, :Destino, :Embarque, :Desembarque, :Agencia, :TipoVeiculo_Id)");
        q->ParamByName("DataVenda").SetAsDate(platform::EncodeDate(2027, 1, 2));
        if (k.viagem) q->ParamByName("DataViagem").SetAsString(k.viagem);
        else q->ParamByName("DataViagem").Clear(platform::FieldType::String);
        q->ParamByName("Linha_Codigo").SetAsString(k.linha);
        q->ParamByName("DataSaida").SetAsDate(platform::EncodeDate(2027, 6, 15));
        q->ParamByName("HoraSaida").SetAsString("08:00:00");
        q->ParamByName("Horario_Sentido").SetAsString("Ida");
        for (const char* p : {"Origem", "Destino", "Embarque", "Desembarque", "Agencia"})
            q->ParamByName(p).SetAsString("São");
        q->ParamByName("TipoVeiculo_Id").SetAsInteger(3101);
        return q;
    };
    const std::vector<std::string> colunas = {"CashBack_Id",    "CashBack_Descricao",     "Cashback_Tipo",
                                              "CashBack_Valor", "CashBack_VendaEmAberto", "Cashback_Emissor"};
    TRotinaEmLista lista(db.get(), "Proc_ConsCashback_Lista");
    for (const Caso& k : casos) lista.Anexar(*chamada(k));
    // The session's per-row answer table holds an offer the list's last row does not get:
    // the list leaves it so.
    chamada(casos[1])->ExecSQL();
    lista.Executar();
    {
        Query q(db.get());
        q.SetSQL("SELECT CashBack_Descricao FROM Proc_ConsCashback");
        q.Open();
        ASSERT_FALSE(q.IsEmpty());
        EXPECT_EQ(q.Fields(0).AsString(), "Desde junho");
    }
    std::string todas;
    for (const std::string& c : colunas) todas += (todas.empty() ? "" : ", ") + c;
    std::vector<std::string> ofertas;
    for (const Caso& k : casos) {
        auto q = chamada(k);
        const auto chave = lista.Chave(*q);
        ASSERT_TRUE(chave.has_value());
        const Linhas daLista = DaLista(lista, *chave, colunas);
        EXPECT_EQ(daLista, PorLinha(db.get(), *q, "Proc_ConsCashback", todas))
            << k.linha << " " << (k.viagem ? k.viagem : "NULL");
        ofertas.push_back(daLista.empty() ? "" : daLista.front()[1]);
    }
    EXPECT_EQ(ofertas, (std::vector<std::string>{"Até janeiro", "Desde junho", "Sempre", "", "Sempre"}));
}

TEST_F(RotinaEmListaTest, ListaSemLinhasNaoPerguntaNada) {
    TRotinaEmLista lista(db.get(), "Proc_Inexistente_Lista");
    lista.Executar();  // a routine that does not exist is never asked
    EXPECT_TRUE(lista.Executada());
    EXPECT_EQ(lista.Respostas(0), 0u);
}

// The list forms of one result set per row (RotinasEmLinhas): a round of rows that call the
// fare pipeline's and the loyalty look-up's procedures asks each procedure once, and every
// row then reads from memory the very answer its own CALL gives (column names and texts,
// NULL arguments, accents, decimals, times, the answer table of the seat discounts).
TEST_F(RotinaEmListaTest, FormasEmLinhasRespondemCadaLinhaComoSuaPropriaChamada) {
    const std::string varias = "RF" + sufixo;
    db->ExecSQL("INSERT INTO DescontoPoltrona (Linha_Codigo, Poltrona, Percentagem) VALUES ('" + varias +
                "', 12, 20), ('" + varias + "', 5, 10.5)");
    limpar.push_back("DELETE FROM DescontoPoltrona WHERE Linha_Codigo = '" + varias + "'");
    const std::string leitura = "SELECT * FROM Proc_ConsDescontoPoltrona";
    struct Chamada {
        std::string sql;
        bool tabela;  // answers through its answer table
    };
    const std::string desconto1 = "CALL Proc_ConsDesconto1(  'Efetivo',   ", poltrona = "CALL Proc_ConsDescontoPoltrona(";
    const std::vector<Chamada> chamadas = {
        {desconto1 + "'2026-12-15', '2026-12-16', 'L001', NULL, NULL, NULL, '0001', '0002', '0001', '0002', "
                     "'AG1', 1, 2, 0, 12.3456, 0, 0, 0, NULL);", false},
        {desconto1 + "'2026-12-15', '2026-12-20', 'L001', '2026-12-20', '08:30:00', 'Ida', 'São', 'Jo''ão', "
                     "'São', 'Jo''ão', 'AG1', 1, 2, 14, 99.5, 1, 0, 1, 'Aproveitamento');", false},
        {desconto1 + "NULL, NULL, 'OUTRA', NULL, NULL, NULL, '0001', '0002', '0001', '0002', NULL, 1, NULL, "
                     "0, 0, 0, 1, 0, NULL);", false},
        {poltrona + "'Efetivo', '2026-12-15', '2026-12-16', '" + varias + "', '2026-12-16', '08:00:00', 'Ida', "
                    "'0001', '0002', '0001', '0002', 'AG1', 1, 2, 0);", true},
        {poltrona + "'Efetivo', '2026-12-15', '2026-12-16', 'RN" + sufixo + "', '2026-12-16', NULL, 'Ida', "
                    "'0001', '0002', '0001', '0002', 'AG1', 1, 2, 0);", true},
        {"CALL Proc_ConsPrecificacaoZozididoz('2026-12-15', '2026-12-16', 4001, NULL, 7, 1, 2202, 1, 2202, 3, "
         "1, 2); ", false},
        {"CALL Proc_ConsPrecificacaoZozididoz('2026-12-15', '2026-12-16', 4001, 55, 7, 1, 9, 1, 9, 3, 1, 2); ",
         false},
        {"CALL Proc_ConsFidelidade( '2026-12-15', '2026-12-16', 4001, 55, 7, '0001', '0002', '0001', '0002', "
         "1, \"Velumar PDV\"); ", false},
        {"CALL Proc_ConsFidelidade( '2026-12-15', '2026-12-16', 4001, NULL, 7, 'São', '0002', '0001', '0002', "
         "999999, \"Velumar PDV\"); ", false},
    };
    auto responde = [&](const Chamada& c) {
        Linhas r;
        Query q(db.get());
        Query t(db.get());
        Query* a = &q;
        if (c.tabela) {
            q.ExecSQL(c.sql);
            t.Open(leitura);
            a = &t;
        } else {
            q.Open(c.sql);
        }
        for (a->First(); !a->Eof(); a->Next()) {
            std::vector<std::string> linha = Celulas(*a);
            for (int i = 0; i < a->FieldCount(); ++i) {
                const platform::Field& f = a->Fields(i);
                linha[size_t(i)] = f.Name() + ":" + std::to_string(int(f.DataType())) + ":" +
                                   std::to_string(f.Size()) + "=" + linha[size_t(i)];
            }
            r.push_back(linha);
        }
        return r;
    };
    std::vector<Linhas> sozinhas;
    for (const Chamada& c : chamadas) sozinhas.push_back(responde(c));
    std::vector<std::string> enviados;
    db->SetStatementObserver([&](const platform::StatementEvent& e) { enviados.emplace_back(e.Sql); });
    platform::ReadMemoScope memo;
    platform::ReadInRounds(chamadas.size(), [&](size_t i) { responde(chamadas[i]); }, {leitura}, RotinasEmLinhas());
    size_t listas = 0;
    for (const std::string& e : enviados) listas += e.find("_Linhas(") != std::string::npos;
    // The first row reads alone; the others: one list per procedure.
    EXPECT_EQ(listas, 4u);
    const size_t antes = enviados.size();
    for (size_t i = 0; i < chamadas.size(); ++i) EXPECT_EQ(responde(chamadas[i]), sozinhas[i]) << chamadas[i].sql;
    EXPECT_EQ(enviados.size(), antes);  // every row from memory
    db->SetStatementObserver({});
}

}  // namespace
