// Mixed writers over TCP: N terminals (16 and 32), each a client logged in with a session of
// its own, act for a few seconds as the counters of a busy agency do, all on a handful of
// departures (demo line 4000's 20:00 outbound, a day each, a new day when one fills) and a
// handful of agents (users of the benchmark's own at agency 0001, several terminals each,
// sharing the agent's open cash movement). Each round a terminal either sells a customer
// a ticket (opens the sale, records the ticket with ConfirmarPassagem_v3 on the next free
// seat of 1..30, takes the cash, closes the sale with ConfirmarVendaPagamento_Id and writes
// the "sold ticket" item into the agent's cash), or works on a ticket some terminal sold:
// cancels it, refunds it (the check, the confirmation and the "refund" item) or transfers
// it to a seat of 31..40 of a departure at random; now and then it closes its agent's cash
// and opens the next one. Tickets are shared, so two terminals often act on the same
// ticket, seat or movement at once. The server runs with the program's hooks, the BP-e
// events made to do nothing (the tickets are never issued).
// It prints per operation the calls, the refused ones, p50 and p99 (all calls), the
// refusals by message (digits as N), and the lock conflicts the server ran again without
// the caller seeing them (its log). The aim: no refusal is a lost lock ("Deadlock found",
// "Lock wait timeout" or the server's "os mesmos dados estão em uso por outro terminal"),
// every refusal is a rule of the business; the program exits non-zero on a lost lock, on
// a seat holding two valid tickets, or when a row it wrote is left after its clean-up
// (it counts every table's rows before and after).
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
// VELUMAR_BENCH_SEGUNDOS: seconds per run (30); VELUMAR_BENCH_TERMINAIS: "16,32".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/uCLPassagem.h"
#include "base/uTipo_Agencia.h"
#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "payments/uSMDevolucao.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "sales/uVendasGanchos.h"
#include "support/CargaHost.h"
#include "support/PacoteVendaDemo.h"
#include "support/PartidaDemo.h"
#include "support/RpcClient.h"
#include "uGanchos.h"

namespace {

namespace json = boost::json;
using velumar::bench::Clock;

constexpr const char* kEmpresa = "00001";
constexpr const char* kModelo = "BPE73";  // no other program sells this model
constexpr int kPoltronas = 40;
constexpr int kPoltronasVenda = 30;  // sales take 1..30 in order, transfers 31..40 at random
constexpr int kPartidas = 4;
constexpr int kAgentes = 4;
constexpr int32_t kPrimeiroAgente = 849101;  // Usuarios ids of the benchmark's agents
constexpr int32_t kFuncionario = 3001;       // the demo administrator's employee (person and code)
constexpr int32_t kEmpresaPagamento = 2201;  // PessoaEmpresa of company 00001
constexpr double kValor = 100;               // a ticket's total (PacoteVendaDemo)

std::atomic<int> g_formulario{0};

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchEscritoresMistos"); }
void Executar(const std::string& sql) { Banco().ExecSQL(sql); }

const std::string kAgentesSQL =
    "BETWEEN " + std::to_string(kPrimeiroAgente) + " AND " + std::to_string(kPrimeiroAgente + kAgentes - 1);

enum Operacao {
    opGravarVenda,
    opConfirmarPassagem,
    opPagamento,
    opFechamentoVenda,
    opCaixaEmAberto,
    opAberturaCaixa,
    opItemCaixa,
    opCancelamento,
    opVerificarDevolucao,
    opDevolucao,
    opTransferencia,
    opFechamentoCaixa,
    kOperacoes
};

const char* const kNomes[kOperacoes] = {
    "GravarVenda",
    "ConfirmarPassagem_v3",
    "GerarPagamento_EmpresaV2",
    "ConfirmarVendaPagamento_Id",
    "MovimentoFinanceiroEmAberto",
    "InserirMovimentoFinanceiro",
    "GravarMovimentoFinanceiroItem",
    "ConfirmarCancelamentoDePassagem",
    "VerificarPassagemV1",
    "ConfirmarDevolucaoPassagemV4",
    "ConfirmarOperacaoTransferirPassagem",
    "FecharMovimentoFinanceiro",
};

// A refusal that says the call lost a lock conflict instead of meeting a rule.
bool TravaPerdida(const std::string& m) {
    return m.find("Deadlock found") != std::string::npos || m.find("Lock wait timeout") != std::string::npos ||
           m.find("os mesmos dados estão em uso por outro terminal") != std::string::npos;
}

// The message on one line, every run of digits as N and of blanks as one space, so that
// refusals naming ids group together.
std::string Modelo(const std::string& m) {
    std::string r;
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i] >= '0' && m[i] <= '9') {
            while (i + 1 < m.size() && m[i + 1] >= '0' && m[i + 1] <= '9') ++i;
            r += 'N';
        } else if (m[i] == ' ' || m[i] == '\n' || m[i] == '\r' || m[i] == '\t') {
            if (!r.empty() && r.back() != ' ') r += ' ';
        } else {
            r += m[i];
        }
    }
    return r.size() > 220 ? r.substr(0, 220) + "..." : r;
}

struct Medidas {
    std::vector<double> ms[kOperacoes];
    std::map<std::string, int> recusas[kOperacoes];

    void Juntar(const Medidas& o) {
        for (int i = 0; i < kOperacoes; ++i) {
            ms[i].insert(ms[i].end(), o.ms[i].begin(), o.ms[i].end());
            for (const auto& [m, n] : o.recusas[i]) recusas[i][m] += n;
        }
    }
};

int32_t Agente(int terminal) { return kPrimeiroAgente + terminal % kAgentes; }

TSessao Sessao(int terminal) {
    TSessao s;
    s.Usuario_Id = Agente(terminal);
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Seccionamento_Nome = "Agência Central";
    s.Funcionario_CodigoSAT = std::to_string(kFuncionario);
    s.Funcionario_NomeUsual = "Bancada";
    s.Terminal_Id = 1;
    return s;
}

// The departures every terminal sells on: kPartidas at a time, each sold seat by seat
// (terminals racing for the same next seat), replaced by the next day when full.
class Partidas {
public:
    explicit Partidas(platform::TDateTime primeiroDia) {
        for (int s = 0; s < kPartidas; ++s) {
            vagas_.push_back(
                {velumar::bench::TPartidasDemo(platform::TDateTime(double(primeiroDia) + 200.0 * s)), {},
                 kPoltronasVenda + 1});
        }
    }
    // The next seat of the slot's departure: each terminal its own, as clerks pick seats
    // off the map (two racing for one seat is bench_terminais's run; here transfers race).
    std::pair<velumar::bench::TPartidaDemo, int> Proxima(int vaga) {
        std::lock_guard<std::mutex> g(trava_);
        Vaga& v = vagas_[size_t(vaga)];
        if (v.poltrona > kPoltronasVenda) {
            v.atual = v.dias.NovaPartida();
            v.poltrona = 1;
        }
        return {v.atual, v.poltrona++};
    }
    // The departure of a slot as it is now (one already sold on), for a transfer.
    velumar::bench::TPartidaDemo Atual(int vaga) {
        std::lock_guard<std::mutex> g(trava_);
        return vagas_[size_t(vaga)].atual;
    }
    void Remover() {
        for (auto& v : vagas_) v.dias.Remover();
    }

private:
    struct Vaga {
        velumar::bench::TPartidasDemo dias;
        velumar::bench::TPartidaDemo atual;
        int poltrona;
    };
    std::mutex trava_;
    std::vector<Vaga> vagas_;
};

// The tickets sold in the run, for the terminals that cancel, refund and transfer: any
// terminal may pick any of them, so two often pick the same one.
class Bilhetes {
public:
    struct Bilhete {
        int64_t passagem = 0;
        int64_t numero = 0;
    };
    void Juntar(const Bilhete& b) {
        std::lock_guard<std::mutex> g(trava_);
        lista_.push_back(b);
    }
    bool Escolher(std::mt19937& rng, Bilhete& b) {
        std::lock_guard<std::mutex> g(trava_);
        if (lista_.empty()) return false;
        b = lista_[std::uniform_int_distribution<size_t>(0, lista_.size() - 1)(rng)];
        return true;
    }
    // Cancelled or refunded: no terminal picks it again (those that hold it still try).
    void Tirar(int64_t passagem) {
        std::lock_guard<std::mutex> g(trava_);
        std::erase_if(lista_, [&](const Bilhete& b) { return b.passagem == passagem; });
    }

private:
    std::mutex trava_;
    std::vector<Bilhete> lista_;
};

class Terminal {
public:
    Terminal(TVelumarServidor& srv, int numero) : numero_(numero), rng_(uint32_t(7919 * numero + 1)) {
        cliente_.Open("127.0.0.1", srv.PortaTCPEscuta());
        cliente_.Connect(velumar::test::RpcClient::TerminalProperties(std::to_string(numero + 1)));
        platform::rpc::Principal p;
        p.Usuario_Id = Agente(numero);
        p.Usuario_Login = "bancada" + std::to_string(Agente(numero));
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        srv.DSServer()->Sessions().Find(cliente_.SessionName())->SetPrincipal(p);
    }
    ~Terminal() { cliente_.Close(); }

    // One round: a customer's sale, or work on a ticket already sold, or the cash's closing.
    void Rodada(Partidas& partidas, Bilhetes& bilhetes, Medidas& m) {
        const int sorteio = std::uniform_int_distribution<int>(0, 99)(rng_);
        if (sorteio < 50) Vender(partidas, bilhetes, m);
        else if (sorteio < 62) Cancelar(bilhetes, m);
        else if (sorteio < 76) Devolver(bilhetes, m);
        else if (sorteio < 96) Transferir(partidas, bilhetes, m);
        else FecharCaixa(m);
    }

private:
    // Calls a method, timing it; the answer, or null with the refusal counted by message.
    std::optional<velumar::test::RpcReply> Chamar(Medidas& m, Operacao op, const char* classe, const char* metodo,
                                                  json::array args) {
        const auto antes = Clock::now();
        std::optional<velumar::test::RpcReply> r;
        try {
            r = cliente_.Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            ++m.recusas[op][Modelo(e.Message)];
        } catch (const std::exception& e) {
            ++m.recusas[op]["(cliente) " + Modelo(e.what())];
        }
        m.ms[op].push_back(std::chrono::duration<double, std::milli>(Clock::now() - antes).count());
        return r;
    }
    // A recording or closing that answers false with its reason instead of an error.
    static bool Falso(Medidas& m, Operacao op, const velumar::test::RpcReply& r, const std::string& motivo) {
        if (r.Result.is_bool() && r.Result.as_bool()) return false;
        ++m.recusas[op][Modelo(motivo.empty() ? "(falso, sem mensagem)" : motivo)];
        return true;
    }

    // The agent's open movement, opened when there is none; 0 when that was refused.
    int64_t Caixa(Medidas& m) {
        auto r =
            Chamar(m, opCaixaEmAberto, "TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {1, Agente(numero_)});
        if (!r) return 0;
        if (const int64_t id = r->Result.to_number<int64_t>()) return id;
        TMovimentoFinanceiroAbertura a;
        a.Usuario_Id = Agente(numero_);
        a.Seccionamento_Id = 1;
        a.Observacao = "Caixa da bancada";
        if (!Chamar(m, opAberturaCaixa, "TSMMovimentoFinanceiro", "InserirMovimentoFinanceiro",
                    {platform::rpc::TransferToJson(a)}))
            return 0;
        r = Chamar(m, opCaixaEmAberto, "TSMMovimentoFinanceiro", "MovimentoFinanceiroEmAberto", {1, Agente(numero_)});
        return r ? r->Result.to_number<int64_t>() : 0;
    }

    void ItemCaixa(Medidas& m, int tipo, int64_t documento, double entrada, double saida) {
        if (const int64_t mov = Caixa(m))
            Chamar(m, opItemCaixa, "TSMMovimentoFinanceiro", "GravarMovimentoFinanceiroItem",
                   {mov, tipo, documento, entrada, saida});
    }

    void Vender(Partidas& partidas, Bilhetes& bilhetes, Medidas& m) {
        auto v = Chamar(m, opGravarVenda, "TSMVendas", "GravarVenda", {1, 1, kFuncionario, Agente(numero_)});
        if (!v) return;
        const int64_t venda = v->Result.to_number<int64_t>();
        const int vaga = std::uniform_int_distribution<int>(0, kPartidas - 1)(rng_);
        auto [partida, poltrona] = partidas.Proxima(vaga);
        const int64_t numero = 84700000 + g_formulario++;
        const json::value pacote = velumar::bench::PacoteVendaDemo(
            partida, 1, poltrona, kEmpresa, [numero] { return numero; }, "Passageiro misto", kModelo);
        uCLPassagem::TConfirmacaoParam p;
        p.Agencia_Codigo = "0001";
        p.Agente_CodigoSAT = std::to_string(kFuncionario);
        p.Funcionario_Id = kFuncionario;
        p.Usuario_Id = Agente(numero_);
        p.Venda_Id = int32_t(venda);
        p.TipoConfirmacao = uCLPassagem::ctVenda;
        p.Sessao = Sessao(numero_);
        auto r = Chamar(m, opConfirmarPassagem, "TSMVendas", "ConfirmarPassagem_v3",
                        {pacote, platform::rpc::TransferToJson(p), false});
        if (!r || Falso(m, opConfirmarPassagem, *r, r->Out.empty() ? "" : json::value_to<std::string>(r->Out.at(0))))
            return;
        const int64_t passagem = r->Out.at(2).to_number<int64_t>();

        TVendaPagamentoEmpresa e;
        e.Venda_Id = int32_t(venda);
        e.Empresa_Id = kEmpresaPagamento;
        e.Usuario_Id = Agente(numero_);
        e.Tipo = "Dinheiro";
        e.TipoPagamento = tpDinheiro;
        e.Valor = platform::Currency::FromDouble(kValor);
        if (!Chamar(m, opPagamento, "TSMPagamento", "GerarPagamento_EmpresaV2",
                    {json::array{platform::rpc::TransferToJson(e)}}))
            return;
        TFormaPagamentoPDV f;
        f.Venda_Id = int32_t(venda);
        f.ValorTotal = platform::Currency::FromDouble(kValor);
        f.TotalPago = platform::Currency::FromDouble(kValor);
        f.ValorDinheiro = platform::Currency::FromDouble(kValor);
        auto fechada = Chamar(m, opFechamentoVenda, "TSMPagamento", "ConfirmarVendaPagamento_Id",
                              {platform::rpc::TransferToJson(f)});
        if (!fechada || Falso(m, opFechamentoVenda, *fechada, "")) return;
        ItemCaixa(m, 1, passagem, kValor, 0);
        bilhetes.Juntar({passagem, numero});
    }

    void Cancelar(Bilhetes& bilhetes, Medidas& m) {
        Bilhetes::Bilhete b;
        if (!bilhetes.Escolher(rng_, b)) return;
        auto r = Chamar(m, opCancelamento, "TSMVendas", "ConfirmarCancelamentoDePassagem",
                        {b.passagem, platform::rpc::TransferToJson(Sessao(numero_)), "", "",
                         "Desistência do passageiro", 0, 0});
        if (r && !Falso(m, opCancelamento, *r, "")) bilhetes.Tirar(b.passagem);
    }

    void Devolver(Bilhetes& bilhetes, Medidas& m) {
        Bilhetes::Bilhete b;
        if (!bilhetes.Escolher(rng_, b)) return;
        char bilhete[16];
        std::snprintf(bilhete, sizeof bilhete, "%010lld", static_cast<long long>(b.numero));
        const json::value sessao = platform::rpc::TransferToJson(Sessao(numero_));
        auto linhas = Chamar(m, opVerificarDevolucao, "TSMDevolucao", "VerificarPassagemV1",
                             {kEmpresa, kModelo, "1", bilhete, false, true, 0, 0, 0, sessao, nullptr, false});
        if (!linhas) return;
        TDevolucaoPassagemV2 cab;
        cab.AgenciaEmitente_Id = 1;
        cab.AgenteEmitente_Id = kFuncionario;
        cab.DevolucaoPassagemTipo_Id = 54001;
        cab.DevolverTaxaEmbarque = true;
        cab.CobrarMulta = false;
        cab.Observacao = "Desistência";
        cab.Situacao = "Devolução";
        auto d = Chamar(m, opDevolucao, "TSMDevolucao", "ConfirmarDevolucaoPassagemV4",
                        {linhas->Result, nullptr, sessao, platform::rpc::TransferToJson(cab),
                         platform::rpc::TransferToJson(TContaReembolso())});
        if (!d) return;
        bilhetes.Tirar(b.passagem);
        ItemCaixa(m, 3, d->Result.to_number<int64_t>(), 0, kValor);
    }

    void Transferir(Partidas& partidas, Bilhetes& bilhetes, Medidas& m) {
        Bilhetes::Bilhete b;
        if (!bilhetes.Escolher(rng_, b)) return;
        const velumar::bench::TPartidaDemo destino =
            partidas.Atual(std::uniform_int_distribution<int>(0, kPartidas - 1)(rng_));
        if (destino.viagem == 0) return;
        const int poltrona = std::uniform_int_distribution<int>(kPoltronasVenda + 1, kPoltronas)(rng_);
        using platform::FieldType;
        using platform::Variant;
        std::vector<platform::PacketField> campos;
        auto campo = [&](const char* nome, FieldType tipo, int tamanho = 0) {
            platform::PacketField f;
            f.Name = nome;
            f.Type = tipo;
            f.Size = tamanho;
            campos.push_back(f);
        };
        for (const char* c : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Empresa_Codigo", "Linha_Codigo",
                              "Sentido", "Categoria_Codigo", "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo",
                              "Desembarque_Codigo", "Passageiro_Nome", "Passageiro_Identidade",
                              "Passageiro_OrgaoExpedidor", "Passageiro_Telefone"})
            campo(c, FieldType::String, 60);
        for (const char* c : {"DataHoraSaida", "DataHoraViagem"}) campo(c, FieldType::DateTime);
        for (const char* c : {"Bilhete_Numero", "Poltrona", "Semaforo_Id"}) campo(c, FieldType::Integer);
        auto pacote = std::make_shared<platform::DataPacket>(campos);
        pacote->AppendRow({Variant(kEmpresa), Variant(kModelo), Variant("1"), Variant(kEmpresa), Variant("4000"),
                           Variant("Ida"), Variant("01"), Variant("0001"), Variant("0120"), Variant("0001"),
                           Variant("0120"), Variant("Passageiro misto"), Variant(""), Variant(""), Variant(""),
                           Variant(destino.saida), Variant(destino.saida), Variant(b.numero),
                           Variant(int64_t(poltrona)), Variant(int64_t(0))});
        Chamar(m, opTransferencia, "TSMVendas", "ConfirmarOperacaoTransferirPassagem",
               {platform::rpc::PacketToJson(pacote), platform::rpc::TransferToJson(Sessao(numero_)), true, false,
                "1899-12-30T00:00:00", "2030-01-01T00:00:00", ""});
    }

    void FecharCaixa(Medidas& m) {
        if (const int64_t mov = Caixa(m))
            Chamar(m, opFechamentoCaixa, "TSMMovimentoFinanceiro", "FecharMovimentoFinanceiro", {mov});
        Caixa(m);
    }

    int numero_;
    std::mt19937 rng_;
    velumar::test::RpcClient cliente_;
};

// The lock conflicts the server met and ran again (its log's "conflito de bloqueio no
// banco, nova tentativa" lines so far), by what ran again and why: the ones no caller saw.
std::map<std::string, int> ConflitosNoLog(const std::string& pasta) {
    static const std::string marca = ": conflito de bloqueio no banco, nova tentativa ";
    std::map<std::string, int> r;
    std::error_code erro;
    for (const auto& arquivo : std::filesystem::recursive_directory_iterator(pasta + "Log", erro)) {
        if (!arquivo.is_regular_file()) continue;
        std::ifstream in(arquivo.path());
        std::string linha;
        while (std::getline(in, linha)) {
            const size_t m = linha.find(marca);
            if (m == std::string::npos) continue;
            const size_t inicio = linha.find("] ");
            const size_t de = inicio == std::string::npos || inicio > m ? 0 : inicio + 2;
            const size_t motivo = linha.find(" (", m + marca.size());
            std::string porque = motivo == std::string::npos ? "" : linha.substr(motivo + 2);
            if (!porque.empty() && porque.back() == ')') porque.pop_back();
            ++r[linha.substr(de, m - de) + ": " + Modelo(porque)];
        }
    }
    return r;
}

// Every base table's row count, by "schema.table".
std::map<std::string, int64_t> Contagens() {
    std::vector<std::string> tabelas;
    {
        platform::Query q(&Banco());
        q.Open("SELECT CONCAT(TABLE_SCHEMA, '.', TABLE_NAME) FROM information_schema.TABLES WHERE TABLE_TYPE = 'BASE "
               "TABLE' AND TABLE_SCHEMA IN ('VRK', 'DaROD', 'KaPassagem', 'Historico', 'BPe', 'Embarque_Eletronico', "
               "'Embarcado', 'Kamais') ORDER BY 1");
        for (q.First(); !q.Eof(); q.Next()) tabelas.push_back(q.Fields(0).AsString());
    }
    std::map<std::string, int64_t> r;
    for (size_t i = 0; i < tabelas.size(); i += 100) {
        std::string sql;
        for (size_t j = i; j < std::min(tabelas.size(), i + 100); ++j) {
            const std::string& t = tabelas[j];
            const size_t ponto = t.find('.');
            sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT '" + t + "', COUNT(*) FROM `" +
                   t.substr(0, ponto) + "`.`" + t.substr(ponto + 1) + "`";
        }
        platform::Query q(&Banco());
        q.Open(sql);
        for (q.First(); !q.Eof(); q.Next()) r[q.Fields(0).AsString()] = q.Fields(1).AsInteger();
    }
    return r;
}

// The ids a query answers, as "a,b,c" ("0" for none).
std::string Ids(const std::string& sql) {
    platform::Query q(&Banco());
    q.Open(sql);
    std::string r;
    for (q.First(); !q.Eof(); q.Next()) r += (r.empty() ? "" : ",") + q.Fields(0).AsString();
    return r.empty() ? "0" : r;
}

// Removes every row the benchmark writes: its agents, their sales, tickets, payments,
// refunds and cash movements, and every row of another table that names one of them (by
// the column that names it wherever it appears); the departures go with Partidas::Remover.
void Limpar() {
    const std::string passagens = Ids(std::string("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '") + kEmpresa +
                                      "' AND TRIM(Modelo) = '" + kModelo + "'");
    const std::string vendas = Ids("SELECT Id FROM VRK.Venda WHERE Usuarios_Id " + kAgentesSQL);
    const std::string pagamentos = Ids("SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id IN (" + vendas + ")");
    const std::string devolucoes = Ids("SELECT Id FROM VRK.DevolucaoPassagem WHERE Usuario_Id " + kAgentesSQL);
    const std::string movimentos = Ids("SELECT Id FROM VRK.MovimentoFinanceiro WHERE Usuario_Id " + kAgentesSQL);
    const std::vector<std::pair<std::string, std::string>> colunas = {
        {"MSGPA50_Id", passagens},        {"Passagem_Id", passagens},     {"VendaPagamento_Id", pagamentos},
        {"DevolucaoPassagem_Id", devolucoes}, {"MovimentoFinanceiro_Id", movimentos}, {"Venda_Id", vendas}};
    std::vector<std::string> comandos;
    for (const auto& [coluna, ids] : colunas) {
        if (ids == "0") continue;
        platform::Query q(&Banco());
        q.Open("SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.COLUMNS WHERE COLUMN_NAME = '" + coluna +
               "' AND TABLE_SCHEMA IN ('VRK', 'DaROD', 'KaPassagem', 'Historico', 'BPe', 'Embarque_Eletronico', "
               "'Embarcado', 'Kamais') AND TABLE_NAME IN (SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
               "TABLE_TYPE = 'BASE TABLE')");
        for (q.First(); !q.Eof(); q.Next())
            comandos.push_back("DELETE FROM `" + q.Fields(0).AsString() + "`.`" + q.Fields(1).AsString() + "` WHERE `" +
                               coluna + "` IN (" + ids + ")");
    }
    comandos.push_back("DELETE FROM VRK.VendaPagamento WHERE Id IN (" + pagamentos + ")");
    comandos.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Id IN (" + devolucoes + ")");
    comandos.push_back("DELETE FROM VRK.MovimentoFinanceiro WHERE Id IN (" + movimentos + ")");
    comandos.push_back("DELETE FROM VRK.VendaCancelamento WHERE Usuario_Id " + kAgentesSQL);
    comandos.push_back(std::string("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '") + kEmpresa + "' AND TRIM(cMod) = '" +
                       kModelo + "'");
    comandos.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id IN (" + passagens + ")");
    comandos.push_back(std::string("DELETE FROM VRK.FormularioGuarda WHERE Codigo = '") + kEmpresa +
                       "' AND TRIM(Modelo) = '" + kModelo + "'");
    comandos.push_back("DELETE FROM VRK.Venda WHERE Id IN (" + vendas + ")");
    comandos.push_back("DELETE FROM VRK.Usuarios WHERE IdUser " + kAgentesSQL);
    for (const std::string& sql : comandos) {
        try {
            Executar(sql);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "limpeza: %s\n  %.200s\n", e.what(), sql.c_str());
        }
    }
}

// The agents: copies of the demo administrator (profile and employee), so each may sell,
// take payments, refund, transfer to a dearer departure and keep a cash movement.
void CriarAgentes() {
    for (int a = 0; a < kAgentes; ++a)
        Executar("INSERT INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo, Seccionamento_Id, Perfil, "
                 "Pessoa_Id_Funcionario) SELECT " + std::to_string(kPrimeiroAgente + a) + ", 'bancada" +
                 std::to_string(kPrimeiroAgente + a) + "', 'Agente da bancada', Tipo, 1, 1, Perfil, "
                 "Pessoa_Id_Funcionario FROM VRK.Usuarios WHERE IdUser = 3002");
}

struct Resultado {
    Medidas medidas;
    double segundos = 0;
    int duplas = 0;
};

Resultado Rodar(TVelumarServidor& srv, int n, double segundos, platform::TDateTime primeiroDia) {
    Resultado r;
    std::vector<std::unique_ptr<Terminal>> terminais;
    for (int t = 0; t < n; ++t) terminais.push_back(std::make_unique<Terminal>(srv, t));
    Partidas partidas(primeiroDia);
    Bilhetes bilhetes;
    std::mutex trava;
    std::atomic<bool> fim{false};
    std::vector<std::thread> threads;
    const auto inicio = Clock::now();
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            Medidas m;
            while (!fim) {
                terminais[size_t(t)]->Rodada(partidas, bilhetes, m);
                if (Clock::now() - inicio > std::chrono::duration<double>(segundos)) fim = true;
            }
            std::lock_guard<std::mutex> g(trava);
            r.medidas.Juntar(m);
        });
    }
    for (auto& t : threads) t.join();
    r.segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    terminais.clear();
    {
        platform::Query q(&Banco());
        q.Open(std::string("SELECT COUNT(*) FROM (SELECT 1 FROM DaROD.MSGPA50 WHERE CodLin = '4000' AND SitBilh = 'N' "
                           "AND Saida >= '") +
               platform::FormatDateTime("yyyy-mm-dd", primeiroDia) +
               "' AND Poltrona IS NOT NULL GROUP BY Saida, HorInic, Sentido, Poltrona HAVING COUNT(*) > 1) D");
        r.duplas = int(q.Fields(0).AsInteger());
    }
    partidas.Remover();
    return r;
}

// The run's table: per operation the calls, the refused ones, p50 and p99; then the
// refusals by message. Answers the lost locks.
int Relatar(int n, const Resultado& r, const std::map<std::string, int>& conflitos) {
    std::printf("\n%d terminais, %.1f s, %d agentes, %d partidas por vez\n", n, r.segundos, kAgentes, kPartidas);
    std::printf("%-36s %8s %8s %8s %9s %9s\n", "operação", "chamadas", "/s", "recusas", "p50 ms", "p99 ms");
    for (int op = 0; op < kOperacoes; ++op) {
        std::vector<double> ms = r.medidas.ms[op];
        std::sort(ms.begin(), ms.end());
        int recusas = 0;
        for (const auto& [m, k] : r.medidas.recusas[op]) recusas += k;
        const auto pct = [&](double q) { return ms.empty() ? 0.0 : ms[size_t(double(ms.size() - 1) * q)]; };
        std::printf("%-36s %8zu %8.1f %8d %9.1f %9.1f\n", kNomes[op], ms.size(), double(ms.size()) / r.segundos,
                    recusas, pct(0.5), pct(0.99));
    }
    int perdidas = 0;
    std::printf("recusas por mensagem:\n");
    for (int op = 0; op < kOperacoes; ++op) {
        for (const auto& [m, k] : r.medidas.recusas[op]) {
            const bool trava = TravaPerdida(m);
            if (trava) perdidas += k;
            std::printf("  %s%-34s %6d  %s\n", trava ? "TRAVA PERDIDA " : "", kNomes[op], k, m.c_str());
        }
    }
    std::printf("conflitos de bloqueio que o servidor repetiu sem o terminal ver (log do servidor):\n");
    for (const auto& [o, k] : conflitos) std::printf("  %6d  %s\n", k, o.c_str());
    std::printf("travas perdidas: %d; poltronas com dois bilhetes válidos: %d\n", perdidas, r.duplas);
    std::fflush(stdout);
    return perdidas;
}

}  // namespace

int main() {
    const double segundos = std::stod(velumar::bench::Env("VELUMAR_BENCH_SEGUNDOS", "30"));
    std::vector<int> ns;
    {
        std::istringstream in(velumar::bench::Env("VELUMAR_BENCH_TERMINAIS", "16,32"));
        std::string n;
        while (std::getline(in, n, ',')) ns.push_back(std::stoi(n));
    }
    // The server's hooks as the program sets them; the BP-e events then do nothing: the
    // tickets sold here were never issued, and their events would only wait on the BP-e
    // service's network.
    InstalarGanchos();
    vendasganchos::DefinirEventosBPe({[](int32_t, std::string&, std::string&) {}, [](int32_t) {},
                                      [](const TSessao&, int32_t, int32_t) {},
                                      [](const std::string&) { return false; }});
    TSMDevolucao::DefinirCancelamentoBPe([](int32_t) {});
    Limpar();
    const std::map<std::string, int64_t> antes = Contagens();
    CriarAgentes();
    const std::string nome = "velumar_bench_escritores_mistos";
    auto srv = velumar::bench::IniciarServidor(nome, [](TVelumarServidor&) {});
    // The folder IniciarServidor made the server's, where its log goes.
    const std::string pasta =
        (std::filesystem::temp_directory_path() / (nome + "_" + std::to_string(::getpid()))).string() + "/";
    std::map<std::string, int> vistos = ConflitosNoLog(pasta);
    int falhas = 0;
    int rodada = 0;
    for (int n : ns) {
        const Resultado r = Rodar(*srv, n, segundos, platform::EncodeDate(uint16_t(2045 + 4 * rodada++), 1, 1));
        std::map<std::string, int> conflitos = ConflitosNoLog(pasta);
        const std::map<std::string, int> todos = conflitos;
        for (auto& [o, k] : conflitos) k -= vistos.count(o) ? vistos.at(o) : 0;
        std::erase_if(conflitos, [](const auto& c) { return c.second == 0; });
        vistos = todos;
        if (Relatar(n, r, conflitos) > 0 || r.duplas > 0) ++falhas;
    }
    srv.reset();
    Limpar();
    const std::map<std::string, int64_t> depois = Contagens();
    for (const auto& [tabela, linhas] : depois) {
        const auto a = antes.find(tabela);
        const int64_t eram = a == antes.end() ? 0 : a->second;
        if (linhas != eram) {
            std::printf("ERRO: %s tinha %lld linhas e ficou com %lld\n", tabela.c_str(), static_cast<long long>(eram),
                        static_cast<long long>(linhas));
            ++falhas;
        }
    }
    if (falhas) std::printf("ERRO: trava perdida, poltrona com dois bilhetes válidos ou linha deixada\n");
    return falhas ? 1 : 0;
}
