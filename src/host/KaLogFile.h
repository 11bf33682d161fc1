// KaLogFile: `TKaLogFile`, a file log for multi-line entries. Each entry is split into
// its non-blank lines; the first is written after the moment as "dd/mm/yyyy hh:nn:ss"
// and a blank, the others indented by as many blanks, so an entry reads as one block.
// The whole entry is appended in one write under the file's lock, so entries of
// concurrent writers never interleave. I/O errors reach the caller.
#pragma once

#include <string>

class TKaLogFile {
public:
    explicit TKaLogFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }
    void Write(const std::string& Msg);

    // Writes one entry to the file without keeping an object.
    static void ClassWrite(const std::string& FileName, const std::string& Msg);

private:
    std::string FFileName;
};
