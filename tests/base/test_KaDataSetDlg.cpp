// Tests of the server's dataset dialog: the rows reach the log in the grid's copy-all
// layout, the answer is OK, and the dataset's current row is left where it was.
#include "base/KaDataSetDlg.h"

#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"
#include "platform/core/LogSink.h"
#include "platform/db/MemTable.h"

using ::testing::ElementsAre;

namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so the
// object must stay in place until the destructor removes the sink.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        platform::SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { platform::SetLogSink(nullptr); }
};

// Row i is dated i - 1 days after 1 December 2026, so row 3 falls on 03/12/2026. Only row 2 has a
// tab inside its name.
void Fill(platform::MemTable& t, int rows) {
    t.AddFieldDef("Id", platform::FieldType::Integer);
    t.AddFieldDef("Nome", platform::FieldType::String, 40);
    t.AddFieldDef("Data", platform::FieldType::Date);
    t.CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        t.AppendRecord({platform::Variant(i), platform::Variant(std::string(i == 2 ? "Ana\tMaria" : "Rui")),
                        platform::Variant(platform::IncDay(platform::EncodeDate(2026, 12, 1), i - 1))});
}

}  // namespace

TEST(KaDataSetDlg, WritesRowsToTheLogAndAnswersOk) {
    platform::MemTable table;
    Fill(table, 3);
    table.SetRecNo(2);
    // Created after the table is filled, so it records just what is logged from here on.
    LogCapture log;
    EXPECT_TRUE(TKaDataSetDlg::ClassExecute(&table, 500, 300, "Dlg"));
    // One line with the title and count, one with the field names, then one per row. The tab in
    // "Ana\tMaria" becomes a space, because tabs separate the columns.
    EXPECT_THAT(log.lines, ElementsAre("Dlg: 3 registro(s)", "Id\tNome\tData", "1\tRui\t01/12/2026",
                                       "2\tAna Maria\t02/12/2026", "3\tRui\t03/12/2026"));
    EXPECT_EQ(table.RecNo(), 2);
}

TEST(KaDataSetDlg, NoDatasetOrClosedStillAnswersOk) {
    LogCapture log;
    TKaDataSetDlg dlg;
    dlg.Title = "Dlg";
    EXPECT_TRUE(dlg.Execute());
    platform::MemTable closed;
    // A table without CreateDataSet is a valid pointer but not open, and it logs the same line as
    // no dataset at all.
    dlg.DataSet = &closed;
    EXPECT_TRUE(dlg.Execute());
    EXPECT_THAT(log.lines, ElementsAre("Dlg: nenhum dataset aberto", "Dlg: nenhum dataset aberto"));
    EXPECT_EQ(dlg.Width, 500);
    EXPECT_EQ(dlg.Height, 300);
}

TEST(KaDataSetDlg, LongDatasetsAreCutWithACount) {
    platform::MemTable table;
    Fill(table, TKaDataSetDlg::MaxLoggedRows + 5);
    LogCapture log;
    TKaDataSetDlg::ClassExecute(&table, 500, 300, "Dlg");
    // The 3 extra lines are the count, the field names and the closing note. The 5 rows over the
    // limit appear only as the number in that note.
    ASSERT_EQ(log.lines.size(), size_t(TKaDataSetDlg::MaxLoggedRows + 3));
    EXPECT_EQ(log.lines.back(), "... 5 registro(s) não listado(s)");
}
