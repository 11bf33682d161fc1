// KaDataSetDlg: the dataset dialog of the base library. On the desktop it showed a
// dataset in a read-only grid with OK and Cancel; this server has no desktop and no one
// to press a button, so the dialog writes the dataset to the service log instead (a
// title line, a line of column names, one line per row, tab-separated) and answers as if
// closed with OK. The service object's diagnostic call uses it under the title "Dlg".
#pragma once

#include <string>

namespace platform {
class DataSet;
}

class TKaDataSetDlg {
public:
    platform::DataSet* DataSet = nullptr;  // not owned
    int Width = 500;
    int Height = 300;
    std::string Title;
    std::string LabelBitBtnOk;  // caption of the OK button when not empty

    // Writes the rows and answers true (closed with OK). The dataset's current row is the
    // same afterwards.
    bool Execute();

    static bool ClassExecute(platform::DataSet* aDataSet, int aWidth, int aHeight,
                             const std::string& aTitle);

    // Rows written at most; the rest are counted in a closing line.
    static constexpr int MaxLoggedRows = 1000;
};
