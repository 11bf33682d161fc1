// The issue of a sale ticket's BP-e, the voucher conversion and the NFS-e data, over TCP
// against the private database and the fake BP-e service. Every test works on tickets of its
// own: copies of the demo tickets of agency 9701 (AC), each in a sale of its own, printed
// with the second version of the print data to get the packet a point of sale sends.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/KaUtils.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/report/Bitmap.h"
#include "platform/rpc/Marshal.h"
#include "support/ChaveRsaTeste.h"
#include "support/FakeBPeService.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using velumar::test::CenarioBPe;
using velumar::test::FakeBPeService;

// The instance folder of this program, prepared once on first use: the report layouts are copied
// in, replacing older copies, and a test private key is written under the certificate name. The
// entries of the report directory must be plain files, because copy_file fails on a subdirectory.
// The stream is a temporary, so the key file is closed before the path is returned.
const fs::path& EmissaoPasta() {
    static const fs::path pasta = [] {
        const fs::path p = velumar::test::CriarPastaInstancia("bpe_emissao");
        fs::create_directories(p / "Report");
        fs::create_directories(p / "certificados");
        for (const auto& e : fs::directory_iterator(VELUMAR_REPORT_DIR))
            fs::copy_file(e.path(), p / "Report" / e.path().filename(), fs::copy_options::overwrite_existing);
        static const ChaveRsaTeste chave;
        std::ofstream(p / "certificados" / "CERTIFICADO_00001.crt", std::ios::binary) << chave.privadaPem;
        return p;
    }();
    return pasta;
}

// A ten-character ticket number, a zero and nine random digits, such as "0483920175". The
// generator is seeded once per process. Nothing looks for a clash with existing tickets; the width
// of the range makes one unlikely.
std::string EmissaoNumero() {
    static std::mt19937_64 g{std::random_device{}()};
    // Nine digits: a ticket number fits an integer.
    std::string s = "0";
    for (int i = 0; i < 9; ++i) s += char('0' + g() % 10);
    return s;
}

// Today's lines of a log of the instance folder ("" for the issue log, "Logs/" for the
// conversion's).
std::string EmissaoLog(const std::string& pasta) {
    // The file name starts with the local date, as in 05_03_2026_Emissao_BPe.txt, so a test that
    // runs across midnight reads another file. A file that does not exist yet gives "", which lets
    // a test measure the log before anything has been written.
    const std::time_t agora = std::time(nullptr);
    char data[16];
    std::strftime(data, sizeof data, "%d_%m_%Y", std::localtime(&agora));
    std::ifstream f(EmissaoPasta() / pasta / (std::string(data) + "_Emissao_BPe.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Counts the PDF files anywhere below the instance folder. Tests compare the count before and
// after a call, so a print that overwrites an existing file does not show; where that matters the
// old file is removed first.
size_t EmissaoPdfs() {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(EmissaoPasta()))
        if (e.path().extension() == ".pdf") ++n;
    return n;
}

// The pictures of a PDF as bitmaps (0xRRGGBB, 1 = black or white only): each image stream's
// size, colour space and bits, inflated. A picture of another kind is left out.
std::vector<platform::report::Bitmap> EmissaoImagensPdf(const std::string& pdf) {
    std::vector<platform::report::Bitmap> r;
    static const std::regex largura("/Width (\\d+)"), altura("/Height (\\d+)"), bits("/BitsPerComponent (\\d+)");
    // Each image is found by its subtype entry. The text from the preceding " obj" to the
    // following "stream" is then taken as its dictionary, and the size, the bits and the filter
    // are read from there.
    for (size_t pos = pdf.find("/Subtype /Image"); pos != std::string::npos; pos = pdf.find("/Subtype /Image", pos + 1)) {
        const size_t inicio = pdf.rfind(" obj", pos), fluxo = pdf.find("stream", pos);
        if (inicio == std::string::npos || fluxo == std::string::npos) continue;
        const std::string dic = pdf.substr(inicio, fluxo - inicio);
        std::smatch w, h, b;
        if (!std::regex_search(dic, w, largura) || !std::regex_search(dic, h, altura) ||
            !std::regex_search(dic, b, bits) || dic.find("/FlateDecode") == std::string::npos)
            continue;
        // Skips the six letters of "stream" and the line end after it, CR LF or LF alone. One byte
        // too few or too many here and the data would not inflate.
        size_t dados = fluxo + 6;
        if (pdf[dados] == '\r') ++dados;
        if (pdf[dados] == '\n') ++dados;
        const int W = std::stoi(w[1]), H = std::stoi(h[1]), bpc = std::stoi(b[1]);
        const bool rgb = dic.find("/DeviceRGB") != std::string::npos;
        // Bytes in one row. One-bit rows are padded to a whole byte, so a width of 29 takes (29 +
        // 7) / 8 = 4 bytes. Otherwise each pixel takes three bytes in RGB and one in grey.
        const size_t linha = bpc == 1 ? size_t(W + 7) / 8 : size_t(W) * (rgb ? 3 : 1);
        std::string saida(linha * size_t(H), '\0');
        z_stream z{};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + dados));
        // The length entry of the stream is not read: the rest of the file is offered as input,
        // and inflate stops where the compressed data ends. The cast is needed because next_in is
        // usually declared without const; inflate does not write to its input.
        z.avail_in = uInt(pdf.size() - dados);
        z.next_out = reinterpret_cast<Bytef*>(saida.data());
        z.avail_out = uInt(saida.size());
        const int fim = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // The output buffer has exactly the size of the picture, so inflate may report Z_BUF_ERROR
        // once it is full. That is accepted as long as no room is left; a picture with too little
        // data is left out.
        if ((fim != Z_STREAM_END && fim != Z_BUF_ERROR) || z.avail_out != 0) continue;
        platform::report::Bitmap img;
        img.Width = W;
        img.Height = H;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto* l = reinterpret_cast<const unsigned char*>(saida.data()) + size_t(y) * linha;
                uint32_t px;
                // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted
                // by 5. A grey level is repeated in the three channels below, so 0x80 becomes
                // 0x808080.
                if (bpc == 1) px = (l[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFu : 0u;
                else if (rgb) px = uint32_t(l[x * 3]) << 16 | uint32_t(l[x * 3 + 1]) << 8 | l[x * 3 + 2];
                else px = uint32_t(l[x]) * 0x010101u;
                img.Pixels.push_back(px & 0xFFFFFFu);
            }
        r.push_back(std::move(img));
    }
    return r;
}

// What the fake service writes for the BP-e of the tickets `ids` (an SQL list or subquery).
std::vector<std::string> EmissaoLimpezaServico(const std::string& ids) {
    // The keys are reached through the sale items, so these statements must run while the item
    // rows still exist. The delete on ChaveAcesso wraps the list in a derived table, because MySQL
    // refuses to delete from a table that its own subquery reads directly.
    const std::string chaves = "(SELECT k.Id FROM BPe.ChaveAcesso k JOIN VRK.VendaItemBPe i ON i.ChaveAcesso = k.Chave "
                               "WHERE i.MSGPA50_Id IN " + ids + ")";
    // Run newest first: the keys go last.
    return {"DELETE FROM BPe.ChaveAcesso WHERE Id IN (SELECT Id FROM " + chaves + " x)",
            "DELETE FROM BPe.Transacao WHERE ChaveAcesso_Id IN " + chaves,
            "DELETE FROM BPe.BPE WHERE ChaveAcesso_Id IN " + chaves,
            "DELETE FROM BPe.Evento WHERE ChaveAcesso_Id IN " + chaves};
}

// Fixture for calls to the BP-e module with the fake service in place of the real one. A test
// makes a sale with NovaVenda, fetches its packets with Pacotes, may change them with Alterado,
// and sends them with Emitir. It then compares the answer, the database, the PDF files and the
// requests the service received.
class BPeEmissaoTest : public velumar::test::ServidorModuloTest {
protected:
    BPeEmissaoTest() : ServidorModuloTest("TSMBPe") {
        Operador.Seccionamento_Id = 97001;
        Operador.Seccionamento_Codigo = "9701";
    }
    void SetUp() override {
        // Prints and logs go to this program's instance folder, whatever another test set.
        SetExeFolder(EmissaoPasta().string() + "/");
        // The service's address and the issue settings are process-wide rows.
        trava = std::make_unique<velumar::test::TravaNomeada>("velumar_bpe_parametros");
        // A new service for each test, so the request counts start from zero and a test may
        // compare them with absolute numbers.
        servico = std::make_unique<FakeBPeService>(FakeBPeService::kTokenDemo, velumar::test::OpenTestDb());
        // Both environments point at the fake service, so the requests reach it whichever one the
        // database is configured for.
        parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        parametros.Definir("ApiBPeToken", FakeBPeService::kTokenDemo);
        parametros.Definir("AgenciaNaoEmiteVouher", "0");
        parametros.Definir("ImprimirReciboDeCompra", "1");
        parametros.Definir("ImprimeIntermediacaoCupomEmbarque", "0");
        ServidorModuloTest::SetUp();
        // The service is told the environment set in the database instead of assuming one, so the
        // tests work with either setting.
        servico->TipoAmbiente(std::stoi(Valor("SELECT Valor FROM Parametro WHERE Nome = 'BPeTipoAmbiente'")));
    }
    // After the base clean-up, a test also fails if the service turned a request away. The
    // scripted answer Rejeitado is another matter, since tests that use it pass this check as
    // well. The message calls front() on the list, which is evaluated just when the check fails
    // and the list therefore has an entry.
    void TearDown() override {
        ServidorModuloTest::TearDown();
        EXPECT_TRUE(servico->Recusas().empty()) << servico->Recusas().front();
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // Registers the removal of the row together with its insert. The clean-up runs newest first,
    // so rows inserted later, which may refer to this one, go before it.
    int32_t Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
        return id;
    }

    // The two lists run in parallel: Itens[i] is the BP-e item of Passagens[i], in the order of
    // the models given to NovaVenda.
    struct Venda {
        int32_t Id = 0;
        std::vector<int32_t> Passagens;
        std::vector<int32_t> Itens;
    };
    // A sale of its own holding copies of the demo tickets, each with a new number (and the
    // changes of `ajuste`, a SET list), its BP-e item and complement, paid in cash.
    Venda NovaVenda(const std::vector<int32_t>& modelos, const std::string& ajuste = "") {
        Venda v;
        v.Id = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, "
                       "Pessoa_Id_Vendedor, Usuarios_Id, Sistema) VALUES (1, 'Venda', 97001, CURDATE(), CURTIME(), "
                       "3001, 3002, 'VRK')",
                       "VRK.Venda");
        for (int32_t modelo : modelos) {
            // The agency is written as 9701 whatever the model holds, while CodAgExt is copied and
            // can be changed through `ajuste`. The number is new, so the copy does not share its
            // key with the model.
            const int32_t id = Inserir(
                "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, "
                "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, Operador, "
                "TipoBilh, Tipo, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, NumDoc, OrgExp, Venda, "
                "Hora, DataCaixa, Categ) SELECT Codigo, Empresa, Modelo, Serie, '" + EmissaoNumero() +
                    "', Linha, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, "
                    "Desemb, CodAgExt, '9701', Operador, TipoBilh, Tipo, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, "
                    "Balsa, NomePass, NumDoc, OrgExp, Venda, Hora, DataCaixa, Categ FROM DaROD.MSGPA50 WHERE Id = " +
                    std::to_string(modelo),
                "DaROD.MSGPA50");
            const std::string sid = std::to_string(id);
            // Applied before the item and the complement are inserted. The text goes into the
            // statement as it is, for example "TipoBilh = '27'".
            if (!ajuste.empty()) db->ExecSQL("UPDATE DaROD.MSGPA50 SET " + ajuste + " WHERE Id = " + sid);
            v.Passagens.push_back(id);
            v.Itens.push_back(Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" +
                                          std::to_string(v.Id) + ", " + sid + ")",
                                      "VRK.VendaItemBPe"));
            // Copies the complement by selecting the row of the model, so a model without one
            // produces a ticket without one and no error. The row is keyed by the ticket and not
            // by an Id of its own, which is why Inserir is not used and the delete is listed
            // below.
            db->ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaReal, TarifaTipo, DescontoValor, "
                        "IntermediacaoValor, ICMSPercentagem) SELECT " + sid +
                        ", TarifaReal, TarifaTipo, DescontoValor, IntermediacaoValor, ICMSPercentagem FROM "
                        "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(modelo));
            // These are registered after the delete of the ticket and so run before it. The
            // history needs that order, because its rows are found by joining on the ticket's
            // company, model, series and number.
            for (const std::string& l :
                 {"DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + sid,
                  "DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + sid,
                  "DELETE FROM VRK.BPeAgenteEmissaoVoucher WHERE MSGPA50_Id = " + sid,
                  "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod "
                  "AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + sid})
                Limpeza.push_back(l);
            // Registered after the item's own delete, so the lookup from item to key still works
            // when they run.
            for (const std::string& l : EmissaoLimpezaServico("(" + sid + ")")) Limpeza.push_back(l);
        }
        // One cash payment of 90.00 for the whole sale, however many tickets it holds.
        Inserir("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + std::to_string(v.Id) +
                    ", 'Dinheiro', 90.00)",
                "VRK.VendaPagamento");
        return v;
    }
    // The sale's print packets as a point of sale gets them.
    std::pair<json::value, json::value> Pacotes(const Venda& v) {
        // The packets show the sale as it is at the time of the call. Tests call this again after
        // an issue to get a packet that already carries the BP-e data.
        auto r = Pdv.Call("TSMVendas", "ImprimirVendaPassagemTEF_v2", {v.Id, 0, 1, json::array{}});
        EXPECT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
        return {r.Out.at(0), r.Out.at(1)};
    }
    // The session object sent with a call. The defaults are the agency that owns the test sales;
    // the refusal test passes another one to act from outside it.
    json::object Sessao(int32_t agencia = 97001, const char* codigo = "9701") {
        return json::object{{"Usuario_Id", 3002},         {"Usuario_Login", "admin"},
                            {"Seccionamento_Id", agencia}, {"Seccionamento_Codigo", codigo},
                            {"Seccionamento_Nome", "Agência Rio Branco"}, {"Funcionario_Codigo", "3001"},
                            {"Funcionario_NomeUsual", "Operador"}};
    }
    // The outcome of one issue call. Erro is empty when the server answered, and Resultado may be
    // false without any error, as with an insurance-only ticket, so tests look at the two
    // separately.
    struct Emissao {
        bool Resultado = false;
        std::string Erro;
        json::object Flags;
    };
    Emissao Emitir(const json::value& pacote, const json::value& pagamento, bool imprimir = true,
                   bool reimpressao = false, json::object sessao = {}, bool retransmitir = false) {
        Emissao e;
        try {
            // The arguments are positional. The last six are reprint, retransmission, two empty
            // texts for protocol and key, a zero and the print wish. An RpcError becomes text in
            // Erro so that a test can compare it; another kind of exception goes through and fails
            // the test.
            auto r = Pdv.Call(Classe, "GerarEmissaoBPe",
                              {pacote, pagamento, json::object{}, json::object{}, json::object{},
                               sessao.empty() ? Sessao() : sessao, reimpressao, retransmitir, "", "", 0, imprimir});
            e.Resultado = r.Result.as_bool();
            const json::object& o = r.Out.at(0).as_object();
            // The flags arrive either directly in the object or under "fields", and both forms are
            // accepted.
            e.Flags = o.contains("fields") ? o.at("fields").as_object() : o;
        } catch (const velumar::test::RpcError& x) {
            e.Erro = x.Message;
        }
        return e;
    }
    // Lists the flags that are set in a fixed order, not that of the answer, so the result can be
    // compared with one string. A flag missing from the answer counts as not set.
    static std::string Flags(const json::object& f) {
        std::string s;
        for (const char* n : {"ImprimeSeguroViagem", "ImprimePrimeiraVia", "ImprimeSegundaVia", "ImprimeReciboDeCompra"})
            if (f.contains(n) && f.at(n).as_bool()) s += std::string(s.empty() ? "" : ",") + n;
        return s;
    }
    // The first row of a packet replaced by field values.
    static json::value Alterado(const json::value& pacote, std::vector<std::pair<std::string, platform::Variant>> m) {
        // Works on a copy, since the decoded packet is shared and constant. The packet must have a
        // row, and the field names must exist in it, because the index found is used without a
        // check. The database is not touched, so this can make a packet that disagrees with the
        // stored ticket.
        auto p = velumar::test::PacoteDe(pacote);
        platform::DataPacket c(*p);
        for (auto& [campo, valor] : m) c.Row(0)[size_t(c.FieldIndexOf(campo))] = valor;
        return platform::rpc::PacketToJson(std::make_shared<const platform::DataPacket>(std::move(c)));
    }
    // Keeps the columns and drops the rows, so the server gets a well-formed packet with nothing
    // in it.
    static json::value SemLinhas(const json::value& pacote) {
        auto p = velumar::test::PacoteDe(pacote);
        platform::DataPacket c;
        for (const auto& f : p->Fields()) c.AddField(f);
        return platform::rpc::PacketToJson(std::make_shared<const platform::DataPacket>(std::move(c)));
    }

    // Members are destroyed in reverse order: the service first, then the settings, then the lock.
    // Changing the order of these declarations would let another program take the lock while the
    // changed settings were still in place.
    std::unique_ptr<velumar::test::TravaNomeada> trava;
    velumar::test::ParametrosRestaurados parametros;  // put back before the lock goes
    std::unique_ptr<FakeBPeService> servico;
};

// ---- Issue of a sale ticket ---------------------------------------------------------------

TEST_F(BPeEmissaoTest, ABPeTicketIsSentUnderItsItemAndTheFlagsFollowTheReply) {
    struct Caso {
        const char* nome;
        CenarioBPe cenario;
        bool imprimir;
        bool resultado;
        const char* flags;
        const char* erro;
    };
    // The result follows printing and not authorisation: an authorised ticket with no print wanted
    // returns false and sets no flag. Contingency returns true and asks for the first copy even
    // then. An error of "*" accepts whatever text comes, as long as there is one.
    const std::vector<Caso> casos = {
        {"authorised, print wanted", CenarioBPe::Autorizado, true, true,
         "ImprimePrimeiraVia,ImprimeSegundaVia,ImprimeReciboDeCompra", ""},
        {"authorised, no print", CenarioBPe::Autorizado, false, false, "", ""},
        {"contingency, no print", CenarioBPe::Contingencia, false, true, "ImprimePrimeiraVia", ""},
        {"refused", CenarioBPe::Rejeitado, true, false, "", "*"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servico->Cenario("emitir", c.cenario);
        // A new sale for each case, because a ticket already issued would not be sent a second
        // time.
        const Venda v = NovaVenda({52001});
        const auto [pacote, pagamento] = Pacotes(v);
        const size_t antes = servico->Contar("emitir");
        const Emissao e = Emitir(pacote, pagamento, c.imprimir);
        // The service lives through the loop, so the count is taken as a difference.
        EXPECT_EQ(servico->Contar("emitir") - antes, 1u);
        const auto corpo = json::parse(servico->Requests().back().Body).as_object();
        // The request is identified by the id of the sale item, not by that of the ticket.
        EXPECT_EQ(corpo.at("id").as_int64(), v.Itens[0]);
        if (*c.erro) {
            EXPECT_NE(e.Erro, "");
            // A refusal must leave the item without a key, so the ticket still counts as not
            // issued.
            EXPECT_EQ(Valor("SELECT ChaveAcesso FROM VendaItemBPe WHERE Id = " + std::to_string(v.Itens[0])), "<null>");
            continue;
        }
        EXPECT_EQ(e.Erro, "");
        EXPECT_EQ(e.Resultado, c.resultado);
        EXPECT_EQ(Flags(e.Flags), c.flags);
        EXPECT_NE(Valor("SELECT ChaveAcesso FROM VendaItemBPe WHERE Id = " + std::to_string(v.Itens[0])), "<null>");
    }
}

// An issued BP-e is not sent again by a plain call (nothing printed without Imprimir); a
// retransmission sends it again.
TEST_F(BPeEmissaoTest, AnIssuedTicketIsSentAgainOnlyWhenRetransmitted) {
    const Venda v = NovaVenda({52001});
    const auto [pacote, pagamento] = Pacotes(v);
    ASSERT_EQ(Emitir(pacote, pagamento).Erro, "");
    // Fetched again after the issue, so the packet shows the ticket as issued. The PDF count is
    // also taken from here, which leaves the print of the first issue out of it.
    const auto [emitido, pagamento2] = Pacotes(v);
    const size_t pdfs = EmissaoPdfs();
    const Emissao de_novo = Emitir(emitido, pagamento2, false);
    EXPECT_EQ(de_novo.Erro, "");
    EXPECT_EQ(Flags(de_novo.Flags), "");
    EXPECT_EQ(servico->Contar("emitir"), 1u);
    EXPECT_EQ(EmissaoPdfs(), pdfs);
    // Same packet as before; the retransmission argument alone makes the difference, and the count
    // of requests goes from 1 to 2.
    const Emissao retransmitido = Emitir(emitido, pagamento2, true, false, {}, true);
    EXPECT_EQ(retransmitido.Erro, "");
    EXPECT_TRUE(retransmitido.Resultado);
    EXPECT_EQ(servico->Contar("emitir"), 2u);
}

// After the issue the ticket's packets carry the text of its QR code, and the DABPE the
// server prints (a reprint, or an issue asked again of the issued BP-e) draws that text, is
// named in the answer and is one file: the key's, never a second one under the ticket's id.
TEST_F(BPeEmissaoTest, TheIssuedBPeCarriesItsQRCodeAndEveryPrintOfItIsTheSameNamedDABPE) {
    const Venda v = NovaVenda({52001});
    const auto [pacote, pagamento] = Pacotes(v);
    ASSERT_EQ(Emitir(pacote, pagamento).Erro, "");
    const std::string item = std::to_string(v.Itens[0]);
    const std::string chave = Valor("SELECT ChaveAcesso FROM VRK.VendaItemBPe WHERE Id = " + item);
    const std::string protocolo = Valor("SELECT Protocolo FROM VRK.VendaItemBPe WHERE Id = " + item);
    const int32_t ambiente = std::stoi(Valor("SELECT Valor FROM Parametro WHERE Nome = 'BPeTipoAmbiente'"));
    // The state of the trip's start (AC) consults BP-e at its own address.
    const std::string qr = TextoQRCodeBPe("https://bpe.exemplo.invalid/ac/qrcode", chave, ambiente);
    // Fixes the form of the text against a literal, so the comparisons below do not rest just on
    // the function that builds it.
    EXPECT_EQ(qr, "https://bpe.exemplo.invalid/ac/qrcode?chBPe=" + chave + "&tpAmb=" + std::to_string(ambiente));
    for (const char* metodo : {"BPe_CarregarDadosPassagem", "BPe_CarregarDadosPassagemPagamentoRateio"}) {
        auto r = Pdv.Call(Classe, metodo, {v.Passagens[0]});
        auto p = velumar::test::PacoteDe(r.Out.at(0));
        ASSERT_EQ(p->RowCount(), 1u) << metodo;
        EXPECT_EQ(p->Value(0, "URLQRCode").AsString(), qr) << metodo;
    }
    {
        // The sale's print data carries the same text.
        platform::Query q(db.get());
        q.Open("CALL VRK.Proc_ConsDadosVendaBPe('" + std::to_string(v.Id) + "')");
        ASSERT_FALSE(q.IsEmpty());
        EXPECT_EQ(q.FieldByName("URLQRCode").AsString(), qr);
    }

    // Relative to the instance folder, as the answer is expected to name it. The path after it is
    // the one that must not appear, a second file named by the ticket id.
    const fs::path arquivo = "Impressos/DABPE_" + chave + ".pdf";
    const fs::path porId = EmissaoPasta() / "Impressos" / ("DABPE_" + std::to_string(v.Passagens[0]) + ".pdf");
    std::error_code ec;
    const auto [emitido, pagamento2] = Pacotes(v);
    struct Caso {
        const char* nome;
        bool reimpressao;
        std::string protocolo, chave;
    };
    // The two ways to print an issued ticket again: a reprint that names protocol and key, and a
    // plain issue call that leaves both empty.
    for (const Caso& c : {Caso{"reprint with key and protocol", true, protocolo, chave},
                          Caso{"issue asked again", false, "", ""}}) {
        SCOPED_TRACE(c.nome);
        // Without this a second print would overwrite the file and leave the count unchanged. With
        // it, a difference of exactly 1 shows that the file was written and that no other was
        // added. The error code keeps a missing file from throwing.
        fs::remove(EmissaoPasta() / arquivo, ec);
        const size_t pdfs = EmissaoPdfs();
        // Called directly because Emitir always sends an empty protocol and key.
        auto r = Pdv.Call(Classe, "GerarEmissaoBPe",
                          {emitido, pagamento2, json::object{}, json::object{}, json::object{}, Sessao(),
                           c.reimpressao, false, c.protocolo, c.chave, 0, true});
        EXPECT_TRUE(r.Result.as_bool()) << "a DABPE was printed";
        const json::object& o = r.Out.at(0).as_object();
        const json::object& f = o.contains("fields") ? o.at("fields").as_object() : o;
        EXPECT_EQ(f.at("ArquivoDABPe").as_string(), arquivo.string());
        EXPECT_EQ(EmissaoPdfs() - pdfs, 1u);
        EXPECT_FALSE(fs::exists(porId));
        std::ifstream in(EmissaoPasta() / arquivo, std::ios::binary);
        const std::string pdf{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(pdf.empty());
        // Draws the expected code and looks for an equal picture in the PDF, in size and pixel by
        // pixel. The code in the document must therefore have the same scale and margin, not just
        // the same text.
        platform::report::Bitmap esperado = platform::report::QrCode(qr, 2);
        bool achado = false;
        for (const auto& img : EmissaoImagensPdf(pdf))
            achado = achado || (img.Width == esperado.Width && img.Height == esperado.Height &&
                                img.Pixels == esperado.Pixels);
        EXPECT_TRUE(achado) << "no picture of the PDF is the QR code of " << qr;
    }
    // Still the one request of the first issue: neither print went back to the service.
    EXPECT_EQ(servico->Contar("emitir"), 1u);
}

// Shows two ways for a call to end without a request. An insurance-only ticket, type 27, is
// answered with its own flag and no error, and four inconsistent inputs are refused with an error.
// The request count is checked once at the end and covers both parts.
TEST_F(BPeEmissaoTest, InsuranceOnlyFlagsItsPrintAndBadInputIsRefusedBeforeAnythingIsSent) {
    const Venda seguro = NovaVenda({52001}, "TipoBilh = '27'");
    const auto [ps, pg] = Pacotes(seguro);
    // The log of the day is shared with the other tests, so its length is noted and just the text
    // added by this call is searched.
    const size_t inicio = EmissaoLog("").size();
    const Emissao e = Emitir(ps, pg);
    EXPECT_EQ(e.Erro, "");
    EXPECT_FALSE(e.Resultado);
    EXPECT_EQ(Flags(e.Flags), "ImprimeSeguroViagem");
    const std::string log = EmissaoLog("").substr(inicio);
    const size_t tipo = log.find("admin: Tipo do bilhete: 27\n");
    ASSERT_NE(tipo, std::string::npos) << log;
    // Searching from the position of the type line makes sure that these lines come after it.
    EXPECT_NE(log.find("admin: Seguro viagem\n", tipo), std::string::npos) << log;
    EXPECT_NE(log.find("admin: Fim\n", tipo), std::string::npos) << log;

    const Venda v = NovaVenda({52001});
    const Venda outra = NovaVenda({52001});
    const auto [pacote, pagamento] = Pacotes(v);
    struct Caso {
        const char* nome;
        json::value pacote;
        json::object sessao;
        const char* erro;
    };
    // Each case breaks one link: no ticket at all, an item that belongs to another sale, a ticket
    // id other than the one printed, and a session of another agency. Where the text is "*", any
    // error will do.
    const std::vector<Caso> casos = {
        {"empty packet", SemLinhas(pacote), {}, "Não foi encontrado a passagem para transmitir ao fisco: ///"},
        {"item of another ticket", Alterado(pacote, {{"VendaItem_Id", platform::Variant(int64_t(outra.Itens[0]))}}), {},
         "Passagem não confere com o item de venda BP-e."},
        {"ticket of another agency's sale", Alterado(pacote, {{"Id", platform::Variant(int64_t(52))}}), {}, "*"},
        {"another agency's session", pacote, Sessao(1, "0001"), "*"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Emissao r = Emitir(c.pacote, pagamento, true, false, c.sessao);
        if (std::string(c.erro) == "*")
            EXPECT_NE(r.Erro, "");
        else
            EXPECT_EQ(r.Erro, c.erro);
    }
    EXPECT_EQ(servico->Contar("emitir"), 0u);
}

// The demo configuration issues BP-e at boarding, and the company issues them at agency 9701:
// a voucher boarding there is stopped; boarding in SC it is printed.
TEST_F(BPeEmissaoTest, ASingleVoucherIsStoppedByTheGateOrPrintedOnTheServerAndQueuedOnce) {
    const Venda v = NovaVenda({97011});
    const auto [pacote, pagamento] = Pacotes(v);
    const std::string fila = "SELECT COUNT(*) FROM VRK.BPeAgenteEmissaoVoucher WHERE MSGPA50_Id = " +
                             std::to_string(v.Passagens[0]);
    // Counted before the first call and kept for the second, so the difference of 1 further down
    // also shows that the stopped call wrote nothing.
    size_t pdfs = EmissaoPdfs();
    // Being stopped is not an error: the call answers normally with no result, no flag, no file
    // and no queue entry.
    const Emissao parada = Emitir(pacote, pagamento);
    ASSERT_EQ(parada.Erro, "");
    EXPECT_FALSE(parada.Resultado);
    EXPECT_EQ(Flags(parada.Flags), "");
    EXPECT_EQ(EmissaoPdfs(), pdfs);
    EXPECT_EQ(Valor(fila), "0");

    // The boarding state is changed in the packet alone, while the stored ticket stays in AC. The
    // one file and the one queue entry checked below come from this call, and no request goes to
    // the fiscal service.
    const Emissao e = Emitir(Alterado(pacote, {{"Embarque_UF", platform::Variant("SC")}}), pagamento);
    ASSERT_EQ(e.Erro, "");
    EXPECT_EQ(EmissaoPdfs() - pdfs, 1u);
    EXPECT_EQ(Flags(e.Flags), "ImprimeSegundaVia");
    EXPECT_FALSE(e.Resultado);
    EXPECT_EQ(Valor(fila), "1");
    EXPECT_EQ(servico->Contar("emitir"), 0u);
}

// Covers the two roles a row of a multi-leg trip can have. A packet headed by the group row asks
// the caller to print both copies and writes no PDF on the server; a single leg row sets no flag
// and leaves its ticket in the queue.
TEST_F(BPeEmissaoTest, AMultiLegGroupRowListsItsLegsAndALegRowIsQueued) {
    const Venda v = NovaVenda({52021, 52022});
    const auto [pacote, pagamento] = Pacotes(v);
    auto p = velumar::test::PacoteDe(pacote);
    // The group row first, then its two legs and a leg of another group.
    platform::DataPacket grupo;
    for (const auto& f : p->Fields()) grupo.AddField(f);
    const size_t trecho = p->FieldIndexOf("VendaTrecho_Id"), agrupada = p->FieldIndexOf("VendaTrecho_Agrupada");
    // Copies row `i` of the printed packet with another leg group and group mark. Boarding is set
    // to SC, where a voucher is not stopped at the gate.
    auto linha = [&](size_t i, int64_t t, bool g) {
        std::vector<platform::Variant> r(p->Row(i).begin(), p->Row(i).end());
        r[trecho] = platform::Variant(t);
        r[agrupada] = platform::Variant(g);
        r[p->FieldIndexOf("Embarque_UF")] = platform::Variant("SC");
        grupo.AppendRow(std::move(r));
    };
    linha(0, 7, true);
    linha(0, 7, false);
    linha(1, 8, false);
    linha(1, 7, false);
    const json::value pacoteGrupo = platform::rpc::PacketToJson(std::make_shared<const platform::DataPacket>(grupo));
    const size_t pdfs = EmissaoPdfs();
    const Emissao e = Emitir(pacoteGrupo, pagamento);
    ASSERT_EQ(e.Erro, "");
    EXPECT_TRUE(e.Resultado);
    EXPECT_EQ(Flags(e.Flags), "ImprimePrimeiraVia,ImprimeSegundaVia");
    EXPECT_EQ(EmissaoPdfs(), pdfs);

    // The same ticket as a leg row, without its group row in front. The queue is counted after
    // both calls, so the entry must exist once in total.
    const Emissao perna = Emitir(Alterado(pacote, {{"VendaTrecho_Id", platform::Variant(int64_t(7))},
                                                   {"VendaTrecho_Agrupada", platform::Variant(false)},
                                                   {"Embarque_UF", platform::Variant("SC")}}),
                                 pagamento);
    ASSERT_EQ(perna.Erro, "");
    EXPECT_EQ(Flags(perna.Flags), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.BPeAgenteEmissaoVoucher WHERE MSGPA50_Id = " +
                    std::to_string(v.Passagens[0])),
              "1");
}

TEST_F(BPeEmissaoTest, AReprintInContingencyPrintsTwiceOnTheServer) {
    const Venda v = NovaVenda({52001});
    // An issued BP-e in contingency: the 35th digit of its key is 2.
    const std::string chave = "1226120451234500011063001000" + EmissaoNumero().substr(4, 6) + "2" + "12345678" + "9";
    // The 28 fixed digits and six random ones place the 2 in position 35, and nine more bring the
    // key to 44. Key and contingency time are written straight to the item, so the ticket counts
    // as issued without the service taking part.
    db->ExecSQL("UPDATE VRK.VendaItemBPe SET ChaveAcesso = '" + chave.substr(0, 44) +
                "', DataHoraContingencia = NOW() WHERE Id = " + std::to_string(v.Itens[0]));
    // Fetched after the update, so that the packet carries the key and the contingency.
    const auto [pacote, pagamento] = Pacotes(v);
    const size_t pdfs = EmissaoPdfs();
    const Emissao e = Emitir(pacote, pagamento, true, true);
    ASSERT_EQ(e.Erro, "");
    EXPECT_EQ(EmissaoPdfs() - pdfs, 2u);
    EXPECT_EQ(servico->Contar("emitir"), 0u);
    EXPECT_EQ(Flags(e.Flags), "ImprimeSegundaVia,ImprimeReciboDeCompra");
}

// ---- Voucher conversion ---------------------------------------------------------------------

class BPeConversaoTest : public BPeEmissaoTest {
protected:
    // What a conversion answers. BPe is the id of the issued ticket, which is the same as the one
    // given when that is no voucher. Mensagem may also have text on success, for example a warning
    // about the agency's registration.
    struct Conversao {
        bool Resultado = false;
        int32_t BPe = 0;
        std::string Mensagem;
    };
    // Uses the client of the fixture unless another is given, which the test with two sessions
    // needs. A refusal by the service comes back in the result and message, so nothing is caught
    // here.
    Conversao Converter(int32_t voucher, velumar::test::RpcClient* cliente = nullptr) {
        auto r = (cliente ? *cliente : Pdv).Call(Classe, "BPe_GerarEmissaoFisco", {voucher, Sessao()});
        return {r.Result.as_bool(), int32_t(r.Out.at(0).to_number<int64_t>()), std::string(r.Out.at(1).as_string())};
    }
    // A copy of voucher 52011 with its discount receipt and line prefix.
    int32_t NovoVoucher(const std::string& ajuste = "") {
        const Venda v = NovaVenda({52011}, ajuste);
        const int32_t id = v.Passagens[0];
        // The number was drawn by NovaVenda, so it is read back: discount items are tied to a
        // ticket by company, model, series and number, not by its id. For the same reason `ajuste`
        // should leave those columns as they are.
        const std::string bilhete = Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        const int32_t recibo = Inserir("INSERT INTO DaROD.Desconto (DataGravacao, Nome) VALUES (CURDATE(), 'Teste')",
                                       "DaROD.Desconto");
        Inserir("INSERT INTO DaROD.DescontoItem (Desconto_Id, Tipo, ValorDesconto, Empresa, Modelo, Serie, Bilhete) "
                "VALUES (" + std::to_string(recibo) + ", 'Promocional', 10.00, '00001', 'VOUCHER', '1', '" + bilhete +
                    "')",
                "DaROD.DescontoItem");
        Inserir("INSERT INTO VRK.PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) VALUES (" + std::to_string(id) +
                    ", 97001, 'AC-9700-01')",
                "VRK.PassagemLinhaPrefixo");
        // Registered last and so run first, while the voucher and its links are still there.
        LimparConversoes(id);
        return id;
    }
    // What a conversion of the voucher makes goes after the test.
    void LimparConversoes(int32_t voucher) {
        const std::string v = std::to_string(voucher);
        // A subquery and not a list of ids, because the converted tickets do not exist yet. It is
        // evaluated when the clean-up runs and then finds whatever the conversion has linked to
        // the voucher.
        const std::string novos = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Tipo = 10 AND "
                                  "Passagem_Id_Principal = " + v + ")";
        // Run newest first: the link goes last, the rows it names before it.
        for (const std::string& s :
             {"DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + v,
              "DELETE FROM DaROD.MSGPA50 WHERE Id IN " + novos,
              "DELETE FROM VRK.BPeComplemento WHERE Passagem_Id IN " + novos,
              "DELETE FROM VRK.PassagemLinhaPrefixo WHERE Passagem_Id IN " + novos,
              "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + novos,
              "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + novos,
              "DELETE d, di FROM DaROD.MSGPA50 p JOIN DaROD.DescontoItem di ON di.Empresa = p.Codigo AND di.Modelo = "
              "TRIM(p.Modelo) AND di.Serie = TRIM(p.Serie) AND di.Bilhete = p.Bilhete LEFT JOIN DaROD.Desconto d ON "
              "d.Id = di.Desconto_Id WHERE p.Id IN " + novos,
              "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
              "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id IN " + novos})
            Limpeza.push_back(s);
        // Added after the deletes above, so the service's rows go while the items that lead to
        // their keys still exist.
        for (const std::string& s : EmissaoLimpezaServico(novos)) Limpeza.push_back(s);
    }
    int Contar(const std::string& tabela, const std::string& onde) {
        return std::stoi(Valor("SELECT COUNT(*) FROM " + tabela + " WHERE " + onde));
    }
    // The discount items of a ticket's key (kept apart from the ticket row, which may go).
    std::string ChaveDesconto(int32_t id) {
        // Builds a ready condition, such as Empresa = '00001' AND Modelo = 'BPE9701AC' followed by
        // series and number. It has to be taken while the ticket row exists; afterwards it still
        // finds the discount items.
        return Valor("SELECT CONCAT('Empresa = ''', Codigo, ''' AND Modelo = ''', TRIM(Modelo), ''' AND Serie = ''', "
                     "TRIM(Serie), ''' AND Bilhete = ''', Bilhete, '''') FROM DaROD.MSGPA50 WHERE Id = " +
                     std::to_string(id));
    }
    // Rows of a converted ticket's copies: item, complement, line prefix, discount items.
    std::string Copias(int32_t novo, const std::string& chaveDesconto) {
        // One digit per kind of copy, in the order listed above: "1111" means one row of each, and
        // "0000" that nothing is left.
        const std::string n = std::to_string(novo);
        return std::to_string(Contar("VRK.VendaItemBPe", "MSGPA50_Id = " + n)) +
               std::to_string(Contar("DaROD.MSGPA50Complemento", "MSGPA50_Id = " + n)) +
               std::to_string(Contar("VRK.PassagemLinhaPrefixo", "Passagem_Id = " + n)) +
               std::to_string(Contar("DaROD.DescontoItem", chaveDesconto));
    }
};

// Follows a voucher through the whole conversion: the new ticket and its copies, the link, the
// request sent, the history of both tickets and the log. A second call must then answer with the
// same ticket and send nothing.
TEST_F(BPeConversaoTest, AVoucherIsConvertedIssuedAndThenFoundAgain) {
    const int32_t voucher = NovoVoucher();
    const Conversao c = Converter(voucher);
    ASSERT_TRUE(c.Resultado) << c.Mensagem;
    ASSERT_NE(c.BPe, voucher);
    const std::string n = std::to_string(c.BPe);
    // The converted ticket has a model and type of its own, while the voucher stays in the table
    // with its situation changed to "E".
    EXPECT_EQ(Valor("SELECT CONCAT(TRIM(Modelo), '|', TipoBilh) FROM DaROD.MSGPA50 WHERE Id = " + n), "BPE9701AC|01");
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(voucher)), "E");
    EXPECT_EQ(Contar("VRK.PassagemVinculo", "Tipo = 10 AND Passagem_Id_Principal = " + std::to_string(voucher) +
                                                " AND Passagem_Id_Vinculada = " + n),
              1);
    EXPECT_EQ(Copias(c.BPe, ChaveDesconto(c.BPe)), "1111");
    EXPECT_NE(Valor("SELECT ChaveAcesso FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + n), "<null>");
    const auto corpo = json::parse(servico->Requests().back().Body).as_object();
    // The request carries the item of the new ticket, not that of the voucher.
    EXPECT_EQ(std::to_string(corpo.at("id").as_int64()), Valor("SELECT Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + n));
    // The issuer is the company's BP-e registration for the origin agency (its address and
    // tax codes, not the selling agency's place), and the route is the line's.
    const std::pair<const char*, json::value> documento[] = {
        {"/emitente/cnpj", "12345678000195"},
        {"/emitente/inscricao_estadual", "110042490114"},
        {"/emitente/nome_ou_razao_social", "Viacao Demonstracao Ltda"},
        {"/emitente/cnae", 4922101},
        {"/emitente/codigo_regime_tributario", 3},
        {"/emitente/termo_de_autorizacao_de_servico_regular", "TAR-0001"},
        {"/emitente/endereco/logradouro", "Praca da Se"},
        {"/emitente/endereco/numero", 100},
        {"/emitente/endereco/bairro", "Se"},
        {"/emitente/endereco/cep", "01001-000"},
        {"/emitente/endereco/nome_municipio", "Sao Paulo"},
        {"/emitente/endereco/codigo_municipio", "3550308"},
        {"/emitente/endereco/uf", "SP"},
        {"/viagem/descricao_percurso", "Agencia Rio Branco x Agencia Cruzeiro do Sul"},
    };
    // The field names are JSON pointers into the "informacoes" part of the body. A path that is
    // missing throws and ends the test.
    for (const auto& [campo, esperado] : documento)
        EXPECT_EQ(corpo.at("informacoes").at_pointer(campo), esperado) << campo;
    // Each ticket's history names the other one's key.
    auto historico = [&](int32_t id) {
        // The highest cOrdem is the latest entry of the ticket's history, here the one written by
        // the conversion.
        return Valor("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                     "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " +
                     std::to_string(id) + " ORDER BY h.cOrdem DESC LIMIT 1");
    };
    EXPECT_NE(historico(c.BPe).find("( Antiga ) \r\n  Empresa....: 00001\r\n  Modelo.....: VOUCHER"), std::string::npos)
        << historico(c.BPe);
    EXPECT_NE(historico(voucher).find("( Nova ) \r\n  Empresa....: 00001\r\n  Modelo.....: BPE9701AC"),
              std::string::npos)
        << historico(voucher);

    // The conversion's own log: each step timed in tenths of a second, a decimal comma.
    const std::string log = EmissaoLog("Logs");
    EXPECT_NE(log.find("admin: Gerar clone do MSGPA50"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("admin: Tempo: [0-9]+,[0-9]s"))) << log.substr(0, 400);

    // Noted before the repeated call, so that the comparison afterwards shows it sent no request.
    const size_t enviados = servico->Contar("emitir");
    const Conversao de_novo = Converter(voucher);
    EXPECT_TRUE(de_novo.Resultado);
    EXPECT_EQ(de_novo.BPe, c.BPe);
    EXPECT_EQ(servico->Contar("emitir"), enviados);
}

TEST_F(BPeConversaoTest, ARefusedIssueKeepsTheConversionAndTheNextCallRepairsItWithoutOrphans) {
    // A seat of its own: the repair puts the voucher back in use under the seat guard, and the
    // fixture's other vouchers stand on the model ticket's seat.
    const int32_t voucher = NovoVoucher("Poltrona = '41'");
    servico->Cenario("emitir", CenarioBPe::Rejeitado);
    const Conversao recusada = Converter(voucher);
    EXPECT_FALSE(recusada.Resultado);
    // rfind with position 0 tests the beginning alone; the text after it comes from the service's
    // refusal and is left open.
    EXPECT_EQ(recusada.Mensagem.rfind("Problemas ao gerar emissão: Problemas ao emitir BP-e ao fisco: ", 0), 0u)
        << recusada.Mensagem;
    // The refusal does not undo the conversion: the voucher stays at "E", and the new ticket
    // remains with its link and copies until the next call deals with it.
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(voucher)), "E");
    const int32_t falho = std::stoi(Valor("SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Tipo = 10 AND "
                                          "Passagem_Id_Principal = " + std::to_string(voucher)));
    // Taken now because the next conversion removes this ticket, and the key could not be read
    // from its row any more.
    const std::string chaveFalho = ChaveDesconto(falho);
    EXPECT_EQ(Copias(falho, chaveFalho), "1111");

    // An issue in contingency is enough for the conversion to succeed.
    servico->Cenario("emitir", CenarioBPe::Contingencia);
    const Conversao reparada = Converter(voucher);
    ASSERT_TRUE(reparada.Resultado) << reparada.Mensagem;
    // The repair makes a new ticket instead of reusing the failed one. The old row, its four kinds
    // of copies and its link must be gone, so exactly one link remains for the voucher.
    EXPECT_NE(reparada.BPe, falho);
    EXPECT_EQ(Contar("DaROD.MSGPA50", "Id = " + std::to_string(falho)), 0);
    EXPECT_EQ(Copias(falho, chaveFalho), "0000");
    EXPECT_EQ(Copias(reparada.BPe, ChaveDesconto(reparada.BPe)), "1111");
    EXPECT_EQ(Contar("VRK.PassagemVinculo", "Tipo = 10 AND Passagem_Id_Principal = " + std::to_string(voucher)), 1);
}

TEST_F(BPeConversaoTest, WhatCannotBeConvertedAndWhatIsIssuedUnderItsOwnId) {
    // An id of zero is answered with a message and no exception.
    EXPECT_EQ(Converter(0).Mensagem, "Problemas ao gerar emissão ao fisco Voucher Id = 0");
    // A cancelled voucher is refused for its situation before anything is sent, which the request
    // count confirms.
    const int32_t cancelado = NovoVoucher("SitBilh = 'C'");
    const Conversao c = Converter(cancelado);
    EXPECT_FALSE(c.Resultado);
    EXPECT_EQ(c.Mensagem, "Problemas ao gerar emissão: A Passagem informada deve estar com situação \"N\".");
    EXPECT_EQ(servico->Contar("emitir"), 0u);

    // A ticket that is no voucher: issued as it stands, nothing copied or linked.
    const Venda v = NovaVenda({52001});
    // The answer gives back the id that was passed in, and the key is written to the ticket's
    // existing item.
    const Conversao proprio = Converter(v.Passagens[0]);
    ASSERT_TRUE(proprio.Resultado) << proprio.Mensagem;
    EXPECT_EQ(proprio.BPe, v.Passagens[0]);
    EXPECT_EQ(Contar("VRK.PassagemVinculo", "Passagem_Id_Principal = " + std::to_string(v.Passagens[0])), 0);
    EXPECT_NE(Valor("SELECT ChaveAcesso FROM VRK.VendaItemBPe WHERE Id = " + std::to_string(v.Itens[0])), "<null>");
    // Issued already: answered without a second request.
    const size_t enviados = servico->Contar("emitir");
    EXPECT_EQ(Converter(v.Passagens[0]).BPe, v.Passagens[0]);
    EXPECT_EQ(servico->Contar("emitir"), enviados);
}

// Agency 9702 has a place but no registered person: what is missing is told, and the BP-e
// is issued all the same.
TEST_F(BPeConversaoTest, AnIncompleteAgencyIsToldWithTheIssuedTicket) {
    // CodAgExt decides which agency is examined; the sale and the session stay with 9701.
    const Venda v = NovaVenda({52001}, "CodAgExt = '9702'");
    // Sold in the operator's own sale, which is what makes agency 9702's ticket the operator's.
    Inserir("INSERT INTO VRK.VendaItem (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(v.Id) + ", " +
                std::to_string(v.Passagens[0]) + ")",
            "VRK.VendaItem");
    const Conversao c = Converter(v.Passagens[0]);
    // The missing data makes a warning and not a failure: the result is true and the item has its
    // key.
    EXPECT_TRUE(c.Resultado);
    EXPECT_EQ(c.Mensagem,
              "Atenção: Existem informações pendentes no cadastro dessa agência.\r\n\r\nErro(s): \r\n"
              "Razão social da agência\r\nCNPJ da agência\r\nEndereço da agência\r\nNúmero da agência\r\n"
              "Bairro da agência\r\n\r\nEntre em contato com o suporte técnico ROD/EVOVA");
    EXPECT_NE(Valor("SELECT ChaveAcesso FROM VRK.VendaItemBPe WHERE Id = " + std::to_string(v.Itens[0])), "<null>");
}

// Two clients ask for the same voucher at the same time. Whichever comes first, both must succeed
// with the same ticket id, and one link and one request must remain. Without serialising per
// voucher, each call could make a ticket of its own.
TEST_F(BPeConversaoTest, TwoSessionsConvertingOneVoucherMakeOneTicket) {
    const int32_t voucher = NovoVoucher();
    // A separate connection, because each client has its own session and the two calls must be
    // able to overlap.
    velumar::test::RpcClient outro;
    Conectar(outro);
    Conversao a, b;
    std::thread t([&] { b = Converter(voucher, &outro); });
    a = Converter(voucher);
    // The thread writes `b` by reference, so it has to be joined before the result is read and
    // before the second client is closed.
    t.join();
    outro.Close();
    EXPECT_TRUE(a.Resultado) << a.Mensagem;
    EXPECT_TRUE(b.Resultado) << b.Mensagem;
    EXPECT_EQ(a.BPe, b.BPe);
    EXPECT_EQ(Contar("VRK.PassagemVinculo", "Tipo = 10 AND Passagem_Id_Principal = " + std::to_string(voucher)), 1);
    EXPECT_EQ(servico->Contar("emitir"), 1u);
}

// ---- NFS-e data ---------------------------------------------------------------------------

class NFSeTest : public velumar::test::ServidorModuloTest {
protected:
    NFSeTest() : ServidorModuloTest("TSMNFSe") {}
    void SetUp() override {
        SetExeFolder(EmissaoPasta().string() + "/");
        ServidorModuloTest::SetUp();
    }
    int32_t Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
        return id;
    }
};

TEST_F(NFSeTest, TheTwoSchemasGiveOneRowWhenEqualAndTheCustomerDataChanges) {
    // Invoice ids of this test alone: the same id in both schemas.
    const int32_t nota = Inserir("INSERT INTO VRK.NFSe (Situacao, LinkPDF, XML) VALUES ('Autorizada', 'a.pdf', '<x/>')",
                                 "VRK.NFSe");
    // The same invoice with equal contents in the second schema, where the link column is called
    // Link_PDF and not LinkPDF. It takes the id of the first row, so its removal is registered by
    // hand.
    db->ExecSQL("INSERT INTO Kamais.NFSe (Id, Situacao, Link_PDF, XML) VALUES (" + std::to_string(nota) +
                ", 'Autorizada', 'a.pdf', '<x/>')");
    Limpeza.push_back("DELETE FROM Kamais.NFSe WHERE Id = " + std::to_string(nota));
    // A ticket id made up from the invoice id, with no ticket behind it: invoice 1234567 gives
    // 900234567. It stays well inside 32 bits.
    const int32_t passagem = 900000000 + nota % 1000000;
    const int32_t pedido = Inserir("INSERT INTO VRK.VendaPassagemNFSe (MSGPA50_Id, NFSe_Id, Nome) VALUES (" +
                                       std::to_string(passagem) + ", " + std::to_string(nota) + ", 'Antes')",
                                   "VRK.VendaPassagemNFSe");
    auto linhas = [&] {
        return velumar::test::PacoteDe(Chamar("CarregarDadosNFSePorPassagem", {passagem}))->RowCount();
    };
    EXPECT_EQ(linhas(), 1u);
    // Changing the status in one schema makes the two rows differ, so both are now returned
    // instead of one.
    db->ExecSQL("UPDATE Kamais.NFSe SET Situacao = 'Cancelada' WHERE Id = " + std::to_string(nota));
    EXPECT_EQ(linhas(), 2u);
    // An id without an invoice gives an empty packet, not an error.
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("CarregarDadosNFSePorPassagem", {passagem - 1}))->RowCount(), 0u);
    // The web platform reads the same rows over REST.
    const auto rest = Rest("CarregarDadosNFSePorPassagem/" + std::to_string(passagem));
    EXPECT_EQ(rest.Status, 200);
    EXPECT_NE(rest.Corpo.find("Cancelada"), std::string::npos) << rest.Corpo;

    // Bairro is left out on purpose. The check below expects the joined text to end in "|", which
    // proves that the column holds an empty string: with a null, CONCAT would give null for the
    // whole text.
    json::object dados{{"VendaPassagemNFSe_Id", pedido}, {"Nome", "Depois"}, {"CPF_CNPJ", "12345678901"},
                       {"UF", "AC"}};
    EXPECT_TRUE(Chamar("AlterarDadosNFSe", {dados}).as_bool());
    platform::Query q(db.get());
    q.Open("SELECT CONCAT(Nome, '|', CPF_CNPJ, '|', UF, '|', Bairro) FROM VRK.VendaPassagemNFSe WHERE Id = " +
           std::to_string(pedido));
    EXPECT_EQ(q.Fields(0).AsString(), "Depois|12345678901|AC|");
    // With an id of 0 the call still answers true, so its result does not tell whether a row was
    // changed.
    dados["VendaPassagemNFSe_Id"] = 0;
    EXPECT_TRUE(Chamar("AlterarDadosNFSe", {dados}).as_bool());
}

}  // namespace
