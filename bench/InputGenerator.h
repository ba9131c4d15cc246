#pragma once
// Large, realistic definition files for the benchmarks.

#include "SentenceLayout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rvf::bench {

// A receiver data file of `items` data items (identifiers D00000, D00001, ...).
std::string generateDataFile(int items);

// A message definition file, as the writer writes it, of `messages` messages
// of `itemsPerMessage` parameters each, referring to the items of a data file
// of `dataItems` items.
std::string generateMessageFile(int messages, int itemsPerMessage, int dataItems);

// Receiver output as a capture holds it: every message of `layouts` once a
// second, rendered with live values, until the capture has `bytes` bytes;
// every 40th sentence comes after a line that is none of the project's (a
// built-in sentence, boot text, or one of ours cut short by the next).
struct Capture {
    std::string bytes;
    std::size_t sentences = 0; // whole sentences of the project
    std::size_t cut = 0;       // sentences of the project cut short
    std::size_t noise = 0;     // other lines
};
Capture generateCapture(const std::vector<SentenceLayout> &layouts, std::size_t bytes);

// Writes bytes to a file; false on failure.
bool writeFile(const std::string &path, const std::string &bytes);

} // namespace rvf::bench
