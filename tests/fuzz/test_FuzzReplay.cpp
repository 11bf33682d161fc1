// Every input of every fuzz target's corpus, once through the target, as the fuzzer ran
// it: the inputs that once crashed or hung a parser stay fixed, and each target's checks
// hold on all of them. Built with the ordinary compiler, so a fault shows as a crash or a
// failed check here rather than as a sanitizer's report.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../../fuzz/support/FuzzTarget.h"

namespace fs = std::filesystem;
using velumar::fuzz::TargetEntry;

namespace {

fs::path FuzzDir() { return fs::path(VELUMAR_FUZZ_DIR); }

std::vector<fs::path> CorpusOf(const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = FuzzDir() / "corpus" / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FuzzReplay, EveryTargetIsLinkedHereAndHasACorpus) {
    std::vector<std::string> linked;
    for (const TargetEntry& t : velumar::fuzz::Targets()) linked.push_back(t.name);
    for (const auto& e : fs::directory_iterator(FuzzDir() / "targets")) {
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(linked.begin(), linked.end(), name), linked.end()) << "target not registered";
        EXPECT_FALSE(CorpusOf(name).empty()) << "fuzz/corpus/" << name << " holds no input";
    }
}

class Replay : public ::testing::TestWithParam<TargetEntry> {};

TEST_P(Replay, EveryCorpusInputPassesItsTarget) {
    const TargetEntry& t = GetParam();
    for (const fs::path& file : CorpusOf(t.name)) {
        const std::string data = Ler(file);
        try {
            t.fn(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        } catch (const velumar::fuzz::CheckFailure& f) {
            ADD_FAILURE() << file.string() << ": " << f.message;
        } catch (const std::exception& e) {
            ADD_FAILURE() << file.string() << ": escaped exception: " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(velumar::fuzz::Targets()),
                         [](const ::testing::TestParamInfo<TargetEntry>& info) { return std::string(info.param.name); });

// libFuzzer checks for time-outs with a SIGALRM every half time-out, delivered to the
// thread that runs the target, without SA_RESTART. A target talking to a socket must ride
// that out: poll never restarts, and an interrupted call taken for a silent peer reads as
// a fault of the server (the TCP target once reported about one login in four thousand as
// unanswered that way). Here the signal comes every 100 µs over a few hundred logins.
TEST(FuzzReplay, SocketTargetRidesOutTheFuzzersTimerSignal) {
    const auto& targets = velumar::fuzz::Targets();
    auto it = std::find_if(targets.begin(), targets.end(),
                           [](const TargetEntry& t) { return std::strcmp(t.name, "tcp_frames") == 0; });
    ASSERT_NE(it, targets.end());

    struct sigaction quieto {}, antes {};
    quieto.sa_handler = [](int) {};
    sigemptyset(&quieto.sa_mask);
    quieto.sa_flags = 0;  // as libFuzzer installs it: no restart
    ASSERT_EQ(::sigaction(SIGALRM, &quieto, &antes), 0);
    const pthread_t alvo = ::pthread_self();
    std::atomic<bool> fim{false};
    std::thread relogio([&] {
        while (!fim) {
            ::pthread_kill(alvo, SIGALRM);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const uint8_t login[] = {1, 0};  // log in, then close at once
    int falhas = 0;
    std::string primeira;
    for (int i = 0; i < 300; ++i) {
        try {
            it->fn(login, sizeof login);
        } catch (const velumar::fuzz::CheckFailure& f) {
            if (falhas++ == 0) primeira = f.message;
        }
    }
    fim = true;
    relogio.join();
    ::sigaction(SIGALRM, &antes, nullptr);
    EXPECT_EQ(falhas, 0) << primeira;
}
