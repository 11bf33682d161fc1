// The fake BP-e service's answers and the rows it writes. See the header.
#include "support/FakeBPeService.h"

#include <ctime>
#include <tuple>

#include <boost/json.hpp>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace json = boost::json;

namespace velumar::test {

namespace {

// Plays the BP-e service for a client under test. Responder is the entry for each request: it
// checks the headers, reduces the path to an operation name, looks up the scenario set for that
// name and either returns the scenario's failure or goes on to the operation. Emitir and Evento
// also write the rows that go with their answers when there is a database. The server calls in
// while a test sets scenarios or reads results, so mutex_ guards the lists, the sequence and the
// use of the connection. It is not recursive: a method that locks it must not be called with it
// held.
const char* const kPrefixo = "/bpe.v2/";
// Compared as a prefix, so whatever follows the slash is accepted.
const char* const kAgente = "Mozilla/4.0 (compatible; IndyLibrary) VRK/";

// Local time, day first, as the answers carry it; deslocamento is in seconds. Emitir cuts the year
// and month of the key out of this text by position, so the format must stay as it is.
std::string Agora(std::time_t deslocamento = 0) {
    std::time_t t = std::time(nullptr) + deslocamento;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
    return buf;
}

// Local time again, but year first, the order MySQL reads when the value is bound as text.
std::string AgoraSql() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Gives exactly largura digits: zeros fill the left, a longer number keeps its last digits and a
// minus sign is dropped. Digitos(42, 6) is 000042 and Digitos(1234567, 6) is 234567.
std::string Digitos(int64_t n, int largura) {
    std::string s = std::to_string(n < 0 ? -n : n);
    if (int(s.size()) > largura) s = s.substr(s.size() - largura);
    return std::string(largura - s.size(), '0') + s;
}

// Modulus 11 check digit of an access key's first 43 digits.
char DigitoVerificador(const std::string& k) {
    // Weights run from 2 to 9 starting at the last digit, then begin again at 2. For 123 the sum
    // is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the check digit 6.
    int soma = 0, peso = 2;
    for (auto it = k.rbegin(); it != k.rend(); ++it) {
        soma += (*it - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    const int r = soma % 11;
    return char('0' + (r < 2 ? 0 : 11 - r));
}

// A body that is not valid JSON, or not an object, becomes an empty object instead of an
// exception. Evento refuses such a body, while Emitir goes on with id 0 and writes no rows.
json::object Corpo(const FakeRequest& r) {
    boost::system::error_code ec;
    json::value v = json::parse(r.Body, ec);
    if (ec || !v.is_object()) return {};
    return v.get_object();
}

// A missing key and a value that is not a string both give an empty text, so callers need one test
// for the two.
std::string Texto(const json::object& o, const char* chave) {
    const json::value* v = o.if_contains(chave);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

// db may be null: Emitir and Evento then answer as usual and write nothing.
FakeBPeService::FakeBPeService(std::string token, std::unique_ptr<platform::Connection> db)
    : token_(std::move(token)), db_(std::move(db)) {
    http_.OnAnyOther([this](const FakeRequest& r) { return Responder(r); });
}

FakeBPeService::~FakeBPeService() { http_.Release(); }

std::string FakeBPeService::BaseUrl() const { return http_.Url(kPrefixo); }

// An empty operation name drops the scenarios set so far and makes c the default for every
// operation. To combine the two, set the default first and the exceptions after it.
void FakeBPeService::Cenario(const std::string& operacao, CenarioBPe c) {
    std::lock_guard<std::mutex> g(mutex_);
    if (operacao.empty()) cenarios_.clear();
    cenarios_[operacao] = c;
}

// Ids are not checked for duplicates: the list would show both entries, and the download would
// answer with the first.
void FakeBPeService::Certificado(int64_t id, std::string empresa, std::string conteudo) {
    std::lock_guard<std::mutex> g(mutex_);
    certificados_.emplace_back(id, std::move(empresa), std::move(conteudo));
}

void FakeBPeService::TipoAmbiente(int t) {
    std::lock_guard<std::mutex> g(mutex_);
    tipoAmbiente_ = t;
}

// Compares the whole path after the prefix and ignores the method, so a status query is counted
// only when caminho includes its access key.
size_t FakeBPeService::Contar(const std::string& caminho) const {
    size_t n = 0;
    for (const FakeRequest& r : http_.Requests())
        if (r.Path == std::string(kPrefixo) + caminho) ++n;
    return n;
}

// Returns a copy made under the lock, so the caller can walk it while requests still come in.
std::vector<std::string> FakeBPeService::Recusas() const {
    std::lock_guard<std::mutex> g(mutex_);
    return recusas_;
}

std::string FakeBPeService::UltimoProtocolo() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ultimoProtocolo_;
}

// The operation's own scenario wins, then the default stored under the empty name, then
// Autorizado.
CenarioBPe FakeBPeService::CenarioDe(const std::string& operacao) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = cenarios_.find(operacao);
    if (it != cenarios_.end()) return it->second;
    it = cenarios_.find("");
    return it != cenarios_.end() ? it->second : CenarioBPe::Autorizado;
}

// Builds 15 digits: a 1, the last eight digits of the clock in seconds and six of the sequence.
// Clock 1700000123 with sequence 5 gives 100000123000005. The sequence keeps protocols of the same
// second apart. It takes mutex_, so callers must not hold it.
std::string FakeBPeService::NovoProtocolo() {
    std::lock_guard<std::mutex> g(mutex_);
    ultimoProtocolo_ = "1" + Digitos(std::time(nullptr) % 100000000, 8) + Digitos(++sequencia_, 6);
    return ultimoProtocolo_;
}

FakeResponse FakeBPeService::Responder(const FakeRequest& r) {
    // The checks every request of the client must pass.
    std::string recusa;
    int logIds = 0;
    // Headers are counted one by one because a repeated x-log-id is as wrong as a missing one. The
    // size test makes the comparison cover the whole name, in any letter case.
    for (const auto& h : r.Headers)
        if (h.first.size() == 8 && strncasecmp(h.first.c_str(), "x-log-id", 8) == 0) ++logIds;
    if (r.Header("Authorization") != "BRVN vrk:" + token_) recusa = "Authorization inválido";
    else if (logIds != 1) recusa = "x-log-id enviado " + std::to_string(logIds) + " vezes";
    else if (r.Header("User-Agent").rfind(kAgente, 0) != 0) recusa = "User-Agent inesperado: " + r.Header("User-Agent");
    else if (r.Method == "POST" && r.Header("Content-Type").rfind("application/json", 0) != 0)
        recusa = "Content-Type inesperado: " + r.Header("Content-Type");
    // Only the first failed check is reported. The refusal is also kept for Recusas, so a test can
    // see it even if the client hides the 401. This comes before the path test, so a bad header on
    // an unknown path gives 401, not 404.
    if (!recusa.empty()) {
        std::lock_guard<std::mutex> g(mutex_);
        recusas_.push_back(r.Method + " " + r.Path + ": " + recusa);
        return FakeResponse::Json(R"({"erro":{"cabecalho":")" + recusa + R"("}})", 401);
    }
    if (r.Path.rfind(kPrefixo, 0) != 0) return FakeResponse::Text("Not Found", 404);
    const std::string caminho = r.Path.substr(std::string(kPrefixo).size());

    // Paths with a variable part are cut down to a fixed name, so a scenario set for "consultar"
    // holds for every access key. Other paths are their own operation name.
    std::string operacao = caminho;
    if (caminho.rfind("consultar/situacao/", 0) == 0) operacao = "consultar";
    else if (caminho.rfind("nfse.v1/emitir/", 0) == 0) operacao = "nfse";
    else if (caminho.rfind("certificados", 0) == 0) operacao = "certificados";
    const CenarioBPe c = CenarioDe(operacao);
    // These scenarios replace the answer before any handler runs, so they write no rows and apply
    // whatever the method. The remaining ones pass through and are read by the handlers below.
    switch (c) {
        case CenarioBPe::Travado: return FakeResponse::Hanging();
        case CenarioBPe::Derrubado: return FakeResponse::Dropped();
        case CenarioBPe::Erro500: return FakeResponse::Text("Falha interna do serviço de BP-e", 500);
        case CenarioBPe::ErroDetalhado:
            return FakeResponse::Json(
                R"({"erro":{"detalhes":{"bpe":{"informacoes":{"passagem":{"passageiro":{"numero_documento":"Documento do passageiro inválido"}}}}}}})",
                422);
        case CenarioBPe::ListaJSON: return FakeResponse::Json(R"([{"codigo_status":100}])");
        default: break;
    }

    // A known operation called with another method matches none of these tests and ends in the 404
    // at the bottom.
    if (operacao == "emitir" && r.Method == "POST") return Emitir(r, c);
    if (operacao == "cancelar" && r.Method == "POST") return Evento(r, c, "CANCELAMENTO", 110111);
    if (operacao == "nao-embarcou" && r.Method == "POST") return Evento(r, c, "NAO_EMBARQUE", 110115);
    if (operacao == "alterar-poltrona" && r.Method == "POST") return Evento(r, c, "ALTERACAO_POLTRONA", 110116);
    if (operacao == "consultar" && r.Method == "GET") {
        const std::string chave = caminho.substr(std::string("consultar/situacao/").size());
        // The scenario alone decides the status. The key is echoed without a look at the database,
        // so even a key that was never issued is answered.
        const int codigo = c == CenarioBPe::Status101 ? 101 : c == CenarioBPe::Status102 ? 102 : 100;
        const char* motivo = codigo == 101 ? "Cancelamento de BP-e homologado"
                             : codigo == 102 ? "Evento de não embarque homologado"
                                             : "Autorizado o uso do BP-e";
        json::object o{{"tipo_ambiente", tipoAmbiente_}, {"codigo_status", codigo}, {"motivo", motivo},
                       {"chave_de_acesso", chave}, {"data_hora_retorno", Agora()}};
        return FakeResponse::Json(json::serialize(o));
    }
    if (operacao == "nfse" && r.Method == "POST")
        return FakeResponse::Json(R"({"situacao":"recebida","link_pdf":"http://127.0.0.1/nfse.pdf"})");
    if (operacao == "certificados" && r.Method == "GET") {
        std::lock_guard<std::mutex> g(mutex_);
        if (caminho == "certificados") {
            json::array lista;
            for (const auto& [id, empresa, conteudo] : certificados_)
                lista.push_back(json::object{{"id", id}, {"empresa", json::array{json::object{{"codigo", empresa}}}}});
            return FakeResponse::Json(json::serialize(lista));
        }
        // The path must match in full, with the id in plain decimal. An id that was not registered
        // falls out of the loop to the 404.
        for (const auto& [id, empresa, conteudo] : certificados_)
            if (caminho == "certificados/" + std::to_string(id) + "/private_key/download")
                return FakeResponse::Text(conteudo);
    }
    return FakeResponse::Text("Not Found", 404);
}

FakeResponse FakeBPeService::Emitir(const FakeRequest& r, CenarioBPe c) {
    const json::object corpo = Corpo(r);
    if (c == CenarioBPe::Rejeitado)
        return FakeResponse::Json(
            R"({"codigo_status":539,"motivo":"Rejeição: Duplicidade de BP-e","emitido":false,"contingencia":false})");
    const bool contingencia = c == CenarioBPe::Contingencia;
    // Without an integer id in the body it stays 0, and the database block is skipped though the
    // answer is still a success.
    int64_t id = 0;
    if (const json::value* v = corpo.if_contains("id"); v && v->is_int64()) id = v->get_int64();
    // The environment sent by the client goes before the configured one, both in the stored row
    // and in the answer.
    int ambiente = tipoAmbiente_;
    if (const json::value* v = corpo.if_contains("tipo_ambiente"); v && v->is_int64()) ambiente = int(v->get_int64());

    int64_t numero;
    {
        std::lock_guard<std::mutex> g(mutex_);
        numero = ++sequencia_;
    }
    // The parts add up to 43 digits: 2 for the state, 4 for year and month, 14 for the CNPJ, 2 for
    // the model, 3 for the series, 9 for the number, 1 for the issue type and 8 for the code. The
    // check digit makes 44. The code mixes id and number: id 12 with number 3 gives 12 * 7919 + 3
    // = 95031, written 00095031.
    std::string chave = "50" + Agora().substr(8, 2) + Agora().substr(3, 2) + "12345678000199" + "63" + "001" +
                        Digitos(numero, 9) + (contingencia ? "2" : "1") + Digitos(id * 7919 + numero, 8);
    chave += DigitoVerificador(chave);
    // Must run before the lock below, since NovoProtocolo takes the same mutex. In contingency
    // there is no protocol yet and the text stays empty.
    const std::string protocolo = contingencia ? std::string() : NovoProtocolo();
    const std::string quando = Agora();

    if (db_ && id > 0) {
        std::lock_guard<std::mutex> g(mutex_);
        platform::Query q(db_.get());
        // Contingency fills its own date column and leaves Protocolo and DataHoraAutorizacao
        // alone. The Protocolo parameter exists only in the other statement, so it is bound only
        // there.
        if (contingencia) {
            q.SetSQL("UPDATE VRK.VendaItemBPe SET ChaveAcesso = :Chave, DataHoraContingencia = :Quando, Processado = 1 "
                     "WHERE Id = :Id");
        } else {
            q.SetSQL("UPDATE VRK.VendaItemBPe SET ChaveAcesso = :Chave, Protocolo = :Protocolo, "
                     "DataHoraAutorizacao = :Quando, Processado = 1 WHERE Id = :Id");
            q.ParamByName("Protocolo").SetAsString(protocolo);
        }
        q.ParamByName("Chave").SetAsString(chave);
        q.ParamByName("Quando").SetAsString(AgoraSql());
        q.ParamByName("Id").SetAsLargeInt(id);
        q.ExecSQL();
        platform::Query k(db_.get());
        k.SetSQL("INSERT INTO BPe.ChaveAcesso (TipoAmbiente, Chave) VALUES (:Ambiente, :Chave)");
        k.ParamByName("Ambiente").SetAsInteger(ambiente);
        k.ParamByName("Chave").SetAsString(chave);
        k.ExecSQL();
        // Has to be read before the next insert, which could replace the id that the two rows
        // below refer to.
        const int64_t chaveId = int64_t(db_->LastInsertId());
        platform::Query t(db_.get());
        t.SetSQL("INSERT INTO BPe.Transacao (Protocolo, ChaveAcesso_Id) VALUES (:Protocolo, :ChaveId)");
        t.ParamByName("Protocolo").SetAsString(protocolo);
        t.ParamByName("ChaveId").SetAsLargeInt(chaveId);
        t.ExecSQL();
        platform::Query b(db_.get());
        // Boarding time comes from the trip row of the sale item, with midnight when HorInic is
        // NULL. If the item has no matching trip, the SELECT is empty and no BPE row is added.
        b.SetSQL("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) "
                 "SELECT :ChaveId, TIMESTAMP(p.Saida, IFNULL(p.HorInic, '00:00:00')), '-03:00' "
                 "FROM VRK.VendaItemBPe i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE i.Id = :Id");
        b.ParamByName("ChaveId").SetAsLargeInt(chaveId);
        b.ParamByName("Id").SetAsLargeInt(id);
        b.ExecSQL();
    }

    json::object o{{"tipo_ambiente", ambiente},
                   {"versao_aplicacao", "fake-bpe-1.0"},
                   {"codigo_status", contingencia ? 150 : 100},
                   {"motivo", contingencia ? "BP-e emitido em contingência" : "Autorizado o uso do BP-e"},
                   {"status", contingencia ? "contingencia" : "autorizado"},
                   {"codigo_uf", 50},
                   {"chave_de_acesso", chave},
                   {"data_hora_recebimento", quando},
                   {"data_hora_retorno", quando},
                   {"url_qrcode", "https://bpe.example/qrcode?chBPe=" + chave},
                   {"url_consulta_publica", "https://bpe.example/consulta"},
                   {"serie", 1},
                   {"numero", numero},
                   {"emitido", !contingencia},
                   {"contingencia", contingencia}};
    // The protocol fields are left out in contingency rather than sent empty.
    if (!contingencia) {
        o["protocolo"] = protocolo;
        o["protocolo_data_hora_recebimento"] = quando;
    }
    return FakeResponse::Json(json::serialize(o));
}

// Shared by cancellation, no-show and seat change, which differ only in tipo, stored with the
// event, and codigo, stored on the sale item.
FakeResponse FakeBPeService::Evento(const FakeRequest& r, CenarioBPe c, const char* tipo, int32_t codigo) {
    const json::object corpo = Corpo(r);
    const std::string chave = Texto(corpo, "chave_acesso");
    // Checked ahead of the rejection scenario, so a malformed event gets 215 even when Rejeitado
    // is set. The protocol only has to be present; its value is not compared with the one issued.
    if (corpo.empty() || chave.empty() || !corpo.if_contains("protocolo"))
        return FakeResponse::Json(R"({"codigo_status":215,"motivo":"Rejeição: falha no schema do evento"})", 400);
    if (c == CenarioBPe::Rejeitado) {
        json::object o{{"codigo_status", 574}, {"motivo", "Rejeição: evento não permitido para o BP-e"},
                       {"chave_de_acesso", chave}};
        return FakeResponse::Json(json::serialize(o), 400);
    }
    const std::string protocolo = NovoProtocolo();
    if (db_) {
        std::lock_guard<std::mutex> g(mutex_);
        platform::Query k(db_.get());
        // The key row is found through the SELECT, so a key that Emitir did not store adds no
        // event. The UPDATE below then normally matches nothing either, and the client still
        // receives 135.
        k.SetSQL("INSERT INTO BPe.Evento (ChaveAcesso_Id, TipoEvento, Protocolo) "
                 "SELECT Id, :Tipo, :Protocolo FROM BPe.ChaveAcesso WHERE Chave = :Chave");
        k.ParamByName("Tipo").SetAsString(tipo);
        k.ParamByName("Protocolo").SetAsString(protocolo);
        k.ParamByName("Chave").SetAsString(chave);
        k.ExecSQL();
        platform::Query v(db_.get());
        v.SetSQL("UPDATE VRK.VendaItemBPe SET TipoEvento = :Codigo WHERE ChaveAcesso = :Chave");
        v.ParamByName("Codigo").SetAsInteger(codigo);
        v.ParamByName("Chave").SetAsString(chave);
        v.ExecSQL();
    }
    // The environment here is the configured one, not the one the document was issued with.
    json::object o{{"tipo_ambiente", tipoAmbiente_},
                   {"codigo_status", 135},
                   {"motivo", "Evento registrado e vinculado a BP-e"},
                   {"protocolo", protocolo},
                   {"chave_de_acesso", chave},
                   {"data_hora_recebimento", Agora()}};
    return FakeResponse::Json(json::serialize(o));
}

}  // namespace velumar::test
