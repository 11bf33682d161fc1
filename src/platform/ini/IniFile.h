// IniFile: the platform's INI-file access, with the profile-file semantics the system
// was written against. Section and key names compare case-insensitively, values come
// back trimmed (and without one pair of enclosing quotes), and a missing file, section or
// key gives the caller's default. Nothing is cached: every read parses the file anew and
// every write goes to disk at once, so an operator's edit takes effect at the next read.
// A write keeps the file's other lines, comments and order, and replaces the file
// atomically (temporary file + rename), so a reader never sees half a file. All IniFile
// objects of the process share one lock: writers never lose each other's writes, even
// when several objects point at the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The trimmed value; the default when the file, section or key is missing. A key that
    // is present with an empty value reads as "" (not as the default).
    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view def) const;
    // Decimal, "$1F" or "0x1F"; a text that is not an integer gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
    // An integer other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;

    // Writes through at once. Raises platform::Exception (class "EIniFileException") when
    // the file cannot be written or a name or value would break the file's structure
    // (line breaks anywhere, "]" in a section name, "=" in a key name).
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view ident, bool value);

    // Key names of the section in file order (comments and lines without "=" left out).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Section names in file order.
    std::vector<std::string> ReadSections() const;
    // Key and trimmed value pairs of the section in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(
        std::string_view section) const;

    // As the platform answers: a section counts as existing only when it holds a key.
    bool SectionExists(std::string_view section) const;
    // True when the key is present, even with an empty value.
    bool ValueExists(std::string_view section, std::string_view ident) const;

    // Removes the section header and every line up to the next section. No-op when absent.
    void EraseSection(std::string_view section);
    // Removes the key's line. No-op when absent.
    void DeleteKey(std::string_view section, std::string_view ident);

private:
    std::string fileName_;
};

}  // namespace platform
