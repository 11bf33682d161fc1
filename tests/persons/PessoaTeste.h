// PessoaTeste: the person module's tests end to end. A service object on free ports of
// 127.0.0.1 with the registered classes, point-of-sale clients whose sessions carry the
// demo operator's principal (user 3002, agency 1), calls that answer the result or the
// server's error text, REST calls as the web platform, and reads of the database to see
// what a call wrote. Each test makes its own persons with documents no other test uses.
#pragma once

#include <random>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace pessoatest {

namespace json = boost::json;

inline constexpr int32_t kUsuario = 3002;
inline constexpr int32_t kAgencia = 1;

inline const std::string& PastaInstanciaPessoa() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("pessoa");
    return pasta;
}

// Eleven digits no other test or run uses (check digits are not computed: the module
// stores documents as given).
inline std::string NovoCPF() {
    static std::mt19937_64 gerador{std::random_device{}()};
    std::string s = std::to_string(gerador() % 100000000000ULL);
    return std::string(11 - s.size(), '0') + s;
}
inline std::string Mascara(const std::string& d) {
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
}

using velumar::test::PacoteDe;

// A customer as the registration screens send it.
inline json::object Cliente(const std::string& nome, const std::string& cpf) {
    return json::object{{"Id", 0},          {"Nome", nome},     {"Telefone", "1130000000"}, {"Celular", "11990000000"},
                        {"Email", "c@x.com"}, {"Tipo", "Fisica"}, {"CPF_CNPJ", cpf},          {"RG_IE", "RG-1"},
                        {"Genero", "Feminino"}, {"DataNascimento", "1990-05-06"},
                        {"Endereco", json::object{{"Localidade_Id", 2201}, {"Numero", "10"}, {"CEP", "01001-000"},
                                                  {"Logradouro", "Rua A"}, {"Bairro", "Centro"}}},
                        {"Localidade_Id", 2201}, {"Usuario_Id", kUsuario}, {"Agencia_Id", kAgencia}};
}

inline json::object Sessao(int32_t usuario = kUsuario, int32_t agencia = kAgencia) {
    return json::object{{"Usuario_Id", usuario}, {"Seccionamento_Id", agencia}};
}

// The student form's packet (InserirAtualizarDadosEstudante) for person `id` (0: a new
// one), with the CPF, RG and birth date given (0: none), a student card of entity 6001 and
// a residential address at place 2202.
inline json::object PacoteEstudante(int32_t id, const std::string& nome, int32_t usuario, const std::string& cie,
                                    const std::string& cpf, const std::string& rg, double nascimento) {
    using platform::FieldType;
    using platform::Variant;
    const std::vector<std::pair<const char*, FieldType>> campos = {
        {"Id", FieldType::Integer},           {"Nome", FieldType::String},
        {"NomeUsual", FieldType::String},     {"Tipo", FieldType::String},
        {"Telefone", FieldType::String},      {"Usuario_Id", FieldType::Integer},
        {"EntidadeEstudantil_Id", FieldType::Integer}, {"CIENumero", FieldType::String},
        {"DataEmissao", FieldType::Date},     {"DataVencimento", FieldType::Date},
        {"CPF_CNPJ", FieldType::String},      {"RG_IE", FieldType::String},
        {"DataNascimento", FieldType::Date},  {"Sexo", FieldType::String},
        {"Localidade_Id", FieldType::Integer}, {"Numero", FieldType::Integer},
        {"Complemento", FieldType::String},   {"CaixaPostal", FieldType::Integer},
        {"Logradouro", FieldType::String},    {"Bairro", FieldType::String},
        {"CEP", FieldType::String}};
    std::vector<platform::PacketField> f;
    for (const auto& [campo, tipo] : campos) {
        platform::PacketField c;
        c.Name = campo;
        c.Type = tipo;
        c.Size = tipo == FieldType::String ? 100 : 0;
        f.push_back(c);
    }
    platform::DataPacket p(f);
    p.AppendRow({Variant(int64_t(id)), Variant(nome), Variant(std::string()), Variant("Fisica"),
                 Variant("1130000000"), Variant(int64_t(usuario)), Variant(int64_t(6001)), Variant(cie),
                 Variant(platform::TDateTime(46054)), Variant(platform::TDateTime(46418)), Variant(cpf), Variant(rg),
                 nascimento == 0 ? Variant() : Variant(platform::TDateTime(nascimento)), Variant("Feminino"),
                 Variant(int64_t(2202)), Variant(int64_t(12)), Variant(std::string()), Variant(int64_t(0)),
                 Variant("Rua E"), Variant("Vila"), Variant("13000-000")});
    return json::object{{"packet", p.ToXml()}};
}

class PessoaTest : public velumar::test::ServidorModuloTest {
protected:
    PessoaTest() : ServidorModuloTest("TSMPessoa") {}
    void SetUp() override {
        PastaInstanciaPessoa();
        ServidorModuloTest::SetUp();
    }

    // The first column of the first row as text ("<null>" for NULL, "<none>" without a row).
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) FROM (" + sql + ") t")); }
    int32_t PessoaDoCPF(const std::string& cpf) {
        const std::string v = Valor("SELECT Pessoa_Id FROM VRK.PessoaFisica WHERE CPF = '" + cpf + "' LIMIT 1");
        return v == "<none>" ? 0 : std::stoi(v);
    }
    // The scoring items of a customer's newest event as "Campo/Acao/Preenchido" lines.
    std::vector<std::string> Itens(int32_t cliente) {
        platform::Query q(db.get());
        q.Open(
            "SELECT CONCAT(Campo, '/', Acao, '/', Preenchido) FROM VRK.CadastroClientePontuacaoItem WHERE "
            "CadastroClientePontuacao_Id = (SELECT MAX(Id) FROM VRK.CadastroClientePontuacao WHERE Cliente_Id = " +
            std::to_string(cliente) + ") ORDER BY Id");
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
};

}  // namespace pessoatest
