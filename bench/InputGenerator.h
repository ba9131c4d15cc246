#pragma once
// Large, realistic definition files for the benchmarks.

#include <string>

namespace rvf::bench {

// A receiver data file of `items` data items (identifiers D00000, D00001, ...).
std::string generateDataFile(int items);

// A message definition file, as the writer writes it, of `messages` messages
// of `itemsPerMessage` parameters each, referring to the items of a data file
// of `dataItems` items.
std::string generateMessageFile(int messages, int itemsPerMessage, int dataItems);

// Writes bytes to a file; false on failure.
bool writeFile(const std::string &path, const std::string &bytes);

} // namespace rvf::bench
