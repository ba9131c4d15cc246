#pragma once
// File > Print...: the print text of the selected messages on a printer, laid
// out page by page as the print layout counts them. A page range chosen in
// the print dialog selects those pages of that count (1 is the first page
// printed), in order.

#include <QString>
#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace rvf {

// Asks for the printer (the print dialog); false when the user cancels.
// `pages` is the number of pages the text makes on the printer as it is set.
using PrinterChooser = std::function<bool(QPrinter &printer, int pages)>;

// The print dialog of the platform, with the page range offered.
PrinterChooser printDialogChooser(QWidget *parent);

// The page count on `printer` as it is set now.
int printedPageCount(const std::string &text, QPrinter &printer);

// Prints the pages the printer's range selects; false when the printer could
// not be started.
bool printText(const std::string &text, QPrinter &printer);

// The pages into a PDF file at `path`, written whole or not at all.
bool exportPdf(const std::string &text, const QString &path);

inline QString printerNotStarted() { return QStringLiteral("The printer could not be started."); }
inline QString pdfNotWritten() { return QStringLiteral("The PDF file %1 could not be written."); }

} // namespace rvf
