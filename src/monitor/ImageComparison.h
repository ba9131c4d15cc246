#pragma once
// A receiver checked against the project: the messages it runs, compared one
// by one with those the project's image would give it. What is compared is
// what the receiver acts on: each message's descriptor record (sentence head,
// coding, every element with its options), and what it takes from the packed
// message file (direction, query and set commands, confirmations, the
// constants). Descriptions and comments are not compared.

#include "ImageFormat.h"
#include "MessageDef.h"
#include "MessageDescription.h"

#include <optional>
#include <string>
#include <vector>

namespace rvf {

// One message as the receiver runs it. Made from a message whose items are
// linked to their data items.
struct ComparedMessage {
    std::string title; // the stored title
    ImageMessage record;
    bool input = false;
    OwnedText queryCommand;
    OwnedText setCommand;
    OwnedText ack;
    OwnedText nak;
    // Per parameter of the record: its constant's value, or nullopt.
    std::vector<std::optional<std::string>> constants;
};

ComparedMessage comparedMessageOf(const MessageDef &message);
std::vector<ComparedMessage> comparedMessagesOf(const std::vector<const MessageDef *> &messages);
// The messages of an image's packed message file, linked to the data items of
// its packed data file (what a receiver storing these files runs).
std::vector<ComparedMessage> comparedMessagesOf(const PackedFiles &files);

// One option that differs, with its value on each side as the user reads it.
struct OptionDifference {
    // Of a message: "head", "coding", "direction", "query command",
    // "set command", "ack", "nak". Of an element: "conversion", "width",
    // "decimals" (or "radix" for a whole number's format), "sign",
    // "optional", "multiplier", "group", "reserved", "constant".
    std::string option;
    std::string receiver;
    std::string project;
    friend bool operator==(const OptionDifference &, const OptionDifference &) = default;
};

struct ElementComparison {
    enum class State { Differs, OnlyOnReceiver, OnlyInProject };
    State state = State::Differs;
    std::string identifier;
    // 1-based among the message's elements on each side (counters are no
    // elements); 0 where it is not.
    int receiverElement = 0;
    int projectElement = 0;
    std::vector<OptionDifference> differences; // Differs only
};

struct MessageComparison {
    enum class State { Same, Differs, OnlyOnReceiver, OnlyInProject };
    State state = State::Same;
    std::string title; // as the project stores it, or the receiver where only it has the message
    std::vector<OptionDifference> differences; // of the message itself
    std::vector<ElementComparison> elements;   // the elements that differ or are on one side only
};

struct ImageComparison {
    // In project order, then those only on the receiver in its order.
    std::vector<MessageComparison> messages;
    bool same() const;
};

// Messages are paired by their sentence head, then those left by their short
// title (so that a changed head is a difference of one message, not two
// messages on one side each). Elements are paired in order by identifier,
// along the longest common sequence, so that one element added or removed is
// told as such and the others are still compared with their counterparts.
ImageComparison compareImages(const std::vector<ComparedMessage> &receiver,
                              const std::vector<ComparedMessage> &project);

// "same", "differs", "only on the receiver", "only in the project".
std::string stateText(MessageComparison::State state);
std::string stateText(ElementComparison::State state);
// One line for the user: "TIM: differs: head "$TIM," -> "$RIVAZ,TIM,";
// element 3 ALT: width 6 -> 8" (the receiver's value first).
std::string comparisonLine(const MessageComparison &message);

} // namespace rvf
