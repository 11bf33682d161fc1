// The form series forwarders over TCP: every number taken is gone for good (a gap in the
// agency's fiscal series), so a session takes numbers of its own agency only; another
// agency's series is refused and keeps its counter.
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "platform/core/Text.h"

namespace vendastest {
namespace {

class SerieFormularioAgenciaTest : public VendasTest {
protected:
    // The counter of a model of this test's company at an agency, created at `ultimo`.
    void SerieFormularioContador(const std::string& agencia, const std::string& modelo, int ultimo) {
        dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agencia)},
                                                    {"Empresa", V(Empresa)},
                                                    {"Modelo", V(modelo)},
                                                    {"Serie", V("5")},
                                                    {"UltimoBilhete", V(ultimo)}});
    }
    int SerieFormularioUltimo(const std::string& agencia, const std::string& modelo) {
        platform::Query q(db.get());
        q.SetSQL("SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Agencia = :A AND Empresa = :E AND Modelo = :M");
        q.ParamByName("A").SetAsString(agencia);
        q.ParamByName("E").SetAsString(Empresa);
        q.ParamByName("M").SetAsString(modelo);
        q.Open();
        return q.Eof() ? -1 : q.Fields(0).AsInteger();
    }
    const std::string Empresa = std::to_string(70000 + ::getpid() % 9999);
};

TEST_F(SerieFormularioAgenciaTest, OnlyTheSessionsAgencyTakesANumber) {
    const std::string outra = dados->Codigo("A");  // another agency's code, of this test only
    for (const std::string& agencia : {std::string("0001"), outra}) {
        SerieFormularioContador(agencia, "VOUCHER", 10);
        SerieFormularioContador(agencia, "BPE" + agencia + "RO", 20);
    }
    struct Caso {
        const char* metodo;
        std::string agencia;
        json::array args;  // after the agency
        std::string modelo;  // the counter's key
        bool aceito;
    };
    const std::vector<Caso> casos{
        {"BPe_CalcularSerieBilheteUF", outra, {Empresa.c_str(), "VOUCHER", ""}, "VOUCHER", false},
        {"BPe_CalcularSerieBilheteUF", outra, {Empresa.c_str(), "BPE", "RO"}, "BPE" + outra + "RO", false},
        {"BPe_CalcularSerieBilhete", outra, {Empresa.c_str(), "VOUCHER"}, "VOUCHER", false},
        {"BPe_CalcularSerieBilhete", " " + outra + " ", {Empresa.c_str(), "VOUCHER"}, "VOUCHER", false},
        {"BPe_CalcularSerieBilheteUF", "0001", {Empresa.c_str(), "VOUCHER", ""}, "VOUCHER", true},
        {"BPe_CalcularSerieBilheteUF", "0001", {Empresa.c_str(), "BPE", "RO"}, "BPE0001RO", true},
        {"BPe_CalcularSerieBilhete", "0001", {Empresa.c_str(), "VOUCHER"}, "VOUCHER", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.agencia + " " + c.modelo);
        const std::string agencia = platform::Trim(c.agencia);
        const int antes = SerieFormularioUltimo(agencia, c.modelo);
        json::array args{json::string(c.agencia)};
        for (const json::value& v : c.args) args.push_back(v);
        const std::string erro = Erro(c.metodo, args);
        if (c.aceito) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(SerieFormularioUltimo(agencia, c.modelo), antes + 1);
        } else {
            EXPECT_EQ(erro, "Operação recusada: a sessão pertence a outro seccionamento.");
            EXPECT_EQ(SerieFormularioUltimo(agencia, c.modelo), antes) << "no number taken";
        }
    }
}

}  // namespace
}  // namespace vendastest
