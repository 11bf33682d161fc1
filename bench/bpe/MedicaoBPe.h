// MedicaoBPe: what the BP-e benchmarks add to the shared bench harness (support/Bancada.h).
//
//   - The settings a measured call reads. Parameter reads run on the process's local
//     connections (a few, one chosen by the calling thread), which the harness does not hear.
//     LeiturasParametro listens on all of them; while a measured call runs (Medir), every
//     statement they carry is added to the harness's counters (they are the call's
//     statements too), and each setting's name read is noted, so a report can say how many
//     reads a call made and which setting it read more than once.
//   - The round trip of the one request a call sends to the fake BP-e service: the request
//     the call just sent is sent again as it was (body, headers, size), aimed at a BP-e item
//     kept for that, so the fake does the same work (its rows included) as for the call, and
//     timed between the call's iterations under the same load. Its rows are removed at the end.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "host/uSMContainer.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/net/HttpClient.h"
#include "support/Bancada.h"
#include "support/FakeBPeService.h"
#include "support/ParametrosDaCorrida.h"

namespace velumar::bench {

class LeiturasParametro {
public:
    explicit LeiturasParametro(Bancada& bancada) : bancada_(bancada) {}

    // Listens on every local connection of the running server. The connection a thread
    // gets is chosen by its id, so enough threads living at once meet all of them.
    void Ouvir() {
        std::set<platform::Connection*> vistas;
        std::mutex m;
        constexpr int kThreads = 256;
        std::barrier juntas(kThreads);
        std::vector<std::thread> ts;
        for (int i = 0; i < kThreads; ++i)
            ts.emplace_back([&] {
                platform::Connection* c = VelumarServidor->ConexaoMysqlGravacaoLocal();
                juntas.arrive_and_wait();  // no thread id is reused before all have asked
                std::lock_guard g(m);
                if (c) vistas.insert(c);
            });
        for (auto& t : ts) t.join();
        for (platform::Connection* c : vistas)
            c->SetStatementObserver([this](const platform::StatementEvent& e) { Ouvido(e); });
        conexoes_ = vistas.size();
    }

    // Around each measured call.
    void Medir(bool sim) {
        if (sim) {
            std::lock_guard g(m_);
            nomesChamada_.clear();
        } else {
            std::lock_guard g(m_);
            for (const auto& [nome, n] : nomesChamada_)
                if (n > 1) repetidos_.insert(nome);
            ++chamadas_;
        }
        medindo_ = sim;
    }
    // Before the timed loop.
    void Zerar() {
        std::lock_guard g(m_);
        nomes_ = comandos_ = chamadas_ = ns_ = 0;
        repetidos_.clear();
    }
    double NomesPorChamada() const { return chamadas_ ? double(nomes_) / double(chamadas_) : 0; }
    double ComandosPorChamada() const { return chamadas_ ? double(comandos_) / double(chamadas_) : 0; }
    double MsPorChamada() const { return chamadas_ ? double(ns_) / 1e6 / double(chamadas_) : 0; }
    std::string Repetidos() const {
        std::string t;
        for (const auto& n : repetidos_) t += (t.empty() ? "" : ", ") + n;
        return t.empty() ? "nenhum" : t;
    }
    size_t Conexoes() const { return conexoes_; }

private:
    void Ouvido(const platform::StatementEvent& e) {
        if (!medindo_) return;
        bancada_.sqlNs += e.DatabaseTime.count();
        ++bancada_.comandos;
        const std::string_view texto = e.Template.empty() ? e.Sql : e.Template;
        if (texto.find("FROM Parametro") == std::string_view::npos) return;
        std::lock_guard g(m_);
        ++comandos_;
        ns_ += e.DatabaseTime.count();
        for (const platform::BoundValue& b : e.Params) {
            if (b.Name.rfind("Nome", 0) != 0 || !b.Value) continue;
            ++nomes_;
            ++nomesChamada_[b.Value->AsString()];
        }
    }

    Bancada& bancada_;
    std::atomic<bool> medindo_{false};
    std::mutex m_;
    int64_t nomes_ = 0, comandos_ = 0, chamadas_ = 0, ns_ = 0;
    std::map<std::string, int> nomesChamada_;
    std::set<std::string> repetidos_;
    size_t conexoes_ = 0;
};

class RequisicaoRepetida {
public:
    explicit RequisicaoRepetida(velumar::test::FakeBPeService& servico) : servico_(servico) {}

    // The BP-e item the repeated issue requests name (a ticket of the benchmark's own).
    void Item(int64_t id) { item_ = id; }

    // Sends again the last request the fake received, timed; an issue's "id" names Item().
    void Repetir() {
        const velumar::test::FakeRequest r = servico_.Http().LastRequest();
        servico_.Http().ClearRequests();
        platform::net::HttpRequest q;
        q.Method = r.Method == "GET" ? platform::net::HttpMethod::Get : platform::net::HttpMethod::Post;
        q.Url = servico_.Http().Url(r.Target);
        for (const auto& [nome, valor] : r.Headers) {
            if (EqualsIgnoreCase(nome, "Content-Type")) q.ContentType = valor;
            else if (EqualsIgnoreCase(nome, "User-Agent")) q.UserAgent = valor;
            else if (!EqualsIgnoreCase(nome, "Host") && !EqualsIgnoreCase(nome, "Content-Length"))
                q.Headers.push_back({nome, valor});
        }
        q.Body = r.Body;
        const bool emissao = r.Path.ends_with("/emitir");
        if (emissao && item_ > 0) {
            boost::json::value v = boost::json::parse(r.Body);
            if (v.is_object() && v.as_object().contains("id")) {
                v.as_object()["id"] = item_;
                q.Body = boost::json::serialize(v);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        const platform::net::HttpResponse resp = platform::net::Send(q);
        ns_ += (std::chrono::steady_clock::now() - t0).count();
        ++n_;
        if (!emissao) return;
        const boost::json::value v = boost::json::parse(resp.Body);
        if (const auto* o = v.if_object(); o && o->contains("chave_de_acesso"))
            chaves_.push_back(std::string(o->at("chave_de_acesso").as_string()));
    }
    void Zerar() { ns_ = n_ = 0; }
    double MsPorChamada() const { return n_ ? double(ns_) / 1e6 / double(n_) : 0; }
    // What the repeated issues made at the fake, newest rows first.
    std::vector<std::string> Limpeza() const {
        std::vector<std::string> s;
        for (const std::string& k : chaves_) {
            const std::string id = "(SELECT Id FROM BPe.ChaveAcesso WHERE Chave = '" + k + "')";
            s.push_back("DELETE FROM BPe.BPE WHERE ChaveAcesso_Id IN " + id);
            s.push_back("DELETE FROM BPe.Transacao WHERE ChaveAcesso_Id IN " + id);
            s.push_back("DELETE FROM BPe.ChaveAcesso WHERE Chave = '" + k + "'");
        }
        return s;
    }

private:
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    velumar::test::FakeBPeService& servico_;
    int64_t item_ = 0;
    int64_t ns_ = 0, n_ = 0;
    std::vector<std::string> chaves_;
};

// What both BP-e benchmarks keep beside the harness: the settings they change for the run
// (given back at the end), the settings each measured call reads, its request's round trip,
// and the report's additions.
class MedicaoBPe {
public:
    MedicaoBPe(Bancada& bancada, std::function<velumar::test::FakeBPeService&()> servico,
               std::function<platform::Connection&()> banco)
        : bancada_(bancada), leituras_(bancada), servico_(std::move(servico)), banco_(std::move(banco)), parametros_(banco_) {}

    // Sets a setting for the run; Restaurar gives back what it was.
    void Parametro(const std::string& nome, const std::string& valor) { parametros_.Definir(nome, valor); }
    void Restaurar() { parametros_.Restaurar(); }

    // With the server running.
    void Ouvir() { leituras_.Ouvir(); }
    RequisicaoRepetida& Repeticao() {
        if (!repeticao_) repeticao_ = std::make_unique<RequisicaoRepetida>(servico_());
        return *repeticao_;
    }

    // One measured call, its settings read heard.
    template <typename F>
    auto Medido(F&& chamada) {
        leituras_.Medir(true);
        auto r = chamada();
        leituras_.Medir(false);
        return r;
    }
    // Before the timed loop, after the warm-up.
    void Zerar() {
        bancada_.Zerar();
        leituras_.Zerar();
        Repeticao().Zerar();
    }
    // The finished loop, as the harness keeps it, with the request's round trip when the
    // call sent one.
    void Registrar(const std::string& nome, const benchmark::State& state, bool comRequisicao) {
        bancada_.Registrar(nome, state, 1, "BM_" + nome + "/iterations:" + std::to_string(state.iterations()));
        extras_[nome] = {comRequisicao ? Repeticao().MsPorChamada() : 0, leituras_.NomesPorChamada(),
                         leituras_.ComandosPorChamada(), leituras_.MsPorChamada(), leituras_.Repetidos()};
    }

    // "; requisição R ms; chamada / (2 x comandos + requisição): Q (meta: no máximo 1)" for a
    // call with a request, then the statements and settings read per `unidade` (one a call).
    Bancada::Complemento Complemento(const char* unidade) {
        return [this, unidade](const std::string& nome, const Medida& m, double ms) {
            const Extra& x = extras_[nome];
            char linha[400];
            int n = 0;
            if (x.requisicaoMs > 0)
                n = std::snprintf(linha, sizeof linha,
                                  "; requisição %.3f ms; chamada / (2 x comandos + requisição): %.2f (meta: no "
                                  "máximo 1)",
                                  x.requisicaoMs, ms / (2 * m.sqlNsPorChamada / 1e6 + x.requisicaoMs));
            std::snprintf(linha + n, sizeof linha - size_t(n),
                          "; por %s: %.1f comandos, %.1f leituras de parâmetro em %.1f comandos com %.3f ms no banco "
                          "(lidos mais de uma vez: %s)",
                          unidade, m.comandosPorChamada, x.leituras, x.comandosParametro, x.msParametro,
                          x.repetidos.c_str());
            return std::string(linha);
        };
    }

private:
    struct Extra {
        double requisicaoMs = 0;
        double leituras = 0;
        double comandosParametro = 0;
        double msParametro = 0;
        std::string repetidos;
    };

    Bancada& bancada_;
    LeiturasParametro leituras_;
    std::function<velumar::test::FakeBPeService&()> servico_;
    std::function<platform::Connection&()> banco_;
    ParametrosDaCorrida parametros_;
    std::unique_ptr<RequisicaoRepetida> repeticao_;
    std::map<std::string, Extra> extras_;
};

}  // namespace velumar::bench
