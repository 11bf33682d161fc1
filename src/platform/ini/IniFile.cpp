// IniFile: parsing and atomic rewriting of profile files. The file is read whole into
// lines at every call; a write edits the one line concerned (or appends one) and puts
// the whole file back through a temporary file in the same folder and a rename.
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace platform {

namespace {

// One lock for every INI file of the process: the files are small and written rarely,
// and a single lock cannot be bypassed by two objects naming one file differently.
std::shared_mutex& ProcessIniLock() {
    static std::shared_mutex lock;
    return lock;
}

[[noreturn]] void RaiseIni(const std::string& message) {
    throw Exception(message, "EIniFileException");
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct LineInfo {
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

LineInfo Classify(std::string_view line) {
    LineInfo info;
    std::string t = Trim(line);
    if (t.empty()) {
        info.kind = LineKind::Blank;
    } else if (t[0] == ';') {
        info.kind = LineKind::Comment;
    } else if (t[0] == '[') {
        info.kind = LineKind::Section;
        size_t close = t.find(']');
        info.name = Trim(std::string_view(t).substr(1, close == std::string::npos
                                                             ? std::string::npos
                                                             : close - 1));
    } else if (size_t eq = t.find('='); eq != std::string::npos) {
        info.name = Trim(std::string_view(t).substr(0, eq));
        if (!info.name.empty()) {
            info.kind = LineKind::Key;
            info.value = Unquote(Trim(std::string_view(t).substr(eq + 1)));
        }
    }
    return info;
}

// The file as lines, with what is needed to write it back as it was found.
struct Document {
    bool bom = false;
    std::string eol = "\n";
    std::vector<std::string> lines;

    static constexpr std::string_view kBom = "\xEF\xBB\xBF";

    void Parse(std::string_view text) {
        if (text.substr(0, kBom.size()) == kBom) {
            bom = true;
            text.remove_prefix(kBom.size());
        }
        size_t firstLf = text.find('\n');
        if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r')
            eol = "\r\n";
        size_t start = 0;
        while (start < text.size()) {
            size_t lf = text.find('\n', start);
            size_t end = lf == std::string_view::npos ? text.size() : lf;
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.emplace_back(line);
            start = end + 1;
        }
    }

    std::string Serialize() const {
        std::string out;
        if (bom) out += kBom;
        for (const auto& line : lines) {
            out += line;
            out += eol;
        }
        return out;
    }

    // Index of the section's header line, or npos.
    size_t FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            LineInfo info = Classify(lines[i]);
            if (info.kind == LineKind::Section && SameText(info.name, section)) return i;
        }
        return std::string::npos;
    }

    // One past the section's last line: the next header or the end of the file.
    size_t SectionEnd(size_t header) const {
        for (size_t i = header + 1; i < lines.size(); ++i)
            if (Classify(lines[i]).kind == LineKind::Section) return i;
        return lines.size();
    }

    size_t FindKey(size_t header, std::string_view ident, LineInfo* found = nullptr) const {
        size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            LineInfo info = Classify(lines[i]);
            if (info.kind == LineKind::Key && SameText(info.name, ident)) {
                if (found) *found = std::move(info);
                return i;
            }
        }
        return std::string::npos;
    }
};

// Reads the whole file; returns 0 or the errno of the failure (ENOENT when missing).
int ReadWholeFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    out.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

// For reads: anything unreadable behaves as a missing file, as profile reads do.
Document LoadForRead(const std::string& path) {
    Document doc;
    std::string text;
    if (ReadWholeFile(path, text) == 0) doc.Parse(text);
    return doc;
}

// For writes: only a missing file may start empty; rewriting a file we could not read
// would throw its contents away.
Document LoadForWrite(const std::string& path, std::string& original, bool& existed) {
    Document doc;
    int err = ReadWholeFile(path, original);
    existed = err != ENOENT;
    if (err == ENOENT) {
        original.clear();
    } else if (err != 0) {
        RaiseIni("Não foi possível ler o arquivo de configuração '" + path +
                 "': " + std::strerror(err));
    } else {
        doc.Parse(original);
    }
    return doc;
}

// Writes the text beside the target and renames it over the target, keeping the
// target's permissions and owner. A symbolic link is followed, so the link survives.
void ReplaceFile(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string target = path;
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) target = resolved.string();
    }

    struct stat original {};
    bool hadOriginal = ::stat(target.c_str(), &original) == 0;

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp." + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        RaiseIni("Não foi possível gravar o arquivo de configuração '" + path +
                 "': " + std::strerror(err));
    };
    if (fd < 0) fail(errno);

    if (hadOriginal) {
        ::fchmod(fd, original.st_mode & 07777);
        if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd, original.st_uid, original.st_gid);
        }
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // Data on disk before the rename, so a crash never leaves an empty INI behind.
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        fd = -1;
        fail(errno);
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
}

void CheckSection(std::string_view section) {
    std::string t = Trim(section);
    if (t.empty() || section.find_first_of("]\r\n") != std::string_view::npos ||
        section.find('\0') != std::string_view::npos)
        RaiseIni("Nome de seção inválido para o arquivo de configuração: '" +
                 std::string(section) + "'");
}

void CheckIdent(std::string_view ident) {
    std::string t = Trim(ident);
    if (t.empty() || t[0] == ';' || t[0] == '[' ||
        ident.find_first_of("=\r\n") != std::string_view::npos ||
        ident.find('\0') != std::string_view::npos)
        RaiseIni("Nome de chave inválido para o arquivo de configuração: '" +
                 std::string(ident) + "'");
}

void CheckValue(std::string_view ident, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos ||
        value.find('\0') != std::string_view::npos)
        RaiseIni("O valor da chave '" + std::string(ident) +
                 "' não pode conter quebras de linha no arquivo de configuração");
}

// Runs an edit of the document under the process lock and writes the result back when
// it changed anything.
template <typename Edit>
void Modify(const std::string& path, Edit&& edit) {
    std::unique_lock lock(ProcessIniLock());
    std::string original;
    bool existed = false;
    Document doc = LoadForWrite(path, original, existed);
    if (!edit(doc)) return;
    std::string text = doc.Serialize();
    if (existed && text == original) return;
    ReplaceFile(path, text);
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view ident,
                                std::string_view def) const {
    std::shared_lock lock(ProcessIniLock());
    Document doc = LoadForRead(fileName_);
    size_t header = doc.FindSection(section);
    if (header == std::string::npos) return std::string(def);
    LineInfo info;
    if (doc.FindKey(header, ident, &info) == std::string::npos) return std::string(def);
    return info.value;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view ident,
                             int32_t def) const {
    return StrToIntDef(ReadString(section, ident, ""), def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view ident,
                          std::string_view value) {
    CheckSection(section);
    CheckIdent(ident);
    CheckValue(ident, value);
    Modify(fileName_, [&](Document& doc) {
        size_t header = doc.FindSection(section);
        if (header == std::string::npos) {
            if (!doc.lines.empty() && Classify(doc.lines.back()).kind != LineKind::Blank)
                doc.lines.emplace_back();
            doc.lines.push_back("[" + std::string(section) + "]");
            doc.lines.push_back(std::string(ident) + "=" + std::string(value));
            return true;
        }
        LineInfo info;
        size_t at = doc.FindKey(header, ident, &info);
        if (at != std::string::npos) {
            // The key keeps the spelling the file gave it.
            doc.lines[at] = info.name + "=" + std::string(value);
            return true;
        }
        // After the section's last key, so comments and blank lines that lead into the
        // next section stay with it.
        size_t insertAt = header + 1;
        size_t end = doc.SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i)
            if (Classify(doc.lines[i]).kind == LineKind::Key) insertAt = i + 1;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         std::string(ident) + "=" + std::string(value));
        return true;
    });
}

void IniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section)) keys.push_back(std::move(key));
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::shared_lock lock(ProcessIniLock());
    Document doc = LoadForRead(fileName_);
    std::vector<std::string> sections;
    for (const auto& line : doc.lines) {
        LineInfo info = Classify(line);
        if (info.kind == LineKind::Section) sections.push_back(std::move(info.name));
    }
    return sections;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
    std::shared_lock lock(ProcessIniLock());
    Document doc = LoadForRead(fileName_);
    std::vector<std::pair<std::string, std::string>> values;
    size_t header = doc.FindSection(section);
    if (header == std::string::npos) return values;
    size_t end = doc.SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        LineInfo info = Classify(doc.lines[i]);
        if (info.kind == LineKind::Key)
            values.emplace_back(std::move(info.name), std::move(info.value));
    }
    return values;
}

bool IniFile::SectionExists(std::string_view section) const {
    return !ReadSectionValues(section).empty();
}

bool IniFile::ValueExists(std::string_view section, std::string_view ident) const {
    std::shared_lock lock(ProcessIniLock());
    Document doc = LoadForRead(fileName_);
    size_t header = doc.FindSection(section);
    return header != std::string::npos && doc.FindKey(header, ident) != std::string::npos;
}

void IniFile::EraseSection(std::string_view section) {
    Modify(fileName_, [&](Document& doc) {
        size_t header = doc.FindSection(section);
        if (header == std::string::npos) return false;
        size_t end = doc.SectionEnd(header);
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(header),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
}

void IniFile::DeleteKey(std::string_view section, std::string_view ident) {
    Modify(fileName_, [&](Document& doc) {
        size_t header = doc.FindSection(section);
        if (header == std::string::npos) return false;
        size_t at = doc.FindKey(header, ident);
        if (at == std::string::npos) return false;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    });
}

}  // namespace platform
