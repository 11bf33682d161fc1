// A pending Redução Z becomes its signed Bloco X file and reaches the fake tax service over
// TCP: the totalisers of the day's coupons (one per fare, by state; fees under "I1"), the
// saved file equal to the archive's entry and verifiable, the row sent only with a
// receipt, the pending texts by the printer's count, the settings it needs, and two
// terminals sending one row at once.
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "CertificadoBlocoXTeste.h"
#include "PAFECFTeste.h"
#include "platform/core/Base64.h"
#include "platform/net/Soap.h"
#include "support/FakeHttpServer.h"

using namespace pafecftest;
using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;

namespace {

// Reply expected once the receipt is stored. The tests tell outcomes apart by the reply text
// alone: this one, a Pendentes text, or an empty string when the row was not pending.
const char* const kSucesso = "Arquivo com Informações da Redução Z do PAF-ECF transmitido com sucesso.";

// Here n counts the row just attempted as well as the printer's other pending rows. The resto part
// is appended with no separator, so it has to bring its own leading CR LF.
std::string Pendentes(int n, const std::string& resto = "") {
    return "HÁ " + std::to_string(n) +
           " ARQUIVO(S) COM INFORMAÇÕES DA REDUÇÃO Z DO PAF-ECF PENDENTES DE TRANSMISSÃO AO FISCO.\r\nO CONTRIBUINTE "
           "PODE TRANSMITIR OS ARQUIVOS PELO MENU FISCAL POR MEIO DO COMANDO 'TRANSMITIR ARQUIVOS COM INFORMAÇÕES DA "
           "REDUÇÃO Z DO PAF-ECF'" +
           resto;
}

// The entry of the posted archive: its name and bytes.
std::pair<std::string, std::string> EntradaEnviada(const FakeRequest& r) {
    return EntradaZipBase64(platform::net::soap::ConteudoElemento(r.Body, "pXmlCompactado"));
}

// The answer travels as escaped text inside the result element, not as child XML, so the client
// has to unescape it and parse it a second time. Only the HTTP code depends on status, so an error
// reply can still carry a receipt in its body.
FakeResponse SoapResposta(const std::string& respostaEscapavel, int status = 200) {
    FakeResponse r;
    r.Status = status;
    r.ContentType = "application/soap+xml; charset=utf-8";
    r.Body = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
             "<TransmitirArquivoResponse><TransmitirArquivoResult>" +
             platform::net::soap::EscaparTexto(respostaEscapavel) +
             "</TransmitirArquivoResult></TransmitirArquivoResponse></soap:Body></soap:Envelope>";
    return r;
}

const char* const kRecibo = "<Resposta><Recibo>REC-7103</Recibo><SituacaoProcessamentoCodigo>0"
                            "</SituacaoProcessamentoCodigo></Resposta>";

// The totalisers of a file in order: "name value [code value ...]".
std::string Totalizadores(const std::string& xml) {
    std::string r;
    // The lazy group ends at the first closing tag, which keeps neighbouring totalisers apart. In
    // this regex grammar a dot does not match a line break, so a totaliser is found only if its
    // content is on one line.
    static const std::regex tot("<TotalizadorParcial><Nome>([^<]*)</Nome><Valor>([^<]*)</Valor>(.*?)"
                                "</TotalizadorParcial>");
    static const std::regex prod("<CodigoProprio>([^<]*)</CodigoProprio>.*?<ValorTotalLiquido>([^<]*)"
                                 "</ValorTotalLiquido>");
    for (std::sregex_iterator i(xml.begin(), xml.end(), tot), fim; i != fim; ++i) {
        r += (*i)[1].str() + " " + (*i)[2].str() + " [";
        // The inner iterator keeps pointers into the string it walks, so the captured text needs a
        // named variable that outlives the loop; a temporary would be gone after the first step.
        const std::string produtos = (*i)[3].str();
        // The default-constructed fim marks the end of any match sequence, so it serves both
        // loops.
        for (std::sregex_iterator j(produtos.begin(), produtos.end(), prod); j != fim; ++j)
            r += (*j)[1].str() + " " + (*j)[2].str() + ";";
        r += "] ";
    }
    return r;
}

// Gives each test its own printer row, fake service, certificate and settings. Tests add coupons
// and pending rows with the helpers, call Transmitir, then check three places: the reply text, the
// row through Estado, and what the fake server received.
class PAFECFTransmissaoTest : public PAFECFTest {
protected:
    void SetUp() override {
        PAFECFTest::SetUp();
        // A printer of this process alone, so its pending count is the test's.
        serial = "FT" + std::to_string(getpid());
        db->ExecSQL("INSERT INTO VRK.ECFItem (ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete, "
                    "ModeloECF, MarcaECF, TipoECF, NumeroOrdemUsuarioECF, VersaoSB) VALUES (71101, 71101, '" +
                    serial + "', 7, 1, '79', 0, 'MT-71', 'Marca T', 'ECF-IF', 4, '01.00.02')");
        // The id has to be read before any other insert on this connection replaces it.
        ecf = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.ECFItem WHERE Id = " + I(ecf));
        // Deleting by printer rather than by row covers whatever NovaPendencia adds later, so that
        // helper registers no cleanup of its own.
        Limpeza.push_back("DELETE FROM VRK.BlocoX WHERE ECFItem_Id = " + I(ecf));
        Limpeza.push_back("DELETE FROM VRK.ECFItemReducaoZ WHERE ECFItem_Id = " + I(ecf));
        // Both addresses lead to the same fake server under different paths, so the request's
        // target shows which of the two settings was used.
        parametros.Definir("BlocoXURLProducao", fake.Url("/producao"));
        parametros.Definir("BlocoXURLHomologacao", fake.Url("/homologacao"));
        parametros.Definir("SenhaCertificadoOstrevan", certificado.senha);
        parametros.Definir("BlocoXEstabelecimentoIE_New", "0007103000");
        // The service reads the certificate under this fixed name. Overwriting matters because
        // another test leaves an expired one in its place.
        std::filesystem::copy_file(certificado.pfx, PastaInstancia() + "ostrevan.pfx",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        PAFECFTest::TearDown();
        parametros.Restaurar();
    }

    // A pending row of the printer for a Redução Z of day 2026-12-<dia>.
    int32_t NovaPendencia(int dia, const char* recibo = "NULL", int enviado = 0) {
        // Pads the day to two digits, so 3 gives 2026-12-03 and 12 gives 2026-12-12.
        const std::string data = "2026-12-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia);
        // The counters are stored shorter than the file writes them: for day 3, CRZ is '3', COO is
        // '00000123' and CRO is '2', which lets a test see the zero filling.
        db->ExecSQL("INSERT INTO VRK.ECFItemReducaoZ (ECFItem_Id, DataEmissao, HoraEmissao, CRZ, COO, CRO, "
                    "DataMovimento, VendaBrutaDiaria, TotalizadorParcial) VALUES (" + I(ecf) + ", '" + data +
                    "', '23:50:00', '" + std::to_string(dia) + "', '00000" + std::to_string(120 + dia) +
                    "', '2', '" + data + "', 127, 1500)");
        // Taken before the next insert, which would replace the last id; the pending row needs it
        // to point at its Redução Z.
        const int32_t z = int32_t(db->LastInsertId());
        // The recibo argument is pasted into the SQL as it stands, so callers pass either NULL or
        // a text with its own single quotes, such as 'REC-ANTIGO'. The sending time is not set, so
        // Estado ends in 0 until a transmission succeeds.
        db->ExecSQL("INSERT INTO VRK.BlocoX (ECFItem_Id, ECFItemReducaoZ_Id, PAFECF_Versao, "
                    "PAFECF_NumeroCredenciamento, PAFECF_NomeComercial, PAFECF_NomeEmpresaDesenvolvedor, "
                    "PAFECF_CNPJDesenvolvedor, Enviado, ReciboFisco) VALUES (" + I(ecf) + ", " + I(z) +
                    ", '3.1', '9990000000001', 'VRK', 'Desenvolvedor Teste', '00999000000191', " +
                    std::to_string(enviado) + ", " + recibo + ")");
        return int32_t(db->LastInsertId());
    }
    // A coupon of the printer printed on 2026-12-<dia>.
    void NovoCupomDoDia(int dia, const char* embarque, double tarifa, double taxa, double seguro, double pedagio) {
        const Passagem p = NovaPassagem(embarque, "F712", tarifa);
        // The charges are written over the ticket after it is created. Every ticket gets a ferry
        // of 3, so a ferry that slipped into the file would change the expected totalisers.
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET TaxaEmb = " + std::to_string(taxa) + ", Seguro = " +
                    std::to_string(seguro) + ", Pedagio = " + std::to_string(pedagio) + ", Balsa = 3 WHERE Id = " +
                    I(p.Id));
        // The sale has the same date whatever day is asked for; dia goes only into the coupon.
        const int32_t venda = NovaVenda(kF711, "2026-12-01");
        NovoCupom(venda, p.Id, ecf, "NULL", "'2026-12-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia) + "'",
                  "NULL", "'" + serial + "'");
    }
    std::string Transmitir(int32_t id) {
        // The 7 is the PDV given to the printer in SetUp, and the serial is that printer's too.
        return Chamar("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {serial, 7, id}).as_string().c_str();
    }
    std::string Estado(int32_t id) {
        // Gives sent flag, receipt and whether a sending time exists, joined by bars:
        // "1|REC-7103|1" after a success, "0||0" for an untouched row. A null receipt and an empty
        // one read the same.
        return Linha("SELECT Enviado, IFNULL(ReciboFisco, ''), DataHoraEnvioFisco IS NOT NULL FROM VRK.BlocoX WHERE "
                     "Id = " + I(id));
    }
    std::vector<std::string> ArquivosSalvos() const {
        std::vector<std::string> r;
        const std::string pasta = PastaInstancia() + "Redução Z";
        // Iterating over a folder that does not exist would throw, and a test may ask before the
        // first file is saved.
        if (!std::filesystem::exists(pasta)) return r;
        for (const auto& e : std::filesystem::directory_iterator(pasta)) r.push_back(e.path().string());
        return r;
    }
    static std::string I(int64_t v) { return std::to_string(v); }

    velumar::test::ParametrosRestaurados parametros{"velumar_pafecf_blocox"};
    // GoogleTest builds a new fixture object for each test, so the request count starts at zero
    // every time.
    FakeHttpServer fake;
    const CertificadoTeste certificado{"ostrevan_teste", "senha-ostrevan-71"};
    std::string serial;
    int32_t ecf = 0;
};

TEST_F(PAFECFTransmissaoTest, PendingDayBecomesItsSignedFileAndIsSentOnceWithItsReceipt) {
    // RS: 50.00 with a boarding fee of 5.00, 30.00, and a fare of 0 with a toll of 2.00;
    // SC: 40.00 with insurance of 1.50; every ticket has a ferry of 3.00 (no product).
    NovoCupomDoDia(3, "F711", 50, 5, 0, 0);
    NovoCupomDoDia(3, "F712", 40, 0, 1.5, 0);
    NovoCupomDoDia(3, "F713", 30, 0, 0, 0);
    NovoCupomDoDia(3, "F711", 0, 0, 0, 2);
    NovoCupomDoDia(4, "F711", 99, 0, 0, 0);  // another day: not in the file
    const int32_t id = NovaPendencia(3);
    fake.OnAnyOther([](const FakeRequest&) { return SoapResposta(kRecibo); });

    EXPECT_EQ(Transmitir(id), kSucesso);
    EXPECT_EQ(Estado(id), "1|REC-7103|1");
    // This stops the test at once if nothing arrived, since the checks below all read the last
    // request.
    ASSERT_EQ(fake.RequestCount(), 1u);
    const FakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Target, "/producao/wsDfeSiv/BlocoX.asmx?op=TransmitirArquivo");
    EXPECT_EQ(r.Header("Content-Type"), "application/soap+xml; charset=utf-8; action=\"" + fake.Url("/producao") +
                                            "/wsDfeSiv/TransmitirArquivo\"");
    const auto [entrada, xml] = EntradaEnviada(r);
    EXPECT_EQ(entrada, "TransmitirArquivo.xml");
    // Fares of 50.00 and 30.00 in one state stay separate totalisers, and the zero fare gets none
    // although its toll is still listed under I1. I1 keeps a value of 0.00 while its products add
    // up to 8.50. Comparing the whole string also fixes the order and shows that no ferry appears.
    EXPECT_EQ(Totalizadores(xml), "01T1200 50.00 [123 50.00;] 01T1200 30.00 [123 30.00;] 02T1200 40.00 [123 40.00;] "
                                  "I1 0.00 [124 5.00;126 2.00;125 1.50;] ");
    // The stored 3, 00000123, 2 and 127 come out zero-filled to 4, 9, 3 and 14 digits.
    for (const char* parte : {"<Ie>0007103000</Ie>", "<NumeroFabricacao>" , "<CRZ>0003</CRZ>", "<COO>000000123</COO>",
                              "<CRO>002</CRO>", "<VendaBrutaDiaria>00000000000127</VendaBrutaDiaria>",
                              "<DataReferencia>2026-12-03</DataReferencia>"})
        EXPECT_NE(xml.find(parte), std::string::npos) << parte;
    EXPECT_NE(xml.find(serial), std::string::npos);
    EXPECT_TRUE(certificado.Verifica(xml));
    std::string mexido = xml;
    // The searched text is five characters of tag and four digits, so offset 8 is the final 3.
    // Swapping one digit keeps the XML well formed and the same length, leaving the signature as
    // the only thing that can fail.
    mexido[mexido.find("<CRZ>0003") + 8] = '4';
    EXPECT_FALSE(certificado.Verifica(mexido));

    // The saved file holds the same bytes, then CR LF.
    std::string salvo;
    // The file is recognised by its content, because the folder may hold files of other attempts.
    for (const auto& f : ArquivosSalvos())
        if (velumar::test::LerArquivo(f) == xml + "\r\n") salvo = f;
    EXPECT_FALSE(salvo.empty()) << "no saved file equals the one sent";
    EXPECT_EQ(std::filesystem::path(salvo).filename().string().rfind("reducaoz_", 0), 0u);

    // A sent row is no longer pending: nothing generated, nothing sent.
    EXPECT_EQ(Transmitir(id), "");
    EXPECT_EQ(fake.RequestCount(), 1u);
    EXPECT_EQ(Estado(id), "1|REC-7103|1");
}

// The demo printer DM71000003's pending day of 01/12/2026 (db/seed/71_ecf.sql), put back
// to pending at the end.
TEST_F(PAFECFTransmissaoTest, DemoPendingDayIsSentWithATotaliserPerFareAndItsFeesUnderI1) {
    // Registered before the call, so the demo row is put back even when an assertion ends the test
    // early.
    Limpeza.push_back("UPDATE VRK.BlocoX SET Enviado = 0, ReciboFisco = NULL, DataHoraEnvioFisco = NULL WHERE Id = "
                      "71002");
    fake.OnAnyOther([](const FakeRequest&) { return SoapResposta(kRecibo); });
    // The printer is the demo agency 7101's: its own cashier sends the day.
    velumar::test::RpcClient caixa7101;
    // A copy of the usual operator with only the agency changed, used on a second connection so
    // the fixture's own login is untouched.
    platform::rpc::Principal principal = Operador;
    principal.Seccionamento_Id = 71001;
    principal.Seccionamento_Codigo = "7101";
    Conectar(caixa7101, principal);
    EXPECT_EQ(caixa7101.Call(Classe, "GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {"DM71000003", 2, 71002})
                  .Result.as_string(),
              kSucesso);
    caixa7101.Close();
    ASSERT_EQ(fake.RequestCount(), 1u);
    const auto [entrada, xml] = EntradaEnviada(fake.LastRequest());
    // No toll was charged on this day, so code 126 is absent here, unlike in the previous test.
    EXPECT_EQ(Totalizadores(xml), "01T1200 50.00 [123 50.00;] 01T1200 30.00 [123 30.00;] 02T1200 40.00 [123 40.00;] "
                                  "I1 0.00 [124 5.00;125 1.50;] ");
    EXPECT_TRUE(certificado.Verifica(xml));
    EXPECT_EQ(Estado(71002), "1|REC-7103|1");
}

TEST_F(PAFECFTransmissaoTest, AnyReplyWithoutAReceiptLeavesTheDayPendingAndCountsThePrintersFiles) {
    velumar::test::RefusingPort recusa;
    struct Caso {
        const char* nome;
        FakeResponse resposta;
        int outrasPendencias;  // of the same printer, added before the call
        std::string texto;
    };
    // Expected from 5 pending files on; the case with 4 has no extra text. From 9 on, aviso9 takes
    // its place.
    const std::string aviso5 = "\r\nVERIFIQUE COM O FORNECEDOR DO PROGRAMA A SOLUÇÃO DA PENDÊNCIA.";
    const std::string aviso9 = "\r\nA PARTIR DA 10ª TRANSMISSÃO PENDENTE, O SEU PROGRAMA SERÁ BLOQUEADO E SOMENTE "
                               "SERÁ LIBERADO APÓS TODAS AS TRANSMISSÕES SEREM REALIZADAS.\r\nVERIFIQUE URGENTEMENTE "
                               "COM O FORNECEDOR DO PROGRAMA A SOLUÇÃO DA PENDÊNCIA.";
    // The order of the cases matters, because the rows each one adds stay pending for the next: 1,
    // 1, 1+3=4, 4+1=5, 5+3=8, 8+1=9, 9+3=12. The HTTP 500 case carries a valid receipt in its
    // body, so it shows that a receipt is not accepted from a failed request.
    std::vector<Caso> casos = {
        {"rejection without receipt",
         SoapResposta("<Resposta><SituacaoProcessamentoCodigo>2</SituacaoProcessamentoCodigo><Mensagem>Rejeitado"
                      "</Mensagem></Resposta>"),
         0, Pendentes(1)},
        {"no Resposta", SoapResposta("<Retorno>ok</Retorno>"), 0, Pendentes(1)},
        {"empty result", SoapResposta(""), 3, Pendentes(4)},
        {"HTTP 500", SoapResposta(kRecibo, 500), 1, Pendentes(5, aviso5)},
        {"refused connection", {}, 3, Pendentes(8, aviso5)},
        {"no receipt, 9 pending", SoapResposta("<Resposta><Recibo></Recibo></Resposta>"), 1, Pendentes(9, aviso9)},
        {"no receipt, 12 pending", SoapResposta("<Resposta/>"), 3, Pendentes(12, aviso9)},
    };
    const int32_t id = NovaPendencia(1);
    NovaPendencia(2, "'REC-ANTIGO'", 1);  // sent: not counted
    // The cases add 11 rows in all, so the days run from 10 to 20: valid December dates that do
    // not meet days 1 and 2 above.
    int dia = 10;
    for (Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (int i = 0; i < c.outrasPendencias; ++i) NovaPendencia(dia++);
        // This case goes to a port that refuses connections, so its empty resposta is never
        // served.
        if (std::string(c.nome) == "refused connection")
            parametros.Definir("BlocoXURLProducao", recusa.Url(""));
        else
            parametros.Definir("BlocoXURLProducao", fake.Url("/producao"));
        fake.OnAnyOther([&](const FakeRequest&) { return c.resposta; });
        EXPECT_EQ(Transmitir(id), c.texto);
        // A failed attempt must leave no trace in the row: no flag, no receipt and no sending
        // time, so the same id can be tried again in the next round.
        EXPECT_EQ(Estado(id), "0||0");
    }
    // Each attempt saved its own file.
    EXPECT_EQ(ArquivosSalvos().size() >= 2, true);
}

TEST_F(PAFECFTransmissaoTest, RowsNotPendingAndMissingSettingsSendNothing) {
    fake.OnAnyOther([](const FakeRequest&) { return SoapResposta(kRecibo); });
    // A receipt that says the file was not generated leaves the row to send again.
    const int32_t naoGerado = NovaPendencia(5, "'Não gerado: sem certificado'", 1);
    EXPECT_EQ(Transmitir(naoGerado), kSucesso);
    EXPECT_EQ(Estado(naoGerado), "1|REC-7103|1");
    // An id with no row gets the same empty reply as a row already sent, not an error.
    EXPECT_EQ(Transmitir(987654321), "");
    EXPECT_EQ(fake.RequestCount(), 1u);

    const int32_t id = NovaPendencia(6);
    // Baseline for the count at the end, since the successful transmission above has already saved
    // a file.
    const size_t salvos = ArquivosSalvos().size();
    parametros.Remover("SenhaCertificadoOstrevan");
    EXPECT_EQ(Erro("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {serial, 7, id}),
              "Parametro não configurado: SenhaCertificadoOstrevan");
    parametros.Definir("SenhaCertificadoOstrevan", certificado.senha);
    // The password is back by now, so the missing address is the only cause left for this error.
    parametros.Remover("BlocoXURLProducao");
    EXPECT_EQ(Erro("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {serial, 7, id}),
              "URL não definida para: TTransmitirArquivoBlocoX");
    parametros.Definir("BlocoXURLProducao", fake.Url("/producao"));
    // It shares the valid certificate's password, so the file still opens and the refusal comes
    // from its validity date.
    const CertificadoTeste vencido("ostrevan_vencido", certificado.senha, -86400);
    std::filesystem::copy_file(vencido.pfx, PastaInstancia() + "ostrevan.pfx",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string erro = Erro("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {serial, 7, id});
    // Only the start is compared, because the rest of the message varies.
    EXPECT_EQ(erro.rfind("Data de Validade do Certificado já expirou: ", 0), 0u) << erro;
    EXPECT_EQ(fake.RequestCount(), 1u);
    EXPECT_EQ(Estado(id), "0||0");
    // The two files come from the attempts without an address and with the expired certificate, so
    // saving happens before either of those errors is raised.
    EXPECT_EQ(ArquivosSalvos().size(), salvos + 2) << "no file without the password; one for each later attempt";
    // The password never reaches the transmission log.
    EXPECT_EQ(velumar::test::LerArquivo(PastaInstancia() + "logReducaoZ.txt").find(certificado.senha),
              std::string::npos);
}

TEST_F(PAFECFTransmissaoTest, TwoTerminalsSendingOneRowReachTheServiceOnce) {
    NovoCupomDoDia(7, "F711", 50, 5, 0, 0);
    const int32_t id = NovaPendencia(7);
    fake.OnAnyOther([](const FakeRequest&) {
        // Holds the first request open long enough for the second call to arrive while the row is
        // still pending. Without the delay the calls could run one after the other, and the second
        // would simply find a sent row.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return SoapResposta(kRecibo);
    });
    velumar::test::RpcClient outro;
    Conectar(outro);
    auto enviar = [&](velumar::test::RpcClient& c) {
        return std::string(
            Chamar(c, "GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {serial, 7, id}).Result.as_string().c_str());
    };
    // The async policy forces a real thread for each call; a deferred one would run only inside
    // get, one after the other. Each thread uses its own connection.
    auto a = std::async(std::launch::async, [&] { return enviar(Pdv); });
    auto b = std::async(std::launch::async, [&] { return enviar(outro); });
    const std::string ra = a.get(), rb = b.get();
    outro.Close();
    // Either terminal may win, so both orders are accepted, but exactly one must get the success
    // text and the other an empty reply.
    EXPECT_EQ(ra + "|" + rb == std::string(kSucesso) + "|" || ra + "|" + rb == "|" + std::string(kSucesso), true)
        << ra << " / " << rb;
    EXPECT_EQ(fake.RequestCount(), 1u);
    EXPECT_EQ(Estado(id), "1|REC-7103|1");
}

}  // namespace
