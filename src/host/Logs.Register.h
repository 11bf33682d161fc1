// Logs.Register: `TLog`, the small file log some module families write to directly with
// a path of their own. One process-wide instance (Instance()) writes one line per call,
// stamped or not, appending or starting the file anew, and reads a log back into a list
// of lines. Writes to one file are serialised with every other log writer of the process.
#pragma once

#include <string>
#include <vector>

class TLog {
public:
    static TLog& Instance();

    // Writes one line: "YYYY-MM-DD HH:NN:SS - " + AMessage with AUseDateTimeInLog, else
    // AMessage alone. False, writing nothing, when the file is missing and ACanCreate is
    // false, or when its folder cannot be created; an I/O error is raised.
    bool WriteLog(const std::string& ALogFile, const std::string& AMessage, bool ACanCreate = true,
                  bool AClearBeforeWrite = false, bool AUseDateTimeInLog = true);
    // Replaces AStrings with the file's lines when the file's text differs from theirs
    // (ignoring case). False when AStrings is missing or the file does not exist.
    bool Load(const std::string& ALogFile, std::vector<std::string>* AStrings);

private:
    TLog() = default;
};
