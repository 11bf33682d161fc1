// FakeBPeService: the company's BP-e REST service as the BP-e client meets it, on
// FakeHttpServer (127.0.0.1, a free port). It answers every request of the client under
// "/bpe.v2/" (emitir, cancelar, nao-embarcou, alterar-poltrona, consultar/situacao/<key>,
// certificados and each certificate's download, nfse.v1/emitir/<id>), checks the headers
// the client must send (the token, one x-log-id, JSON content type, the user agent),
// records every request and plays a scenario per operation.
//
// With a database connection it also writes what the real service writes: after an issue
// the VendaItemBPe row named by the body's "id" gets its key, protocol and authorisation
// time (or its contingency time) and is marked processed, and the service's own rows
// (BPe.ChaveAcesso, BPe.Transacao, bpe.BPE with the ticket's boarding time at -03:00) are
// made; an accepted event adds a BPe.Evento row and sets VendaItemBPe.TipoEvento.
//
//   velumar::test::FakeBPeService bpe("3C71B0E2-94D5-4A6B-8E0F-27D96C5B1A43", OpenTestDb());
//   bpe.Cenario("cancelar", CenarioBPe::Rejeitado);
//   ... point ApiBPeHostHomologacao at bpe.BaseUrl() ...
//
// Thread-safe: the server answers each connection on its own thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/Connection.h"
#include "support/FakeHttpServer.h"

namespace velumar::test {

enum class CenarioBPe {
    Autorizado,     // issue 100 with protocol (35th digit of the key 1); events 135
    Contingencia,   // issue in contingency (35th digit 2), no protocol
    Rejeitado,      // issue 200 "emitido" false; events 400 without protocol
    Erro500,        // 500 with a text body
    ErroDetalhado,  // 422 whose "erro" nests down to the passenger's document number
    ListaJSON,      // 200 with a JSON array
    Travado,        // never answers (until the service is destroyed)
    Derrubado,      // closes the connection without answering
    Status101,      // the status query answers 101
    Status102,      // the status query answers 102
};

class FakeBPeService {
public:
    static constexpr const char* kTokenDemo = "3C71B0E2-94D5-4A6B-8E0F-27D96C5B1A43";

    explicit FakeBPeService(std::string token = kTokenDemo, std::unique_ptr<platform::Connection> db = nullptr);
    ~FakeBPeService();

    // "http://127.0.0.1:<port>/bpe.v2/": the base address the client is given.
    std::string BaseUrl() const;
    uint16_t Port() const { return http_.Port(); }
    FakeHttpServer& Http() { return http_; }

    // The scenario of one operation ("emitir", "cancelar", "nao-embarcou",
    // "alterar-poltrona", "consultar", "certificados", "nfse"), or of all with "".
    void Cenario(const std::string& operacao, CenarioBPe c);
    // A certificate the list offers: its id, the company code as sent, the key's text.
    void Certificado(int64_t id, std::string empresa, std::string conteudo);
    // Environment of the keys events and status queries name (1 production, 2 homologation).
    void TipoAmbiente(int t);

    std::vector<FakeRequest> Requests() const { return http_.Requests(); }
    // Requests to BaseUrl() + caminho (exact path).
    size_t Contar(const std::string& caminho) const;
    // What the header checks refused, one line each; empty when every request was right.
    std::vector<std::string> Recusas() const;
    // The last protocol handed out ("" before any).
    std::string UltimoProtocolo() const;

private:
    FakeResponse Responder(const FakeRequest& r);
    CenarioBPe CenarioDe(const std::string& operacao) const;
    std::string NovoProtocolo();
    FakeResponse Emitir(const FakeRequest& r, CenarioBPe c);
    FakeResponse Evento(const FakeRequest& r, CenarioBPe c, const char* tipo, int32_t codigo);

    std::string token_;
    std::unique_ptr<platform::Connection> db_;
    mutable std::mutex mutex_;
    std::map<std::string, CenarioBPe> cenarios_;
    std::vector<std::string> recusas_;
    std::vector<std::tuple<int64_t, std::string, std::string>> certificados_;
    int64_t sequencia_ = 0;
    int tipoAmbiente_ = 2;
    std::string ultimoProtocolo_;
    FakeHttpServer http_;  // last: its threads stop before the members they read go
};

}  // namespace velumar::test
