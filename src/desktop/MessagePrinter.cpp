#include "MessagePrinter.h"

#include "FileReplace.h"
#include "PrintLayout.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

namespace rvf {

namespace {

// The printable area in the painter's coordinates, which start at its corner.
QRect printableArea(QPrinter &printer)
{
    return QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
}

} // namespace

PrinterChooser printDialogChooser(QWidget *parent)
{
    return [parent](QPrinter &printer, int pages) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setMinMax(1, std::max(1, pages));
        return dialog.exec() == QDialog::Accepted;
    };
}

int printedPageCount(const std::string &text, QPrinter &printer)
{
    return PrintLayout(text, printer, printableArea(printer)).pageCount();
}

bool printText(const std::string &text, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Laid out again: the dialog may have changed the paper or the printer.
    const PrintLayout layout(text, printer, printableArea(printer));
    int first = 0;
    int last = layout.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, printer.toPage() - 1);
    }
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        layout.drawPage(painter, page);
    }
    painter.end();
    return true;
}

bool exportPdf(const std::string &text, const QString &path)
{
    // The printer writes its file as it goes: it writes a scratch file, which
    // then replaces the target in one step, so a failure leaves no half file.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString pages = scratch.filePath(QStringLiteral("pages.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pages);
        if (!printText(text, printer))
            return false;
    }
    const std::optional<std::string> bytes = readInputFile(pages);
    return bytes && !replaceFile(path, *bytes);
}

} // namespace rvf
