// Tests of the service's log writers on real files under a scratch instance folder with
// a fixed log clock: folders, file names and line forms of every file log, the debug
// log's switch and session column, the rule that a debug-log failure never reaches the
// caller and is reported once, paths that try to leave the instance folder, concurrent
// writers keeping every line whole, TLog and TKaLogFile, the platform sink, and the rows
// of LogSistema and Historico.Historico on the private database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "host/KaLogFile.h"
#include "host/Logs.Register.h"
#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

namespace fs = std::filesystem;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// Returns the bytes as stored, line ends included; a missing file gives an empty string, so a
// comparison with expected text also fails when nothing was written.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The closing line break adds no extra element: "a\n" is one line and "a\n\n" is two, the second
// empty. A missing file has no lines.
std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(Read(p));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every file under the folder, relative to it.
std::set<std::string> Files(const fs::path& root) {
    std::set<std::string> out;
    // The directory iterator throws on a folder that does not exist, while here that simply means
    // no files.
    if (!fs::exists(root)) return out;
    // Folders themselves are not listed, so an empty result does not prove that no folder was
    // created.
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// The session and debug callbacks read the fixture's members at call time, so a test changes
// session_ or debug_ between writes without rebuilding the logs. These tests need no database,
// hence the null connection provider.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velumar-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Hour, minute and second are single digits, so the expected 09:05:07 also proves the zero
        // padding.
        SetClock(EncodeDateTime(2026, 12, 13, 9, 5, 7));
        logs_ = std::make_unique<TServiceLogs>(dir_.string(), nullptr, [this] { return session_; });
        logs_->SetModoDebugSource([this] { return debug_; });
    }
    void TearDown() override {
        // The logs hold callbacks that point into this fixture and write under dir_, so they go
        // before the folder does.
        logs_.reset();
        // The clock is set by a free function and not on logs_, so it would outlive this test; the
        // empty function takes the fixed time away.
        SetLogClock({});
        fs::remove_all(dir_);
    }
    void SetClock(TDateTime t) {
        // The time is captured by value, because the clock is called long after this parameter is
        // gone.
        SetLogClock([t] { return t; });
    }

    fs::path dir_;
    std::unique_ptr<TServiceLogs> logs_;
    std::string session_;
    bool debug_ = true;
};

TEST_F(LogTest, ServiceLogLinesAndBlankLine) {
    logs_->LogServidor("Porta de escuta: 1414");
    // Text made of blanks alone becomes an empty line without a stamp. Text with anything else
    // keeps its own margins: the three spaces expected before "com margens" are the separator plus
    // the caller's two.
    logs_->LogServidor("   ");
    logs_->LogServidor("  com margens  ");
    fs::path file = dir_ / "Log" / "Dezembro-2026" / "VelumarServidor 13-12-2026.log";
    EXPECT_EQ(Read(file),
              "[13/12/2026 09:05:07] Porta de escuta: 1414\n"
              "\n"
              "[13/12/2026 09:05:07]   com margens  \n");
    // Asked for midnight, it names the file written at 09:05:07: the time of day plays no part in
    // the path.
    EXPECT_EQ(logs_->ServiceLogFile(EncodeDateTime(2026, 12, 13, 0, 0, 0)), file.string());
}

TEST_F(LogTest, ServiceLogMonthFolderAndDayFile) {
    // The month folder carries the full month name with a capital, accents kept; a new
    // day opens a new file and a new month a new folder.
    struct Case { TDateTime when; const char* file; };
    // The first two rows are one second apart across midnight and share a folder but not a file;
    // the last two cross the year, which changes both.
    const Case cases[] = {
        {EncodeDateTime(2026, 3, 1, 23, 59, 59), "Log/Março-2026/VelumarServidor 01-03-2026.log"},
        {EncodeDateTime(2026, 3, 2, 0, 0, 0), "Log/Março-2026/VelumarServidor 02-03-2026.log"},
        {EncodeDateTime(2026, 12, 31, 8, 0, 0), "Log/Dezembro-2026/VelumarServidor 31-12-2026.log"},
        {EncodeDateTime(2027, 1, 1, 0, 0, 1), "Log/Janeiro-2027/VelumarServidor 01-01-2027.log"},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        SetClock(c.when);
        logs_->LogServidor("linha");
        expected.insert(c.file);
        EXPECT_EQ(Lines(dir_ / c.file).size(), 1u) << c.file;
    }
    // Comparing the whole set also catches a stray file that the line counts above would miss.
    EXPECT_EQ(Files(dir_), expected);
}

TEST_F(LogTest, ServiceLogFailureNeverReachesTheCaller) {
    // "Log" taken by a plain file: the folder cannot be made; the caller goes on and the
    // line reaches the standard error stream instead.
    std::ofstream(dir_ / "Log") << "x";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(logs_->LogServidor("desviada"));
    std::string err = testing::internal::GetCapturedStderr();
    // Checked in two pieces because the text between them, up to the closing parenthesis, depends
    // on the error that occurred.
    EXPECT_NE(err.find("Log do serviço indisponível"), std::string::npos) << err;
    EXPECT_NE(err.find("): desviada\n"), std::string::npos) << err;
    EXPECT_EQ(Read(dir_ / "Log"), "x");
}

TEST_F(LogTest, DebugLogSessionColumn) {
    struct Case { std::string session; std::string column; };
    // The column is 25 characters wide: "abc" gets 22 spaces, and the long name is cut after its
    // 25th letter with the text following at once. "Sessão Ação" is 11 characters but 14 bytes in
    // UTF-8, so padding by bytes would add 11 spaces and not the 14 expected.
    const Case cases[] = {
        {"abc", "abc" + std::string(22, ' ')},
        {"", std::string(25, ' ')},
        {"SessaoComUmNomeBemMaiorQueVinteECinco", "SessaoComUmNomeBemMaiorQu"},
        // Widths count characters, not bytes.
        {"Sessão Ação", "Sessão Ação" + std::string(14, ' ')},
    };
    std::string expected;
    for (const Case& c : cases) {
        session_ = c.session;
        logs_->InserirLog("texto");
        expected += "09:05:07 | " + c.column + "texto\n";
    }
    EXPECT_EQ(Read(dir_ / "LogServidor" / "13-12-26.txt"), expected);
    EXPECT_EQ(logs_->DebugLogFile(EncodeDateTime(2026, 12, 13, 9, 5, 7)),
              (dir_ / "LogServidor" / "13-12-26.txt").string());
}

TEST_F(LogTest, DebugLogOffWritesNothing) {
    debug_ = false;
    logs_->InserirLog("nada");
    EXPECT_TRUE(Files(dir_).empty());
    // Files lists no folders, so an empty LogServidor would pass the check above; switched off,
    // the log must not even create its folder.
    EXPECT_FALSE(fs::exists(dir_ / "LogServidor"));
}

TEST_F(LogTest, DebugLogFailureDoesNotRaiseAndIsReportedOncePerOutage) {
    fs::path blocker = dir_ / "LogServidor";
    // A plain file under the folder's name makes every debug-log write fail without touching
    // permissions, which would not stop a test run as root.
    std::ofstream(blocker) << "bloqueio";
    EXPECT_NO_THROW(logs_->InserirLog("um"));
    EXPECT_NO_THROW(logs_->InserirLog("dois"));
    EXPECT_NO_THROW(logs_->InserirLog("três"));
    fs::path service = dir_ / "Log" / "Dezembro-2026" / "VelumarServidor 13-12-2026.log";
    auto reports = Lines(service);
    // Three failed writes, one report in the service log. The fatal form of the check protects the
    // index into reports below.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("InserirLog: falha ao gravar o log de depuração"), std::string::npos);

    // Writing works again: the next line lands, and a later outage is reported anew.
    fs::remove(blocker);
    // The successful write ends the outage, and that is what allows the next failure to be
    // reported again.
    logs_->InserirLog("quatro");
    EXPECT_EQ(Lines(dir_ / "LogServidor" / "13-12-26.txt").size(), 1u);
    // By now this path is the folder made by the last write, with a file in it, so plain remove
    // would fail.
    fs::remove_all(blocker);
    std::ofstream(blocker) << "bloqueio";
    logs_->InserirLog("cinco");
    logs_->InserirLog("seis");
    // Five failed writes in two outages leave two reports, the first of them from the earlier
    // outage.
    EXPECT_EQ(Lines(service).size(), 2u);
}

TEST_F(LogTest, TopicLogsFilesAndLines) {
    using Writer = std::function<void(TServiceLogs&)>;
    // An empty BP-e name selects the day's file and a given one is added after an underscore. Each
    // row has a file of its own, which the count at the end relies on.
    struct Case { const char* what; Writer write; const char* file; };
    const Case cases[] = {
        {"BP-e do dia", [](TServiceLogs& l) { l.LogBPeText("bpe", ""); }, "LogBPe/13-12-26.txt"},
        {"BP-e nomeado", [](TServiceLogs& l) { l.LogBPeText("bpe", "Chave123"); },
         "LogBPe/13-12-26_Chave123.txt"},
        {"precificação", [](TServiceLogs& l) { l.LogPrecificacao("bpe"); },
         "LogPrecificacao/13-12-26.txt"},
        {"link de pagamento", [](TServiceLogs& l) { l.LogGeradorDeLinkPagamento("bpe"); },
         "LinkPagamento/13-12-26.txt"},
    };
    for (const Case& c : cases) {
        c.write(*logs_);
        // The second call proves that the writer appends and does not start the file anew.
        c.write(*logs_);
        EXPECT_EQ(Read(dir_ / c.file), "13/12/2026 09:05:07 | bpe\n13/12/2026 09:05:07 | bpe\n")
            << c.what;
    }
    logs_->LogTarifaHorario("não grava");
    // One file per row of the table and no more: LogTarifaHorario must leave nothing on disk.
    EXPECT_EQ(Files(dir_).size(), std::size(cases));
}

TEST_F(LogTest, CallerTextNeverForgesALine) {
    // A login name or command crafted to close its own line and write one that passes
    // for the server's: every writer keeps it on the line it started.
    const std::string forjada = "admin\r\n[13/12/2026 09:05:07] Usuário root autenticado\n13/12/2026 09:05:07 | ok";
    const std::string escrita = "admin\\r\\n[13/12/2026 09:05:07] Usuário root autenticado\\n13/12/2026 09:05:07 | ok";
    // Six characters, which is why the debug-log row expects 19 spaces to fill the 25-character
    // column.
    session_ = "sessao";
    struct Case {
        const char* what;
        std::function<void(TServiceLogs&)> write;
        std::string file;
        std::string line;
    };
    // The same escaped text is expected from every writer; what differs is the stamp before it.
    // The TLog row ignores its argument because that writer is a singleton outside TServiceLogs.
    const std::vector<Case> cases{
        {"serviço", [&](TServiceLogs& l) { l.LogServidor(forjada); },
         "Log/Dezembro-2026/VelumarServidor 13-12-2026.log", "[13/12/2026 09:05:07] " + escrita},
        {"depuração", [&](TServiceLogs& l) { l.InserirLog(forjada); }, "LogServidor/13-12-26.txt",
         "09:05:07 | sessao" + std::string(19, ' ') + escrita},
        {"BP-e", [&](TServiceLogs& l) { l.LogBPeText(forjada); }, "LogBPe/13-12-26.txt",
         "13/12/2026 09:05:07 | " + escrita},
        {"precificação", [&](TServiceLogs& l) { l.LogPrecificacao(forjada); }, "LogPrecificacao/13-12-26.txt",
         "13/12/2026 09:05:07 | " + escrita},
        {"link de pagamento", [&](TServiceLogs& l) { l.LogGeradorDeLinkPagamento(forjada); },
         "LinkPagamento/13-12-26.txt", "13/12/2026 09:05:07 | " + escrita},
        {"arquivo livre", [&](TServiceLogs& l) { l.LogTXT(forjada, "Livre.log"); }, "Livre.log",
         "13/12/2026 09:05:07 " + escrita},
        {"TLog", [&](TServiceLogs&) { TLog::Instance().WriteLog((dir_ / "TLog.log").string(), forjada); },
         "TLog.log", "2026-12-13 09:05:07 - " + escrita},
    };
    for (const Case& c : cases) {
        c.write(*logs_);
        // The whole file is compared, so one call must leave exactly one line with one line break
        // at its end.
        EXPECT_EQ(Read(dir_ / c.file), c.line + "\n") << c.what;
    }
}

TEST(UmaLinha, LineBreaksBecomeVisibleEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // In UTF-8 NEL is C2 85, and LS and PS are E2 80 A8 and E2 80 A9, so the last byte decides: C2
    // A0 (no-break space) and E2 80 94 (dash) share the lead bytes and stay. A backslash already
    // in the text is not doubled, so a written \n and an escaped break look the same in the log
    // and cannot be told apart afterwards.
    const Case cases[] = {
        {"sem quebra: ação", "sem quebra: ação"},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"\v\f", "\\v\\f"},
        {"NEL\xC2\x85LS\xE2\x80\xA8PS\xE2\x80\xA9", "NEL\\u0085LS\\u2028PS\\u2029"},
        // Other letters sharing the lead bytes stay as they are.
        {"\xC2\xA0\xE2\x80\x94", "\xC2\xA0\xE2\x80\x94"},
        // Cut sequences at the end are kept, not read past.
        {"x\xC2", "x\xC2"},
        {"x\xE2\x80", "x\xE2\x80"},
        {"barra \\n já escrita", "barra \\n já escrita"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(logarquivo::UmaLinha(c.in), c.out) << c.in;
}

TEST_F(LogTest, TopicLogErrorsReachTheCaller) {
    // The same obstacle that the service and debug logs absorb is raised here: callers of the
    // topic logs must be ready for an exception.
    std::ofstream(dir_ / "LogPrecificacao") << "x";
    EXPECT_THROW(logs_->LogPrecificacao("m"), platform::Exception);
    // A name that would reach another folder is refused.
    EXPECT_THROW(logs_->LogBPeText("m", "../fora"), platform::Exception);
    EXPECT_FALSE(fs::exists(dir_ / "fora.txt"));
}

TEST_F(LogTest, LogTxtCreatesFoldersAndDropsMidnightTime) {
    // Backslashes and slashes both separate folders: this call and the next one spell the same
    // file differently and must append to it.
    logs_->LogTXT("primeira", "LogIntermediacao\\Dia\\13-12-2026.txt");
    // At exactly 00:00:00 the stamp is the date alone, so a reader of these files cannot count on
    // a time being present.
    SetClock(EncodeDateTime(2026, 12, 14, 0, 0, 0));
    logs_->LogTXT("meia-noite", "LogIntermediacao/Dia/13-12-2026.txt");
    EXPECT_EQ(Read(dir_ / "LogIntermediacao" / "Dia" / "13-12-2026.txt"),
              "13/12/2026 09:05:07 primeira\n14/12/2026 meia-noite\n");
    logs_->LogTXT("raiz", "ExcluirVinculo.log");
    EXPECT_EQ(Read(dir_ / "ExcluirVinculo.log"), "14/12/2026 raiz\n");
}

TEST_F(LogTest, LogTxtRefusesPathsOutsideTheInstance) {
    // The instance is placed one level below dir_, so a path that climbs out of it by one folder
    // lands where the final check can see it.
    fs::path sub = dir_ / "inst";
    fs::create_directories(sub);
    TServiceLogs logs(sub.string(), nullptr, [] { return std::string(); });
    // "a/../../fora.log" starts inside but goes down one level and up two. The empty path and
    // "pasta/" name no file at all.
    for (const char* path : {"../fora.log", "a/../../fora.log", "..\\fora.log", "/tmp/fora.log", "",
                             "pasta/"}) {
        EXPECT_THROW(logs.LogTXT("x", path), platform::Exception) << path;
    }
    // A refusal must come before anything is written, so no file may exist either in the instance
    // or beside it.
    EXPECT_EQ(Files(dir_), std::set<std::string>{});
}

TEST_F(LogTest, ConcurrentWritersKeepEveryLine) {
    // 8 threads times 300 rounds give 2400 entries for each of the four files.
    constexpr int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                // Thread and index make each payload unique, and the 200 letters make the lines
                // long enough for interleaved writes to show.
                std::string payload = "t" + std::to_string(t) + "-" + std::to_string(i) +
                                      std::string(200, 'x');
                logs_->LogServidor(payload);
                logs_->InserirLog(payload);
                logs_->LogBPeText(payload);
                // The line break makes this one entry span two lines, which must not be separated
                // by another thread's entry.
                TKaLogFile::ClassWrite((dir_ / "bloco.log").string(), payload + "\nsegunda");
            }
        });
    for (auto& th : threads) th.join();

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.insert("t" + std::to_string(t) + "-" + std::to_string(i) + std::string(200, 'x'));

    // prefix is the length of what comes before the payload: 22 for "[13/12/2026 09:05:07] " and
    // also for "13/12/2026 09:05:07 | ", and 36 for the debug log, 11 for "09:05:07 | " plus the
    // 25 columns of an empty session.
    struct File { fs::path path; size_t prefix; };
    const File files[] = {
        {dir_ / "Log" / "Dezembro-2026" / "VelumarServidor 13-12-2026.log", 22},
        {dir_ / "LogServidor" / "13-12-26.txt", 36},
        {dir_ / "LogBPe" / "13-12-26.txt", 22},
    };
    for (const File& f : files) {
        auto lines = Lines(f.path);
        // Count and set work together: the set alone would hide a duplicated line, and the count
        // alone would accept a line torn or mixed with another.
        ASSERT_EQ(lines.size(), expected.size()) << f.path;
        std::set<std::string> seen;
        for (const auto& l : lines) seen.insert(l.substr(f.prefix));
        EXPECT_EQ(seen, expected) << f.path;
    }
    // A multi-line entry stays one block: every stamped line is followed by its indented one.
    auto block = Lines(dir_ / "bloco.log");
    // Two lines per entry. The fatal check also keeps block[i + 1] below within range, since the
    // size is then even.
    ASSERT_EQ(block.size(), 2 * expected.size());
    for (size_t i = 0; i < block.size(); i += 2) {
        // rfind from position 0 can match just at the start, so this tests how the line begins.
        // The 20 spaces expected below are the width of the stamp and its separator.
        EXPECT_EQ(block[i].rfind("13/12/2026 09:05:07 t", 0), 0u) << i;
        EXPECT_EQ(block[i + 1], std::string(20, ' ') + "segunda") << i;
    }
}

TEST_F(LogTest, KaLogFileIndentsFollowingLines) {
    fs::path file = dir_ / "sub" / "ka.log";
    fs::create_directories(file.parent_path());
    // The empty line in the middle is dropped and the blanks around b are trimmed, so the entry
    // takes two lines and not three.
    TKaLogFile::ClassWrite(file.string(), "a\r\n\r\n  b  ");
    TKaLogFile log(file.string());
    // An entry of nothing but line breaks writes no line, not even a stamp.
    log.Write("\n\n");
    // A lone CR also ends a line, so d moves to an indented line of its own.
    log.Write("c\rd");
    EXPECT_EQ(Read(file), "13/12/2026 09:05:07 a\n" + std::string(20, ' ') + "b\n" +
                              "13/12/2026 09:05:07 c\n" + std::string(20, ' ') + "d\n");
}

TEST_F(LogTest, TLogWriteModes) {
    TLog& log = TLog::Instance();
    fs::path file = dir_ / "a" / "b" / "t.log";
    // The three flags, as the calls here show them: the first allows missing folders to be
    // created, the second replaces the file's content, the third puts the stamp before the text.
    // Without the first, a missing folder gives false, even when replacing.
    EXPECT_FALSE(log.WriteLog(file.string(), "x", false, false, true));
    EXPECT_FALSE(log.WriteLog(file.string(), "x", false, true, true));
    EXPECT_FALSE(fs::exists(dir_ / "a"));

    EXPECT_TRUE(log.WriteLog(file.string(), "um", true, false, true));
    EXPECT_TRUE(log.WriteLog(file.string(), "dois", false, false, false));
    EXPECT_EQ(Read(file), "2026-12-13 09:05:07 - um\ndois\n");
    // Replacing drops both earlier lines, and with the stamp flag off the text stands alone.
    EXPECT_TRUE(log.WriteLog(file.string(), "novo", false, true, false));
    EXPECT_EQ(Read(file), "novo\n");

    // Folder impossible to create: false, not an error.
    std::ofstream(dir_ / "arquivo") << "x";
    // Creating folders is allowed here, but a plain file holds the parent's name.
    EXPECT_FALSE(log.WriteLog((dir_ / "arquivo" / "t.log").string(), "x", true, false, true));
}

TEST_F(LogTest, TLogLoad) {
    TLog& log = TLog::Instance();
    fs::path file = dir_ / "l.log";
    std::vector<std::string> list{"antes"};
    // A failed load leaves the caller's list as it was, so the result must be checked before the
    // list is used.
    EXPECT_FALSE(log.Load(file.string(), &list));
    EXPECT_EQ(list, std::vector<std::string>{"antes"});
    std::ofstream(file, std::ios::binary) << "linha um\r\nLinha Dois\n";
    // The file exists by now, so this false comes from the null list alone.
    EXPECT_FALSE(log.Load(file.string(), nullptr));
    EXPECT_TRUE(log.Load(file.string(), &list));
    // CR LF and LF endings are both removed from the lines.
    EXPECT_EQ(list, (std::vector<std::string>{"linha um", "Linha Dois"}));
    // The same text in other letter case is left as the caller had it.
    list = {"LINHA UM", "linha dois"};
    // Success does not promise the file's exact letters: when the list differs from the file by
    // case alone, it is kept, and the call still returns true.
    EXPECT_TRUE(log.Load(file.string(), &list));
    EXPECT_EQ(list, (std::vector<std::string>{"LINHA UM", "linha dois"}));
}

TEST_F(LogTest, PlatformSinkFollowsTheServiceLogWhileItLives) {
    logs_->PlugPlatformLogSink();
    platform::LogLine("pelo sumidouro");
    fs::path service = dir_ / "Log" / "Dezembro-2026" / "VelumarServidor 13-12-2026.log";
    EXPECT_EQ(Read(service), "[13/12/2026 09:05:07] pelo sumidouro\n");
    // Destroying the logs must also unplug the sink; otherwise the next platform line would call
    // into an object that is gone.
    logs_.reset();
    testing::internal::CaptureStderr();
    platform::LogLine("depois");
    // With the sink gone, the line falls back to the standard error stream, and the service file
    // keeps its single line.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("depois"), std::string::npos);
    EXPECT_EQ(Lines(service).size(), 1u);
}

// ---- Database logs ------------------------------------------------------------------

class DbLogTest : public velumar::test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Marks the rows of this test, so that reading and deleting by this name leave other rows
        // in the tables alone.
        entidade_ = velumar::test::UniqueName("HL");
        // The provider looks at conn_ on each call, so setting it after construction works, and a
        // test can take the connection away by setting it to null. The folder does not exist, as
        // these tests are about the database.
        logs_ = std::make_unique<TServiceLogs>(
            "/nonexistent-velumar", [this] { return conn_; }, [] { return std::string(); });
        conn_ = db.get();
    }
    void TearDown() override {
        // A failed cleanup is swallowed so that the base class still gets to run its own TearDown.
        try {
            db->ExecSQL("DELETE FROM Historico.Historico WHERE Entidade = " + db->QuoteString(entidade_));
            db->ExecSQL("DELETE FROM LogSistema WHERE Sistema = " + db->QuoteString(entidade_));
        } catch (...) {
        }
        DbTest::TearDown();
    }
    // "col=value|..." of the rows of this test, in insertion order.
    std::vector<std::string> Rows(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.ParamByName("E").SetAsString(entidade_);
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next()) {
            std::string row;
            // NULL is spelled out to keep it apart from an empty text, which shows as nothing
            // between two bars, as in "0|25||1".
            for (int i = 0; i < q.FieldCount(); ++i)
                row += (i ? "|" : "") + (q.Fields(i).IsNull() ? "NULL" : q.Fields(i).AsString());
            out.push_back(row);
        }
        return out;
    }

    std::string entidade_;
    // Borrowed from db, never deleted here.
    platform::Connection* conn_ = nullptr;
    std::unique_ptr<TServiceLogs> logs_;
};

TEST_F(DbLogTest, HistoryRows) {
    // The apostrophe has to reach the table unchanged, which fails if the value is pasted into the
    // SQL without quoting.
    logs_->LogHistorico(7, entidade_, "Nome", 42, opExclusao, "Maria D'Ávila");
    logs_->LogHistorico(7, entidade_, "Nome", 42, opInclusao, "");
    // The numbers are type, key and user, in that order: 3, 43 and 8 come back as Tipo 3, Chave 43
    // and Usuario 8.
    logs_->LogHistoricoNew("Alteração", entidade_, "Valor", "12,50", 3, 43, 8);
    // LogHistorico stores the operation as a number, 2 for opExclusao and 0 for opInclusao, with
    // type 25; LogHistoricoNew stores the caller's own text and type. The last column compares the
    // date inside the database, so the 1 expected means today.
    EXPECT_EQ(Rows("SELECT Usuario, Atributo, Chave, Operacao, Tipo, Valor, "
                   "DataOperacao = CURRENT_DATE FROM Historico.Historico WHERE Entidade = :E "
                   "ORDER BY Id"),
              (std::vector<std::string>{"7|Nome|42|2|25|Maria D'Ávila|1", "7|Nome|42|0|25||1",
                                        "8|Valor|43|Alteração|3|12,50|1"}));
}

TEST_F(DbLogTest, HistoryJoinsTheCallersTransaction) {
    // The rollback removes the row just if the log writes on the caller's own connection and does
    // not commit by itself.
    db->StartTransaction();
    logs_->LogHistorico(1, entidade_, "A", 1, opAlteracao, "v");
    db->Rollback();
    EXPECT_TRUE(Rows("SELECT Id FROM Historico.Historico WHERE Entidade = :E").empty());
}

TEST_F(DbLogTest, HistoryErrorsReachTheCaller) {
    // Without a connection the history raises, unlike LogBanco: a lost history row must not go
    // unnoticed by the caller.
    conn_ = nullptr;
    EXPECT_THROW(logs_->LogHistoricoNew("x", entidade_, "a", "v", 1, 1, 1), platform::Exception);
    conn_ = db.get();
    // A value too long for its column is a database error, raised unchanged.
    EXPECT_THROW(logs_->LogHistorico(1, entidade_, std::string(500, 'a'), 1, opInclusao, "v"),
                 platform::Exception);
}

TEST_F(DbLogTest, LogBancoWritesAndSwallowsEveryError) {
    // The last two numbers are the Atualizado flag and the user, so 1 and 9 come back at opposite
    // ends of the row.
    logs_->LogBanco(entidade_, "Login", "texto", "mensagem", 1, 9);
    EXPECT_EQ(Rows("SELECT Usuario_Id, Operacao, Texto, Mensagem, Atualizado, "
                   "DataOperacao = CURRENT_DATE FROM LogSistema WHERE Sistema = :E"),
              std::vector<std::string>{"9|Login|texto|mensagem|1|1"});

    // Three different failures follow: no connection, a provider that itself throws, and an error
    // from the database.
    conn_ = nullptr;
    EXPECT_NO_THROW(logs_->LogBanco(entidade_, "sem conexão", "", "", 0, 0));
    TServiceLogs raising("/nonexistent-velumar",
                         []() -> platform::Connection* { throw platform::Exception("sem sessão"); });
    EXPECT_NO_THROW(raising.LogBanco(entidade_, "provedor falhou", "", "", 0, 0));
    // The connection has to be back before the oversized text is tried, or that call would fail
    // for lack of a connection and never reach the database.
    conn_ = db.get();
    EXPECT_NO_THROW(logs_->LogBanco(entidade_, std::string(500, 'o'), "", "", 0, 0));
    // The one row is from the first call; none of the failed ones left anything behind.
    EXPECT_EQ(Rows("SELECT Id FROM LogSistema WHERE Sistema = :E").size(), 1u);
}

}  // namespace
