// One agent's whole cash day over TCP, as a point of sale plays it: open the cash, sell,
// split a sale between card and cash, give a discount when closing a sale, cancel a
// ticket, refund one whole and one less its fine, close the cash and try one operation
// after the closing. It runs at the demo agency that keeps cash sessions (4602: the server
// writes the cash items itself) and at agency 0001 (off: the point of sale records them).
// After every step the books must agree to the cent: the movement's items against the
// sales' payments and the refunds' cash by SQL, the movement summary, the agent's cash
// total of the closing and the agency's cash statement of the day.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/uTipo_Agencia.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/FieldType.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "payments/PagamentosTeste.h"
#include "support/HostTestServer.h"
#include "support/PacotesTeste.h"
#include "support/RpcClient.h"

namespace diadoagentetest {
namespace {

namespace json = boost::json;
using platform::Currency;
using platform::FieldType;
using platform::Variant;

// The agency where the day runs: whether it keeps cash sessions, and the departure (of the
// demo schedule 4601, a day of its own, without a trip row) its tickets are sold on.
struct AgenciaDoDia {
    const char* Nome;
    int32_t Seccionamento_Id;
    const char* Codigo;
    bool CaixaDeTurno;
    int Dia;  // of September 2030
};

// Amounts in cents, so that a comparison is exact.
int64_t Centavos(const std::string& texto) {
    if (texto.empty() || texto == "<null>") return 0;
    return Currency::FromPlainString(texto).Raw() / (Currency::Scale / 100);
}
// An amount the movement summary writes as text: a decimal comma, no thousands separator.
int64_t CentavosDeTexto(const Variant& v) {
    if (v.IsNull() || v.IsUnassigned()) return 0;
    std::string t = v.AsString();
    EXPECT_EQ(t.find('.'), std::string::npos) << t;
    for (char& c : t)
        if (c == ',') c = '.';
    return Centavos(t);
}
int64_t Centavos(const Variant& v) {
    if (v.IsNull() || v.IsUnassigned()) return 0;
    return v.AsCurrency().Raw() / (Currency::Scale / 100);
}
int64_t Centavos(const json::value& v) {
    if (v.is_null()) return 0;
    if (v.is_string()) return Centavos(std::string(v.as_string()));
    return int64_t(std::llround(v.to_number<double>() * 100));
}

// The amount columns of a listing that come as texts, "name:type " each: a point of sale
// reads a number as such and must parse a text with the decimal comma.
std::string ColunasDeValorEmTexto(const platform::DataPacket& p, std::initializer_list<const char*> colunas) {
    std::string r;
    for (const char* c : colunas) {
        const platform::FieldType t = p.Field(p.FieldIndexOf(c)).Type;
        if (t != FieldType::Currency && t != FieldType::FMTBcd && t != FieldType::BCD && t != FieldType::Float)
            r += std::string(c) + ":" + std::string(platform::FieldTypeName(t)) + " ";
    }
    return r;
}

class DiaDoAgenteTest : public velumar::test::ServidorModuloTest {
protected:
    DiaDoAgenteTest() : ServidorModuloTest("TSMMovimentoFinanceiro") { Limpeza.NaOrdemEscrita(); }

    void SetUp() override {
        static const std::string pasta = velumar::test::CriarPastaInstancia("dia_do_agente");
        (void)pasta;
        ServidorModuloTest::SetUp();
    }
    void TearDown() override {
        if (Caixa) Caixa->Close();
        Pdv.Close();
        Servidor.reset();
        ServidorModuloTest::TearDown();
    }

    // An agent of the test's own at the agency: person, employee and user share one id no
    // other test writes, and the client's session carries the user at the agency. Other test
    // programs insert people beside this one and the database may already have handed them
    // the id picked here: then the next free one is tried.
    void NovoAgente(const AgenciaDoDia& a) {
        ag = a;
        for (int k = 0;; ++k) {
            agente = 46900000 + (int32_t(getpid() % 100000) * 2 + (a.CaixaDeTurno ? 1 : 0) + k * 200000) % 2000000;
            codigo = "D" + std::to_string(agente % 10000000);
            const std::string id = std::to_string(agente);
            try {
                platform::Transaction t(*db);
                Executar("INSERT INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (" + id + ", 'Agente do dia', 'Agente')");
                Executar("INSERT INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo) VALUES (" +
                         id + ", " + id + ", '" + codigo + "', '" + codigo + "', '01', 1)");
                Executar("INSERT INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo, NaoExpirarSenha, "
                         "Seccionamento_Id, Perfil, Pessoa_Id_Funcionario) VALUES (" + id + ", '" + codigo +
                         "', 'Agente do dia', 'U', 1, 1, " + std::to_string(a.Seccionamento_Id) + ", 3003, " + id + ")");
                t.Commit();
                break;
            } catch (const std::exception& e) {
                if (!platform::IsDuplicateKey(e) || k >= 9) throw;
            }
        }
        const std::string id = std::to_string(agente);
        // Newest first: what the day wrote, then the agent.
        const std::string vendas = "SELECT Id FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + id;
        const std::string bilhetes = "SELECT Id FROM DaROD.MSGPA50 WHERE Operador = '" + codigo + "'";
        for (const std::string& sql :
             {"DELETE i FROM VRK.MovimentoFinanceiroItem i JOIN VRK.MovimentoFinanceiro m ON m.Id = "
              "i.MovimentoFinanceiro_Id WHERE m.Usuario_Id = " + id,
              "DELETE FROM VRK.MovimentoFinanceiro WHERE Usuario_Id = " + id,
              "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
              "VRK.DevolucaoPassagem WHERE Usuario_Id = " + id + ")",
              "DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
              "VRK.DevolucaoPassagem WHERE Usuario_Id = " + id + ")",
              "DELETE FROM VRK.DevolucaoPassagem WHERE Usuario_Id = " + id,
              "DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id IN (" + bilhetes + ")",
              "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal IN (" + bilhetes + ")",
              "DELETE FROM VRK.VendaPagamentoItem WHERE VendaPagamento_Id IN (SELECT Id FROM VRK.VendaPagamento "
              "WHERE Venda_Id IN (" + vendas + "))",
              "DELETE FROM VRK.VendaPagamento WHERE Venda_Id IN (" + vendas + ")",
              "DELETE FROM VRK.VendaPlanoAcerto WHERE Venda_Id IN (" + vendas + ")",
              "DELETE FROM VRK.VendaItem WHERE Venda_Id IN (" + vendas + ")",
              "DELETE FROM VRK.VendaItemBPe WHERE Venda_Id IN (" + vendas + ")",
              "DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + id,
              "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (" + bilhetes + ")",
              "DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet IN (SELECT Bilhete FROM DaROD.MSGPA50 "
              "WHERE Operador = '" + codigo + "')",
              "DELETE FROM DaROD.MSGPA50 WHERE Operador = '" + codigo + "'",
              "DELETE FROM DaROD.MSGPA90 WHERE Linha = '1000' AND DataSaida = '2030-09-" + std::to_string(a.Dia) + "'",
              "DELETE FROM VRK.Usuarios WHERE IdUser = " + id,
              "DELETE FROM VRK.PessoaFuncionario WHERE Id = " + id, "DELETE FROM VRK.Pessoa WHERE Id = " + id})
            Limpeza.push_back(sql);
        platform::rpc::Principal p;
        p.Usuario_Id = agente;
        p.Usuario_Login = codigo;
        p.Seccionamento_Id = a.Seccionamento_Id;
        p.Seccionamento_Codigo = a.Codigo;
        p.Terminal_Id = 1;
        Caixa = std::make_unique<velumar::test::RpcClient>();
        Conectar(*Caixa, p);
    }

    void Executar(const std::string& sql) { platform::Query(db.get()).ExecSQL(sql); }
    std::string Linhas(const std::string& sql) { return pagamentostest::Linhas(*db, sql); }
    int64_t Soma(const std::string& sql) {
        const std::string r = Linhas(sql);
        return Centavos(r.empty() ? "" : r.substr(0, r.size() - 1));
    }

    velumar::test::RpcReply Chamar(const std::string& classe, const std::string& metodo, json::array args) {
        return Caixa->Call(classe, metodo, std::move(args));
    }
    std::string ErroDe(const std::string& classe, const std::string& metodo, json::array args) {
        try {
            Caixa->Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    json::value Sessao() const {
        return json::object{{"type", "uTipo.TSessao"},
                            {"fields", json::object{{"Usuario_Id", agente},
                                                    {"Seccionamento_Id", ag.Seccionamento_Id},
                                                    {"Seccionamento_Codigo", ag.Codigo},
                                                    {"Funcionario_CodigoSAT", codigo},
                                                    {"Funcionario_NomeUsual", "Agente"}}}};
    }

    // The form number of the day's n-th ticket: BP-e numbers of company 00001, series 1,
    // that only this agent's day uses.
    std::string Numero(int n) const { return std::to_string(int64_t(agente) * 10 % 1000000000 + n); }

    // A sale of one ticket of 36.00 (fare 30.00, insurance 1.50, boarding fee 4.50) on the
    // agency's departure, recorded by the current route: the sale's and the ticket's ids.
    struct Vendida {
        int64_t Venda = 0, Passagem = 0;
        std::string Bilhete;
    };
    Vendida Vender(int n, int poltrona, const std::string& passageiro) {
        Vendida v;
        v.Venda = Chamar("TSMVendas", "GravarVenda", {1, ag.Seccionamento_Id, agente, agente}).Result.to_number<int64_t>();
        v.Bilhete = Numero(n);
        const auto r = Chamar("TSMVendas", "ConfirmarPassagem_v3",
                              {Pacote(v.Bilhete, poltrona, passageiro), Confirmacao(v.Venda), "", 0, 0, false});
        EXPECT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
        v.Passagem = r.Out.at(2).to_number<int64_t>();
        // Off, the point of sale records the sold ticket itself.
        if (!ag.CaixaDeTurno && v.Passagem)
            Chamar("TSMMovimentoFinanceiro", "GravarMovimentoFinanceiroItem", {movimento, 1, v.Passagem, 36, 0});
        return v;
    }
    json::value Confirmacao(int64_t venda, bool sobreporReserva = false) const {
        return json::object{{"type", "uCLPassagem.TConfirmacaoParam"},
                            {"fields", json::object{{"PodeSobreporReserva", sobreporReserva},
                                                    {"Agencia_Codigo", ag.Codigo},
                                                    {"Agente_CodigoSAT", codigo},
                                                    {"Funcionario_Id", agente},
                                                    {"Usuario_Id", agente},
                                                    {"Venda_Id", venda},
                                                    {"TipoConfirmacao", "ctVenda"},
                                                    {"TipoAtendimento", "ctNormal"},
                                                    {"Sessao", Sessao()}}}};
    }
    json::value Pacote(const std::string& bilhete, int poltrona, const std::string& passageiro) const {
        const std::vector<std::pair<const char*, std::string>> textos = {
            {"Sentido", "Ida"}, {"Bilhete_Empresa", "00001"}, {"Bilhete_Modelo", "BPE"}, {"Bilhete_Serie", "1"},
            {"Linha_Codigo", "1000"}, {"Origem_Codigo", "0001"}, {"Destino_Codigo", "0120"},
            {"Embarque_Codigo", "0001"}, {"Desembarque_Codigo", "0120"}, {"Categoria_Codigo", "01"},
            {"ForcarTipoDeBilhete", ""}, {"Empresa_Codigo", "00001"}, {"Tipo", "1"}, {"MotivoViagem", "Turismo"},
            {"Passageiro_Nome", passageiro}, {"Passageiro_OrgaoExp", ""}, {"Passageiro_RG", ""},
            {"Passageiro_Telefone", ""}, {"TarifaTipo", ""}, {"DescontoMsgPassagem", ""}};
        const std::vector<std::pair<const char*, int64_t>> inteiros = {
            {"Poltrona", poltrona}, {"Bilhete_Numero", std::stoll(bilhete)}, {"Viagem_Id", 0}, {"Semaforo_Id", 0},
            {"Desconto_Id", 0}};
        const std::vector<std::pair<const char*, const char*>> valores = {
            {"TarifaGravar", "30"}, {"Seguro", "1.5"}, {"TaxaEmbarque", "4.5"}, {"Pedagio", "0"},
            {"TarifaReal", "30"}, {"TarifaPromocional", "0"}, {"Total", "36"}, {"DescontoValor", "0"},
            {"DescontoPercentagem", "0"}, {"DescontoBeneficio", "0"}, {"IntermediacaoValor", "0"},
            {"IntermediacaoPercentagem", "0"}, {"TaxaServicoValor", "0"}, {"TaxaServicoPercentagem", "0"},
            {"DescontoLiquido", "0"}};
        std::vector<platform::PacketField> campos;
        std::vector<Variant> linha;
        for (const auto& [n, v] : textos) {
            campos.push_back(vendastest::CampoPacote(n, FieldType::String, 60));
            linha.push_back(Variant(v));
        }
        for (const auto& [n, v] : inteiros) {
            campos.push_back(vendastest::CampoPacote(n, FieldType::Integer));
            linha.push_back(Variant(v));
        }
        for (const auto& [n, v] : valores) {
            campos.push_back(vendastest::CampoPacote(n, FieldType::Currency));
            linha.push_back(Variant(Currency::FromPlainString(v)));
        }
        const platform::TDateTime saida = platform::EncodeDateTime(2030, 9, uint16_t(ag.Dia), 10, 0, 0, 0);
        for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) {
            campos.push_back(vendastest::CampoPacote(n, FieldType::DateTime));
            linha.push_back(Variant(saida));
        }
        for (const char* n : {"eOperacaoSimultanea", "VendaCasada"}) {
            campos.push_back(vendastest::CampoPacote(n, FieldType::Boolean));
            linha.push_back(Variant(false));
        }
        auto p = std::make_shared<platform::DataPacket>(campos);
        p->AppendRow(linha);
        return platform::rpc::PacketToJson(p);
    }
    json::value Pagamento(int64_t venda, const char* tipo, const char* forma, double valor, const char* nsu = nullptr) const {
        json::object f{{"Venda_Id", venda}, {"Empresa_Id", 2201}, {"Usuario_Id", agente},
                       {"Tipo", tipo},      {"TipoPagamento", forma}, {"Valor", valor}};
        if (nsu)
            f["VendaPagamentoItem"] = json::object{
                {"type", "uTipo.TVendaPagamentoItem"},
                {"fields", json::object{{"Operacao", "Crédito"}, {"Operadora", "REDE"}, {"QtdParcela", 1},
                                        {"AutorizacaoCodigo", std::string("A") + nsu},
                                        {"EstabelecimentoCodigo", "E0001"}, {"ComprovanteNSU", nsu},
                                        {"CartaoNumero", "4111111111111111"}, {"CartaoBandeira", "VISA"}}}};
        return json::object{{"type", "uTipo.TVendaPagamentoEmpresa"}, {"fields", f}};
    }
    void Pagar(const json::array& formas) {
        EXPECT_TRUE(Chamar("TSMPagamento", "GerarPagamento_EmpresaV2", json::array{json::value(formas)}).Result.as_bool());
    }
    void Fechar(int64_t venda, double total, double dinheiro, double credito, double desconto) {
        json::object f{{"Venda_Id", venda},     {"ValorTotal", total},      {"TotalPago", total - desconto},
                       {"ValorDinheiro", dinheiro}, {"ValorCredito", credito}, {"ValorDesconto", desconto}};
        if (desconto > 0) {
            f["DescontoPercentual"] = desconto * 100 / total;
            f["DescontoMsg"] = "Desconto no fechamento";
        }
        EXPECT_TRUE(Chamar("TSMPagamento", "ConfirmarVendaPagamento_Id",
                           {json::object{{"type", "uTipo.TFormaPagamentoPDV"}, {"fields", f}}})
                        .Result.as_bool());
    }

    // The counter refund of a ticket as the point of sale makes it: the check's rows sent
    // back whole, paid now at the agency. The refund's id.
    int64_t Devolver(const Vendida& v, bool cobrarMulta) {
        const json::value linhas =
            Chamar("TSMDevolucao", "VerificarPassagemV1",
                   {"00001", "BPE", "1", v.Bilhete, cobrarMulta, true, 0, 0, 0, Sessao(), nullptr, false})
                .Result;
        json::object cabecalho{{"AgenciaEmitente_Id", ag.Seccionamento_Id},
                               {"AgenteEmitente_Id", agente},
                               {"DevolucaoPassagemTipo_Id", 54001},
                               {"PessoaCliente_Id", 0},
                               {"PessoaCliente_nome", "Passageiro do dia"},
                               {"PessoaCliente_doc", "11122233344"},
                               {"DevolverTaxaEmbarque", true},
                               {"CobrarMulta", cobrarMulta},
                               {"Observacao", "Desistência"},
                               {"Situacao", "Devolução"}};
        const auto r = Chamar("TSMDevolucao", "ConfirmarDevolucaoPassagemV4",
                              {linhas, nullptr, Sessao(),
                               json::object{{"type", "uTipo.TDevolucaoPassagemV2"}, {"fields", cabecalho}},
                               json::object{{"type", "uTipo.TContaReembolso"}, {"fields", json::object{}}}});
        const int64_t devolucao = r.Result.to_number<int64_t>();
        if (!ag.CaixaDeTurno) {
            const double agencia =
                double(Soma("SELECT ValorRestituirViaAgencia FROM VRK.DevolucaoPassagem WHERE Id = " +
                            std::to_string(devolucao))) / 100;
            Chamar("TSMMovimentoFinanceiro", "GravarMovimentoFinanceiroItem", {movimento, 3, devolucao, 0, agencia});
        }
        return devolucao;
    }

    // The books of the day so far, each from its own source, in cents.
    struct Livros {
        int64_t ItensEntrada = 0, ItensSaida = 0;          // the movement's items (SQL)
        int64_t Pagamentos = 0, PagamentosDinheiro = 0;    // the day's sales' payments (SQL)
        int64_t PlanoDinheiro = 0;                          // their cash settlement plans (SQL)
        int64_t DevolvidoAgencia = 0, DevolvidoDinheiro = 0;  // the day's refunds (SQL)
        int64_t ResumoEntrada = 0, ResumoSaida = 0, ResumoDinheiro = 0, ResumoCredito = 0;  // the movement summary
        std::string ResumoEntradaTexto;                     // as the summary writes it
        int64_t FechamentoDinheiro = 0;                     // the agent's cash total of the closing
        int64_t ExtratoVendas = 0, ExtratoDevolucoes = 0;   // the agency's cash statement, this agent's rows
    };
    Livros Ler() {
        Livros l;
        const std::string id = std::to_string(agente);
        const std::string m = std::to_string(movimento);
        l.ItensEntrada = Soma("SELECT IFNULL(SUM(ValorEntrada), 0) FROM VRK.MovimentoFinanceiroItem WHERE "
                              "MovimentoFinanceiro_Id = " + m + " AND DocumentoFinanceiro_Id = 1");
        l.ItensSaida = Soma("SELECT IFNULL(SUM(ValorSaida), 0) FROM VRK.MovimentoFinanceiroItem WHERE "
                            "MovimentoFinanceiro_Id = " + m + " AND DocumentoFinanceiro_Id = 3");
        const std::string vendas = "SELECT Id FROM VRK.Venda WHERE Confirmada = 1 AND Pessoa_Id_Vendedor = " + id;
        l.Pagamentos = Soma("SELECT IFNULL(SUM(Valor), 0) FROM VRK.VendaPagamento WHERE Venda_Id IN (" + vendas + ")");
        l.PagamentosDinheiro = Soma("SELECT IFNULL(SUM(Valor), 0) FROM VRK.VendaPagamento WHERE Tipo = 'Dinheiro' AND "
                                    "Venda_Id IN (" + vendas + ")");
        l.PlanoDinheiro = Soma("SELECT IFNULL(SUM(PA.Valor), 0) FROM VRK.VendaPlanoAcerto VPA JOIN VRK.PlanoAcerto PA "
                               "ON PA.Id = VPA.PlanoAcerto_Id WHERE PA.PlanoPagto_Id = 10 AND VPA.Venda_Id IN (" +
                               vendas + ")");
        l.DevolvidoAgencia = Soma("SELECT IFNULL(SUM(ValorRestituirViaAgencia), 0) FROM VRK.DevolucaoPassagem WHERE "
                                  "Confirmada = 1 AND Usuario_Id = " + id);
        l.DevolvidoDinheiro = Soma("SELECT IFNULL(SUM(i.ValorDinheiro), 0) FROM VRK.DevolucaoPassagemItem i JOIN "
                                   "VRK.DevolucaoPassagem d ON d.Id = i.DevolucaoPassagem_Id WHERE d.Confirmada = 1 "
                                   "AND d.Usuario_Id = " + id);

        const json::value resumoJson =
            Chamar("TSMMovimentoFinanceiro", "ListarMovimentoFinanceiro", {ag.Seccionamento_Id, agente}).Result;
        auto resumo = velumar::test::PacoteDe(resumoJson);
        EXPECT_EQ(ColunasDeValorEmTexto(*resumo, {"ValorEntrada", "ValorSaida", "VendaTotalDinheiro", "TotalDinheiro",
                                                  "TotalCartaoDebito", "TotalCartaoCredito", "ALPTotalDinheiro",
                                                  "SubstituicaoTotalDinheiro"}),
                  "ValorEntrada:ftString ValorSaida:ftString VendaTotalDinheiro:ftString TotalDinheiro:ftString "
                  "TotalCartaoDebito:ftString TotalCartaoCredito:ftString ");
        for (size_t i = 0; i < resumo->RowCount(); ++i) {
            const int64_t tipo = resumo->Value(i, "DocumentoFinanceiro_Id").AsLargeInt();
            l.ResumoEntrada += CentavosDeTexto(resumo->Value(i, "ValorEntrada"));
            l.ResumoSaida += CentavosDeTexto(resumo->Value(i, "ValorSaida"));
            if (tipo == 1) l.ResumoEntradaTexto = resumo->Value(i, "ValorEntrada").AsString();
            if (tipo == 1) {
                l.ResumoDinheiro = CentavosDeTexto(resumo->Value(i, "TotalDinheiro"));
                l.ResumoCredito = CentavosDeTexto(resumo->Value(i, "TotalCartaoCredito"));
            }
        }
        const platform::TDateTime hoje = platform::Today();
        l.FechamentoDinheiro = Centavos(Chamar("TSMAgencia", "ValorVendaEmDinheiroAgente",
                                               {ag.Codigo, codigo, "", hoje.Value, hoje.Value})
                                            .Result);
        json::value extrato;
        try {
            extrato = Chamar("TSMAgencia", "ConsultarExtrato",
                             {json::object{{"type", "uTipo.TExtratoMovimentoFinanceiroDinheiro"},
                                           {"fields", json::object{{"Agencia_Codigo", ag.Codigo},
                                                                   {"DataVenda", hoje.Value}}}}})
                          .Result;
        } catch (const velumar::test::RpcError& e) {
            // A day without any cash yet at the agency.
            EXPECT_NE(e.Message.find("Nenhum registro encontrado."), std::string::npos) << e.Message;
            return l;
        }
        // The statement is the agency's whole day: only this agent's sales and refunds.
        const std::string meusPagamentos =
            Linhas("SELECT GROUP_CONCAT(vp.Id) FROM VRK.VendaPagamento vp JOIN VRK.Venda v ON v.Id = vp.Venda_Id "
                   "WHERE v.Pessoa_Id_Vendedor = " + id);
        const std::string minhasDevolucoes =
            Linhas("SELECT GROUP_CONCAT(Id) FROM VRK.DevolucaoPassagem WHERE Usuario_Id = " + id);
        auto contem = [](const std::string& lista, int64_t chave) {
            const std::string l = "," + lista.substr(0, lista.empty() ? 0 : lista.size() - 1) + ",";
            return l.find("," + std::to_string(chave) + ",") != std::string::npos;
        };
        auto p = velumar::test::PacoteDe(extrato);
        EXPECT_EQ(ColunasDeValorEmTexto(*p, {"OperacaoCredito", "OperacaoDebito", "OperacaoSaldo", "IntegracaoValor"}),
                  "");
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const std::string tipo = p->Value(i, "OperacaoTipo").AsString();
            if (p->Value(i, "IntegracaoChave").IsNull()) continue;  // the total row
            const int64_t chave = p->Value(i, "IntegracaoChave").AsLargeInt();
            if (tipo == "Venda" && contem(meusPagamentos, chave))
                l.ExtratoVendas += Centavos(p->Value(i, "OperacaoCredito"));
            else if (tipo != "Venda" && contem(minhasDevolucoes, chave))
                l.ExtratoDevolucoes += Centavos(p->Value(i, "OperacaoDebito"));
        }
        return l;
    }

    // What every book must say after a step: the items are the payments and the cash
    // refunds; the summary, the closing and the statement agree with them.
    void ConferirLivros(const std::string& passo, bool aberto) {
        SCOPED_TRACE(std::string(ag.Nome) + ", depois de: " + passo);
        const Livros l = Ler();
        EXPECT_EQ(l.ItensEntrada, l.Pagamentos) << "entradas do caixa x pagamentos das vendas";
        EXPECT_EQ(l.ItensSaida, l.DevolvidoAgencia) << "saídas do caixa x devoluções pagas na agência";
        EXPECT_EQ(l.DevolvidoAgencia, l.DevolvidoDinheiro) << "devolvido na agência x devolvido em dinheiro";
        EXPECT_EQ(l.FechamentoDinheiro, l.PagamentosDinheiro) << "dinheiro do fechamento do agente";
        EXPECT_EQ(l.ExtratoVendas, l.PagamentosDinheiro) << "vendas em dinheiro do extrato da agência";
        EXPECT_EQ(l.ExtratoDevolucoes, l.DevolvidoDinheiro) << "devoluções em dinheiro do extrato da agência";
        if (aberto) {
            EXPECT_EQ(l.ResumoEntrada, l.ItensEntrada) << "entradas do resumo do movimento";
            EXPECT_EQ(l.ResumoSaida, l.ItensSaida) << "saídas do resumo do movimento";
            // The summary's cash total counts the cash settlement plan of the sales, which
            // the payment route of a counter sale does not write: it stays apart from the
            // cash taken, which the entries less the exits hold.
            EXPECT_EQ(l.ResumoDinheiro, l.PlanoDinheiro) << "dinheiro do resumo do movimento";
            EXPECT_EQ(l.ResumoCredito, l.Pagamentos - l.PagamentosDinheiro) << "cartão do resumo do movimento";
        } else {
            EXPECT_EQ(l.ResumoEntrada + l.ResumoSaida, 0) << "um movimento fechado não entra no resumo";
        }
    }

    AgenciaDoDia ag{};
    int32_t agente = 0;
    std::string codigo;
    int64_t movimento = 0;
    std::unique_ptr<velumar::test::RpcClient> Caixa;
};

const AgenciaDoDia kAgencias[] = {
    {"agência 4602 (caixa de turno)", 4602, "4602", true, 24},
    {"agência 0001 (sem caixa de turno)", 1, "0001", false, 25},
};

// The whole day, step by step, at each agency; after each step the books agree.
TEST_F(DiaDoAgenteTest, TheBooksAgreeAfterEveryStepOfTheDay) {
    for (const AgenciaDoDia& a : kAgencias) {
        SCOPED_TRACE(a.Nome);
        if (Caixa) Caixa->Close();
        NovoAgente(a);
        if (HasFatalFailure()) return;
        const double desconto = 2.5;
        Vendida dinheiro, dividida, comDesconto, cancelada;
        struct Passo {
            const char* Nome;
            std::function<void()> Acao;
            bool Aberto;
        };
        const std::vector<Passo> dia = {
            {"abrir o caixa",
             [&] {
                 TMovimentoFinanceiroAbertura m;
                 m.Seccionamento_Id = a.Seccionamento_Id;
                 m.Usuario_Id = agente;
                 m.Observacao = "Dia do agente";
                 EXPECT_EQ(Chamar("TSMMovimentoFinanceiro", "InserirMovimentoFinanceiro",
                                  {platform::rpc::TransferToJson(m)})
                               .Result,
                           json::value(true));
                 movimento = Chamar("TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {a.Seccionamento_Id, agente})
                                 .Result.to_number<int64_t>();
                 ASSERT_GT(movimento, 0);
                 // One open movement per agent and agency.
                 EXPECT_EQ(ErroDe("TSMMovimentoFinanceiro", "InserirMovimentoFinanceiro",
                                  {platform::rpc::TransferToJson(m)}),
                           "O agente já tem o movimento financeiro " + std::to_string(movimento) +
                               " aberto nesta agência: feche-o antes de abrir outro.");
             },
             true},
            {"vender em dinheiro com troco",
             [&] {
                 dinheiro = Vender(1, 1, "ANA DINHEIRO");
                 // 50.00 handed over: 36.00 pays the ticket, 14.00 goes back as change and never
                 // reaches the books.
                 Pagar({Pagamento(dinheiro.Venda, "Dinheiro", "tpDinheiro", 50)});
                 EXPECT_EQ(Linhas("SELECT Valor, Troco FROM VRK.VendaPagamento WHERE Venda_Id = " +
                                  std::to_string(dinheiro.Venda)),
                           "36|14;");
                 Fechar(dinheiro.Venda, 36, 36, 0, 0);
             },
             true},
            {"vender em cartão e dinheiro",
             [&] {
                 dividida = Vender(2, 2, "BRUNO DIVIDIDO");
                 const std::string nsu = std::to_string(agente % 1000000 * 10 + 2);
                 Pagar({Pagamento(dividida.Venda, "CC", "tpCredito", 20, nsu.c_str()),
                        Pagamento(dividida.Venda, "Dinheiro", "tpDinheiro", 16)});
                 Fechar(dividida.Venda, 36, 16, 20, 0);
             },
             true},
            {"vender com desconto no fechamento",
             [&] {
                 comDesconto = Vender(3, 3, "CARLA DESCONTO");
                 Pagar({Pagamento(comDesconto.Venda, "Dinheiro", "tpDinheiro", 36 - desconto)});
                 Fechar(comDesconto.Venda, 36, 36 - desconto, 0, desconto);
             },
             true},
            {"cancelar uma passagem vendida",
             [&] {
                 cancelada = Vender(4, 4, "DANIEL CANCELADO");
                 Pagar({Pagamento(cancelada.Venda, "Dinheiro", "tpDinheiro", 36)});
                 Fechar(cancelada.Venda, 36, 36, 0, 0);
                 EXPECT_TRUE(Chamar("TSMVendas", "ConfirmarCancelamentoDePassagem",
                                    {cancelada.Passagem, Sessao(), "", "", "Desistência do passageiro", 0, 0})
                                 .Result.as_bool());
             },
             true},
            {"devolver uma passagem inteira", [&] { Devolver(dinheiro, false); }, true},
            {"devolver uma passagem menos a multa", [&] { Devolver(dividida, true); }, true},
            {"fechar o caixa",
             [&] {
                 EXPECT_EQ(Chamar("TSMMovimentoFinanceiro", "FecharMovimentoFinanceiro", {movimento}).Result,
                           json::value(true));
                 EXPECT_EQ(Chamar("TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {a.Seccionamento_Id, agente})
                               .Result,
                           json::value(0));
             },
             false},
            {"vender depois do fechamento",
             [&] {
                 const std::string doMovimento =
                     "SELECT COUNT(*), IFNULL(SUM(ValorEntrada), 0), IFNULL(SUM(ValorSaida), 0) FROM "
                     "VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + std::to_string(movimento);
                 const std::string antes = Linhas(doMovimento);
                 const int64_t venda =
                     Chamar("TSMVendas", "GravarVenda", {1, a.Seccionamento_Id, agente, agente}).Result.to_number<int64_t>();
                 const auto r = Chamar("TSMVendas", "ConfirmarPassagem_v3",
                                       {Pacote(Numero(5), 5, "EDU TARDIO"), Confirmacao(venda), "", 0, 0, false});
                 const std::string bilhete = Linhas("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Operador = '" + codigo +
                                                    "' AND Bilhete = LPAD('" + Numero(5) + "', 10, '0')");
                 if (a.CaixaDeTurno) {
                     EXPECT_FALSE(r.Result.as_bool());
                     EXPECT_NE(json::serialize(r.Out).find("Não há movimento financeiro aberto para o agente nesta "
                                                           "agência: abra o caixa antes de lançar a operação."),
                               std::string::npos)
                         << json::serialize(r.Out);
                     EXPECT_EQ(bilhete, "0;");
                 } else {
                     // Off, the sale goes through and into no movement; the closed one takes
                     // nothing more.
                     EXPECT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
                     EXPECT_EQ(bilhete, "1;");
                     EXPECT_NE(ErroDe("TSMMovimentoFinanceiro", "GravarMovimentoFinanceiroItem",
                                      {movimento, 1, r.Out.at(2), 36, 0})
                                   .find("nada mais pode ser lançado nele nem alterado."),
                               std::string::npos);
                 }
                 EXPECT_EQ(Linhas(doMovimento), antes);
             },
             false},
        };
        std::string itensAoFechar;
        for (const Passo& p : dia) {
            SCOPED_TRACE(p.Nome);
            p.Acao();
            if (HasFatalFailure()) return;
            if (std::string(p.Nome) == "fechar o caixa")
                itensAoFechar = Linhas("SELECT Id, ValorEntrada, ValorSaida FROM VRK.MovimentoFinanceiroItem WHERE "
                                       "MovimentoFinanceiro_Id = " + std::to_string(movimento) + " ORDER BY Id");
            ConferirLivros(p.Nome, p.Aberto);
            // Every sale of the day is in: the summary writes their 141.50 as text.
            if (std::string(p.Nome) == "devolver uma passagem menos a multa") {
                EXPECT_EQ(Ler().ResumoEntradaTexto, "141,5");
            }
        }
        // The closed movement kept what it held at the closing.
        EXPECT_EQ(Linhas("SELECT Id, ValorEntrada, ValorSaida FROM VRK.MovimentoFinanceiroItem WHERE "
                         "MovimentoFinanceiro_Id = " + std::to_string(movimento) + " ORDER BY Id"),
                  itensAoFechar);
        // The closed movement's item lists give the same amounts, as numbers.
        const Livros fim = Ler();
        for (const auto& [tipo, coluna, esperado] :
             {std::tuple<int, const char*, int64_t>{1, "ValorEntrada", fim.ItensEntrada},
              std::tuple<int, const char*, int64_t>{3, "ValorSaida", fim.ItensSaida}}) {
            auto itens = velumar::test::PacoteDe(
                Chamar("TSMMovimentoFinanceiro", "ListarItensMovimentoFinanceiro", {movimento, tipo}).Result);
            EXPECT_EQ(ColunasDeValorEmTexto(*itens, {coluna}), "") << "tipo " << tipo;
            int64_t soma = 0;
            for (size_t i = 0; i < itens->RowCount(); ++i) soma += Centavos(itens->Value(i, coluna));
            EXPECT_EQ(soma, esperado) << "tipo " << tipo;
        }
        // The day's figures, so that agreeing books cannot all be wrong together: four
        // tickets of 36.00 less the discount in, the whole ticket and the split one less
        // its fine out.
        EXPECT_EQ(fim.Pagamentos, 4 * 3600 - 250);
        EXPECT_EQ(fim.PagamentosDinheiro, 4 * 3600 - 250 - 2000);
        // The whole refund gave the 36.00 back at the agency; the split sale's gave its cash
        // share back there, the rest less the fine to the card.
        EXPECT_EQ(Linhas("SELECT CONCAT_WS('|', d.CobrarMulta, d.ValorRestituirViaAgencia, d.ValorRestituirViaFatura, "
                         "d.ValorMulta) FROM VRK.DevolucaoPassagem d WHERE d.Usuario_Id = " + std::to_string(agente) +
                         " ORDER BY d.Id"),
                  "0|36.0000|0.0000|0.0000;1|16.0000|18.5000|1.5000;");
    }
}

// Money a refund hands over after its confirmation leaves the agent's cash too, at the agency
// that keeps cash sessions: a refund credited to the wallet takes nothing out of the cash,
// the cash withdrawal of that credit, an SCD document paid and a refund's balance handed
// over each write their exit into the open movement; once the movement is closed each of
// them is refused whole. The books agree at every step: the exits are what left.
TEST_F(DiaDoAgenteTest, RefundMoneyHandedOverLaterLeavesTheAgentsCash) {
    // Agency 4602 on a day of its own: the whole day's test sells the same seats on the 24th
    // and runs beside this one.
    AgenciaDoDia a = kAgencias[0];
    a.Dia = 26;
    NovoAgente(a);
    if (HasFatalFailure()) return;
    const std::string id = std::to_string(agente);
    // A row of the test's own, by SQL: its id.
    auto inserir = [&](const std::string& sql) {
        Executar(sql);
        return std::stoi(Linhas("SELECT LAST_INSERT_ID()"));
    };
    // The customer whose wallet the refund credits.
    const int32_t cliente = inserir("INSERT INTO VRK.Pessoa (Nome) VALUES ('Cliente da carteira do dia')");
    const std::string carteiras = "(SELECT Id FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente) + ")";
    // Before the agent's rows go (Primeiro: the last listed runs first): the payouts, then
    // the wallet, withdrawals first.
    for (const std::string& sql :
         {"DELETE FROM VRK.DevolucaoPassagemSaldo WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
          "VRK.DevolucaoPassagem WHERE Usuario_Id = " + id + ")",
          "DELETE B FROM VRK.DevolucaoPassagemBaixaSCD B JOIN VRK.DevolucaoPassagemItem I ON I.Id = "
          "B.DevolucaoPassagemItem_Id JOIN VRK.DevolucaoPassagem D ON D.Id = I.DevolucaoPassagem_Id WHERE "
          "D.Usuario_Id = " + id,
          "DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente),
          "DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN " + carteiras,
          "DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteiras,
          "DELETE FROM VRK.CarteiraDigitalRestituicao WHERE CarteiraDigital_Id IN " + carteiras,
          "DELETE FROM VRK.CarteiraDigitalRestituicaoItem WHERE CarteiraDigitalRestituicao_Id IN (SELECT Id FROM "
          "VRK.CarteiraDigitalRestituicao WHERE CarteiraDigital_Id IN " + carteiras + ")"})
        Limpeza.Primeiro(sql);
    Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(cliente));

    TMovimentoFinanceiroAbertura m;
    m.Seccionamento_Id = a.Seccionamento_Id;
    m.Usuario_Id = agente;
    ASSERT_TRUE(Chamar("TSMMovimentoFinanceiro", "InserirMovimentoFinanceiro", {platform::rpc::TransferToJson(m)})
                    .Result.as_bool());
    movimento = Chamar("TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {a.Seccionamento_Id, agente})
                    .Result.to_number<int64_t>();
    ASSERT_GT(movimento, 0);
    const std::string saidas = "SELECT CONCAT(IFNULL(DocumentoFinanceiro_Documento_Id, '-'), ':', "
                               "CAST(ValorSaida AS DECIMAL(12,2))) FROM VRK.MovimentoFinanceiroItem WHERE "
                               "MovimentoFinanceiro_Id = " + std::to_string(movimento) +
                               " AND DocumentoFinanceiro_Id = 3 ORDER BY Id";

    // A ticket of 36.00 paid in cash, refunded into the customer's wallet: no cash leaves.
    const Vendida v = Vender(1, 1, "FABIO CARTEIRA");
    Pagar({Pagamento(v.Venda, "Dinheiro", "tpDinheiro", 36)});
    Fechar(v.Venda, 36, 36, 0, 0);
    const json::value linhas = Chamar("TSMDevolucao", "VerificarPassagemV1",
                                      {"00001", "BPE", "1", v.Bilhete, false, true, 0, 0, 0, Sessao(), nullptr, false})
                                   .Result;
    json::object cabecalho{{"AgenciaEmitente_Id", a.Seccionamento_Id}, {"AgenteEmitente_Id", agente},
                           {"DevolucaoPassagemTipo_Id", 54001},        {"PessoaCliente_Id", cliente},
                           {"PessoaCliente_nome", "Cliente da carteira do dia"},
                           {"PessoaCliente_doc", "11122233344"},       {"DevolverTaxaEmbarque", true},
                           {"CobrarMulta", false},                     {"Situacao", "Devolução"},
                           {"RestituirCarteiraDigital", true}};
    const int64_t paraCarteira =
        Chamar("TSMDevolucao", "ConfirmarDevolucaoPassagemV4",
               {linhas, nullptr, Sessao(), json::object{{"type", "uTipo.TDevolucaoPassagemV2"}, {"fields", cabecalho}},
                json::object{{"type", "uTipo.TContaReembolso"}, {"fields", json::object{}}}})
            .Result.to_number<int64_t>();
    EXPECT_EQ(Linhas(saidas), "");
    const std::string credito = Linhas("SELECT CONCAT(I.Id, '|', C.Id, '|', CAST(I.Valor AS DECIMAL(12,2))) FROM "
                                       "VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital C ON C.Id = I.CarteiraDigital_Id "
                                       "WHERE C.Pessoa_Id = " + std::to_string(cliente) + " AND I.Tipo = 'Devolução' "
                                       "AND I.Referencia_Id = " + std::to_string(paraCarteira));
    ASSERT_EQ(std::count(credito.begin(), credito.end(), '|'), 2) << credito;
    const int32_t item = std::stoi(credito.substr(0, credito.find('|')));
    const int32_t carteira = std::stoi(credito.substr(credito.find('|') + 1));
    EXPECT_EQ(credito.substr(credito.rfind('|') + 1), "36.00;");
    // The same refund credits the wallet once: a second credit of it is refused.
    EXPECT_EQ(ErroDe("TSMVendas", "GravarCreditoCarteiraDigital",
                     {cliente, agente, a.Seccionamento_Id, paraCarteira, "Devolução", 1.0, 47000.0}),
              "A devolução " + std::to_string(paraCarteira) + " já foi creditada na carteira digital.");

    // An SCD document of 34.50 of another refunded ticket, and a refund balance of 12.00.
    const Vendida scd = Vender(2, 2, "GIL SCD");
    Pagar({Pagamento(scd.Venda, "Dinheiro", "tpDinheiro", 36)});
    Fechar(scd.Venda, 36, 36, 0, 0);
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(scd.Passagem));
    const int32_t devolucaoSCD = inserir(
        "INSERT INTO VRK.DevolucaoPassagem (Seccionamento_Id_AgenciaEmitente, Usuario_Id, Confirmada, Situacao, "
        "ValorRestituirViaAgencia) VALUES (" + std::to_string(a.Seccionamento_Id) + ", " + id + ", 1, 'SCD', 34.50)");
    const int32_t documento = inserir(
        "INSERT INTO VRK.DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro, Identificador) VALUES (" +
        std::to_string(devolucaoSCD) + ", " + std::to_string(scd.Passagem) + ", 34.50, 'SCD" + id + "')");
    Executar("INSERT INTO VRK.DevolucaoPassagemSaldo (DevolucaoPassagem_Id, Valor) VALUES (" +
             std::to_string(devolucaoSCD) + ", 12.00)");

    // Each payout, once the movement is closed, is refused whole.
    struct Pagamento {
        const char* nome;
        std::function<std::string()> pagar;  // the error, "" when paid
        std::string saida;                   // its exit, "documento:valor"
    } pagamentos[] = {
        {"saque da carteira",
         [&] {
             std::vector<platform::PacketField> campos(2);
             campos[0].Name = "CarteiraDigitalItem_Id";
             campos[0].Type = FieldType::Integer;
             campos[1].Name = "Valor";
             campos[1].Type = FieldType::Currency;
             auto p = std::make_shared<platform::DataPacket>(std::move(campos));
             p->AppendRow({Variant(int64_t(item)), Variant(Currency::FromPlainString("36"))});
             return ErroDe("TSMAgencia", "ConfirmarSaqueCarteiraDigital",
                           {platform::rpc::VariantToJson(Variant(std::shared_ptr<const platform::DataPacket>(p))),
                            carteira, a.Seccionamento_Id, agente});
         },
         "-:36.00"},
        {"documento SCD",
         [&] {
             // Its refusal comes back in the message, with a false answer.
             const auto r = Chamar("TSMDevolucao", "ConfirmarBaixaSCD",
                                   {documento, a.Seccionamento_Id, scd.Passagem, 34.5, Sessao()});
             return r.Result.as_bool() ? std::string() : json::serialize(r.Out);
         },
         std::to_string(devolucaoSCD) + ":34.50"},
        {"saldo da devolução",
         [&] { return ErroDe("TSMDevolucao", "DevolverSaldoCliente", {devolucaoSCD, Sessao()}); },
         std::to_string(devolucaoSCD) + ":12.00"},
    };
    const std::string semCaixa =
        "Não há movimento financeiro aberto para o agente nesta agência: abra o caixa antes de lançar a operação.";
    EXPECT_TRUE(Chamar("TSMMovimentoFinanceiro", "FecharMovimentoFinanceiro", {movimento}).Result.as_bool());
    for (const Pagamento& p : pagamentos) {
        SCOPED_TRACE(std::string(p.nome) + ", caixa fechado");
        const std::string erro = p.pagar();
        EXPECT_NE(erro.find(semCaixa), std::string::npos) << erro;
    }
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.CarteiraDigitalRestituicao WHERE CarteiraDigital_Id = " +
                     std::to_string(carteira)) +
                  Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " +
                         std::to_string(documento)) +
                  Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemSaldo WHERE DataDevolucao IS NOT NULL AND "
                         "DevolucaoPassagem_Id = " + std::to_string(devolucaoSCD)),
              "0;0;0;");
    ASSERT_TRUE(Chamar("TSMMovimentoFinanceiro", "InserirMovimentoFinanceiro", {platform::rpc::TransferToJson(m)})
                    .Result.as_bool());
    movimento = Chamar("TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {a.Seccionamento_Id, agente})
                    .Result.to_number<int64_t>();
    const std::string saidasNovas = "SELECT CONCAT(IFNULL(DocumentoFinanceiro_Documento_Id, '-'), ':', "
                                    "CAST(ValorSaida AS DECIMAL(12,2))) FROM VRK.MovimentoFinanceiroItem WHERE "
                                    "MovimentoFinanceiro_Id = " + std::to_string(movimento) +
                                    " AND DocumentoFinanceiro_Id = 3 ORDER BY Id";
    std::string esperado;
    for (const Pagamento& p : pagamentos) {
        SCOPED_TRACE(p.nome);
        EXPECT_EQ(p.pagar(), "");
        esperado += p.saida + ";";
        EXPECT_EQ(Linhas(saidasNovas), esperado);
    }
    // What left the cash is what was handed over, and the summary says so.
    auto resumo = velumar::test::PacoteDe(
        Chamar("TSMMovimentoFinanceiro", "ListarMovimentoFinanceiro", {a.Seccionamento_Id, agente}).Result);
    int64_t saida = 0;
    for (size_t i = 0; i < resumo->RowCount(); ++i) saida += CentavosDeTexto(resumo->Value(i, "ValorSaida"));
    EXPECT_EQ(saida, 3600 + 3450 + 1200);
}

// A reservation becomes a paid ticket when its seat is sold over it, and only when the
// recording itself says it may take a reserved seat: the seat hold's word does not carry
// over. Refused, nothing is written and the reservation stays; allowed, the reservation ends
// linked to the ticket, on a departure without a trip row.
TEST_F(DiaDoAgenteTest, SellingOverAReservationNeedsTheRecordingsWord) {
    NovoAgente(kAgencias[1]);
    if (HasFatalFailure()) return;
    const int poltrona = 31;
    const std::string dia = "2030-09-" + std::to_string(ag.Dia);
    json::object detalhe{{"Tipo", "Reserva"},        {"Codigo", "00001"},        {"Empresa", "00001"},
                         {"Modelo", "   RESERVA"},   {"CodLin", "1000"},         {"Saida", dia + "T00:00:00"},
                         {"HorInic", "1899-12-30T10:00:00"}, {"Viagem", std::to_string(ag.Dia) + "/09/2030"},
                         {"HorPart", "1899-12-30T08:30:00"}, {"Sentido", "1"}, {"Categ", "01"},
                         {"Poltrona", std::to_string(poltrona)}, {"CodOrig", "0001"}, {"CodDes", "0120"},
                         {"CodEmb", "0001"}, {"Desemb", "0120"}, {"CodAgExt", ag.Codigo}, {"Agencia", ag.Codigo},
                         {"Operador", codigo}, {"NomePass", "RITA RESERVA"}, {"Fone", "1199990000"},
                         {"Venda", "2030-09-01T00:00:00"}, {"Hora", "1899-12-30T10:15:00"}, {"Tarifa", 30},
                         {"Semaforo_Id", 0}};
    Chamar("TSMVendas", "ConfirmarReserva",
           {json::object{{"type", "uClassDetalhePassagem.TDetalhePassagem"}, {"fields", detalhe}}});
    const std::string reservas = "SELECT Id, SitBilh FROM DaROD.MSGPA50 WHERE TipoBilh = '04' AND CodLin = '1000' AND "
                                 "Saida = '" + dia + "' AND Poltrona = '31' ORDER BY Id";
    const std::string reserva = Linhas(reservas);
    ASSERT_EQ(std::count(reserva.begin(), reserva.end(), ';'), 1) << reserva;
    const std::string reservaId = reserva.substr(0, reserva.find('|'));
    ASSERT_EQ(reserva, reservaId + "|N;");

    struct Caso {
        const char* Nome;
        bool Sobrepor;
        bool Vende;
        const char* Situacao;  // the reservation's afterwards
    };
    for (const Caso& c : {Caso{"sem a palavra da gravação", false, false, "N"}, Caso{"com ela", true, true, "S"}}) {
        SCOPED_TRACE(c.Nome);
        const int64_t venda =
            Chamar("TSMVendas", "GravarVenda", {1, ag.Seccionamento_Id, agente, agente}).Result.to_number<int64_t>();
        const auto r = Chamar("TSMVendas", "ConfirmarPassagem_v3",
                              {Pacote(Numero(c.Sobrepor ? 7 : 6), poltrona, "RITA RESERVA"),
                               Confirmacao(venda, c.Sobrepor), "", 0, 0, false});
        EXPECT_EQ(r.Result.as_bool(), c.Vende) << json::serialize(r.Out);
        const std::string vendidas = Linhas("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE TipoBilh = '01' AND SitBilh = 'N' "
                                            "AND CodLin = '1000' AND Saida = '" + dia + "' AND Poltrona = '31'");
        EXPECT_EQ(vendidas, c.Vende ? "1;" : "0;");
        if (!c.Vende) {
            EXPECT_EQ(json::value_to<std::string>(r.Out.at(0)),
                      "Poltrona 31 já vendida ou reservada neste trecho. Exception");
        }
        EXPECT_EQ(Linhas(reservas), reservaId + "|" + c.Situacao + ";");
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Tipo = 6 AND Passagem_Id_Principal = " +
                         reservaId + (c.Vende ? " AND Passagem_Id_Vinculada = " + std::to_string(
                                                    r.Out.at(2).to_number<int64_t>())
                                              : std::string())),
                  c.Vende ? "1;" : "0;");
    }
}

}  // namespace
}  // namespace diadoagentetest
