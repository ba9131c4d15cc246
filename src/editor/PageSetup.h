#pragma once
// The one page setup of printing, used by Print, Print Preview, Export as PDF
// and `rvfutil print --pdf`: the paper of the user's locale (Letter where the
// locale measures in inches, A4 elsewhere), portrait, 15 mm margins on every
// side; the font is the print layout's.

#include <QPageLayout>
#include <optional>
#include <string>

class QIODevice;
class QPagedPaintDevice;

namespace rvf {

QPageLayout printPageLayout();

// The printable area of `device` as it is set now, in the painter's
// coordinates (which start at the area's corner).
QRect printableArea(const QPagedPaintDevice &device, int resolution);

struct PdfPages {
    int pages = 0;
    int linesPerPage = 0;
};

// The pages of `printText` as a PDF written to `out`, in the page setup above
// at 300 dots per inch; nullopt when the pages could not be drawn.
std::optional<PdfPages> writePdf(const std::string &printText, QIODevice &out);

} // namespace rvf
