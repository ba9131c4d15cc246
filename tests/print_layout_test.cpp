// Pagination of the print text: the old count whenever nothing wraps, and a
// line that wraps at the foot of a page carried over instead of cut off.

#include "PrintLayout.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

using namespace rvf;

namespace {

// A page of 72 dots per inch: the print font's cell is 14 dots high.
QImage page(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

std::string lines(int count, const std::string &text = "line")
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text + " " + std::to_string(i) + "\r\n";
    return out;
}

} // namespace

TEST(PrintLayout, CountsPagesAsTheOldPaginationWithoutWrapping)
{
    QImage device = page(400, 600);
    const QRect printable(0, 0, 400, 600);
    const int perPage = PrintLayout(lines(1), device, printable).linesPerPage();
    ASSERT_GT(perPage, 5);
    for (int n : {1, perPage - 1, perPage, perPage + 1, 3 * perPage, 3 * perPage + 2}) {
        SCOPED_TRACE(n);
        const PrintLayout layout(lines(n), device, printable);
        EXPECT_EQ(layout.pageCount(), PrintLayout::countedPages(n, perPage));
        EXPECT_EQ(layout.pageText(0).first(), "line 0");
        EXPECT_EQ(layout.pageText(layout.pageCount() - 1).last(), QString("line %1").arg(n - 1));
    }
    EXPECT_EQ(PrintLayout::countedPages(0, perPage), 1);
}

TEST(PrintLayout, WrappedLinesAreCarriedNotCut)
{
    QImage device = page(200, 300);
    const QRect printable(0, 0, 200, 300);
    const int perPage = PrintLayout(lines(1), device, printable).linesPerPage();
    // A page full of lines, each wrapping over several rows.
    const std::string words = "a long line of words that cannot fit on one row of this narrow page";
    const PrintLayout layout(lines(perPage, words), device, printable);
    EXPECT_GT(layout.pageCount(), 1) << "the old count would give one page and lose the rest";
    QStringList all;
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const QString &line : layout.pageText(p))
            if (all.isEmpty() || all.last() != line)
                all.append(line);
    ASSERT_EQ(all.size(), perPage);
    EXPECT_EQ(all.last(), QString::fromStdString(words) + QString(" %1").arg(perPage - 1));

    // One line longer than a whole page goes on over the next pages.
    std::string huge;
    for (int i = 0; i < 400; ++i)
        huge += "word ";
    const PrintLayout tall(huge + "\n", device, printable);
    EXPECT_GT(tall.pageCount(), 1);
    for (int p = 0; p < tall.pageCount(); ++p)
        EXPECT_EQ(tall.pageText(p).size(), 1);
}
