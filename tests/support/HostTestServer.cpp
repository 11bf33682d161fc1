// HostTestServer: the shared harness of the host test programs (see the header).
#include "support/HostTestServer.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <openssl/evp.h>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "platform/db/Query.h"
#include "platform/rpc/Server.h"
#include "support/RpcClient.h"
#include "uGanchos.h"
#include "uRegistroClasses.h"

namespace velumar::test {

// ---- The process's instance folder ----

void GravarBancoNoIni(TConfigLocal& c) {
    // The flag of TestDbParams picks the connection: false gives the one written to the Gravacao
    // keys, true the one written to the Leitura keys.
    const platform::ConnectionParams g = TestDbParams(false);
    const platform::ConnectionParams l = TestDbParams(true);
    c.SetSServidorGravacao(g.Server);
    c.SetPortaGravacao(int(g.Port));
    c.SetSBancoGravacao(g.Database);
    c.SetSUsuarioGravacao(g.UserName);
    c.SetSSenhaGravacao(g.Password);
    c.SetSServidorLeitura(l.Server);
    c.SetPortaLeitura(int(l.Port));
    c.SetSBancoLeitura(l.Database);
    c.SetSUsuarioLeitura(l.UserName);
    c.SetSSenhaLeitura(l.Password);
    c.SetSUsuarioBusca(RequireEnv("VELUMAR_TEST_DB_SEARCH_USER"));
    c.SetSSenhaBusca(RequireEnv("VELUMAR_TEST_DB_SEARCH_PASSWORD"));
}

int PortaDoProcesso() {
    // Both objects are created on the first call and live until the process exits, so every call
    // returns the same number. The context is declared first because the acceptor uses it and must
    // be destroyed before it.
    static boost::asio::io_context ioc;
    // Port 0 asks the system for a free port; local_endpoint() then tells which one it gave.
    // Nothing is ever accepted here: the bound socket only keeps the number taken.
    static boost::asio::ip::tcp::acceptor reserva(
        ioc, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return int(reserva.local_endpoint().port());
}

std::string CriarPastaInstancia(const std::string& nome, const std::string& subpasta) {
    // The pid keeps test processes running side by side apart: nome "rpc" in process 4321 gives
    // velumar_rpc_4321.
    auto dir = std::filesystem::temp_directory_path() / ("velumar_" + nome + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);  // left by an earlier process of the same pid
    std::filesystem::create_directories(subpasta.empty() ? dir : dir / subpasta);
    std::string p = dir.string() + "/";
    // Logs and the INI go with the folder when the process ends.
    struct Remover {
        std::filesystem::path d;
        // Runs while statics are being destroyed, where an exception would end the process, so the
        // overload that reports through an error code is used.
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    };
    // Held by pointer because the vector may move its elements as it grows: a Remover stored by
    // value would be copied and the old one destroyed, deleting a folder still in use.
    static std::vector<std::unique_ptr<Remover>> removedores;
    removedores.push_back(std::make_unique<Remover>());
    removedores.back()->d = dir;
    // The folder is set before ConfigLocal() is asked for, since the INI written below belongs in
    // it.
    SetExeFolder(p);
    TConfigLocal& c = ConfigLocal();
    c.SetDatasnapPortaTCP(PortaDoProcesso());
    c.SetReinicioForcado(false);
    // A test program registers and logs in terminals by the hundred within the hour, all
    // from one address: the bounds on new terminals are lifted (a test of them sets its own).
    c.Ini().WriteString("ConfigPadrao", "TerminaisNovosPorEnderecoHora", "1000000");
    c.Ini().WriteString("ConfigPadrao", "TerminaisNovosPorHora", "1000000");
    GravarBancoNoIni(c);
    return p;
}

// ---- The server ----

std::unique_ptr<TVelumarServidor> IniciarServidorTeste(const OpcoesServidorTeste& opcoes) {
    TVelumarServidor::Opcoes o;
    o.PortasLivres = true;
    o.EnderecoEscuta = opcoes.Endereco;
    o.PararServico = opcoes.PararServico;
    o.RegistrarClasses = RegistrarClasses;
    auto s = std::make_unique<TVelumarServidor>(o);
    // Runs on the constructed service before ServiceCreate. The test for an empty function is
    // needed because calling one throws.
    if (opcoes.Registrar) opcoes.Registrar(*s);
    // As the program does at start: a stand-in a test set before is replaced.
    InstalarGanchos();
    s->ServiceCreate();
    if (opcoes.Iniciar) s->ServiceStart();
    return s;
}

std::unique_ptr<RpcClient> ConectarCliente(TVelumarServidor& servidor,
                                           const std::map<std::string, std::string>& propriedades) {
    auto c = std::make_unique<RpcClient>();
    c->Open("127.0.0.1", servidor.PortaTCPEscuta());
    c->Connect(propriedades);
    return c;
}

std::unique_ptr<RpcClient> ConectarCliente(TVelumarServidor& servidor) {
    return ConectarCliente(servidor, RpcClient::TerminalProperties());
}

bool VincularPrincipal(TVelumarServidor& servidor, const RpcClient& cliente, const platform::rpc::Principal& principal) {
    // The session is looked up by the name the client holds, so the client must be connected
    // before this is called.
    auto sessao = servidor.DSServer()->Sessions().Find(cliente.SessionName());
    if (!sessao) return false;
    sessao->SetPrincipal(principal);
    return true;
}

// ---- Answers ----

std::shared_ptr<const platform::DataPacket> PacoteDe(const boost::json::value& v) {
    // An answer of another shape (no object, no "packet", or not a string) throws here. The view
    // passed on points into `v`, so the XML is not copied for the call.
    const boost::json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}

std::vector<std::string> Colunas(const platform::DataPacket& p) {
    std::vector<std::string> nomes;
    for (const auto& f : p.Fields()) nomes.push_back(f.Name);
    return nomes;
}

// ---- Files and waits ----

std::string LerArquivo(const std::string& caminho) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(caminho, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string LerArquivosDaPasta(const std::string& pasta) {
    std::string tudo;
    std::error_code ec;
    if (!std::filesystem::exists(pasta, ec)) return tudo;
    // If the folder cannot be opened, the iterator starts at its end and the result stays empty.
    // The order of the files is whatever the file system gives, so callers should not rely on it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec))
        if (e.is_regular_file()) tudo += LerArquivo(e.path().string());
    return tudo;
}

bool Aguardar(const std::function<bool()>& cond, std::chrono::seconds limite) {
    auto fim = std::chrono::steady_clock::now() + limite;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero, and it is tested again after the last sleep. A call of `cond` that blocks is
    // not interrupted by the deadline.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- Shared settings ----

TravaParametrosWeb::TravaParametrosWeb() : TravaNomeada("velumar_host_parametros_web") {}

ParametrosRestaurados::ParametrosRestaurados(const std::string& trava)
    : trava_(std::make_unique<TravaNomeada>(trava)) {}

platform::Connection& ParametrosRestaurados::Db() {
    // A guard that never touches a row opens no connection.
    if (!db_) db_ = OpenTestDb();
    return *db_;
}

void ParametrosRestaurados::Restaurar() {
    // Guardar opens the connection before it records anything, so no connection means no row to
    // put back.
    if (!db_) return;
    for (auto it = anteriores_.rbegin(); it != anteriores_.rend(); ++it) {
        // Each row has its own try: one failure does not keep the others from being restored, and
        // nothing escapes to the destructor that calls this.
        try {
            platform::Query q(db_.get());
            if (!it->Existia) {
                q.SetSQL("DELETE FROM VRK.Parametro WHERE Nome = :Nome");
            } else {
                // A test may have deleted the row: it comes back.
                q.SetSQL("INSERT INTO VRK.Parametro (Nome, Valor, Arquivo) VALUES (:Nome, :Valor, :Arquivo) "
                         "ON DUPLICATE KEY UPDATE Valor = :Valor, Arquivo = :Arquivo");
                // A column that was NULL goes back as NULL, not as an empty string; Clear still
                // needs the type to bind it.
                if (it->Valor) q.ParamByName("Valor").SetAsString(*it->Valor);
                else q.ParamByName("Valor").Clear(platform::FieldType::String);
                if (it->Arquivo) q.ParamByName("Arquivo").SetAsBlob(*it->Arquivo);
                else q.ParamByName("Arquivo").Clear(platform::FieldType::Blob);
            }
            q.ParamByName("Nome").SetAsString(it->Nome);
            q.ExecSQL();
        } catch (...) {
        }
    }
    // Makes a second call, such as the destructor's after an explicit Restaurar, do nothing, and
    // lets a later Guardar take a fresh snapshot.
    anteriores_.clear();
}

void ParametrosRestaurados::Guardar(const std::string& nome) {
    // The first snapshot wins. With a row at "10", Definir to "20" and then "30" keeps only "10"
    // in the list, and that is what comes back; recording again would restore the test's own "20".
    for (const Anterior& a : anteriores_)
        if (a.Nome == nome) return;
    platform::Query q(&Db());
    q.SetSQL("SELECT Valor, Arquivo FROM VRK.Parametro WHERE Nome = :Nome");
    q.ParamByName("Nome").SetAsString(nome);
    q.Open();
    Anterior a;
    a.Nome = nome;
    // Kept apart from Valor because a row whose value is NULL must be written back, while a row
    // that was missing must be deleted.
    a.Existia = !q.IsEmpty();
    if (a.Existia) {
        if (!q.Fields(0).IsNull()) a.Valor = q.Fields(0).AsString();
        if (!q.Fields(1).IsNull()) a.Arquivo = q.Fields(1).AsBytes();
    }
    anteriores_.push_back(std::move(a));
}

void ParametrosRestaurados::Definir(const std::string& nome, const std::string& valor) {
    Guardar(nome);
    platform::Query q(&Db());
    // On a row that exists only Valor changes; Arquivo keeps its content.
    q.SetSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (:Nome, :Valor) ON DUPLICATE KEY UPDATE Valor = :Valor");
    q.ParamByName("Nome").SetAsString(nome);
    q.ParamByName("Valor").SetAsString(valor);
    q.ExecSQL();
}

void ParametrosRestaurados::Remover(const std::string& nome) {
    Guardar(nome);
    platform::Query q(&Db());
    q.SetSQL("DELETE FROM VRK.Parametro WHERE Nome = :Nome");
    q.ParamByName("Nome").SetAsString(nome);
    q.ExecSQL();
}

// The lock member is declared before the restoring one, so it is taken first and released last:
// the old values are written back while the lock is still held.
ParametrosWeb::ParametrosWeb(const std::string& usuario, const std::string& senha) { Definir(usuario, senha); }

void ParametrosWeb::Definir(const std::string& usuario, const std::string& senha) {
    restaurar_.Definir("DataSnapWebUser", usuario);
    restaurar_.Definir("DataSnapWebPassword", senha);
}

IniRestaurado::~IniRestaurado() {
    for (auto it = anteriores_.rbegin(); it != anteriores_.rend(); ++it) {
        try {
            // No stored value means the key was absent, so it is deleted instead of being left
            // empty.
            if (it->Valor) ConfigLocal().Ini().WriteString(it->Secao, it->Chave, *it->Valor);
            else ConfigLocal().Ini().DeleteKey(it->Secao, it->Chave);
        } catch (...) {
        }
    }
}

void IniRestaurado::Guardar(const std::string& chave, const std::string& secao) {
    // The same key name in two sections counts as two entries.
    for (const Anterior& a : anteriores_)
        if (a.Secao == secao && a.Chave == chave) return;
    platform::IniFile& ini = ConfigLocal().Ini();
    Anterior a{secao, chave, std::nullopt};
    // ReadString alone could not tell a missing key from an empty one, as both would give "".
    if (ini.ValueExists(secao, chave)) a.Valor = ini.ReadString(secao, chave, "");
    anteriores_.push_back(std::move(a));
}

void IniRestaurado::Gravar(const std::string& chave, const std::string& valor, const std::string& secao) {
    Guardar(chave, secao);
    ConfigLocal().Ini().WriteString(secao, chave, valor);
}

void ListaDeLimpeza::Primeiro(std::string sql) {
    const std::lock_guard<std::mutex> vez(mutex_);
    // Executar walks the list from the back, after reversing it in written order, so "first" is
    // the back in one mode and the front in the other. With A and B listed, P gives [A, B, P] and
    // runs P, B, A; in written order it gives [P, A, B], reversed to [B, A, P], and runs P, A, B.
    if (naOrdemEscrita_) sql_.insert(sql_.begin(), std::move(sql));
    else sql_.push_back(std::move(sql));
}

void ListaDeLimpeza::Executar() {
    // Held for the whole run, so a push_back from another thread waits until the list has been
    // emptied.
    const std::lock_guard<std::mutex> vez(mutex_);
    if (sql_.empty()) return;
    if (naOrdemEscrita_) std::reverse(sql_.begin(), sql_.end());
    std::unique_ptr<platform::Connection> db;
    try {
        // The list opens a connection of its own. If that fails, the statements are dropped and
        // the call returns quietly, because it also runs from the destructor.
        db = OpenTestDb();
    } catch (...) {
        sql_.clear();
        return;
    }
    for (auto it = sql_.rbegin(); it != sql_.rend(); ++it) {
        try {
            ExecutarLimpeza(*db, *it);
        } catch (...) {
        }
    }
    // The destructor calls Executar again after an explicit call; the empty list makes that second
    // run return at once.
    sql_.clear();
}

// ---- The web caller ----

CredenciaisWeb GarantirCredenciaisWeb(platform::Connection& db) {
    // Covers both the insert and the read, so the user and password returned belong together even
    // when another process changes them under the same lock.
    TravaParametrosWeb trava;
    // IGNORE works row by row: if only one of the two parameters is missing, only that one is
    // written.
    db.ExecSQL(
        "INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('DataSnapWebUser', 'velumarweb'), "
        "('DataSnapWebPassword', 'troque-esta-senha')");
    platform::Query q(&db);
    q.Open("SELECT Nome, Valor FROM VRK.Parametro WHERE Nome IN ('DataSnapWebUser', 'DataSnapWebPassword')");
    CredenciaisWeb c;
    for (q.First(); !q.Eof(); q.Next()) {
        // The query selects just two names, so a row that is not the user is the password, in
        // whichever order they come.
        if (q.FieldByName("Nome").AsString() == "DataSnapWebUser") c.Usuario = q.FieldByName("Valor").AsString();
        else c.Senha = q.FieldByName("Valor").AsString();
    }
    return c;
}

std::string BasicAuth(const std::string& usuario, const std::string& senha) {
    const std::string plain = usuario + ":" + senha;
    // Base64 writes 4 characters for every 3 bytes, rounded up, and EVP_EncodeBlock adds a
    // terminating zero. "ana:1234" has 8 bytes: (8 + 2) / 3 = 3 groups, 12 characters, a buffer of
    // 13. The call returns 12, and the resize below drops the zero.
    std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    out.resize(size_t(n));
    return "Basic " + out;
}

namespace {

// Sends one blocking request and reads the whole answer. A failure to connect, write or read
// throws; an HTTP error status does not, and comes back in Status.
RespostaHttp Pedido(boost::beast::http::verb verbo, const std::string& endereco, uint16_t porta,
                    const std::string& alvo, const std::string& corpo, const std::string& autorizacao) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(endereco), porta));
    http::request<http::string_body> req{verbo, alvo, 11};
    req.set(http::field::host, endereco);
    if (!autorizacao.empty()) req.set(http::field::authorization, autorizacao);
    if (verbo == http::verb::post) {
        req.set(http::field::content_type, "application/json");
        req.body() = corpo;
        // Sets Content-Length from the body, so it must follow the assignment of the body.
        req.prepare_payload();
    }
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    RespostaHttp r;
    r.Status = int(res.result_int());
    r.Corpo = res.body();
    r.ContentType = std::string(res[http::field::content_type]);
    // The answer is already complete, so an error on shutdown, for instance because the server
    // closed first, is ignored.
    boost::system::error_code ec;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    return r;
}

}  // namespace

RespostaHttp HttpGetSemTrava(const std::string& endereco, uint16_t porta, const std::string& alvo,
                             const std::string& autorizacao) {
    return Pedido(boost::beast::http::verb::get, endereco, porta, alvo, {}, autorizacao);
}

RespostaHttp HttpGetEm(const std::string& endereco, uint16_t porta, const std::string& alvo,
                       const std::string& autorizacao) {
    // Optional because a call without credentials takes no lock. Once taken, it is held until the
    // function returns, after the answer has been read.
    std::optional<TravaParametrosWeb> trava;
    if (!autorizacao.empty()) trava.emplace();
    return HttpGetSemTrava(endereco, porta, alvo, autorizacao);
}

RespostaHttp HttpPostEm(const std::string& endereco, uint16_t porta, const std::string& alvo,
                        const std::string& corpo, const std::string& autorizacao) {
    std::optional<TravaParametrosWeb> trava;
    if (!autorizacao.empty()) trava.emplace();
    return Pedido(boost::beast::http::verb::post, endereco, porta, alvo, corpo, autorizacao);
}

}  // namespace velumar::test
