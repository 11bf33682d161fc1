// The counter sale of docs/sale.md, run step by step against the service object with the
// demo data, so that the walk a client writer follows cannot drift from the server:
// - every ```sale block is one step on the one TCP session of the walk (C: frames sent,
//   S: frames compared as in docs/protocol.md's examples);
// - every ```sale-rest block is a request of the web platform ("POST /datasnap/rest/...",
//   its JSON body, then "=> <status>" and the expected body), with the test's web
//   credentials;
// - a JSON string "$Name" in an expected answer takes the value received (an id, a seat
//   hold), and "$Name" in a later request is replaced by it;
// - a data packet a step sends names exactly the columns the method reads: with any one of
//   them left out the call is refused with "Field '<column>' not found", and each column
//   is explained in a table of the step's section; a packet the step passes on from an
//   earlier answer ("$Name") is sent with only the columns that table lists, so the call
//   fails when the method reads a column the document does not name;
// - the BP-e the walk sells is issued against the fake BP-e service, which the demo's
//   service address names for the length of the walk.
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ExemplosDocumento.h"
#include "host/uSMContainer.h"
#include "platform/db/ColunasLidas.h"
#include "platform/db/Query.h"
#include "support/FakeBPeService.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using docs::Bloco;

constexpr const char* kDocumento = "sale.md";

class VendaDocumentada : public docs::ServidorDoDocumento {
protected:
    void SetUp() override {
        ASSERT_TRUE(servidor->Iniciado());
        // The walk sells on a departure of its own (demo schedule 4601 on 2030-09-16); a
        // database kept from an earlier run gets that departure back as the seed left it.
        for (const char* sql : {
                 "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                 "CodLin = '1000' AND Saida IN ('2030-09-16', '2030-09-17'))",
                 "DELETE FROM VRK.EmbarqueItem WHERE Embarque_Id = 4601",
                 "UPDATE VRK.Embarque SET DataHoraFechamento = NULL, UsuarioFechamento_Id = NULL WHERE Id = 4601",
                 // The BP-e the walk sells there, with what its issue and cancellation left.
                 "DELETE FROM BPe.Transacao WHERE ChaveAcesso_Id IN (SELECT k.Id FROM BPe.ChaveAcesso k JOIN "
                 "VRK.VendaItemBPe i ON i.ChaveAcesso = k.Chave JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE "
                 "p.CodLin = '1000' AND p.Saida = '2030-09-16')",
                 "DELETE FROM BPe.BPE WHERE ChaveAcesso_Id IN (SELECT k.Id FROM BPe.ChaveAcesso k JOIN "
                 "VRK.VendaItemBPe i ON i.ChaveAcesso = k.Chave JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE "
                 "p.CodLin = '1000' AND p.Saida = '2030-09-16')",
                 "DELETE FROM BPe.Evento WHERE ChaveAcesso_Id IN (SELECT k.Id FROM BPe.ChaveAcesso k JOIN "
                 "VRK.VendaItemBPe i ON i.ChaveAcesso = k.Chave JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE "
                 "p.CodLin = '1000' AND p.Saida = '2030-09-16')",
                 "DELETE k FROM BPe.ChaveAcesso k JOIN VRK.VendaItemBPe i ON i.ChaveAcesso = k.Chave JOIN "
                 "DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE p.CodLin = '1000' AND p.Saida = '2030-09-16'",
                 "DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                 "CodLin = '1000' AND Saida = '2030-09-16')",
                 "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                 "CodLin = '1000' AND Saida = '2030-09-16')",
                 // The reservation the walk settles, linked to the ticket sold over it.
                 "DELETE FROM VRK.PassagemVinculo WHERE Tipo = 6 AND Passagem_Id_Principal IN (SELECT Id FROM "
                 "DaROD.MSGPA50 WHERE CodLin = '1000' AND Saida = '2030-09-16')",
                 // The transfer step moves a ticket of that departure to the next day's.
                 "DELETE FROM DaROD.MSGPA50 WHERE CodLin = '1000' AND Saida IN ('2030-09-16', '2030-09-17')",
                 "DELETE FROM DaROD.MSGPA90 WHERE Linha = '1000' AND DataSaida IN ('2030-09-16', '2030-09-17')",
                 // The card transaction of the card step: the same NSU on the same day would be
                 // taken for the one already recorded.
                 "DELETE FROM VRK.VendaPagamentoItem WHERE ComprovanteNSU = '460002'",
                 // The refund step's demo ticket 54031 unrefunded again.
                 "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN (SELECT DevolucaoPassagem_Id "
                 "FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = 54031)",
                 "DELETE FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id IN (SELECT DevolucaoPassagem_Id "
                 "FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = 54031)",
                 "DELETE D, I FROM VRK.DevolucaoPassagem AS D JOIN VRK.DevolucaoPassagemItem AS I ON "
                 "I.DevolucaoPassagem_Id = D.Id WHERE I.MSGPA50_Id = 54031",
                 "DELETE FROM DaROD.MSGPA50 WHERE TipoBilh = '24' AND Id IN (SELECT Passagem_Id_Vinculada FROM "
                 "VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = 54031)",
                 "DELETE FROM VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = 54031",
                 "DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '0000054031'",
                 "UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = 54031"})
            velumar::test::ExecutarLimpeza(*db, sql);
        // The walk opens and closes the cash movements of its two agents (the seller at 0001,
        // the cash-session agent at 4602), and refunds 4602's demo ticket 4621 in the end.
        for (const char* sql : {
                 "DELETE i FROM VRK.MovimentoFinanceiroItem i JOIN VRK.MovimentoFinanceiro m ON "
                 "m.Id = i.MovimentoFinanceiro_Id WHERE (m.Usuario_Id, m.Seccionamento_Id) IN ((4601, 1), (4602, 4602))",
                 "DELETE FROM VRK.MovimentoFinanceiro WHERE (Usuario_Id, Seccionamento_Id) IN ((4601, 1), (4602, 4602))",
                 "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN (SELECT DevolucaoPassagem_Id "
                 "FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = 4621)",
                 "DELETE D, I FROM VRK.DevolucaoPassagem AS D JOIN VRK.DevolucaoPassagemItem AS I ON "
                 "I.DevolucaoPassagem_Id = D.Id WHERE I.MSGPA50_Id = 4621",
                 "DELETE FROM DaROD.MSGPA50 WHERE TipoBilh = '24' AND Id IN (SELECT Passagem_Id_Vinculada FROM "
                 "VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = 4621)",
                 "DELETE FROM VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = 4621",
                 "DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '0000004621'",
                 "UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = 4621"})
            velumar::test::ExecutarLimpeza(*db, sql);
        // The DABPE the BP-e step prints on the server needs the shipped templates.
        const std::filesystem::path relatorios = std::filesystem::path(docs::PastaInstancia()) / "Report";
        std::filesystem::create_directories(relatorios);
        for (const auto& e : std::filesystem::directory_iterator(VELUMAR_REPORT_DIR))
            std::filesystem::copy_file(e.path(), relatorios / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

using docs::Capturas;

// "$Name" in a request: the JSON string "$Name" becomes the value, a bare $Name (inside a
// text) its text. A name is whole: $Semaforo never stands inside $SemaforoWeb.
std::string Substituir(const std::string& texto, const Capturas& capturas) {
    auto parteDeNome = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string r;
    for (size_t i = 0; i < texto.size();) {
        if (texto[i] != '$') {
            r += texto[i++];
            continue;
        }
        size_t fim = i + 1;
        while (fim < texto.size() && parteDeNome(texto[fim])) ++fim;
        const auto it = capturas.find(texto.substr(i + 1, fim - i - 1));
        if (it == capturas.end()) {
            r += texto.substr(i, fim - i);
        } else {
            const json::value& v = it->second;
            const bool emAspas = !r.empty() && r.back() == '"' && fim < texto.size() && texto[fim] == '"';
            if (emAspas) {
                r.pop_back();
                r += json::serialize(v);
                ++fim;
            } else {
                r += v.is_string() ? std::string(v.get_string()) : json::serialize(v);
            }
        }
        i = fim;
    }
    return r;
}

struct QuadroVenda {
    char Lado;  // 'C' sent, 'S' answered
    std::string Json;
};

// C:/S: lines, a long line continued on the lines indented under it.
std::vector<QuadroVenda> Quadros(const std::string& texto) {
    std::vector<QuadroVenda> r;
    for (const std::string& linha : docs::Linhas(texto)) {
        if (linha.empty()) continue;
        if (linha.rfind("C: ", 0) == 0 || linha.rfind("S: ", 0) == 0) r.push_back({linha[0], linha.substr(3)});
        else if (linha[0] == ' ' && !r.empty()) r.back().Json += linha.substr(linha.find_first_not_of(' '));
        else ADD_FAILURE() << "linha fora da forma C:/S: " << linha;
    }
    return r;
}

// The column names of a packet's XML, in order.
std::vector<std::string> Colunas(const std::string& xml) {
    std::vector<std::string> r;
    static const std::regex campo("<FIELD attrname=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), campo); it != std::sregex_iterator(); ++it)
        r.push_back((*it)[1]);
    return r;
}

// The packet without the column: its field and the column's value in every row.
std::string SemColuna(const std::string& xml, const std::string& coluna) {
    std::string r = std::regex_replace(xml, std::regex("<FIELD attrname=\"" + coluna + "\"[^>]*/>"), "");
    return std::regex_replace(r, std::regex(" " + coluna + "=\"[^\"]*\""), "");
}

// Every packet a call sends names only columns the method reads: leaving any one out is
// refused with "Field '<column>' not found" (an error, or the method's own message).
// `tabelas` holds, per parameter, the text whose table must explain each column.
void ConferirColunasLidas(velumar::test::RpcClient& cliente, const json::object& chamada,
                          const std::vector<std::string>& tabelas) {
    const json::array& params = chamada.at("params").as_array();
    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].is_object() || !params[i].as_object().contains("packet")) continue;
        const std::string xml(params[i].at("packet").as_string());
        for (const std::string& coluna : Colunas(xml)) {
            SCOPED_TRACE("coluna " + coluna);
            EXPECT_NE(tabelas[i].find("| `" + coluna + "` |"), std::string::npos)
                << "coluna sem linha na tabela do documento";
            json::array menos = params;
            menos[i] = json::object{{"packet", SemColuna(xml, coluna)}};
            cliente.SendFrame(json::object{{"call", json::object{{"class", chamada.at("class")},
                                                                 {"method", chamada.at("method")},
                                                                 {"params", menos}}},
                                           {"id", "sem-coluna"}});
            const std::string resposta = json::serialize(cliente.ReadFrame());
            EXPECT_NE(resposta.find("Field '" + coluna + "' not found"), std::string::npos)
                << "o método não leu a coluna: " << resposta;
            // A column the method refuses to go without is one the catalogue's packet-column
            // list must name as such: the recording that feeds it saw this very call.
            if (platform::colunas::Ativo()) {
                const std::string metodo = std::string(chamada.at("class").as_string()) + "." +
                                           std::string(chamada.at("method").as_string()) + "\t";
                auto minusculas = [](std::string t) {
                    for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                    return t;
                };
                const std::string fim = minusculas("\t" + coluna + "\t1");
                bool gravada = false;
                for (const std::string& l : platform::colunas::Registradas())
                    gravada = gravada || (l.starts_with(metodo) && minusculas(l).ends_with(fim));
                EXPECT_TRUE(gravada) << "a gravação das colunas lidas não registrou " << metodo << coluna;
            }
        }
    }
}

// The section of the document (from its "## " heading to the next) holding line `linha`.
std::string Secao(const std::string& texto, int linha) {
    const auto linhas = docs::Linhas(texto);
    size_t inicio = 0, fim = linhas.size();
    for (size_t i = 0; i < linhas.size(); ++i) {
        if (linhas[i].rfind("## ", 0) != 0) continue;
        if (int(i) < linha) inicio = i;
        else if (fim == linhas.size()) fim = i;
    }
    std::string r;
    for (size_t i = inicio; i < fim; ++i) r += linhas[i] + "\n";
    return r;
}

// The table of the section whose header names `nome` ("$Name"): its lines, "" if none.
std::string TabelaDe(const std::string& secao, const std::string& nome) {
    std::string r;
    bool dentro = false;
    for (const std::string& linha : docs::Linhas(secao)) {
        const bool tabela = linha.rfind("|", 0) == 0;
        if (!dentro && tabela && linha.find("`" + nome + "`") != std::string::npos) dentro = true;
        else if (dentro && !tabela) break;
        if (dentro) r += linha + "\n";
    }
    return r;
}

// The text that explains each parameter's packet columns: the section, or for a packet the
// document passes on from an earlier answer ("$Name") the section's table of that name. Such
// a packet is sent with only the columns its table lists.
std::vector<std::string> TabelasDaChamada(const json::value& doDocumento, json::value& chamada,
                                          const std::string& secao) {
    json::array& params = chamada.at("call").at("params").as_array();
    const json::array& originais = doDocumento.at("call").at("params").as_array();
    std::vector<std::string> tabelas(params.size(), secao);
    for (size_t i = 0; i < params.size() && i < originais.size(); ++i) {
        const bool passado = originais[i].is_string() && originais[i].get_string().starts_with("$");
        if (!passado || !params[i].is_object() || !params[i].as_object().contains("packet")) continue;
        tabelas[i] = TabelaDe(secao, std::string(originais[i].get_string()));
        EXPECT_NE(tabelas[i], "") << "sem tabela das colunas de " << originais[i].get_string();
        std::string xml(params[i].at("packet").as_string());
        for (const std::string& coluna : Colunas(xml))
            if (tabelas[i].find("| `" + coluna + "` |") == std::string::npos) xml = SemColuna(xml, coluna);
        params[i] = json::object{{"packet", xml}};
    }
    return tabelas;
}

void PassoTcp(velumar::test::RpcClient& cliente, const Bloco& b, Capturas& capturas, const std::string& texto) {
    const std::string secao = Secao(texto, b.Linha);
    for (const QuadroVenda& q : Quadros(b.Texto)) {
        const std::string quadro = Substituir(q.Json, capturas);
        SCOPED_TRACE(std::string(1, q.Lado) + ": " + quadro);
        boost::system::error_code ec;
        json::value j = json::parse(quadro, ec);
        if (q.Lado == 'C') {
            ASSERT_FALSE(ec) << "quadro do documento não é JSON";
            if (j.as_object().contains("call")) {
                const std::vector<std::string> tabelas = TabelasDaChamada(json::parse(q.Json), j, secao);
                ConferirColunasLidas(cliente, j.at("call").as_object(), tabelas);
            }
            cliente.SendFrame(j);
            continue;
        }
        const json::value real = cliente.ReadFrame();
        ASSERT_FALSE(ec) << "resposta do documento não é JSON";
        ASSERT_TRUE(docs::CasaJson(j, real, &capturas)) << "recebido: " << json::serialize(real);
    }
}

void PassoRest(uint16_t porta, const std::string& autorizacao, const Bloco& b, Capturas& capturas) {
    const auto linhas = docs::Linhas(b.Texto);
    ASSERT_FALSE(linhas.empty());
    std::istringstream primeira(Substituir(linhas[0], capturas));
    std::string metodo, alvo;
    primeira >> metodo >> alvo;
    ASSERT_EQ(metodo, "POST");
    size_t i = 1;
    std::string corpo, esperado;
    for (; i < linhas.size() && linhas[i].rfind("=> ", 0) != 0; ++i) corpo += linhas[i] + "\n";
    ASSERT_LT(i, linhas.size()) << "pedido sem \"=> <status>\"";
    const int status = std::stoi(linhas[i].substr(3));
    for (++i; i < linhas.size(); ++i) esperado += linhas[i] + "\n";
    corpo = Substituir(corpo, capturas);
    SCOPED_TRACE(alvo + " " + corpo);
    const auto r = velumar::test::HttpPost(porta, alvo, corpo, autorizacao);
    EXPECT_EQ(r.Status, status) << r.Corpo;
    const json::value real = json::parse(r.Corpo);
    const json::value e = json::parse(Substituir(esperado, capturas));
    EXPECT_TRUE(docs::CasaJson(e, real, &capturas)) << "recebido: " << r.Corpo;
}

TEST_F(VendaDocumentada, VendaNoBalcaoDoDocumento) {
    const std::string texto = docs::LerArquivo(std::string(VELUMAR_DOCS_DIR) + "/" + kDocumento);
    std::vector<Bloco> passos;
    for (Bloco& b : docs::Blocos(kDocumento))
        if (b.Tipo == "sale" || b.Tipo == "sale-rest") passos.push_back(std::move(b));
    ASSERT_GT(passos.size(), 10u) << "a venda de docs/sale.md não foi encontrada";
    const std::string autorizacao = velumar::test::BasicAuth(web.Usuario, web.Senha);
    // The BP-e step issues against the fake service; the service's address and token are
    // process-wide rows the BP-e tests change too, hence their lock.
    velumar::test::ParametrosRestaurados parametros("velumar_bpe_parametros");
    // The BP-e the walk sells takes the next number of agency 0001's BP-e series, which the
    // sales tests count under this lock.
    velumar::test::TravaBanco serie("velumar_serie_bpe_demo");
    velumar::test::FakeBPeService bpe(velumar::test::FakeBPeService::kTokenDemo, velumar::test::OpenTestDb());
    {
        platform::Query q(db);
        q.Open("SELECT Valor FROM VRK.Parametro WHERE Nome = 'BPeTipoAmbiente'");
        ASSERT_FALSE(q.IsEmpty());
        bpe.TipoAmbiente(q.Fields(0).AsInteger());
    }
    for (const char* nome : {"ApiBPeHostProducao", "ApiBPeHostHomologacao"}) parametros.Definir(nome, bpe.BaseUrl());
    parametros.Definir("ApiBPeToken", velumar::test::FakeBPeService::kTokenDemo);
    velumar::test::RpcClient cliente;
    cliente.Open("127.0.0.1", servidor->PortaTCPEscuta());
    Capturas capturas;
    for (const Bloco& b : passos) {
        SCOPED_TRACE(std::string("docs/") + kDocumento + ":" + std::to_string(b.Linha));
        if (b.Tipo == "sale") PassoTcp(cliente, b, capturas, texto);
        else PassoRest(servidor->PortaHTTPEscuta(), autorizacao, b, capturas);
        // A step that fails leaves the next ones without the values they need.
        if (HasFatalFailure()) return;
    }
    cliente.Close();
    EXPECT_EQ(bpe.Contar("emitir"), 1u) << "a emissão do BP-e do documento não chegou ao serviço";
    EXPECT_EQ(bpe.Contar("cancelar"), 1u) << "o cancelamento do BP-e do documento não chegou ao serviço";
    EXPECT_TRUE(bpe.Recusas().empty()) << bpe.Recusas().front();
}

}  // namespace
