#pragma once
// Reading the message definition file (and clipboard text of the same form).

#include "BlockReader.h"
#include "ErrorReport.h"
#include "MessageDef.h"

#include <string>
#include <string_view>
#include <vector>

namespace rvf {

// Clears the message and fills it from the block. The text may also be raw
// text (a clipboard piece): blank lines, indentation and any line ends are
// skipped. Over-long values are cut and reported; the parse always completes.
bool parseMessageBlock(MessageDef &message, std::string_view block, const ReportContext &context);

// The messages of a file in file order, as the project's Open reads them:
// empty blocks are skipped, a block without title is reported ("Bad command
// format") and dropped.
std::vector<MessageDef> readMessages(BlockReader &reader, const ReportContext &context);

// nullopt when the file cannot be read (nothing is reported; the reason goes
// to `why`).
std::optional<std::vector<MessageDef>> readMessageFile(const std::string &path,
                                                       const ReportContext &context, std::string *why = nullptr);

} // namespace rvf
