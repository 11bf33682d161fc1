// Logs.Register: TLog's line writer and reader.
#include "host/Logs.Register.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

// The instance is built on the first call; the language makes that initialisation happen once even
// when threads race to it.
TLog& TLog::Instance() {
    static TLog instance;
    return instance;
}

bool TLog::WriteLog(const std::string& ALogFile, const std::string& AMessage, bool ACanCreate,
                    bool AClearBeforeWrite, bool AUseDateTimeInLog) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads keep a failed file system query from throwing; here it counts as a
    // missing file.
    if (!ACanCreate && !fs::exists(ALogFile, ec)) return false;
    fs::path folder = fs::path(ALogFile).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        // The folder is checked again instead of trusting the result of create_directories, which
        // is also false when another writer has just created the folder.
        if (!fs::is_directory(folder, ec)) return false;
    }
    const std::string message = logarquivo::UmaLinha(AMessage);
    std::string line = AUseDateTimeInLog
                           ? platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", LogNow()) + " - " + message
                           : message;
    line += '\n';
    // Without ACanCreate the file is opened without creation, so one removed after the
    // check above still counts as missing.
    logarquivo::Modo modo = AClearBeforeWrite
                                ? (ACanCreate ? logarquivo::Modo::Recriar
                                              : logarquivo::Modo::RecriarExistente)
                                : (ACanCreate ? logarquivo::Modo::Acrescentar
                                              : logarquivo::Modo::AcrescentarExistente);
    return logarquivo::Gravar(ALogFile, line, modo);
}

bool TLog::Load(const std::string& ALogFile, std::vector<std::string>* AStrings) {
    if (!AStrings) return false;
    std::string text;
    {
        // The lock covers only the reading; splitting and comparing work on the private copy, so
        // writers are not held up meanwhile.
        std::lock_guard<std::mutex> guard(logarquivo::LockOf(ALogFile));
        std::ifstream in(ALogFile, std::ios::binary);
        if (!in) return false;
        std::ostringstream buf;
        buf << in.rdbuf();
        if (in.bad())
            throw platform::Exception("Não foi possível ler o arquivo de log " + ALogFile,
                                      "EInOutError");
        text = buf.str();
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The strict comparison keeps a final line feed from adding an empty line, while blank lines
    // inside are kept: "a\n\nb\n" gives a, an empty line and b.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Both sides are rebuilt with one line feed after each line, so CRLF endings or a missing
    // final line feed in the file do not count as a difference.
    std::string current;
    for (const std::string& l : *AStrings) current += l + "\n";
    std::string loaded;
    for (const std::string& l : lines) loaded += l + "\n";
    // When the texts match, the caller's list is left untouched, and the result is still true
    // because the file was read.
    if (!platform::SameText(current, loaded)) *AStrings = std::move(lines);
    return true;
}
