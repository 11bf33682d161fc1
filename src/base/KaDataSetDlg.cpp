// KaDataSetDlg: the dataset written line by line through platform::LogLine, in the grid's
// copy-all layout (column titles, then display texts, joined by tabs).
#include "base/KaDataSetDlg.h"

#include <algorithm>

#include "platform/core/LogSink.h"
#include "platform/db/DataSet.h"

namespace {

// One cell per line item: a tab or line break inside a value would break the layout.
std::string Cell(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

bool TKaDataSetDlg::Execute() {
    const std::string title = Title.empty() ? std::string("TKaDataSetDlg") : Title;
    if (!DataSet || !DataSet->Active()) {
        platform::LogLine(title + ": nenhum dataset aberto");
        return true;
    }
    platform::DataSet& ds = *DataSet;
    const int count = ds.RecordCount();
    platform::LogLine(title + ": " + std::to_string(count) + " registro(s)");

    std::string header;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        if (i) header += '\t';
        header += Cell(ds.Fields(i).DisplayName());
    }
    platform::LogLine(header);

    const int current = ds.RecNo();
    int written = 0;
    for (ds.First(); !ds.Eof() && written < MaxLoggedRows; ds.Next(), ++written) {
        std::string line;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            if (i) line += '\t';
            line += Cell(ds.Fields(i).AsString());
        }
        platform::LogLine(line);
    }
    if (count > written)
        platform::LogLine("... " + std::to_string(count - written) + " registro(s) não listado(s)");
    if (current > 0) ds.SetRecNo(current);
    return true;
}

bool TKaDataSetDlg::ClassExecute(platform::DataSet* aDataSet, int aWidth, int aHeight,
                                 const std::string& aTitle) {
    TKaDataSetDlg dlg;
    dlg.DataSet = aDataSet;
    dlg.Width = aWidth;
    dlg.Height = aHeight;
    dlg.Title = aTitle;
    return dlg.Execute();
}
