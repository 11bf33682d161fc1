// Tests of the INI-file access: profile-file reading rules, writes that keep the rest of
// the file as it was, structure-breaking input refused, and many threads writing one
// file without losing a write or letting a reader see a half-written file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// Each test gets a folder of its own, made in SetUp and removed with its contents in TearDown, so
// tests can run side by side. path_ names a file that does not exist until Put or a write through
// IniFile creates it, which is what the missing-file tests rely on.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a name ending in six X and replaces them in place, so the string must be
        // writable; after the call tmpl holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "velumar-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (fs::path(dir_) / "teste.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode stores the bytes exactly as given, and any earlier content is replaced. The
    // stream is a temporary that closes at the end of the statement, so the text is on disk before
    // a test opens the file.
    void Put(const std::string& text) const {
        std::ofstream(path_, std::ios::binary) << text;
    }
    // Returns the raw bytes, line endings and byte order mark included, so a test can compare the
    // whole file. A file that cannot be opened gives an empty string, not an error.
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
    std::string path_;
};

TEST_F(IniFileTest, MissingFileGivesDefaultsAndNothingExists) {
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("ConfigPadrao", "Chave", "padrao"), "padrao");
    EXPECT_EQ(ini.ReadInteger("ConfigPadrao", "Porta", 42), 42);
    EXPECT_TRUE(ini.ReadBool("ConfigPadrao", "Ligado", true));
    EXPECT_FALSE(ini.ValueExists("ConfigPadrao", "Chave"));
    EXPECT_FALSE(ini.SectionExists("ConfigPadrao"));
    EXPECT_TRUE(ini.ReadSections().empty());
    // Checked last, so that it covers each of the read calls above.
    EXPECT_FALSE(fs::exists(path_)) << "reading must not create the file";
}

// Shared by three tests. Each line stands for one reading rule: a key before the first section,
// quotes that match or do not, a key given twice with different case, a line without an equals
// sign, and numbers in several notations. Changing a line changes the tables of the tests that use
// it.
const char* const kSample =
    "; configuração de teste\n"
    "Solta=fora de seção\n"
    "[ConfigPadrao]\n"
    "  Servidor =  db.local  \n"
    "Aspas=\"  com espaços  \"\n"
    "Simples='x'\n"
    "Meia=\"abc\n"
    "Vazia=\n"
    "Dupla=primeira\n"
    "dupla=segunda\n"
    ";Comentada=1\n"
    "linha sem igual\n"
    "Dec=12\n"
    "Espacos= 7 \n"
    "HexCifrao=$1F\n"
    "Hex0x=0x1F\n"
    "Negativo=-5\n"
    "Texto=abc\n"
    "Fracao=1.5\n"
    "Grande=99999999999\n"
    "Dois=2\n"
    "Zero=0\n"
    "[ Outra ]\n"
    "Servidor=outro\n"
    "[Usuário:joão]\n"
    "Chave=acentos\n";

TEST_F(IniFileTest, ReadsStringsAsProfileFilesDo) {
    Put(kSample);
    IniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"ConfigPadrao", "Servidor", "db.local"},       // key and value trimmed
        {"CONFIGPADRAO", "SERVIDOR", "db.local"},       // names ignore case
        {"configpadrao", "servidor", "db.local"},
        {"ConfigPadrao", "Aspas", "  com espaços  "},   // one pair of quotes removed
        {"ConfigPadrao", "Simples", "x"},
        {"ConfigPadrao", "Meia", "\"abc"},              // unmatched quote kept
        {"ConfigPadrao", "Vazia", ""},                  // present but empty: not the default
        {"ConfigPadrao", "Dupla", "primeira"},          // first of two wins
        {"ConfigPadrao", "Comentada", "def"},           // a comment is no key
        {"ConfigPadrao", "linha sem igual", "def"},
        {"ConfigPadrao", "Solta", "def"},               // lines before any section belong to none
        {"Outra", "Servidor", "outro"},                 // "[ Outra ]" is section Outra
        {"USUÁRIO:JOÃO", "chave", "acentos"},           // accented names ignore case too
        {"Inexistente", "Servidor", "def"},
    };
    // The default "def" appears nowhere in the sample as a value, so getting it back proves the
    // key was not found. Vazia returns an empty string instead, which proves it was.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected)
            << "[" << c.section << "] " << c.key;
}

// A value that is not wholly a 32-bit integer counts as no value and gives the default: "abc",
// "1.5", an empty value, and 99999999999, which is above 2147483647. "$1F" and "0x1F" are both
// read as hexadecimal, 16 + 15 = 31. A boolean follows the integer: zero is false, another number
// such as 2 or -5 is true.
TEST_F(IniFileTest, ReadsIntegersAndBooleansAsThePlatformDoes) {
    Put(kSample);
    IniFile ini(path_);
    struct Case {
        const char* key;
        // None of the stored numbers is -1, so a fallback to the default cannot be mistaken for a
        // value that was read.
        int32_t integer;  // with default -1
        bool boolean;     // with default true
    } cases[] = {
        {"Dec", 12, true},         {"Espacos", 7, true},     {"HexCifrao", 31, true},
        {"Hex0x", 31, true},       {"Negativo", -5, true},   {"Texto", -1, true},
        {"Fracao", -1, true},      {"Grande", -1, true},     {"Vazia", -1, true},
        {"Dois", 2, true},         {"Zero", 0, false},       {"Ausente", -1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger("ConfigPadrao", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("ConfigPadrao", c.key, true), c.boolean) << c.key;
    }
    // With the default true, the table could not tell whether "abc" was read as true or gave the
    // default. Asking again with false settles it.
    EXPECT_FALSE(ini.ReadBool("ConfigPadrao", "Texto", false));
}

TEST_F(IniFileTest, ListsSectionsKeysAndExistence) {
    // Adds a section that holds only a comment: ReadSections lists it, while SectionExists denies
    // it.
    Put(kSample + std::string("[SemChaves]\n; só comentário\n"));
    IniFile ini(path_);
    // Names come back in file order and with the file's own spelling, but trimmed: "[ Outra ]" is
    // listed as "Outra".
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"ConfigPadrao", "Outra", "Usuário:joão", "SemChaves"}));
    // The lookup ignores the case of the section name, yet the key returned keeps the spelling of
    // the file.
    auto values = ini.ReadSectionValues("outra");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Servidor", "outro"}));
    std::vector<std::string> keys = ini.ReadSection("ConfigPadrao");
    EXPECT_EQ(keys.front(), "Servidor");
    // A commented line must not show up as a key, neither without its semicolon nor with it.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Comentada"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), ";Comentada"), 0);

    // Existence depends on the line being there, not on its value, so the empty Vazia exists. Dec
    // is a key of ConfigPadrao only, so asking for it in Outra must fail.
    EXPECT_TRUE(ini.ValueExists("configpadrao", "VAZIA"));
    EXPECT_FALSE(ini.ValueExists("ConfigPadrao", "Comentada"));
    EXPECT_FALSE(ini.ValueExists("Outra", "Dec"));
    EXPECT_TRUE(ini.SectionExists("OUTRA"));
    EXPECT_FALSE(ini.SectionExists("SemChaves"));  // a section without keys counts as absent
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineInPlace) {
    const std::string original =
        "; cabeçalho do operador\n"
        "[ConfigPadrao]\n"
        "ServidorGravacao = antigo  ; não é comentário\n"
        "; porta do serviço\n"
        "PortaGravacao=3306\n"
        "\n"
        "; seção do ponto de venda\n"
        "[DataSnapCONNECTION]\n"
        "HostName=pdv\n";
    Put(original);
    IniFile ini(path_);

    // The key keeps the spelling it has in the file, and the spaces around the equals sign go.
    // Everything after that sign is replaced, the text behind the semicolon too, because a
    // semicolon inside a value does not start a comment.
    ini.WriteString("configpadrao", "SERVIDORGRAVACAO", "novo");  // existing key, other case
    // A new key goes right after the last key of its section, ahead of the blank line and of the
    // comment that introduces the next section.
    ini.WriteInteger("ConfigPadrao", "PortaLeitura", 3307);       // new key, existing section
    // A section not yet in the file is added at the end after a blank line. The second write must
    // then find that section and not open another.
    ini.WriteBool("Terminal", "Ativo", true);                     // new section
    ini.WriteBool("Terminal", "Outro", false);

    // Comparing the whole file, not just the changed keys, catches a lost comment, a moved line or
    // an extra blank one.
    EXPECT_EQ(Get(),
              "; cabeçalho do operador\n"
              "[ConfigPadrao]\n"
              "ServidorGravacao=novo\n"
              "; porta do serviço\n"
              "PortaGravacao=3306\n"
              "PortaLeitura=3307\n"
              "\n"
              "; seção do ponto de venda\n"
              "[DataSnapCONNECTION]\n"
              "HostName=pdv\n"
              "\n"
              "[Terminal]\n"
              "Ativo=1\n"
              "Outro=0\n");
    EXPECT_EQ(ini.ReadString("ConfigPadrao", "ServidorGravacao", ""), "novo");
}

TEST_F(IniFileTest, WritesKeepLineEndingsAndByteOrderMark) {
    // The file starts with the UTF-8 byte order mark and uses CRLF. The last hex escape ends at
    // the bracket, which is no hex digit.
    Put("\xEF\xBB\xBF[A]\r\nX=1\r\n");
    IniFile ini(path_);
    // This fails if the mark is taken as part of the section header or if the carriage return
    // stays in the value.
    EXPECT_EQ(ini.ReadInteger("A", "X", 0), 1);
    ini.WriteString("A", "Y", "2");
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[A]\r\nX=1\r\nY=2\r\n");
}

TEST_F(IniFileTest, DeleteKeyAndEraseSectionTouchOnlyTheirLines) {
    Put("[A]\nX=1\nY=2\n\n[B]\nZ=3\n; fim de B\n[C]\nW=4\n");
    IniFile ini(path_);
    // Names are matched without regard to case, and deleting a key or section that is not there is
    // silently ignored.
    ini.DeleteKey("a", "x");
    ini.DeleteKey("A", "Inexistente");
    // Erasing B takes its header, its key and the comment below them, up to the header of C. The
    // blank line above B belongs to A and stays.
    ini.EraseSection("b");
    ini.EraseSection("Inexistente");
    EXPECT_EQ(Get(), "[A]\nY=2\n\n[C]\nW=4\n");
}

TEST_F(IniFileTest, FirstWriteCreatesTheFile) {
    // No Put here: the write creates the file, and the first section gets no blank line in front
    // of it.
    IniFile ini(path_);
    ini.WriteString("ConfigPadrao", "ModoDebug", "1");
    EXPECT_EQ(Get(), "[ConfigPadrao]\nModoDebug=1\n");
    EXPECT_TRUE(ini.ReadBool("ConfigPadrao", "ModoDebug", false));
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndFollowsSymbolicLinks) {
    Put("[A]\nX=1\n");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a file made anew
    // without copying the mode would be noticed.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    // The link sits in the same folder, so the two entries counted at the end are teste.ini and
    // the link itself.
    std::string link = (fs::path(dir_) / "ligacao.ini").string();
    fs::create_symlink(path_, link);

    IniFile(link).WriteString("A", "X", "2");

    // A writer that renamed a new file over the link would leave a plain file here and the old
    // value in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(), "[A]\nX=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFileAndLeavesItUntouched) {
    const std::string original = "[A]\nX=1\n";
    Put(original);
    IniFile ini(path_);
    // Written as given, these would not read back as what was asked: a line break in a value would
    // start a new section, "X=Y" would become key X, ";X" a comment and "[X" a header. An empty
    // section or key name is refused too.
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"A", "X", "1\n[Injetada]\nY=2"},
        {"A", "X", "1\r2"},
        {"A]", "X", "1"},
        {"A\nB", "X", "1"},
        {"", "X", "1"},
        {"A", "X=Y", "1"},
        {"A", "", "1"},
        {"A", "X\n", "1"},
        {"A", ";X", "1"},
        {"A", "[X", "1"},
    };
    for (const auto& c : cases) {
        try {
            ini.WriteString(c.section, c.key, c.value);
            // ADD_FAILURE records the failure and lets the loop go on, so one accepted case does
            // not hide the others.
            ADD_FAILURE() << "accepted [" << c.section << "] " << c.key << "=" << c.value;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.ClassName(), "EIniFileException");
        }
    }
    // One comparison after the loop is enough, since a change made by any refused case would still
    // be in the file.
    EXPECT_EQ(Get(), original);
}

TEST_F(IniFileTest, WriteIntoMissingFolderRaises) {
    // A write creates a missing file but not a missing folder, so this has to end in an exception.
    IniFile ini((fs::path(dir_) / "nao-existe" / "x.ini").string());
    try {
        ini.WriteInteger("A", "X", 1);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.ClassName(), "EIniFileException");
        // The message must name the file, so that whoever reads it knows which path failed.
        EXPECT_NE(e.Message().find("x.ini"), std::string::npos) << e.Message();
    }
}

// Several threads, each with its own IniFile on the same file, write their own keys many
// times while readers check a key that never changes: every last write must be there,
// and no reader may ever find the file half written.
TEST_F(IniFileTest, ConcurrentWritersKeepEveryWriteAndReadersSeeWholeFiles) {
    Put("; arquivo compartilhado\n[Fixa]\nValor=constante\n");
    constexpr int kWriters = 8;
    constexpr int kWrites = 40;
    // Both values are shared between threads without a lock, hence the atomics.
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    std::vector<std::thread> readers;
    readers.emplace_back([&] {
        IniFile ini(path_);
        while (!done)
            if (ini.ReadString("Fixa", "Valor", "") != "constante") ++badReads;
    });
    // This one bypasses the process lock, as another program would.
    readers.emplace_back([&] {
        // Get opens and reads the file directly. A moment in which the file is missing, cut short
        // or empty leaves the fixed block out of the text and counts as a bad read.
        while (!done)
            if (Get().find("[Fixa]\nValor=constante\n") == std::string::npos) ++badReads;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back([&, t] {
            IniFile ini(path_);
            // Even numbers write to Pares and odd ones to Impares, so four threads compete inside
            // each section, and for creating it, while each owns its key.
            std::string section = t % 2 ? "Impares" : "Pares";
            // The bound is inclusive: each thread writes 0 to 40, so the value left at the end is
            // kWrites itself.
            for (int i = 0; i <= kWrites; ++i)
                ini.WriteInteger(section, "Thread" + std::to_string(t), i);
        });
    for (auto& w : writers) w.join();
    // The flag is set only after all writers have ended, so the readers overlap the whole run, and
    // before the readers are joined, or their loops would never stop.
    done = true;
    for (auto& r : readers) r.join();

    IniFile ini(path_);
    EXPECT_EQ(badReads.load(), 0);
    // An older number here means a write was overwritten with stale content; -1 means the key was
    // lost.
    for (int t = 0; t < kWriters; ++t)
        EXPECT_EQ(ini.ReadInteger(t % 2 ? "Impares" : "Pares", "Thread" + std::to_string(t), -1),
                  kWrites)
            << "thread " << t;
    // Four keys in each section make eight. A larger sum would show a key that was added twice
    // instead of updated.
    EXPECT_EQ(ini.ReadSection("Pares").size() + ini.ReadSection("Impares").size(),
              size_t{kWriters});
    // rfind with position 0 can match only at the start of the text, so this asks whether the file
    // still begins with its original block.
    EXPECT_EQ(Get().rfind("; arquivo compartilhado\n[Fixa]\nValor=constante\n", 0), 0u);
}

}  // namespace
