// MudancasTeste: what the tests of the after-sale moves share (transfer, rebooking,
// unmarking, substitution by voucher, undo): tickets of a model and numbers of the test
// process's own, their history lines and links removed at the end, a sale, small look-ups.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "platform/db/Query.h"

namespace vendastest {

class MudancasTest : public VendasTest {
protected:
    void TearDown() override {
        if (!passagens.empty()) {
            std::string ids;
            for (int32_t p : passagens) ids += (ids.empty() ? "" : ",") + std::to_string(p);
            const std::string em = " IN (" + ids + ")";
            Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cMod = LPAD('" + modelo + "', 10, ' ')");
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal" + em +
                              " OR Passagem_Id_Vinculada" + em);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id" + em);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id" + em);
        }
        // Rows other calls wrote for the test's model (new tickets, copies).
        Limpeza.push_back("DELETE c FROM DaROD.MSGPA50Complemento c JOIN DaROD.MSGPA50 p ON p.Id = c.MSGPA50_Id "
                          "WHERE p.Modelo = LPAD('" + modelo + "', 10, ' ')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Modelo = LPAD('" + modelo + "', 10, ' ')");
        for (int32_t v : vendas) {
            const std::string id = std::to_string(v);
            for (const char* t : {"VendaItem", "VendaItemBPe", "VendaItemECF", "VendaSubstituicao", "VendaPagamento"})
                Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE Venda_Id = " + id);
            Limpeza.push_back("DELETE FROM Venda WHERE Id = " + id);
        }
        VendasTest::TearDown();
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) " + sql)); }
    std::string Coluna(int32_t id, const std::string& coluna) {
        return Valor("SELECT " + coluna + " FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
    }

    // A number of this process for the test's model.
    int32_t NovoNumero() { return ++ultimo; }
    // Columns that put a ticket on seat 05 of a departure of its own (the default one's seat
    // 05 is every test's): line 4000 on 2027-07-19 at a time of this process and call;
    // other columns given are added.
    std::vector<std::pair<std::string, std::string>> PartidaPropria(
        std::vector<std::pair<std::string, std::string>> colunas = {}) {
        const int segundos = int(::getpid() % 800) * 100 + (++partidas % 100);
        char hora[9];
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", segundos / 3600, segundos / 60 % 60, segundos % 60);
        colunas.emplace_back("HorInic", hora);
        colunas.emplace_back("HorPart", hora);
        return colunas;
    }

    // A ticket of company 00001 in the test's model (stored padded, as the writers store
    // it), with its complement; columns given override the defaults.
    int32_t Passagem(std::vector<std::pair<std::string, std::string>> colunas = {}, const std::string& mod = {}) {
        std::vector<std::pair<std::string, std::string>> base = {
            {"Codigo", "00001"},         {"Empresa", "00001"},      {"Serie", "    1"},
            {"CodLin", "4000"},          {"Linha", "4000"},         {"Sentido", "1"},
            {"Saida", "2027-07-19"},     {"HorInic", "08:00:00"},   {"Viagem", "2027-07-19"},
            {"HorPart", "08:00:00"},     {"CodOrig", "0001"},       {"CodDes", "0120"},
            {"CodEmb", "0001"},          {"Desemb", "0120"},        {"Categ", "01"},
            {"Poltrona", "05"},          {"Tarifa", "100.00"},      {"TipoBilh", "01"},
            {"SitBilh", "N"},            {"CodAgExt", "0001"},      {"Agencia", "0001"},
            {"NomePass", "TESTE MUDANCA"}, {"Venda", "2027-07-01"}, {"Hora", "10:00:00"}};
        for (auto& [c, v] : colunas) {
            bool achou = false;
            for (auto& b : base)
                if (b.first == c) b.second = v, achou = true;
            if (!achou) base.emplace_back(c, v);
        }
        const int32_t numero = NovoNumero();
        std::string nomes = "Modelo, Bilhete", valores = "LPAD(:Modelo, 10, ' '), LPAD(:Bilhete, 10, '0')";
        for (const auto& [c, v] : base) {
            nomes += ", " + c;
            valores += ", :" + c;
        }
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (" + nomes + ") VALUES (" + valores + ")");
        q.ParamByName("Modelo").SetAsString(mod.empty() ? modelo : mod);
        q.ParamByName("Bilhete").SetAsString(std::to_string(numero));
        for (const auto& [c, v] : base) {
            if (v == "<null>") q.ParamByName(c).SetValue(platform::Variant::Null());
            else q.ParamByName(c).SetAsString(v);
        }
        q.ExecSQL();
        const int32_t id = int32_t(db->LastInsertId());
        passagens.push_back(id);
        db->ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + std::to_string(id) +
                    ", NULL)");
        return id;
    }
    std::string Numero(int32_t id) {
        return std::to_string(std::stoi(Coluna(id, "Bilhete")));
    }
    void Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        db->ExecSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                    std::to_string(principal) + ", " + std::to_string(vinculada) + ", " + std::to_string(tipo) + ")");
    }
    int32_t Venda(int confirmada = 0) {
        db->ExecSQL("INSERT INTO Venda (Confirmada, Tipo, Seccionamento_Id) VALUES (" + std::to_string(confirmada) +
                    ", 'Venda', 1)");
        const int32_t id = int32_t(db->LastInsertId());
        vendas.push_back(id);
        return id;
    }
    // The ticket's history lines, oldest first.
    std::vector<std::string> Historico(int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
               "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + std::to_string(id) +
               " ORDER BY h.Id");
        std::vector<std::string> r;
        for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }

    // The model of this process's tickets: history lines are keyed by it.
    const std::string modelo = "MD" + std::to_string(::getpid() % 100000);
    std::vector<int32_t> passagens, vendas;
    int32_t ultimo = 1000 + int32_t(std::random_device{}() % 100000) * 10;
    int partidas = 0;
};

}  // namespace vendastest
