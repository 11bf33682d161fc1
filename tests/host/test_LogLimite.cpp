// The files' size caps on real files under a scratch instance folder: files of the folders
// the writers use and the files written directly in the instance folder count; past the
// cap the oldest go first, only as many as needed, a single file that outgrows it starts
// anew, and the instance's other files are never touched. The server's own logs have a
// cap of their own that the other files never reach; a file written by other means
// (a document per emission) counts once it is told, alone or by its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "base/KaUtils.h"
#include "host/uLogArquivo.h"

namespace fs = std::filesystem;

namespace {

class LogLimiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velumar-loglimite-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        exeAnterior_ = ExeFolder();
        SetExeFolder(dir_.string());
        logarquivo::DefinirLimiteTotal(kLimite);
        logarquivo::DefinirLimiteArquivos(kLimite);
    }
    void TearDown() override {
        logarquivo::DefinirLimiteTotal(logarquivo::kLimiteTotalPadrao);
        logarquivo::DefinirLimiteArquivos(logarquivo::kLimiteArquivosPadrao);
        SetExeFolder(exeAnterior_);
        fs::remove_all(dir_);
    }
    static void Envelhecer(const fs::path& p, std::chrono::hours quanto) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - quanto);
    }
    static std::string LogLimiteLer(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What the files' cap counts: the folders' files and the loose log written here.
    uint64_t Contado(std::initializer_list<const char*> pastas = {"QRCode", "heroseguros"}) const {
        uint64_t total = 0;
        for (const char* pasta : pastas)
            if (fs::exists(dir_ / pasta))
                for (auto& e : fs::recursive_directory_iterator(dir_ / pasta))
                    if (e.is_regular_file()) total += e.file_size();
        if (fs::exists(dir_ / "error_teste.log")) total += fs::file_size(dir_ / "error_teste.log");
        return total;
    }
    // One line of 1 KiB.
    static std::string Linha(int n) {
        std::string l = "linha " + std::to_string(n) + " ";
        l.resize(1023, '.');
        return l + "\n";
    }

    static constexpr uint64_t kLimite = 100 * 1024;
    fs::path dir_;
    std::string exeAnterior_;
};

TEST_F(LogLimiteTest, OldestLogsGoFirstAndTheInstancesOtherFilesStay) {
    // Left by an earlier run: an old log, a file of the instance and an update package.
    fs::create_directories(dir_ / "QRCode");
    fs::create_directories(dir_ / "Update");
    std::ofstream(dir_ / "QRCode" / "antigo.txt") << std::string(40 * 1024, 'a');
    Envelhecer(dir_ / "QRCode" / "antigo.txt", std::chrono::hours(48));
    const std::string ini = "[ConfigPadrao]\nDatasnapPortaTCP=211\n" + std::string(60 * 1024, ';');
    std::ofstream(dir_ / "SvcVelumarServidor.ini") << ini;
    std::ofstream(dir_ / "Update" / "pacote.zip") << std::string(200 * 1024, 'z');

    logarquivo::Gravar((dir_ / "QRCode" / "hoje.txt").string(), "hoje\n");
    Envelhecer(dir_ / "QRCode" / "hoje.txt", std::chrono::hours(1));
    logarquivo::Gravar((dir_ / "error_teste.log").string(), std::string(10 * 1024, 'e'));
    Envelhecer(dir_ / "error_teste.log", std::chrono::hours(24));

    const fs::path http = dir_ / "heroseguros" / "http.txt";
    logarquivo::CriarPastas((dir_ / "heroseguros").string());
    // 70 KiB: past the cap once, and the oldest file alone brings it back.
    for (int i = 0; i < 70; ++i) {
        logarquivo::Gravar(http.string(), Linha(i));
        ASSERT_LE(Contado(), kLimite) << "linha " << i;
    }
    EXPECT_FALSE(fs::exists(dir_ / "QRCode" / "antigo.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "error_teste.log")) << "only as many files as needed go";
    EXPECT_TRUE(fs::exists(dir_ / "QRCode" / "hoje.txt"));
    EXPECT_EQ(fs::file_size(http), 70u * 1024);

    // 60 KiB more: every older file goes, then the one file that outgrew the cap starts
    // anew, and the latest lines are kept.
    for (int i = 70; i < 130; ++i) {
        logarquivo::Gravar(http.string(), Linha(i));
        ASSERT_LE(Contado(), kLimite) << "linha " << i;
    }
    EXPECT_FALSE(fs::exists(dir_ / "error_teste.log"));
    EXPECT_FALSE(fs::exists(dir_ / "QRCode" / "hoje.txt"));
    const std::string resto = LogLimiteLer(http);
    EXPECT_LT(resto.size(), 60u * 1024);
    EXPECT_NE(resto.find(Linha(129)), std::string::npos);
    EXPECT_EQ(resto.find(Linha(0)), std::string::npos);

    EXPECT_EQ(LogLimiteLer(dir_ / "SvcVelumarServidor.ini"), ini);
    EXPECT_EQ(fs::file_size(dir_ / "Update" / "pacote.zip"), 200u * 1024);
}

// Callers fill the files' group past its cap many times over: the server's own logs,
// older than all of it, stay; then the server's logs past their own cap lose their own
// oldest file, and the other group is not touched by that.
TEST_F(LogLimiteTest, TheServersOwnLogsHaveACapOfTheirOwn) {
    const fs::path servico = dir_ / "Log" / "Dezembro-2026" / "servico.log";
    logarquivo::CriarPastas(servico.parent_path().string());
    logarquivo::Gravar(servico.string(), std::string(30 * 1024, 's'));
    Envelhecer(servico, std::chrono::hours(72));
    const fs::path depuracao = dir_ / "LogServidor" / "depuracao.txt";
    logarquivo::CriarPastas(depuracao.parent_path().string());
    logarquivo::Gravar(depuracao.string(), std::string(30 * 1024, 'd'));
    Envelhecer(depuracao, std::chrono::hours(48));

    const fs::path chamador = dir_ / "QRCode" / "chamador.txt";
    logarquivo::CriarPastas(chamador.parent_path().string());
    for (int i = 0; i < 300; ++i) logarquivo::Gravar(chamador.string(), Linha(i));
    EXPECT_LE(Contado(), kLimite);
    EXPECT_EQ(fs::file_size(servico), 30u * 1024) << "os logs do servidor ficam";
    EXPECT_EQ(fs::file_size(depuracao), 30u * 1024);

    const uint64_t chamadorAntes = fs::file_size(chamador);
    for (int i = 0; i < 50; ++i) logarquivo::Gravar(depuracao.string(), Linha(i));
    EXPECT_FALSE(fs::exists(servico)) << "the oldest of the server's own logs went";
    EXPECT_TRUE(fs::exists(depuracao));
    EXPECT_EQ(fs::file_size(chamador), chamadorAntes) << "the other group is not its to rotate";
}

// Documents written per emission by other means (whole files, names chosen by the
// writer) count when told, one by one or by their folder, and the oldest go first.
TEST_F(LogLimiteTest, FilesWrittenByOtherMeansCountUnderTheFilesCap) {
    const fs::path xml = dir_ / "xml bpe";
    fs::create_directories(xml);
    for (int i = 0; i < 30; ++i) {
        const fs::path doc = xml / ("doc" + std::to_string(i) + ".xml");
        std::ofstream(doc) << std::string(10 * 1024, 'x');
        Envelhecer(doc, std::chrono::hours(30 - i));
        logarquivo::Contar(doc.string());
        ASSERT_LE(Contado({"xml bpe"}), kLimite) << "documento " << i;
    }
    EXPECT_FALSE(fs::exists(xml / "doc0.xml"));
    EXPECT_TRUE(fs::exists(xml / "doc29.xml"));

    // A folder another layer filled with names of its own, counted whole.
    const fs::path recibos = dir_ / "Recibos";
    fs::create_directories(recibos);
    for (int i = 0; i < 15; ++i) {
        const fs::path r = recibos / ("recibo" + std::to_string(i) + ".xml");
        std::ofstream(r) << std::string(10 * 1024, 'r');
        Envelhecer(r, std::chrono::hours(60 - i));
    }
    logarquivo::Contar(recibos.string());
    EXPECT_LE(Contado({"xml bpe", "Recibos"}), kLimite);
    EXPECT_FALSE(fs::exists(recibos / "recibo0.xml")) << "the oldest files of the group went";
    EXPECT_TRUE(fs::exists(xml / "doc29.xml"));
}

}  // namespace
