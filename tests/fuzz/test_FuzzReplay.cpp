// Every input of every fuzz target's corpus, once through the target, as the fuzzer ran
// it: the inputs that once crashed or hung a parser stay fixed, and each target's checks
// hold on all of them. Built with the ordinary compiler, so a fault shows as a crash or a
// failed check here rather than as a sanitizer's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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
