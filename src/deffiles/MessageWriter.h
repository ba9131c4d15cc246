#pragma once
// Rendering a message as definition text (for the file and the clipboard) and
// as the readable text that is printed.

#include "ErrorReport.h"
#include "MessageDef.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

// Renders the definition text into `out` (replacing its content). Regenerates
// the conversionText of every parameter that has a conversion.
bool writeMessageDef(MessageDef &message, std::string &out);

// The definition text of these messages one after another, as a file holds
// them.
std::string writeMessageDefs(std::vector<MessageDef> &messages);

// Renders the print text into `out`. Each parameter is named by its data
// item's name; a parameter without a linked data item shows its identifier.
bool printMessageDef(const MessageDef &message, std::string &out);

// The text that printing puts on paper for these messages: each message's
// banner, then its print text without the closing form-feed line.
std::string assemblePrintText(const std::vector<const MessageDef *> &messages);

// Writes a rendered text in one piece through `write`, which returns the
// number of bytes it wrote. A short write is reported as "File writing error"
// naming the message file, and gives false.
using ByteSink = std::function<std::size_t(const char *data, std::size_t size)>;
bool writeRenderedText(const ByteSink &write, std::string_view text, const ReportContext &context);

} // namespace rvf
