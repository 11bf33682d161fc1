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
//   is explained in a table of the document.
#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ExemplosDocumento.h"
#include "host/uSMContainer.h"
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
                 "CodLin = '1000' AND Saida = '2030-09-16')",
                 "DELETE FROM VRK.EmbarqueItem WHERE Embarque_Id = 4601",
                 "UPDATE VRK.Embarque SET DataHoraFechamento = NULL, UsuarioFechamento_Id = NULL WHERE Id = 4601",
                 "DELETE FROM DaROD.MSGPA50 WHERE CodLin = '1000' AND Saida = '2030-09-16'",
                 "DELETE FROM DaROD.MSGPA90 WHERE Linha = '1000' AND DataSaida = '2030-09-16'",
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
            db->ExecSQL(sql);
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
void ConferirColunasLidas(velumar::test::RpcClient& cliente, const json::object& chamada, const std::string& texto) {
    const json::array& params = chamada.at("params").as_array();
    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].is_object() || !params[i].as_object().contains("packet")) continue;
        const std::string xml(params[i].at("packet").as_string());
        for (const std::string& coluna : Colunas(xml)) {
            SCOPED_TRACE("coluna " + coluna);
            EXPECT_NE(texto.find("| `" + coluna + "` |"), std::string::npos)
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
        }
    }
}

void PassoTcp(velumar::test::RpcClient& cliente, const Bloco& b, Capturas& capturas, const std::string& texto) {
    for (const QuadroVenda& q : Quadros(b.Texto)) {
        const std::string quadro = Substituir(q.Json, capturas);
        SCOPED_TRACE(std::string(1, q.Lado) + ": " + quadro);
        boost::system::error_code ec;
        const json::value j = json::parse(quadro, ec);
        if (q.Lado == 'C') {
            ASSERT_FALSE(ec) << "quadro do documento não é JSON";
            if (j.as_object().contains("call")) ConferirColunasLidas(cliente, j.at("call").as_object(), texto);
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
}

}  // namespace
