// Tests of TConfigLocal on real files: the defaults of a missing file, how the server's
// switches read, the scrambled database passwords and the hexadecimal point-of-sale
// password as stored, keys whose setter writes elsewhere than the getter reads, and the
// per-user section behind TKaConfig's typed accessors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "base/KaScrambler.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh scratch folder, and path_ names a file in it that does not exist until
// Put or a setter creates it. Put and Get go around TConfigLocal, so a test can tell the stored
// bytes from what a getter makes of them.
class ConfigLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable string; the
        // same buffer then holds the name of the folder created.
        std::string tmpl = (fs::temp_directory_path() / "velumar-cfg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (fs::path(dir_) / "SvcVelumarServidor.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next getter runs.
    void Put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    // A missing file reads as an empty string, not as an error.
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
    std::string path_;
};

TEST_F(ConfigLocalTest, MissingFileGivesEveryDefault) {
    TConfigLocal cfg(path_);
    // The expected paths add the file name straight to this folder, with no separator put in
    // between.
    const std::string exe = ExeFolder();
    // The getters run while the array is being built; the loop below compares the saved results,
    // and key serves just to name the failing row.
    struct Case {
        const char* key;
        std::string actual, expected;
    } texts[] = {
        {"ServidorGravacao", cfg.GetSServidorGravacao(), ""},
        {"SenhaGravacao", cfg.GetSSenhaGravacao(), ""},
        {"SenhaLeitura", cfg.GetSSenhaLeitura(), ""},
        {"VersaoPDV", cfg.GetSVersaoPDV(), ""},
        {"ClientHostUpdate", cfg.GetSClientHostUpdate(), TConfigLocal::kEnderecoAtualizacaoPadrao},
        {"HostUpdate", cfg.GetSHostUpdate(), TConfigLocal::kEnderecoAtualizacaoPadrao},
        {"ImpressoraECF", cfg.GetSImpressoraECF(), "Daruma"},
        {"DiretorioCDSParametro", cfg.GetSDiretorioCDSParametro(), exe + "ParametroCache.cds"},
        {"PAFBPe Empresa", cfg.GetSPAFBPe_Empresa(), "00053"},
        {"PAFBPe LocalSalvarArquivos", cfg.GetSPAFBPe_LocalSalvarArquivos(), exe},
        {"Password", cfg.GetSPassword(), ""},
    };
    for (const auto& c : texts) EXPECT_EQ(c.actual, c.expected) << c.key;

    EXPECT_EQ(cfg.GetDatasnapPortaTCP(), 0);
    EXPECT_EQ(cfg.GetPortaGravacao(), 0);
    EXPECT_EQ(cfg.GetLimiteMaximoUsuarios(), 100);
    EXPECT_FALSE(cfg.GetModoDebug());
    EXPECT_FALSE(cfg.GetReinicioForcado());
    EXPECT_TRUE(cfg.GetExibeExcecaoUpdate());
    EXPECT_FALSE(cfg.GetBlocoXHomologacao());
    EXPECT_TRUE(cfg.GetSitef_QRCodePinPad());
    // Reading defaults must not leave a file behind; the check comes last so that it covers every
    // getter above.
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ConfigLocalTest, SwitchesReadAsTheServerExpects) {
    // Two rules show up here: for ModoDebug and VizualizarImpressao any of the tried non-zero
    // numbers is true (2, 5), while BlocoXHomologacao, ConexaoIpFixo and QRCodePinPad take 1 and
    // read 2 as false. Text such as "sim" reads as false. The ModoDebug=1 row for
    // GetExibeExcecaoUpdate leaves that getter's own key out, so its true is the default.
    struct Case {
        const char* ini;
        std::function<bool(const TConfigLocal&)> get;
        bool expected;
    } cases[] = {
        {"[ConfigPadrao]\nModoDebug=2\n", &TConfigLocal::GetModoDebug, true},
        {"[ConfigPadrao]\nModoDebug=0\n", &TConfigLocal::GetModoDebug, false},
        {"[ConfigPadrao]\nModoDebug=sim\n", &TConfigLocal::GetModoDebug, false},
        {"[configpadrao]\nreinicioforcado=1\n", &TConfigLocal::GetReinicioForcado, true},
        {"[ConfigPadrao]\nBlocoXHomologacao=1\n", &TConfigLocal::GetBlocoXHomologacao, true},
        {"[ConfigPadrao]\nBlocoXHomologacao=2\n", &TConfigLocal::GetBlocoXHomologacao, false},
        {"[ConfigPadrao]\nConexaoIpFixo=1\n", &TConfigLocal::GetConexaoIpFixo, true},
        {"[ConfigPadrao]\nConexaoIpFixo=2\n", &TConfigLocal::GetConexaoIpFixo, false},
        {"[ConfigPadrao]\nModoDebug=1\n", &TConfigLocal::GetExibeExcecaoUpdate, true},
        {"[ConfigPadrao]\nExibeExcecaoUpdate=0\n", &TConfigLocal::GetExibeExcecaoUpdate, false},
        {"[Sitef]\nQRCodePinPad=2\n", &TConfigLocal::GetSitef_QRCodePinPad, false},
        {"[Sitef]\nVizualizarImpressao=5\n", &TConfigLocal::GetSitef_VizualizarImpressao, true},
        {"[BPe]\nLog=1\n", &TConfigLocal::GetBPe_Log, true},
    };
    for (const auto& c : cases) {
        Put(c.ini);
        // A new object for each row keeps a value remembered from the previous file out of the
        // result.
        EXPECT_EQ(c.get(TConfigLocal(path_)), c.expected) << c.ini;
    }
}

TEST_F(ConfigLocalTest, EveryGetterSeesTheFileAsItIsNow) {
    // One object lives through both rewrites and is built before the file exists, so a value
    // cached at construction or at the first read would show up as 0 or 211 where 212 is expected.
    TConfigLocal cfg(path_);
    Put("[ConfigPadrao]\nDatasnapPortaTCP=211\n");
    EXPECT_EQ(cfg.GetDatasnapPortaTCP(), 211);
    Put("[CONFIGPADRAO]\ndatasnapportatcp = 212\n");  // edited by hand meanwhile
    EXPECT_EQ(cfg.GetDatasnapPortaTCP(), 212);
    cfg.SetReinicioForcado(true);
    // The setter finds the section whatever its letter case and adds its key there; the
    // hand-written spelling and the spaces around the equals sign must survive.
    EXPECT_EQ(Get(), "[CONFIGPADRAO]\ndatasnapportatcp = 212\nReinicioForcado=1\n");
    EXPECT_TRUE(TConfigLocal(path_).GetReinicioForcado());
    cfg.SetReinicioForcado(false);
    EXPECT_FALSE(cfg.GetReinicioForcado());
}

TEST_F(ConfigLocalTest, DatabasePasswordsAreStoredScrambled) {
    const std::string senha = "s3nh@ Çá";
    {
        TConfigLocal cfg(path_);
        cfg.SetSSenhaGravacao(senha);
        cfg.SetSSenhaLeitura("leitura");
    }
    // A second object, so that the passwords come from the file and not from anything the writing
    // object kept.
    TConfigLocal cfg(path_);
    // Ini() gives the stored text without the descrambling that the password getter applies.
    std::string stored = cfg.Ini().ReadString("ConfigPadrao", "SenhaGravacao", "");
    EXPECT_EQ(stored, CodificarSenha(senha));
    // The search uses the plain ASCII start of the password, which would be found whatever
    // encoding the accented letters were written in.
    EXPECT_EQ(Get().find("s3nh"), std::string::npos) << "clear password in the file";
    EXPECT_EQ(cfg.GetSSenhaGravacao(), senha);
    EXPECT_EQ(cfg.GetSSenhaLeitura(), "leitura");

    // A file prepared by the operator with the scrambled text reads as the clear password.
    Put("[ConfigPadrao]\nSenhaLeitura=" + CodificarSenha("operador") + "\n");
    EXPECT_EQ(cfg.GetSSenhaLeitura(), "operador");
}

// The two connections' coordinates as one value: each field in its own key of its own
// connection (a write value read as the read one would point the server at the wrong
// account), the password scrambled as its single setter stores it.
TEST_F(ConfigLocalTest, ConnectionValuesUseTheKeysOfTheirOwnConnection) {
    // Every field differs between the two values, down to ports 3311 and 3312, so a key shared or
    // swapped between the connections fails a comparison.
    platform::ConnectionParams g;
    g.Server = "grava.local";
    g.Port = 3311;
    g.Database = "VRK";
    g.UserName = "gravador";
    g.Password = "s3nh@ g";
    platform::ConnectionParams l;
    l.Server = "le.local";
    l.Port = 3312;
    l.Database = "VRK_R";
    l.UserName = "leitor";
    l.Password = "s3nh@ l";
    {
        TConfigLocal cfg(path_);
        cfg.SetConexaoGravacao(g);
        cfg.SetConexaoLeitura(l);
    }
    TConfigLocal cfg(path_);
    struct Case {
        const char* key;
        std::string stored;
    } keys[] = {
        {"ServidorGravacao", "grava.local"}, {"PortaGravacao", "3311"},  {"BancoGravacao", "VRK"},
        {"UsuarioGravacao", "gravador"},     {"SenhaGravacao", CodificarSenha("s3nh@ g")},
        {"ServidorLeitura", "le.local"},     {"PortaLeitura", "3312"},   {"BancoLeitura", "VRK_R"},
        {"UsuarioLeitura", "leitor"},        {"SenhaLeitura", CodificarSenha("s3nh@ l")},
    };
    // The "?" default makes a key that was never written differ from one written empty.
    for (const auto& k : keys) EXPECT_EQ(cfg.Ini().ReadString("ConfigPadrao", k.key, "?"), k.stored) << k.key;

    for (const auto& [nome, lido, esperado] :
         {std::tuple{"gravação", cfg.GetConexaoGravacao(), g}, std::tuple{"leitura", cfg.GetConexaoLeitura(), l}}) {
        EXPECT_EQ(lido.Server, esperado.Server) << nome;
        EXPECT_EQ(lido.Port, esperado.Port) << nome;
        EXPECT_EQ(lido.Database, esperado.Database) << nome;
        EXPECT_EQ(lido.UserName, esperado.UserName) << nome;
        EXPECT_EQ(lido.Password, esperado.Password) << nome;
    }
}

TEST_F(ConfigLocalTest, PointOfSalePasswordIsHexadecimal) {
    // Each pair of digits is one byte: 61 is a, E7 is ç, E3 is ã, 6F is o. In 6162G363 the pairs
    // are 61, 62 and G3, so reading stops at the third and the valid 63 after it is not used.
    struct Case {
        const char* stored;
        const char* expected;
    } reads[] = {
        {"616263", "abc"},
        {"6162636", "abc"},      // odd length: the last digit is lost
        {"6162G363", "ab"},      // ends at the first pair that is not hexadecimal
        {"61e7e36f", "ação"},     // CP1252 bytes, either case
        {"", ""},
    };
    TConfigLocal cfg(path_);
    for (const auto& c : reads) {
        Put(std::string("[DataSnapCONNECTION]\nPassword=") + c.stored + "\n");
        EXPECT_EQ(cfg.GetSPassword(), c.expected) << c.stored;
    }
    cfg.SetSPassword("ação");
    // Written in upper case, one byte per letter: four letters give eight digits, where UTF-8
    // would give twelve.
    EXPECT_EQ(cfg.Ini().ReadString("DataSnapCONNECTION", "Password", ""), "61E7E36F");
    EXPECT_EQ(cfg.GetSPassword(), "ação");
}

TEST_F(ConfigLocalTest, SettersThatWriteElsewhereThanTheGetterReads) {
    TConfigLocal cfg(path_);
    cfg.SetSAtualizacaoServidor("atualiza.local");
    cfg.SetAtualizacaoPorta(8080);
    cfg.SetSBPe_Agencia("0042");
    // Pins the exact places written: both update keys share one section, a blank line comes before
    // the next section, and the agency goes under BPeAgencia.
    EXPECT_EQ(Get(),
              "[DataSnapCONNECTION]\nAtualizacaoServidor=atualiza.local\nAtualizacaoPorta=8080\n"
              "\n[BPe]\nBPeAgencia=0042\n");
    EXPECT_EQ(cfg.GetSAtualizacaoServidor(), "");
    EXPECT_EQ(cfg.GetSBPe_Agencia(), "");
    // The same settings placed where the getters look: the ConfigPadrao section for the update
    // keys, and the key Agencia for the agency.
    Put("[ConfigPadrao]\nAtualizacaoServidor=a\nAtualizacaoPorta=9\n[BPe]\nAgencia=7\n");
    EXPECT_EQ(cfg.GetSAtualizacaoServidor(), "a");
    EXPECT_EQ(cfg.GetAtualizacaoPorta(), 9);
    EXPECT_EQ(cfg.GetSBPe_Agencia(), "7");
}

TEST_F(ConfigLocalTest, QRCodePinPadKeepsTheLastValueSeen) {
    TConfigLocal cfg(path_);
    // With no file and no earlier read, the kept value starts as true, the same as the getter's
    // default.
    EXPECT_TRUE(cfg.QRCodePinPadCache());
    cfg.SetSitef_QRCodePinPad(false);
    EXPECT_FALSE(cfg.QRCodePinPadCache());
    EXPECT_EQ(cfg.Ini().ReadString("Sitef", "QRCodePinPad", ""), "0");
    // The file changes behind the object and disagrees with the false left by the setter, so a
    // kept value that the getter failed to refresh would still be false below.
    Put("[Sitef]\nQRCodePinPad=1\n");
    EXPECT_TRUE(cfg.GetSitef_QRCodePinPad());
    EXPECT_TRUE(cfg.QRCodePinPadCache());
}

TEST_F(ConfigLocalTest, TypedValuesLiveInTheSectionOfTheProcessUser) {
    // A decoy: the same key in another section. Falling back to it would return 99 where the
    // caller's default 3 is expected, and the last check proves the write of 7 did not land on it.
    Put("[ConfigPadrao]\nJanela=99\n");
    TConfigLocal cfg(path_);
    const std::string section = "Usuario:" + WindowsUserName();
    EXPECT_EQ(cfg.UsuarioSection(), section);
    EXPECT_EQ(cfg.ReadInteger("Janela", 3), 3);  // other sections are not looked at
    cfg.WriteInteger("Janela", 7);
    cfg.WriteFloat("Zoom", 1.25);
    cfg.WriteBool("Maximizada", true);
    // The fraction is stored with a point, not the decimal comma used in Brazil.
    EXPECT_EQ(cfg.Ini().ReadString(section, "Zoom", ""), "1.25");
    EXPECT_EQ(cfg.ReadInteger("JANELA", 3), 7);
    EXPECT_DOUBLE_EQ(cfg.ReadFloat("Zoom"), 1.25);
    EXPECT_TRUE(cfg.ReadBool("Maximizada"));
    EXPECT_EQ(cfg.Ini().ReadInteger("ConfigPadrao", "Janela", 0), 99);
}

// Runs without the fixture, so these names refer to the real instance folder; the test compares
// names and addresses and writes nothing there.
TEST(ConfigLocalInstance, OneInstanceOnTheInstanceFolderFile) {
    EXPECT_EQ(ConfigLocalFileName(), ExeFolder() + "SvcVelumarServidor.ini");
    TConfigLocal& a = ConfigLocal();
    EXPECT_EQ(&a, &ConfigLocal());
    EXPECT_EQ(a.Ini().FileName(), ConfigLocalFileName());
}

}  // namespace
