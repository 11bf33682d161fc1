// Hostile data packets sent to the service host before any login, over TCP to the login
// and over REST: each is refused at once with its Portuguese text, and the server goes on
// serving the same connection and new ones; a well-formed packet still reaches the login.
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using velumar::test::RpcClient;
using velumar::test::RpcError;

const std::string kDtdRecusado = "Pacote de dados recusado: o XML não pode ter DTD (DOCTYPE) nem declarar entidades";
const std::string kAninhamento = "Pacote de dados recusado: elementos aninhados em mais de 16 níveis";

const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("pacotes");
    return pasta;
}

std::string Pacote(const std::string& prologo, const std::string& linhas) {
    return "<?xml version=\"1.0\"?>" + prologo +
           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"20\"/>"
           "</FIELDS></METADATA><ROWDATA>" + linhas + "</ROWDATA></DATAPACKET>";
}

std::string RisadasSemFim() {
    std::string dtd = "<!DOCTYPE DATAPACKET [<!ENTITY l0 \"ha\">";
    for (int n = 1; n <= 12; ++n) {
        dtd += "<!ENTITY l" + std::to_string(n) + " \"";
        for (int i = 0; i < 10; ++i) dtd += "&l" + std::to_string(n - 1) + ";";
        dtd += "\">";
    }
    return Pacote(dtd + "]>", "<ROW a=\"&l12;\"/>");
}

// UTF-16 big endian without a byte-order mark: every other byte a zero, no byte a text
// search for "<!DOCTYPE" would find.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

std::string Aninhado(int niveis) {
    std::string abre, fecha;
    for (int i = 0; i < niveis; ++i) {
        abre += "<x>";
        fecha += "</x>";
    }
    return abre + fecha;
}

struct Caso {
    const char* nome;
    std::string xml;
    std::string erro;  // vazio: o pacote é aceito e o login responde
};

std::vector<Caso> Casos() {
    std::string utf16 = Pacote("<!DOCTYPE DATAPACKET [<!ENTITY x \"xxxxxxxxxx\">]>", "<ROW a=\"&x;\"/>");
    utf16.replace(utf16.find("?>"), 2, " encoding=\"UTF-16\"?>");
    return {
        {"entidades que se multiplicam", RisadasSemFim(), kDtdRecusado},
        {"entidade externa de arquivo local",
         Pacote("<!DOCTYPE DATAPACKET [<!ENTITY s SYSTEM \"file:///etc/passwd\">]>", "&s;"), kDtdRecusado},
        {"DTD externa pela rede", Pacote("<!DOCTYPE DATAPACKET SYSTEM \"http://127.0.0.1:9/p.dtd\">", ""),
         kDtdRecusado},
        {"DTD em UTF-16", Utf16(utf16), kDtdRecusado},
        {"aninhamento profundo", Pacote("", Aninhado(2000)), kAninhamento},
        {"pacote comum", Pacote("", "<ROW a=\"ol&#225;\"/>"), ""},
    };
}

class PacotesHostis : public ::testing::Test {
protected:
    void SetUp() override {
        PastaInstancia();
        servidor = velumar::test::IniciarServidorTeste();
        ASSERT_TRUE(servidor->Iniciado());
    }
    void TearDown() override { servidor.reset(); }

    std::unique_ptr<RpcClient> NovoCliente() {
        return velumar::test::ConectarCliente(*servidor);
    }

    std::unique_ptr<TVelumarServidor> servidor;
};

// A login with a user no one has: it answers false once the packet got through.
json::array LoginCom(const std::string& xml) {
    json::object sessao;
    sessao["packet"] = xml;
    return json::array{"ninguem-pacotes", "senha-errada", sessao};
}

TEST_F(PacotesHostis, PorTcpAntesDoLoginSaoRecusadosEOServidorSegue) {
    auto c = NovoCliente();
    for (const Caso& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        if (caso.erro.empty()) {
            auto r = c->Call("TSMPrincipal", "VerificaLoginNew2", LoginCom(caso.xml));
            EXPECT_EQ(r.Result, json::value(false));
            continue;
        }
        try {
            c->Call("TSMPrincipal", "VerificaLoginNew2", LoginCom(caso.xml));
            ADD_FAILURE() << "aceito";
        } catch (const RpcError& e) {
            EXPECT_NE(e.Message.find(caso.erro), std::string::npos) << e.Message;
        }
        // The same connection still answers, and so does a new one.
        auto r = c->Call("TSMPrincipal", "VerificaLoginNew2", LoginCom(Pacote("", "")));
        EXPECT_EQ(r.Result, json::value(false));
        auto outro = NovoCliente();
        EXPECT_EQ(outro->Call("TSMPrincipal", "VerificaLoginNew2", LoginCom(Pacote("", ""))).Result,
                  json::value(false));
    }
}

struct RespostaPost {
    int status = 0;
    std::string corpo;
};

RespostaPost Post(uint16_t porta, const std::string& alvo, const std::string& corpo, const std::string& autorizacao) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), porta));
    http::request<http::string_body> req{http::verb::post, alvo, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.set(http::field::authorization, autorizacao);
    req.body() = corpo;
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {int(res.result_int()), res.body()};
}

TEST_F(PacotesHostis, PorRestSaoRecusadosEOServidorSegue) {
    auto db = velumar::test::OpenTestDb();
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    velumar::test::TravaParametrosWeb trava;  // the credentials stay as read until the end
    const std::string auth = velumar::test::BasicAuth(web.Usuario, web.Senha);
    const std::string alvo = "/datasnap/rest/TSMPrincipal/VerificaLoginNew2";
    for (const Caso& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        const RespostaPost r = Post(servidor->PortaHTTPEscuta(), alvo, json::serialize(LoginCom(caso.xml)), auth);
        if (caso.erro.empty()) {
            EXPECT_EQ(r.status, 200) << r.corpo;
        } else {
            // Refused as the method's arguments are read: an error status and the text.
            EXPECT_NE(r.status, 200) << r.corpo;
            EXPECT_NE(r.corpo.find(caso.erro), std::string::npos) << r.corpo;
        }
        const RespostaPost depois =
            Post(servidor->PortaHTTPEscuta(), alvo, json::serialize(LoginCom(Pacote("", ""))), auth);
        EXPECT_EQ(depois.status, 200) << depois.corpo;
    }
}

}  // namespace
