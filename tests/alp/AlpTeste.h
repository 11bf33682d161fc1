// AlpTeste: the fixture of the ALP module's tests. The principal is an operator of an
// agency the test creates (so card-programme accounts and numbers of other tests never
// meet ours), ALPs and their rows are written with TDados and removed at the end, and
// the parameters the module reads are changed under one database lock.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "support/HorariosTeste.h"
#include "support/HostTestServer.h"

namespace alptest {

namespace json = boost::json;
using horariostest::TDados;
using horariostest::V;
using platform::Variant;

inline const std::string& PastaInstanciaAlp() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("alp");
    return pasta;
}

inline double RoundTo2(double v) { return double(int64_t(v * 100 + (v >= 0 ? 0.5 : -0.5))) / 100; }

inline const char* const kTravaParametrosAlp = "velumar_alp_parametros";

class AlpTest : public velumar::test::ServidorModuloTest {
protected:
    AlpTest() : ServidorModuloTest("TSMAlp"), Parametros2(kTravaParametrosAlp) { PdvComOperador = false; }

    void SetUp() override {
        PastaInstanciaAlp();
        ServidorModuloTest::SetUp();
        if (HasFatalFailure()) return;
        dados = std::make_unique<TDados>(*db);
        agenciaCodigo = dados->Codigo("A");
        agencia = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agenciaCodigo)}, {"Nome", V("Agência ALP")}});
        Operador.Seccionamento_Id = agencia;
        Operador.Seccionamento_Codigo = agenciaCodigo;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, Operador));
    }
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        Limpeza.Executar();
        dados.reset();
        ServidorModuloTest::TearDown();
    }

    // An ALP of the test's agency, issued by the demo agent (person 3001, user 3002).
    int32_t Alp(const std::string& tipo, int confirmada = 0, bool idoso = false) {
        const int32_t id = dados->Inserir(
            "VRK.Alp", {{"Tipo", V(tipo)}, {"Informatizada", V(1)}, {"Idoso", V(idoso ? 1 : 0)},
                        {"DataOperacao", V("2026-12-01")}, {"DataRegistro", V("2026-12-01")},
                        {"HoraRegistro", V("09:00:00")}, {"Confirmada", V(confirmada)},
                        {"Seccionamento_Id_AgenciaEmitente", V(agencia)}, {"Seccionamento_Id_AgenciaDestino", V(4001)},
                        {"Pessoa_Id_AgenteEmitente", V(3001)}, {"Pessoa_Id_Cliente", V(64001)},
                        {"DataValidade", V("2027-12-31")}, {"ValorDespesa", V(0)}, {"ValorDinheiro", V(0)}});
        const std::string s = std::to_string(id);
        for (const char* t : {"AlpPassagemRecurso", "AlpPassagemDesconto", "AlpPassagemAdicional", "AlpPassagemPassageiro",
                              "AlpRequisitadaPassageiro", "AlpPassagemReserva", "AlpRequisicao"})
            Limpeza.push_back(std::string("DELETE FROM VRK.") + t +
                              " WHERE AlpPassagem_Id IN (SELECT Id FROM VRK.AlpPassagem WHERE Alp_Id = " + s + ")");
        Limpeza.push_back("DELETE FROM VRK.AlpPassagem WHERE Alp_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE ALP_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.AlpDevolucao WHERE Alp_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.AlpPagamentoLink WHERE Alp_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.AlpTransacao WHERE ALP_Id = " + s);
        return id;
    }
    int32_t Itinerario(int32_t alp, double tarifa, int quantidade = 1) {
        return dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(quantidade)},
                                                  {"Seccionamento_Id_Origem", V(1)}, {"Seccionamento_Id_Destino", V(2203)},
                                                  {"Viagem_Id", V(4001)}, {"Tarifa", Variant(tarifa)},
                                                  {"Seguro", Variant(0.0)}, {"TaxaEmbarque", Variant(5.0)}});
    }

    // A company row whose id is its person's, as in the demo data (the form look-ups join
    // the company by its person). Other programs number their company rows from the same
    // counter, so the person's id may already be a company's: then the next person is
    // taken, until one's id is free among the companies. Gives the id.
    int32_t EmpresaComIdDaPessoa(const std::string& codigo, const std::string& nome) {
        for (int tentativa = 0; tentativa < 50; ++tentativa) {
            const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa " + dados->Codigo("F"))}});
            platform::Query q(db.get());
            q.SetSQL("INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (:Id, :Codigo, :Nome, :Id)");
            q.ParamByName("Id").SetAsInteger(pessoa);
            q.ParamByName("Codigo").SetAsString(codigo);
            q.ParamByName("Nome").SetAsString(nome);
            if (q.ExecSQL() == 1) {
                Limpeza.push_back("DELETE FROM VRK.PessoaEmpresa WHERE Id = " + std::to_string(pessoa));
                return pessoa;
            }
        }
        throw std::runtime_error("nenhuma pessoa com id livre entre as empresas");
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
    }
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) FROM " + sql)); }

    std::unique_ptr<TDados> dados;
    std::string agenciaCodigo;
    int32_t agencia = 0;
    velumar::test::ParametrosRestaurados Parametros2;
};

}  // namespace alptest
