// The INI reader and writer on a file of any bytes (an operator's edit, a damaged disk):
// sections, keys and values read as the server's settings read them, then one write.
// Must never: crash, lose the file's other sections on a write, or read back another value.
// Checked: after writing one key, the key reads back as written and every section is still there.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"

VELUMAR_FUZZ_TARGET(ini_reader) {
    static const std::string arquivo = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/velumar-fuzz-ini-" + std::to_string(::getpid()) + ".ini";
    }();
    {
        std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    platform::IniFile ini(arquivo);
    std::vector<std::string> secoes;
    try {
        secoes = ini.ReadSections();
        for (const auto& s : secoes) {
            for (const auto& [chave, valor] : ini.ReadSectionValues(s)) {
                (void)ini.ReadInteger(s, chave, 0);
                (void)ini.ReadBool(s, chave, false);
                (void)valor;
            }
            (void)ini.SectionExists(s);
        }
        (void)ini.ReadString("ConfigPadrao", "DatasnapPortaTCP", "1414");
    } catch (const platform::Exception&) {
        return 0;
    }
    try {
        ini.WriteString("ConfigPadrao", "ChaveFuzz", "valor escrito");
    } catch (const platform::Exception&) {
        return 0;
    }
    FUZZ_CHECK(ini.ReadString("ConfigPadrao", "ChaveFuzz", "") == "valor escrito", "a written key reads back otherwise");
    const auto depois = ini.ReadSections();
    for (const auto& s : secoes)
        FUZZ_CHECK(std::find(depois.begin(), depois.end(), s) != depois.end(), "a write lost a section of the file");
    return 0;
}
