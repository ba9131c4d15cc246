#pragma once
// The pages of a print job: the print text of the selected messages laid out
// for one paint device (a printer, a PDF writer, the preview), in the print
// font, with word wrap, page by page.
//
// Pages are counted the way the receiver's tools always counted them: L lines
// of the print text per page, L from the printable height and the height of
// a line, less five. A line that wraps takes more room than one line, so a
// page keeps only the lines that fit; the rest goes on the next page, and
// nothing is cut off at the foot of a page. Without wrapping the count is
// exactly 1 + (N - 1) / L for N line breaks.

#include <QFont>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

class QPaintDevice;
class QPainter;

namespace rvf {

class PrintLayout {
public:
    // Lays `printText` (lines ended by LF, message lines by CR LF) out for
    // `device`, in `printable` (device coordinates).
    PrintLayout(const std::string &printText, QPaintDevice &device, const QRect &printable);

    // The print font: "Times New Roman" (or the family fontconfig offers for
    // it) with a cell 14 points high at the device's resolution.
    const QFont &font() const { return font_; }
    int lineHeight() const { return lineHeight_; }
    int linesPerPage() const { return linesPerPage_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The text lines (without line ends) shown on `page`, 0-based, each
    // whole even when only a part of it fits there; for tests.
    QStringList pageText(int page) const;

    // Draws a page (0-based) with the painter, which must be on the device
    // the layout was made for.
    void drawPage(QPainter &painter, int page) const;

    // The page count of the old pagination for `lineBreaks` line breaks.
    static int countedPages(int lineBreaks, int linesPerPage);

private:
    struct Row {
        int line;   // index into lines_
        int start;  // first character of the row within the line
        int length;
    };
    using Page = std::vector<Row>;

    void paginate(const std::vector<std::vector<Row>> &rowsOfLines, int rowsPerPage);

    QFont font_;
    QRect printable_;
    int lineHeight_ = 1;
    int linesPerPage_ = 1;
    std::vector<QString> lines_;
    std::vector<Page> pages_;
};

} // namespace rvf
