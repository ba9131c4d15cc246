#pragma once
// Reading the receiver data file: one block per data item.

#include "BlockReader.h"
#include "DataDictionary.h"
#include "ErrorReport.h"

#include <string>
#include <string_view>

namespace rvf {

// Clears the field and fills it from the block. Over-long values are cut and
// reported; the parse always completes.
bool parseDataBlock(DataField &field, std::string_view block, const ReportContext &context);

// Adds every block of the file to the dictionary: empty blocks are skipped, a
// block without identifier is reported ("Bad data format") and dropped, and a
// duplicate identifier is dropped silently.
void loadDataDictionary(BlockReader &reader, DataDictionary &dictionary, const ReportContext &context);

// Opens and loads a file; false when it cannot be read (nothing is reported:
// the caller decides how to tell the user; the reason goes to `why`).
bool loadDataDictionaryFile(const std::string &path, DataDictionary &dictionary,
                            const ReportContext &context, std::string *why = nullptr);

} // namespace rvf
