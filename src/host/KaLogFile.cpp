// KaLogFile: TKaLogFile's block writer.
#include "host/KaLogFile.h"

#include "base/KaUtils.h"
#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"

// Splitting at either CR or LF makes a CRLF yield an empty piece, which is dropped like any blank
// line: "A\r\n\r\nB" gives two lines, A and B.
void TKaLogFile::Write(const std::string& Msg) {
    std::string prefix = platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", LogNow());
    std::string block;
    size_t start = 0;
    while (start <= Msg.size()) {
        size_t end = Msg.find_first_of("\r\n", start);
        if (end == std::string::npos) end = Msg.size();
        std::string line = TrimStr(std::string_view(Msg).substr(start, end - start));
        if (!line.empty()) {
            block += prefix + " " + line + "\n";
            // From the second kept line on, the stamp gives way to blanks of its own width,
            // keeping the text aligned.
            prefix = Spaces(int(prefix.size()));
        }
        start = end + 1;
    }
    logarquivo::Gravar(FFileName, block);
}

void TKaLogFile::ClassWrite(const std::string& FileName, const std::string& Msg) {
    TKaLogFile log(FileName);
    log.Write(Msg);
}
