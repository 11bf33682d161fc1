// Version checks and update files of the principal module and of the legacy update
// module, called over TCP before any login, with the instance's INI keys, its Update
// folder and versions published in the private database.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VersoesTeste.h"
#include "support/HostTestServer.h"
#include "platform/core/Base64.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace {

namespace json = boost::json;
using velumar::test::Cliente;
using velumar::test::RpcError;
using velumar::test::RpcReply;

// The bytes of the one "UPDATE" blob parameter of a packed parameter list, after checking
// the list's shape: [[name, value, field type, parameter kind, size, precision, scale]].
std::string BytesDoPacote(const json::value& v) {
    const json::array& lista = v.as_array();
    EXPECT_EQ(lista.size(), 1u);
    const json::array& p = lista.at(0).as_array();
    EXPECT_EQ(p.size(), 7u);
    EXPECT_EQ(p.at(0), "UPDATE");
    EXPECT_EQ(p.at(2), json::value(15)) << "tipo blob";
    EXPECT_EQ(p.at(3), json::value(1)) << "parâmetro de entrada";
    std::string bytes;
    EXPECT_TRUE(platform::Base64Decode(std::string(p.at(1).as_object().at("bytes").as_string()), bytes))
        << "base64 inválido";
    return bytes;
}

class AtualizacaoTest : public velumar::test::VersoesTest {
protected:
    void SetUp() override {
        VersoesTest::SetUp();
        std::filesystem::remove_all(velumar::test::PastaUpdate());
        std::filesystem::create_directories(velumar::test::PastaUpdate());
    }
};

TEST_F(AtualizacaoTest, UpdateFilesTravelAsOneBlobParameterFromTheUpdateFolder) {
    const std::string ini("[Atualizacao]\r\nVersao=2.0.0.9\r\n\0\xFF", 32);
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Arquivo.Ini", ini);
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Cliente.zip", "zip do cliente");
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "VRK_Cliente.zip", "zip legado");
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Leiame.txt", "nova versão");

    for (const char* classe : {"TSMPrincipal", "TSMAtualizacao"}) {
        SCOPED_TRACE(classe);
        Cliente c(*Servidor);
        EXPECT_EQ(BytesDoPacote(c.Rpc.Call(classe, "EnviarArquivo").Result), ini);
        EXPECT_EQ(BytesDoPacote(c.Rpc.Call(classe, "EnviarNovaVersao", {"Leiame.txt"}).Result), "nova versão");
        // Without a version check in the session there is no client file: ".zip" alone.
        try {
            c.Rpc.Call(classe, "EnviarAtualizacao");
            ADD_FAILURE() << "sem VerificarVersao não há arquivo a enviar";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.ClassName, "EFOpenError");
            EXPECT_NE(e.Message.find("\"Update/.zip\""), std::string::npos) << e.Message;
        }
        // The client's file name, whatever its folder, with the extension ".zip".
        c.Rpc.Call(classe, "VerificarVersao", {"C:\\Velumar\\PDV\\Cliente.exe"});
        EXPECT_EQ(BytesDoPacote(c.Rpc.Call(classe, "EnviarAtualizacao").Result), "zip do cliente");
    }

    // The legacy version check names the legacy client for the next download.
    Cliente legado(*Servidor);
    legado.Legado("VersaoDisponivel", {"2.0.0.1"});
    EXPECT_EQ(BytesDoPacote(legado.Legado("EnviarAtualizacao").Result), "zip legado");
}

TEST_F(AtualizacaoTest, FileNamesOutsideTheUpdateFolderAreRefused) {
    // A file one level up that a traversal would reach.
    velumar::test::GravarArquivo(velumar::test::PastaInstanciaVersoes() + "segredo.txt", "não sai daqui");
    const std::vector<std::string> nomes{"../segredo.txt", "..", ".", "", "/etc/passwd",
                                         "..\\segredo.txt", "C:segredo.txt", "sub/arquivo.txt"};
    for (const char* classe : {"TSMPrincipal", "TSMAtualizacao"}) {
        for (const std::string& nome : nomes) {
            SCOPED_TRACE(std::string(classe) + " " + nome);
            try {
                Pdv->Rpc.Call(classe, "EnviarNovaVersao", {json::string(nome)});
                ADD_FAILURE() << "aceitou " << nome;
            } catch (const RpcError& e) {
                EXPECT_EQ(e.Message.rfind("Nome de arquivo inválido: ", 0), 0u) << e.Message;
            }
        }
    }
    // A name that is fine but absent: the file-open error, naming only the folder's file.
    try {
        Pdv->Principal("EnviarNovaVersao", {"ausente.zip"});
        ADD_FAILURE();
    } catch (const RpcError& e) {
        EXPECT_EQ(e.ClassName, "EFOpenError");
        EXPECT_EQ(e.Message.find(velumar::test::PastaInstanciaVersoes()), std::string::npos) << e.Message;
    }
}

TEST_F(AtualizacaoTest, VerificarVersaoOffersANewerFileOfTheFolderOverTheServersOwnCopy) {
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Cliente.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 1, 0, 5)));
    ASSERT_EQ(ReadFileVersion(velumar::test::PastaUpdate() + "Cliente.exe"), FileVersion::Of(2, 1, 0, 5));
    // The server's own copies, in the instance folder.
    velumar::test::GravarArquivo(velumar::test::PastaInstanciaVersoes() + "Antigo.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 0, 9, 900)));
    velumar::test::GravarArquivo(velumar::test::PastaInstanciaVersoes() + "Igual.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 1, 0, 5)));
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Antigo.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 1, 0, 5)));
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "Igual.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 1, 0, 5)));
    // Elsewhere on the server: never read, so it counts as 0.0.0.0.
    const std::string fora = std::filesystem::temp_directory_path().string() + "/velumar_fora_" +
                             std::to_string(::getpid()) + "_Fora.exe";
    velumar::test::GravarArquivo(fora, velumar::test::ExecutavelComVersao(FileVersion::Of(9, 9, 9, 9)));
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + std::filesystem::path(fora).filename().string(),
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(1, 0, 0, 0)));

    struct Caso {
        std::string arquivo;
        bool esperado;
    };
    const std::vector<Caso> casos{
        {"C:\\PDV\\Cliente.exe", true},  // not on the server's disk: 0.0.0.0
        {velumar::test::PastaInstanciaVersoes() + "Antigo.exe", true},
        {velumar::test::PastaInstanciaVersoes() + "Igual.exe", false},
        {"C:\\PDV\\SemArquivo.exe", false},  // nothing in the update folder
        {fora, true},
    };
    for (const char* classe : {"TSMPrincipal", "TSMAtualizacao"})
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(classe) + " " + c.arquivo);
            EXPECT_EQ(Pdv->Rpc.Call(classe, "VerificarVersao", {json::string(c.arquivo)}).Result,
                      json::value(c.esperado));
        }
    std::filesystem::remove(fora);
}

TEST_F(AtualizacaoTest, LegacyVersionCheckComparesPartByPart) {
    struct Caso {
        FileVersion arquivo;
        std::string cliente;
        std::string esperado;
    };
    const std::string oferta = "ATUALIZAÇÃO DISPONÍVEL( 2.0.0.350 )clique aqui para baixar!";
    const std::vector<Caso> casos{
        {FileVersion::Of(2, 0, 0, 350), "2.0.0.349", oferta},
        {FileVersion::Of(2, 0, 0, 350), "2.0.0.350", "Sistema atualizado"},
        // Joined digits would make 2.0.1.0 (2010) older than 2.0.0.350 (200350).
        {FileVersion::Of(2, 0, 0, 350), "2.0.1.0", "Sistema atualizado"},
        {FileVersion::Of(2, 0, 0, 350), "1.9.9.9999", oferta},
        {FileVersion::Of(2, 0, 0, 350), "3.0", "Sistema atualizado"},
        {FileVersion::Of(2, 10, 0, 0), "2.9.99.99", "ATUALIZAÇÃO DISPONÍVEL( 2.10.0.0 )clique aqui para baixar!"},
        // Many digits no longer overflow a joined number.
        {FileVersion::Of(65535, 65535, 65535, 65535), "65535.65535.65535.65534",
         "ATUALIZAÇÃO DISPONÍVEL( 65535.65535.65535.65535 )clique aqui para baixar!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(VersionToStr(c.arquivo) + " / " + c.cliente);
        EXPECT_EQ(RespostaVersaoLegada(c.arquivo, StrToVersion(c.cliente)), c.esperado);
    }

    // Over TCP: no client in the folder, then one; the refused version whatever the folder.
    EXPECT_EQ(Pdv->Legado("VersaoDisponivel", {"2.0.0.1"}).Result, "Nenhuma atualização disponível");
    velumar::test::GravarArquivo(velumar::test::PastaUpdate() + "VRK_Cliente.exe",
                                 velumar::test::ExecutavelComVersao(FileVersion::Of(2, 0, 0, 350)));
    EXPECT_EQ(Pdv->Legado("VersaoDisponivel", {"2.0.0.349"}).Result, json::value(oferta.c_str()));
    EXPECT_EQ(Pdv->Legado("VersaoDisponivel", {"2.0.1.0"}).Result, "Sistema atualizado");
    try {
        Pdv->Legado("VersaoDisponivel", {"2.0.0.3"});
        ADD_FAILURE() << "a versão 2.0.0.3 é recusada";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Favor entrar em contato com o suporte. Versão desatualizada!!!");
    }
}

TEST_F(AtualizacaoTest, IniVersionChecksLookAtMajorAndBuildOnly) {
    struct Caso {
        std::string cliente;
        const char* hostAtualizacao;  // against VersaoPDV 2.0.0.350
        const char* negada;           // against VersaoNegada 2.0.0.350
    };
    const char* d = "Sistema desatualizado!";
    const char* n = "Nenhuma atualização disponível";
    const std::vector<Caso> casos{
        {"2.0.0.349", d, d}, {"2.0.0.350", n, d}, {"2.0.0.351", n, n},
        {"3.0.0.1", n, n},   {"2.9.9.300", d, d}, {"1.0.0.1", n, n},
    };
    Ini.Gravar("VersaoPDV", "2.0.0.350");
    Ini.Gravar("VersaoNegada", "2.0.0.350");
    Ini.Gravar("ClientHostUpdate", "http://atualiza.exemplo/pdv");
    Ini.Guardar("ExibeExcecaoUpdate");
    ConfigLocal().SetExibeExcecaoUpdate(false);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cliente);
        RpcReply r = Pdv->Principal("VersaoDisponivelHostAtualizacao", {json::string(c.cliente)});
        EXPECT_EQ(r.Result, c.hostAtualizacao);
        EXPECT_EQ(r.Out.at(0), "http://atualiza.exemplo/pdv");
        EXPECT_EQ(Pdv->Principal("VersaoDisponivel", {json::string(c.cliente)}).Result, c.negada);
    }
    // The web platform gets the answer over REST (the host's formatting keeps the result).
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto rest = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(),
                                       "/datasnap/rest/TSMPrincipal/VersaoDisponivelHostAtualizacao/2.0.0.349",
                                       velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    EXPECT_NE(rest.Corpo.find("Sistema desatualizado!"), std::string::npos) << rest.Corpo;

    // A build of 0 in the INI (or no key) never marks a client outdated.
    Ini.Gravar("VersaoPDV", "");
    EXPECT_EQ(Pdv->Principal("VersaoDisponivelHostAtualizacao", {"2.0.0.1"}).Result, n);

    // Without the key ExibeExcecaoUpdate the manual-update instructions are raised.
    ConfigLocal().Ini().DeleteKey("ConfigPadrao", "ExibeExcecaoUpdate");
    try {
        Pdv->Principal("VersaoDisponivel", {"9.9.9.9"});
        ADD_FAILURE();
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, MensagemAtualizacaoManual("http://atualiza.exemplo/pdv"));
        EXPECT_EQ(e.Message.rfind("O sistema não pôde ser atualizado automaticamente.\r\n\r\nUma nova versão", 0), 0u);
        EXPECT_NE(e.Message.find("abaixo: \r\n  http://atualiza.exemplo/pdv/InstaladorVelumar.exe\r\n\r\n2º"),
                  std::string::npos)
            << e.Message;
        EXPECT_NE(e.Message.find("\r\n\r\nPronto, após os passos acima seu sistema estará pronto para uso."),
                  std::string::npos);
    }
}

TEST_F(AtualizacaoTest, PointOfSaleVersionOfTheTerminalsAgencyOrTheGeneralOne) {
    const std::string sufixo = std::to_string(::getpid());
    db->ExecSQL("INSERT INTO VRK.Seccionamento (Codigo, Nome) VALUES ('VS" + sufixo + "', 'Agência das versões')");
    const std::string agencia = std::to_string(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + agencia);
    const std::string terminal = "PDV-VERSOES-" + sufixo;
    db->ExecSQL("INSERT INTO VRK.SeccionamentoPdv (Seccionamento_Id, Nome, Terminal, NumeroHD, DataHoraAtualizacao) "
                "VALUES (" + agencia + ", 'Guichê', '" + terminal + "', 'HD1', NOW())");
    Limpeza.push_back("DELETE FROM VRK.SeccionamentoPdv WHERE Terminal = '" + terminal + "'");

    auto versao = [&](const std::string& descricao, const std::string& zip, const std::string& tipo, int critica) {
        db->ExecSQL("INSERT INTO VRK.Versao (Descricao, ArquivoZip, Publicada, Ativo, Sistema_Id, TipoAtualizacao, "
                    "Critica) VALUES ('" + descricao + "', " + (zip.empty() ? "NULL" : "'" + zip + "'") +
                    ", 1, 1, 2, '" + tipo + "', " + std::to_string(critica) + ")");
        const std::string id = std::to_string(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.VersaoSeccionamento WHERE Versao_Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.Versao WHERE Id = " + id);
        if (tipo == "Seccionamento")
            db->ExecSQL("INSERT INTO VRK.VersaoSeccionamento (Versao_Id, Seccionamento_Id) VALUES (" + id + ", " +
                        agencia + ")");
        return id;
    };
    // The general versions are far above anything else in the database: only critical
    // ones by their digits, so other tests' rows never come first.
    versao("60000.0.0.900", "Geral.zip", "Todos", 1);
    const std::string daAgencia = versao("60000.0.0.500", "Agencia.zip", "Seccionamento", 1);

    auto pdv = [&](const std::string& metodo, const std::string& cliente, const std::string& term,
                   std::optional<bool> critica) {
        json::array params{json::string(cliente), json::string(term), "HD1"};
        if (critica) params.push_back(*critica);
        return Pdv->Principal(metodo, params);
    };

    // The agency's own version decides, even though the general one is newer.
    RpcReply r = pdv("VersaoDisponivelPdv_v2", "60000.0.0.499", terminal, true);
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(1), "Agencia.zip");
    EXPECT_EQ(pdv("VersaoDisponivelPdv_v2", "60000.0.0.500", terminal, true).Result, json::value(false));
    r = pdv("VersaoDisponivelPdv", "60000.0.0.499", terminal, std::nullopt);
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(1), "Agencia.zip");
    EXPECT_EQ(r.Out.at(0), json::value(ConfigLocal().GetSClientHostUpdate().c_str()));

    // Without the package name the agency's version yields to the general one.
    db->ExecSQL("UPDATE VRK.Versao SET ArquivoZip = NULL WHERE Id = " + daAgencia);
    r = pdv("VersaoDisponivelPdv_v2", "60000.0.0.600", terminal, true);
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(1), "Geral.zip");

    // An unknown terminal gets the general version; another major never updates.
    EXPECT_EQ(pdv("VersaoDisponivelPdv_v2", "60000.0.0.899", "OUTRO-" + sufixo, true).Result, json::value(true));
    r = pdv("VersaoDisponivelPdv_v2", "59999.0.0.1", "OUTRO-" + sufixo, true);
    EXPECT_EQ(r.Result, json::value(false));
    EXPECT_EQ(r.Out.at(1), "");
}

TEST_F(AtualizacaoTest, NewUpdateModelAndCustomIcon) {
    const std::string parametro = "NovoModeloDownloadUpdate";
    // Other programs' tests share the parameters: they are put back as they were.
    Parametros.Definir(parametro, "s");
    EXPECT_EQ(Pdv->Principal("NovoModeloUpdate").Result, json::value(false)) << "só \"S\" maiúsculo liga";
    Parametros.Definir(parametro, "S");
    EXPECT_EQ(Pdv->Principal("NovoModeloUpdate").Result, json::value(true));

    Pdv->Logar(1);  // the icon is read after the login
    Parametros.Guardar("IconeVelumar");
    db->ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('IconeVelumar', NULL) "
                "ON DUPLICATE KEY UPDATE Nome = Nome");
    platform::Query q(db.get());
    q.SetSQL("UPDATE VRK.Parametro SET Arquivo = :Arquivo WHERE Nome = 'IconeVelumar'");
    q.ParamByName("Arquivo").SetAsBlob(std::string("\x00\x01ICO\xFF", 6));
    q.ExecSQL();
    const json::value icone = Pdv->Principal("RetornarIconeVelumar").Result;
    auto pacote = platform::DataPacket::FromXml(std::string(icone.as_object().at("packet").as_string()));
    ASSERT_EQ(pacote->RowCount(), 1u);
    EXPECT_EQ(pacote->Field(0).Name, "Icone");
    EXPECT_EQ(pacote->Value(0, "Icone").ToBytes().data, std::string("\x00\x01ICO\xFF", 6));
}

}  // namespace
