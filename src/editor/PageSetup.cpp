/*
 * Writes the message print text to a PDF on a fixed page layout: Letter for US imperial locales
 * and A4 otherwise, with 15 mm margins. PrintLayout splits the text over pages drawn in turn; the
 * page and line counts come back, or nothing when painting cannot begin.
 */
#include "PageSetup.h"

#include "PrintLayout.h"

#include <QLocale>
#include <QPainter>
#include <QPdfWriter>

namespace rvf {

namespace {
constexpr double kMarginMm = 15;
constexpr int kPdfResolution = 300;
} // namespace

QPageLayout printPageLayout()
{
    const bool inches = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(inches ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

QRect printableArea(const QPagedPaintDevice &device, int resolution)
{
    // The area starts at 0,0 because the painter's origin sits at the margins' top-left corner.
    return QRect(QPoint(0, 0), device.pageLayout().paintRectPixels(resolution).size());
}

std::optional<PdfPages> writePdf(const std::string &printText, QIODevice &out)
{
    QPdfWriter pdf(&out);
    pdf.setCreator(QStringLiteral("RVF Utility"));
    pdf.setTitle(QStringLiteral("User defined messages"));
    // Set before the layout, since printableArea converts millimetres to pixels at this
    // resolution.
    pdf.setResolution(kPdfResolution);
    pdf.setPageLayout(printPageLayout());
    QPainter painter;
    if (!painter.begin(&pdf))
        return std::nullopt;
    const PrintLayout layout(printText, pdf, printableArea(pdf, pdf.resolution()));
    for (int page = 0; page < layout.pageCount(); ++page) {
        // A page is only started between pages, so no blank page leads or trails.
        if (page > 0)
            pdf.newPage();
        layout.drawPage(painter, page);
    }
    painter.end();
    return PdfPages{layout.pageCount(), layout.linesPerPage()};
}

} // namespace rvf
