#pragma once
// How a message is queried and set on the receiver, and how the receiver
// confirms a setting (docs/receiver-protocol.md). The receiver takes several
// forms of each; a program sends one. Bodies are the text between "$" and
// "*"; heads run from "$" to the comma before the first element.

#include "MessageDef.h"

#include <string>
#include <vector>

namespace rvf {

struct MessageCommands {
    std::string shortTitle;
    // Every body the receiver answers as a query of the message: first the
    // maker's query by short title ("PKELQ,US1"), then the forms that name it
    // in full (by stored title, its own query command), which win over a
    // short title another message shares.
    std::vector<std::string> queries;
    // The query a program sends: the message's own query command, else the
    // maker's by stored title, which no other message shares.
    std::string query;
    // An input message: every head the receiver takes a setting behind (its
    // own head, the maker's set command by short and by stored title, its own
    // set command). Empty for an output message.
    std::vector<std::string> setHeads;
    // The head a program sends a setting behind: the message's own set
    // command, else the maker's by stored title. Empty for an output message.
    std::string setHead;
    // The bodies of the confirmations: the acknowledgment (or
    // non-acknowledgment) text and the short title ("RIVAZ,ACK,CFG"); empty
    // when the message has no such text.
    std::string ack;
    std::string nak;
};

MessageCommands commandsOf(const MessageDef &message);

} // namespace rvf
