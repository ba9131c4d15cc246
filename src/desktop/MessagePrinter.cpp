/*
 * Turns message text into printed or PDF pages through PrintLayout, which is built on the
 * printer's printable area at its resolution. The caller counts the pages with printedPageCount,
 * lets the chooser show the dialog with that count, then calls printText, which lays the text out
 * again on whatever the dialog left set.
 */
#include "MessagePrinter.h"

#include "FileReplace.h"
#include "PageSetup.h"
#include "PrintLayout.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

namespace rvf {

PrinterChooser printDialogChooser(QWidget *parent)
{
    return [parent](QPrinter &printer, int pages) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        // The range never goes below 1 to 1, so a text that makes zero pages still offers page 1.
        dialog.setMinMax(1, std::max(1, pages));
        return dialog.exec() == QDialog::Accepted;
    };
}

int printedPageCount(const std::string &text, QPrinter &printer)
{
    return PrintLayout(text, printer, printableArea(printer, printer.resolution())).pageCount();
}

bool printText(const std::string &text, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Laid out again: the dialog may have changed the paper or the printer.
    const PrintLayout layout(text, printer, printableArea(printer, printer.resolution()));
    int first = 0;
    int last = layout.pageCount() - 1;
    // Only a chosen range narrows the pages: a range of 2 to 9 over 5 pages prints indices 1 to 4,
    // and a start past the last page prints nothing yet still returns true.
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
    // Written whole or not at all: a failure leaves no half file.
    QSaveFile file(path);
    if (openForReplacing(file) || !writePdf(text, file))
        return false;
    return file.commit();
}

} // namespace rvf
