#include "PrintLayout.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace rvf {

namespace {

QFont printFont(QPaintDevice &device)
{
    // A cell 14 points high, in device units (whole dots per point, as the
    // receiver's tools computed it).
    const int cell = std::max(1, 14 * (device.logicalDpiX() / 72));
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setPixelSize(cell);
    // A pixel size is the em, not the cell: scale once so that the cell
    // (ascent and descent) comes out at the height asked for.
    const int height = QFontMetrics(font, &device).height();
    if (height > 0 && height != cell)
        font.setPixelSize(std::max(1, static_cast<int>(static_cast<long long>(cell) * cell / height)));
    return font;
}

} // namespace

int PrintLayout::countedPages(int lineBreaks, int linesPerPage)
{
    if (lineBreaks <= 0 || linesPerPage <= 0)
        return 1;
    return 1 + (lineBreaks - 1) / linesPerPage;
}

PrintLayout::PrintLayout(const std::string &printText, QPaintDevice &device, const QRect &printable)
    : font_(printFont(device)), printable_(printable)
{
    const QFontMetrics metrics(font_, &device);
    lineHeight_ = std::max(1, metrics.height());
    linesPerPage_ = std::max(1, printable.height() / lineHeight_ - 5);

    // The lines of the text; the line break that ends the text ends its last
    // line and starts no empty one.
    std::string_view text = printText;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!printText.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines_.push_back(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }

    // Each line wrapped at word boundaries (anywhere in a word longer than
    // the page is wide) into rows.
    std::vector<std::vector<Row>> rowsOfLines;
    rowsOfLines.reserve(lines_.size());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        std::vector<Row> rows;
        QTextLayout layout(lines_[static_cast<std::size_t>(i)], font_, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(printable.width());
            rows.push_back({i, line.textStart(), line.textLength()});
        }
        layout.endLayout();
        if (rows.empty())
            rows.push_back({i, 0, 0});
        rowsOfLines.push_back(std::move(rows));
    }
    paginate(rowsOfLines, std::max(1, printable.height() / lineHeight_));
}

void PrintLayout::paginate(const std::vector<std::vector<Row>> &rowsOfLines, int rowsPerPage)
{
    std::size_t line = 0;
    std::size_t offset = 0; // rows of the current line already placed on earlier pages
    while (line < rowsOfLines.size()) {
        Page page;
        int lines = 0;
        while (line < rowsOfLines.size() && lines < linesPerPage_) {
            const std::vector<Row> &rows = rowsOfLines[line];
            const int left = static_cast<int>(rows.size() - offset);
            const int room = rowsPerPage - static_cast<int>(page.size());
            if (left <= room) {
                page.insert(page.end(), rows.begin() + static_cast<std::ptrdiff_t>(offset), rows.end());
                ++lines;
                ++line;
                offset = 0;
                continue;
            }
            if (page.empty()) {
                // One line longer than a whole page: as much as fits, the
                // rest on the next page.
                page.insert(page.end(), rows.begin() + static_cast<std::ptrdiff_t>(offset),
                            rows.begin() + static_cast<std::ptrdiff_t>(offset) + room);
                offset += static_cast<std::size_t>(room);
            }
            break;
        }
        pages_.push_back(std::move(page));
    }
}

QStringList PrintLayout::pageText(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    int last = -1;
    for (const Row &row : pages_[static_cast<std::size_t>(page)]) {
        if (row.line == last)
            continue;
        last = row.line;
        out.append(lines_[static_cast<std::size_t>(row.line)]);
    }
    return out;
}

void PrintLayout::drawPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    const QFont previous = painter.font();
    painter.setFont(font_);
    const int ascent = painter.fontMetrics().ascent();
    int y = printable_.top();
    for (const Row &row : pages_[static_cast<std::size_t>(page)]) {
        const QString &line = lines_[static_cast<std::size_t>(row.line)];
        painter.drawText(QPoint(printable_.left(), y + ascent), line.mid(row.start, row.length));
        y += lineHeight_;
    }
    painter.setFont(previous);
}

} // namespace rvf
