// The Bloco X web-service client against a fake SOAP service on 127.0.0.1: what each of
// the twelve operations posts (address, query, action, namespace, element, data message,
// archive), how replies are read (prefixes, letter case, escaped answer, no answer group),
// and the failed exchanges (HTTP error, refused connection, time-out, a handler's retry),
// the transmission log, the expired certificate and the download's extraction.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CertificadoBlocoXTeste.h"
#include "fiscal/KaBlocoX.h"
#include "platform/core/Base64.h"
#include "platform/net/Soap.h"
#include "support/FakeHttpServer.h"

using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;

namespace {

// The SOAP reply of an operation: the answer escaped inside the result element.
std::string Resposta(const std::string& elemento, const std::string& texto, const std::string& prefixo = "") {
    // The text is escaped exactly once here, so an entity already inside it is escaped again:
    // "&amp;" travels as "&amp;amp;" and the client has to undo both layers to reach "&". The
    // prefix goes on the Response and Result elements and is not declared in the envelope, so the
    // reader has to match it as plain text.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><" +
           prefixo + elemento + "Response xmlns=\"x\"><" + prefixo + elemento + "Result>" +
           platform::net::soap::EscaparTexto(texto) + "</" + prefixo + elemento + "Result></" + prefixo + elemento +
           "Response></soap:Body></soap:Envelope>";
}

FakeResponse Soap(std::string corpo, int status = 200) {
    FakeResponse r;
    r.Status = status;
    r.Body = std::move(corpo);
    r.ContentType = "application/soap+xml; charset=utf-8";
    return r;
}

// The description holds an entity on purpose: the first test expects "Recebido & aceito" in the
// operation's output, which comes out only if the inner answer is itself read as XML after the
// SOAP text has been unescaped.
const char* const kRespostaOk =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Resposta Versao=\"1.0\"><Recibo>REC-71</Recibo>"
    "<SituacaoProcessamentoCodigo>1</SituacaoProcessamentoCodigo>"
    "<SituacaoProcessamentoDescricao>Recebido &amp; aceito</SituacaoProcessamentoDescricao>"
    "<Mensagem>Arquivo recebido com sucesso</Mensagem></Resposta>";

class BlocoXWebServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both environments lead to the same fake server and differ only in the first path
        // segment, so the path of a recorded request shows which address was chosen.
        bx.Configuracoes.WebServices.URLProducao = fake.Url("/producao");
        bx.Configuracoes.WebServices.URLHomologacao = fake.Url("/homologacao");
        // Bounds the wait of the time-out case, whose server accepts the call and never answers; a
        // larger value makes that test slower by as much.
        bx.Configuracoes.WebServices.TimeoutMs = 2000;
        bx.Configuracoes.Arquivos.PastaLog = pasta;
        std::filesystem::create_directories(pasta);
    }
    void TearDown() override { std::filesystem::remove_all(pasta); }
    // Read in binary so that the "\r\n" inside the entries survives for the searches. When no log
    // was written the stream does not open and the result is an empty string, not an error.
    std::string Log() const {
        std::ifstream f(pasta + "/logReducaoZ.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    FakeHttpServer fake;
    TKaBlocoX bx;
    // The process id keeps test runs in parallel processes apart. Tests of one process reuse the
    // same folder, which is why TearDown removes it whole, log and extracted files included.
    std::string pasta = "/tmp/velumar_blocox_ws_" + std::to_string(getpid());
};

TEST_F(BlocoXWebServicesTest, EachOperationPostsItsEnvelopeToItsAddressWithItsAction) {
    auto& ws = bx.WebServices;
    const std::string xml = "<X a=\"1\">a &amp; b</X>";
    // The port of the fake server is known only at run time, so the expected namespace is built
    // here from the production address, although the requests of this test go to the homologation
    // one.
    const std::string ns = fake.Url("/producao") + "/wsDfeSiv/";
    struct Caso {
        TWebServiceBlocoX* op;
        // The operations take their input through different members (SetXML, XML, Recibo), so the
        // shared base pointer is not enough to fill them; each case brings its own step, run just
        // before Executar.
        std::function<void()> preparar;
        const char* caminho;
        const char* query;  // empty: none
        std::string ns;
        const char* elemento;
        const char* sufixo;
        std::string dados;  // empty: an archive, checked apart
    };
    // The query operations place the XML in the message as markup, unescaped. The sample has an
    // attribute in quotes and an "&amp;" so that this form, the escaped one of Validar and the
    // CDATA one of Cancelar each give a different text.
    const std::string consulta = "<pXml>" + xml + "</pXml>";
    std::vector<Caso> casos = {
        {&ws.EnviarBlocoX, [&] { ws.EnviarBlocoX.SetXML(xml); }, "/homologacao/wsDfeSiv/Recepcao.asmx", "",
         "http://tempuri.org/", "Enviar", "Response", ""},
        {&ws.ConsultarBlocoX, [&] { ws.ConsultarBlocoX.Recibo = "R-1"; }, "/homologacao/wsDfeSiv/Recepcao.asmx",
         "op=Consultar", "http://tempuri.org/", "Consultar", "Response", "<pRecibo>R-1</pRecibo>"},
        {&ws.ValidarBlocoX,
         [&] {
             // Here the same XML is escaped as text: each quote becomes "&quot;" and the "&amp;"
             // becomes "&amp;amp;". The other flag is left untouched, and the expected message
             // shows that it is still sent, as "false".
             ws.ValidarBlocoX.XML = xml;
             ws.ValidarBlocoX.ValidarAssinaturaDigital = true;
         },
         "/homologacao/wsDfeSiv/Recepcao.asmx", "op=Validar", "http://tempuri.org/", "Validar", "Response",
         "<pXml>&lt;X a=&quot;1&quot;&gt;a &amp;amp; b&lt;/X&gt;</pXml><pValidarPafEcfEEcf>false"
         "</pValidarPafEcfEEcf><pValidarAssinaturaDigital>true</pValidarAssinaturaDigital>"},
        {&ws.TransmitirArquivoBlocoX, [&] { ws.TransmitirArquivoBlocoX.SetXML(xml); },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=TransmitirArquivo", ns, "TransmitirArquivo", "Result", ""},
        {&ws.ConsultarProcessamentoArquivoBlocoX, [&] { ws.ConsultarProcessamentoArquivoBlocoX.XML = xml; },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=ConsultarProcessamentoArquivo", ns, "ConsultarProcessamentoArquivo",
         "Result", consulta},
        {&ws.ConsultarHistoricoArquivoBlocoX, [&] { ws.ConsultarHistoricoArquivoBlocoX.XML = xml; },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=ConsultarHistoricoArquivo", ns, "ConsultarHistoricoArquivo",
         "Result", consulta},
        {&ws.ListarArquivosBlocoX, [&] { ws.ListarArquivosBlocoX.XML = xml; }, "/homologacao/wsDfeSiv/BlocoX.asmx",
         "op=ListarArquivos", ns, "ListarArquivos", "Result", consulta},
        {&ws.DownloadArquivoBlocoX, [&] { ws.DownloadArquivoBlocoX.XML = xml; }, "/homologacao/wsDfeSiv/BlocoX.asmx",
         "op=DownloadArquivo", ns, "DownloadArquivo", "Result", consulta},
        {&ws.CancelarArquivoBlocoX,
         [&] {
             ws.CancelarArquivoBlocoX.XML = xml;
             // With this flag the XML goes inside a CDATA section and must not be escaped as well,
             // or the service would read the entities literally.
             ws.CancelarArquivoBlocoX.UsarCData = true;
         },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=CancelarArquivo", ns, "CancelarArquivo", "Result",
         "<pXml><![CDATA[" + xml + "]]></pXml>"},
        {&ws.ReprocessarArquivoBlocoX, [&] { ws.ReprocessarArquivoBlocoX.XML = xml; },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=ReprocessarArquivo", ns, "ReprocessarArquivo", "Result", consulta},
        {&ws.ConsultarPendenciasContribuinteBlocoX, [&] { ws.ConsultarPendenciasContribuinteBlocoX.XML = xml; },
         "/homologacao/wsDfeSiv/BlocoX.asmx", "op=ConsultarPendenciasContribuinte", ns,
         "ConsultarPendenciasContribuinte", "Result", consulta},
        {&ws.ConsultarPendenciasDesenvolvedorPafEcfBlocoX,
         [&] { ws.ConsultarPendenciasDesenvolvedorPafEcfBlocoX.XML = xml; }, "/homologacao/wsDfeSiv/BlocoX.asmx",
         "op=ConsultarPendenciasDesenvolvedorPafEcf", ns, "ConsultarPendenciasDesenvolvedorPafEcf", "Result",
         consulta},
    };
    // Homologation posts to its own host; the service namespace stays the production one.
    bx.Configuracoes.WebServices.Ambiente = taHomologacao;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.elemento);
        // Drops the requests of the previous case, so that LastRequest can only return the one
        // posted by this operation.
        fake.ClearRequests();
        // The reply's result element must carry the operation's own name, since a reply named
        // after another operation counts as no answer; the handler is therefore replaced for each
        // case.
        fake.OnAnyOther([&](const FakeRequest&) { return Soap(Resposta(c.elemento, kRespostaOk)); });
        c.preparar();
        ASSERT_TRUE(c.op->Executar());
        // The tag is searched in its plain form: RetornoWS holds the answer with the SOAP escaping
        // already undone, not the raw reply body.
        EXPECT_NE(c.op->RetornoWS().find("<Recibo>REC-71</Recibo>"), std::string::npos) << c.op->RetornoWS();
        const FakeRequest r = fake.LastRequest();
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Path, c.caminho);
        EXPECT_EQ(r.Query, c.query);
        EXPECT_EQ(r.Header("Content-Type"), "application/soap+xml; charset=utf-8; action=\"" + c.ns + c.elemento + "\"");
        const std::string abre = "<soap:Body><" + std::string(c.elemento) + " xmlns=\"" + c.ns + "\">";
        // The position where the body opens is also the length of the envelope's head, so
        // comparing everything before it fixes the declaration and the namespaces character by
        // character.
        const size_t ini = r.Body.find(abre);
        ASSERT_NE(ini, std::string::npos) << r.Body;
        EXPECT_EQ(r.Body.substr(0, ini),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                  "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">");
        const std::string fecha = "</" + std::string(c.elemento) + "></soap:Body></soap:Envelope>";
        // Must hold before the subtractions below: the sizes are unsigned, and a body shorter than
        // its two ends would wrap to a huge length instead of giving a negative one.
        ASSERT_GE(r.Body.size(), ini + abre.size() + fecha.size());
        EXPECT_EQ(r.Body.substr(r.Body.size() - fecha.size()), fecha);
        const std::string dados =
            r.Body.substr(ini + abre.size(), r.Body.size() - fecha.size() - ini - abre.size());
        if (!c.dados.empty()) {
            EXPECT_EQ(dados, c.dados);
            continue;
        }
        // The two operations that send an archive name its element differently, and the service
        // address alone would not reveal a mix-up.
        const std::string tag = c.op == &ws.EnviarBlocoX ? "pXmlZipado" : "pXmlCompactado";
        ASSERT_EQ(dados.substr(0, tag.size() + 2), "<" + tag + ">");
        // The opening tag takes the name plus 2 characters and the closing one the name plus 3,
        // hence twice the name plus 5. For "pXmlZipado", 10 letters, the data starts at 12 and is
        // 25 shorter than the message.
        const auto entrada = EntradaZipBase64(dados.substr(tag.size() + 2, dados.size() - 2 * tag.size() - 5));
        EXPECT_EQ(entrada.first, std::string(c.elemento) + ".xml");
        EXPECT_EQ(entrada.second, xml);
    }
    // Checked after the loop because each operation object keeps the outputs of its own last
    // Executar; the calls made on the others in between must not have touched them.
    EXPECT_EQ(ws.TransmitirArquivoBlocoX.Recibo, "REC-71");
    EXPECT_EQ(ws.TransmitirArquivoBlocoX.SituacaoProcCod, 1);
    EXPECT_EQ(ws.TransmitirArquivoBlocoX.SituacaoProcStr, "Recebido & aceito");
    EXPECT_EQ(ws.EnviarBlocoX.Versao, "1.0");
    EXPECT_EQ(ws.ConsultarBlocoX.Recibo, "REC-71");
}

TEST_F(BlocoXWebServicesTest, ArchiveIsComputedOnceAndAgainOnlyWhenTheXmlChanges) {
    auto& t = bx.WebServices.TransmitirArquivoBlocoX;
    fake.OnAnyOther([](const FakeRequest&) { return Soap(Resposta("TransmitirArquivo", kRespostaOk)); });
    t.SetXML("<a>1</a>");
    ASSERT_TRUE(t.Executar());
    const std::string primeiro = t.XMLCompactado();
    EXPECT_EQ(EntradaZipBase64(primeiro).second, "<a>1</a>");
    // "dado" is not an archive at all, so finding it in the request proves that Executar sent the
    // stored value and did not build a new one.
    t.SetXMLCompactado(platform::Base64Encode("dado"));  // given directly: sent as is
    // Setting the same text again must leave the stored archive alone: what counts is whether the
    // text differs, not that SetXML was called.
    t.SetXML("<a>1</a>");
    ASSERT_TRUE(t.Executar());
    EXPECT_NE(fake.LastRequest().Body.find("<pXmlCompactado>" + platform::Base64Encode("dado") + "<"),
              std::string::npos);
    // A different text empties the archive at once, and the next Executar builds it anew. If the
    // old one stayed, the service would receive the previous document.
    t.SetXML("<a>2</a>");
    EXPECT_TRUE(t.XMLCompactado().empty());
    ASSERT_TRUE(t.Executar());
    EXPECT_EQ(EntradaZipBase64(t.XMLCompactado()).second, "<a>2</a>");
}

// The archive is written here, not by the ZIP library: an entry must read back whole with
// its name whatever the text compresses to (a day's repetitive file, bytes that do not
// compress and outgrow the first buffer, accents, a single byte).
TEST(BlocoXArquivoCompactado, EntryReadsBackWholeWithItsName) {
    std::string dia = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ReducaoZ>";
    // Each round adds some 92 characters, giving a text of about 1.8 MB. The values repeat every
    // 97 products, so it compresses well without being a single repeated block.
    for (int i = 0; i < 20000; ++i)
        dia += "<Produto><Descricao>TARIFA</Descricao><ValorTotalLiquido>" + std::to_string(i % 97) +
               ".50</ValorTotalLiquido></Produto>";
    dia += "</ReducaoZ>";
    std::string ruido(300000, '\0');
    uint32_t x = 71;
    for (char& c : ruido) {
        // A linear congruential generator with a fixed seed: the unsigned product wraps modulo
        // 2^32 by definition, so every run yields the same bytes and a failure can be repeated.
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (const std::string& texto : {dia, ruido, std::string("<a>Ônibus ação</a>"), std::string("x")}) {
        SCOPED_TRACE(texto.size());
        const auto entrada = EntradaZipBase64(CompactarXmlBlocoX("TransmitirArquivo.xml", texto));
        EXPECT_EQ(entrada.first, "TransmitirArquivo.xml");
        // Compared inside EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print texts of
        // hundreds of kilobytes; the trace gives the size to tell the cases apart.
        EXPECT_TRUE(entrada.second == texto);
    }
    std::string bytes;
    // Reading back whole would also succeed with an archive that merely stores its text, so the
    // decoded size is checked too: it has to stay under a tenth of the original.
    ASSERT_TRUE(platform::Base64Decode(CompactarXmlBlocoX("TransmitirArquivo.xml", dia), bytes));
    EXPECT_LT(bytes.size(), dia.size() / 10);  // still compressed
}

TEST_F(BlocoXWebServicesTest, RepliesAreReadUnderAnyPrefixAndLetterCase) {
    auto& t = bx.WebServices.TransmitirArquivoBlocoX;
    t.SetXML("<a/>");
    struct Caso {
        const char* nome;
        std::string corpo;
        bool executar;
        const char* recibo;
    };
    const std::string minusculas =
        "<soap:Envelope><soap:Body><transmitirarquivoresult>&lt;resposta&gt;&lt;recibo&gt;R-min&lt;/recibo&gt;"
        "&lt;/resposta&gt;</transmitirarquivoresult></soap:Body></soap:Envelope>";
    // Executar answers whether a result text arrived, not whether the service accepted it: the
    // rejected answer and the one without Resposta give true with an empty receipt, while a result
    // of blanks gives false. "RÉ1" is "R", the named entity for "É" and "&#x31;", the code of the
    // digit 1.
    const Caso casos[] = {
        {"plain", Resposta("TransmitirArquivo", kRespostaOk), true, "REC-71"},
        {"NS2 prefix", Resposta("TransmitirArquivo", kRespostaOk, "NS2:"), true, "REC-71"},
        {"lower case", minusculas, true, "R-min"},
        {"accented entities",
         "<s:Body><TransmitirArquivoResult>&lt;Resposta&gt;&lt;Recibo&gt;R&Eacute;&#x31;&lt;/Recibo&gt;&lt;/Resposta"
         "&gt;</TransmitirArquivoResult></s:Body>",
         true, "RÉ1"},
        {"rejected", Resposta("TransmitirArquivo",
                              "<Resposta><SituacaoProcessamentoCodigo>2</SituacaoProcessamentoCodigo><Mensagem>"
                              "Assinatura inválida</Mensagem></Resposta>"),
         true, ""},
        {"no Resposta", Resposta("TransmitirArquivo", "<Erro>servidor ocupado</Erro>"), true, ""},
        {"empty result", Resposta("TransmitirArquivo", "  "), false, ""},
        {"other element", Resposta("Enviar", kRespostaOk), false, ""},
        {"not XML", "ok", false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fake.OnAnyOther([&](const FakeRequest&) { return Soap(c.corpo); });
        EXPECT_EQ(t.Executar(), c.executar);
        // All cases run on the same object, so an empty receipt after a case that had one also
        // shows that Executar clears the outputs before reading the new reply.
        EXPECT_EQ(t.Recibo, c.recibo);
    }
    EXPECT_EQ(t.Mensagem, "");  // outputs of the "rejected" reply gone with the next Executar
}

TEST_F(BlocoXWebServicesTest, FailedExchangesAnswerFalseLogAndReachTheHandler) {
    auto& t = bx.WebServices.TransmitirArquivoBlocoX;
    t.SetXML("<a/>");
    struct Chamada {
        int http, interno;
        std::string url, action;
    };
    std::vector<Chamada> chamadas;
    bool retentar = false;
    // The handler captures its variables by reference, so changing retentar further down changes
    // its answer without installing it again. It asks for a repeat through the first of the two
    // flags and leaves the second as it came.
    bx.OnTransmitError = [&](int http, int interno, const std::string& url, const std::string& enviado,
                             const std::string& action, bool& r, bool&) {
        chamadas.push_back({http, interno, url, action});
        EXPECT_NE(enviado.find("<TransmitirArquivo"), std::string::npos);
        r = retentar;
    };
    velumar::test::RefusingPort recusa;
    FakeHttpServer mudo;
    mudo.OnAnyOther([](const FakeRequest&) { return FakeResponse::Hanging(); });
    struct Caso {
        const char* nome;
        std::string base;
        int http;
        bool interno;
    };
    fake.OnAnyOther([](const FakeRequest&) { return Soap("<soap:Fault/>", 500); });
    // With a reply the HTTP status is given and the internal code is zero; without one it is the
    // other way round. Only zero or non-zero is compared for the internal code, so the test does
    // not depend on its exact number.
    const Caso casos[] = {
        {"HTTP 500", fake.Url("/producao"), 500, false},
        {"refused", recusa.Url("/p"), 0, true},
        {"time-out", mudo.Url("/p"), 0, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        chamadas.clear();
        bx.Configuracoes.WebServices.URLProducao = c.base;
        EXPECT_FALSE(t.Executar());
        EXPECT_EQ(t.RetornoWS(), "");
        // Exactly one call, since the handler did not ask for a repeat. The action is checked with
        // the case's own base, as the service namespace follows the configured production address.
        ASSERT_EQ(chamadas.size(), 1u);
        EXPECT_EQ(chamadas[0].http, c.http);
        EXPECT_EQ(chamadas[0].interno != 0, c.interno);
        EXPECT_EQ(chamadas[0].url, c.base + "/wsDfeSiv/BlocoX.asmx?op=TransmitirArquivo");
        EXPECT_EQ(chamadas[0].action, c.base + "/wsDfeSiv/TransmitirArquivo");
    }
    const std::string log = Log();
    EXPECT_EQ(log.rfind("Erro ao tansmitir: ", 0), std::string::npos) << "each entry starts with its date";
    for (const char* parte : {" às ", " - Erro ao tansmitir: ", "\r\nHttp: 500", "\r\nUrl: ", "\r\nEnviado: <?xml"})
        EXPECT_NE(log.find(parte), std::string::npos) << parte;

    // A handler that asks for a retry gets the send repeated, up to the configured count.
    retentar = true;
    chamadas.clear();
    bx.Configuracoes.WebServices.URLProducao = fake.Url("/producao");
    fake.ClearRequests();
    // The server still answers 500, so each send fails. Three requests and three handler calls
    // mean that the count includes the first send and that the handler is told of the last failure
    // as well.
    EXPECT_FALSE(t.Executar());
    EXPECT_EQ(fake.RequestCount(), 3u);
    EXPECT_EQ(chamadas.size(), 3u);
}

TEST_F(BlocoXWebServicesTest, MissingAddressOrExpiredCertificateSendsNothing) {
    auto& t = bx.WebServices.TransmitirArquivoBlocoX;
    t.SetXML("<a/>");
    bx.Configuracoes.WebServices.URLProducao = "";
    // Caught by hand instead of with EXPECT_THROW because the message matters: it names the
    // operation's class, which tells the user which address is lacking.
    try {
        t.Executar();
        ADD_FAILURE() << "no address";
    } catch (const EKaBlocoXException& e) {
        EXPECT_STREQ(e.what(), "URL não definida para: TTransmitirArquivoBlocoX");
    }
    bx.Configuracoes.WebServices.URLProducao = "ftp://127.0.0.1";
    EXPECT_THROW(t.Executar(), EKaBlocoXException);

    bx.Configuracoes.WebServices.URLProducao = fake.Url("/producao");
    // The negative last argument makes a certificate that has already expired, the positive one
    // further down a certificate still valid. The long password is distinctive, so searching the
    // log for it cannot match by chance.
    const CertificadoTeste vencido("blocox_vencido", "senha-vencida-71", -86400);
    bx.Configuracoes.Certificados.ArquivoPFX = vencido.pfx;
    bx.Configuracoes.Certificados.Senha = vencido.senha;
    try {
        t.Executar();
        ADD_FAILURE() << "expired certificate";
    } catch (const EKaBlocoXException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Data de Validade do Certificado já expirou: ", 0), 0u) << e.what();
        EXPECT_NE(Log().find(e.what()), std::string::npos);
    }
    EXPECT_EQ(fake.RequestCount(), 0u);
    // The password is never part of the log.
    EXPECT_EQ(Log().find(vencido.senha), std::string::npos);

    // The same object then sends normally with a valid certificate, so the refusals above left
    // nothing behind that blocks a later call.
    const CertificadoTeste valido("blocox_valido", "s2", 3600);
    bx.Configuracoes.Certificados.ArquivoPFX = valido.pfx;
    bx.Configuracoes.Certificados.Senha = valido.senha;
    fake.OnAnyOther([](const FakeRequest&) { return Soap(Resposta("TransmitirArquivo", kRespostaOk)); });
    EXPECT_TRUE(t.Executar());
}

TEST_F(BlocoXWebServicesTest, DownloadKeepsTheReplyAsTextAndExtractsOnlyAGivenFile) {
    auto& d = bx.WebServices.DownloadArquivoBlocoX;
    fake.OnAnyOther([](const FakeRequest&) {
        return Soap(Resposta("DownloadArquivo", "<Resposta><Arquivo>" + platform::Base64Encode("abc") +
                                                    "</Arquivo></Resposta>"));
    });
    d.XML = "<x/>";
    ASSERT_TRUE(d.Executar());
    // Executar does not copy the file from the reply into Arquivo. As long as that is empty,
    // ExtrairArquivo writes nothing and still answers an empty text, so the absence of the file is
    // checked separately.
    EXPECT_TRUE(d.Arquivo.empty());
    const std::string destino = pasta + "/baixado.xml";
    EXPECT_EQ(d.ExtrairArquivo(destino), "");
    EXPECT_FALSE(std::filesystem::exists(destino));
    // "conteudo" is no archive: the decoded bytes are written to the target as they are.
    d.Arquivo = platform::Base64Encode("conteudo");
    EXPECT_EQ(d.ExtrairArquivo(destino), "");
    std::ifstream f(destino, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), "conteudo");
    // Not Base64, so there is nothing to write; the failure comes back as a text to show, not as
    // an exception.
    d.Arquivo = "@@@";
    EXPECT_EQ(d.ExtrairArquivo(destino),
              "O seu compilador não tem suporte nativo a ZipFile.\r\nNão foi possível descompactar os dados "
              "retornados.");
    d.Arquivo = platform::Base64Encode("x");
    // The data is good this time but the folder does not exist, which gives the other message.
    // Only its start is compared, because what follows "Erro: " is the detail of the write
    // failure.
    EXPECT_EQ(d.ExtrairArquivo(pasta + "/nao/existe.xml").rfind("Não foi possível extrair os dados retornados.\r\nErro: ", 0),
              0u);
}

}  // namespace
