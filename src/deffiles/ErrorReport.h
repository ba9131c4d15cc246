#pragma once
// The one way faults in definition files reach the user: a line in the
// warning log naming the fault, the offending text and the file.

#include "WarningLog.h"

#include <optional>
#include <string>
#include <string_view>

namespace rvf {

enum class ErrorCode : int {
    Memory = 0,
    FileOpening = 1,
    FileReading = 2,
    FileWriting = 3,
    Directory = 4,
    ProjectFile = 5,
    SectionReading = 6,
    LineTooLong = 7,
    TitleTooLong = 8,
    ParameterNameTooLong = 9,
    MessageIdTooLong = 10,
    ConstantValueTooLong = 11,
    ParameterAbsent = 12,
    BadDataFormat = 13,
    BadCommandFormat = 14,
};

enum class FileKind : int { General = 0, ProjectFile = 1, MessageFile = 2, DataFile = 3 };

// The fault text of a code; empty for a code outside the table.
std::string_view errorText(ErrorCode code);

// Where reports go and how the two definition files are named in them (the
// names as the project file records them, or as given on the command line).
struct ReportContext {
    WarningLog *log = nullptr;
    std::string messageFileName;
    std::string dataFileName;
};

// Composes the warning line and appends it to the context's log (if any).
// Returns the line, which is handy for tests and for callers that also show it.
std::string reportError(const ReportContext &context, ErrorCode code, FileKind kind,
                        std::optional<std::string_view> text = std::nullopt);

} // namespace rvf
