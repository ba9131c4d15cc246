#pragma once
// What the monitor does with the bytes of the line: cuts what the receiver
// sends into sentences, reads the project's messages by their definitions,
// and feeds the traffic console and the decoded messages. What is sent to the
// receiver goes to the console as it is.

#include "DecodedMessagesModel.h"
#include "SentenceScanner.h"
#include "TrafficConsole.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace rvf {

class MonitorDecoder {
public:
    MonitorDecoder(TrafficConsole &console, DecodedMessagesModel &messages);

    // The project's messages to read sentences by (the project changed).
    // Rows already seen keep what they showed until their next sentence.
    void setMessages(std::vector<SentenceLayout> layouts);
    const SentenceCatalog &catalog() const { return *catalog_; }

    void received(std::string_view bytes, qint64 time);
    void sent(std::string_view bytes, qint64 time);
    // The line closed: what is left of a sentence goes out as it is.
    void endOfInput(qint64 time);
    // Both models show what arrived since the last flush.
    void flush();

    // Sentences received since the start (noise lines not counted).
    std::uint64_t sentences() const { return sentences_; }

private:
    void takeUnits(qint64 time);

    TrafficConsole &console_;
    DecodedMessagesModel &messages_;
    std::shared_ptr<const SentenceCatalog> catalog_;
    std::optional<SentenceScanner> scanner_;
    ReadSentence read_;
    std::uint64_t sentences_ = 0;
};

} // namespace rvf
