/*
 * Turns an error code into its fixed text and builds a warning line from it. errorText looks the
 * code up by its numeric value; reportError adds the optional offending text and the file name
 * chosen by the kind.
 */
#include "ErrorReport.h"

#include <array>

namespace rvf {

std::string_view errorText(ErrorCode code)
{
    // The texts are the program's own, typos and double blanks included:
    // users and scripts search the warning window for them.
    static constexpr std::array<std::string_view, 15> texts{
        "Memory error",
        "File opening error",
        "File reading error",
        "File writing error",
        "Directory error",
        "Project file error",
        "Section reading error",
        "Line is too long",
        "Title is too long",
        "Paramerer name is too long",
        "Message ID is too long",
        "Constant value  is too long",
        "Parameter is absent in data file",
        "Bad data format",
        "Bad command format",
    };
    const int index = static_cast<int>(code);
    // A code cast from a number outside 0 to 14 gives an empty text instead of reading past the
    // table.
    if (index < 0 || index >= static_cast<int>(texts.size()))
        return {};
    return texts[static_cast<std::size_t>(index)];
}

std::string reportError(const ReportContext &context, ErrorCode code, FileKind kind,
                        std::optional<std::string_view> text)
{
    std::string line(errorText(code));
    if (text) {
        line += " : ";
        line += *text;
    }
    // General and ProjectFile add no name: BadDataFormat with text "x" for a data file gives "Bad
    // data format : x Data File: " and the data file name.
    if (kind == FileKind::MessageFile) {
        line += " MDF File: ";
        line += context.messageFileName;
    } else if (kind == FileKind::DataFile) {
        line += " Data File: ";
        line += context.dataFileName;
    }
    // Without a log the line is still built and returned.
    if (context.log)
        context.log->appendWarning(line);
    return line;
}

} // namespace rvf
