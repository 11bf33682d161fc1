// Report: the report engine's model. A template (docs/report-templates.md) is data: a
// page and its bands, each band holding memos, pictures and symbols under names a program
// addresses. The program loads a template, binds datasets by user name, finds objects by
// name and changes them (text, visibility, bounds, font, dataset and data field, picture),
// then hands the report to an output (ReportOutput) that lays it out and writes it.
//
// Units are the report's: 96 to the inch, so 1 cm = 37.7953 units. A page of height 0 is
// a roll: one page as long as its content.
//
// A report is used by one thread at a time. It does not own the datasets bound to it;
// they must outlive every output of the report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Bitmap.h"

namespace platform {
class DataSet;
}

namespace platform::report {

constexpr double kUnidadesPorCm = 37.7953;
// Templates above this size are refused before they are parsed.
constexpr size_t kTamanhoMaximoModelo = 1 << 20;

enum class ObjectKind { Band, Memo, Picture, QRCode, Barcode };
enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
// baNone, baWidth (left 0, the parent's width), baClient (fills the parent).
enum class Align { None, Width, Client };

struct Font {
    std::string Name = "Sans";
    double Size = 8;  // points
    bool Bold = false;
    bool Italic = false;
};

struct FrameStyle {
    bool Left = false, Top = false, Right = false, Bottom = false;
    uint32_t Color = kPreto;
    uint32_t BottomColor = kPreto;
    double Width = 1;
};

class Object {
public:
    ObjectKind Kind = ObjectKind::Memo;
    std::string Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    Align Alignment = Align::None;
    Object* Parent = nullptr;  // the band of an object; none for a band
    std::vector<std::unique_ptr<Object>> Children;

    // Memo, QR code and bar code: the text, with [Dataset."Field"] expressions; a memo
    // with no text shows DataSet's DataField.
    std::string Text;
    // A band: the dataset it repeats over ("" prints once; a dataset not bound, never).
    std::string DataSet;
    std::string DataField;
    Font TextFont;
    HAlign HorzAlign = HAlign::Left;
    VAlign VertAlign = VAlign::Top;
    bool AllowHTML = false;  // <b>, <i> and <u> tags; other text is shown as written
    bool WordWrap = true;
    std::string DisplayFormat;  // numbers: a mask such as "#,##0.00"
    FrameStyle Frame;
    uint32_t FontColor = kPreto;
    // Band: its height follows its visible objects.
    bool Shrink = false;
    // Picture: the bitmap drawn into the bounds (keeping its proportions, centred).
    Bitmap Picture;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // ReportOptions.Name: the default file name of an output.
    std::string Name;
    double PageWidth = 793.7;   // A4
    double PageHeight = 1122.5;
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

    // Replaces the page and its objects by the template's; the name and the bound
    // datasets stay. Raises "Modelo de relatório inválido: <file>: <reason>".
    void LoadFromFile(const std::string& arquivo);
    void LoadFromText(std::string_view texto, const std::string& origem = "texto");

    // The band or object of that name (first in template order); nullptr when none.
    Object* FindObject(std::string_view nome) const;
    const std::vector<std::unique_ptr<Object>>& Bands() const { return bands_; }

    // Binds a dataset under its user name (nullptr unbinds). MainDataSet names the one
    // bands without a dataset of their own read.
    void SetDataSet(const std::string& userName, DataSet* ds);
    DataSet* FindDataSet(std::string_view userName) const;
    std::string MainDataSet;

    // The text of a memo, QR code or bar code with its expressions replaced by the
    // current record's values. Raises for a dataset or field the report does not have.
    std::string Evaluate(const Object& o) const;

    double ContentWidth() const { return PageWidth - MarginLeft - MarginRight; }

private:
    std::vector<std::unique_ptr<Object>> bands_;
    std::map<std::string, DataSet*, std::less<>> dataSets_;
};

// Where a prepared report goes: the PDF writer, or a stand-in that records it.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Lays the report out over its datasets and writes it to `arquivo`.
    virtual void Export(Report& report, const std::string& arquivo) = 0;
};

// The PDF writer (cairo, pango). The file is written under a temporary name and renamed,
// so a failed output leaves no half-written file.
class PdfOutput : public ReportOutput {
public:
    void Export(Report& report, const std::string& arquivo) override;
};

}  // namespace platform::report
