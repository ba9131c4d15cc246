#pragma once
// The user messages of the stored image as the receiver runs them: every
// output message sent once a round with values that change as a receiver's
// do, a query answered with one sentence of its message, an input message's
// set command answered with its acknowledgment or refusal. Each message is
// laid out with the options its descriptor record gives the receiver, so
// what is sent agrees with what was uploaded. No I/O here.

#include "ImageInspector.h"
#include "FieldValue.h"
#include "SentenceLayout.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// When a sentence is sent: seconds since the receiver started, and the UTC
// time of day as hhmmss.ss.
struct Moment {
    double second = 0.0;
    double timeOfDay = 0.0;
};

class StoredMessages {
public:
    StoredMessages() = default;
    // The messages of the image's packed message file, their data items from
    // its packed data file. A message with elements the data file does not
    // have cannot be sent; it is left out and named in `warnings`.
    static StoredMessages fromImage(const rvf::InspectedImage &image, std::vector<std::string> &warnings);

    bool emitsOutput() const;
    // One sentence of every output message, in the image's order.
    std::vector<std::string> round(const Moment &at) const;

    struct Answer {
        std::vector<std::string> sentences; // empty when the message has no answer of that kind
        std::string refusal;                 // why a set command was refused
    };
    // The answer to a query or a set command (`line` a whole sentence from
    // "$" to its checksum, which is right); nullopt when it is neither.
    std::optional<Answer> answer(std::string_view line, const Moment &at);

private:
    struct Message {
        rvf::SentenceLayout layout;
        std::string shortTitle;
        std::vector<std::string> queries;  // whole bodies that query it, without "$"
        std::vector<std::string> setHeads; // heads a set command starts with ("$...,"); input messages only
        std::string ack;                   // bodies of the confirmation sentences, without "$"; empty: none
        std::string nak;
        rvf::MessageValues values; // an input message: the values last set
    };

    std::optional<Answer> query(std::string_view body, const Moment &at) const;
    std::optional<Answer> set(std::string_view line);
    static std::string confirmation(const std::string &text, const Message &message);

    std::vector<Message> messages_;
};

} // namespace sim
