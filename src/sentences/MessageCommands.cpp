/*
 * Builds, from one message definition, every query body, set head and confirmation body the
 * receiver accepts, plus the single query and set head a program sends. Stored command texts are
 * normalised by bodyOf first; the maker's forms are built from the title and its short title, the
 * part after the last comma.
 */
#include "MessageCommands.h"

#include "MessageDescription.h"

namespace rvf {

namespace {

constexpr std::string_view kMakerQuery = "PKELQ,";
constexpr std::string_view kMakerSet = "PKELS,RVF,";

// A command or confirmation text as the message file stores it ("$PUSRQ,US1",
// or without the "$", blanks around it), as the body of its sentence.
std::string bodyOf(const OwnedText &text)
{
    // A null text reads as empty, so a message without that command gets an empty body and falls
    // back to the maker's form.
    std::string_view body = text ? std::string_view(*text) : std::string_view();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!body.empty() && blank(body.front()))
        body.remove_prefix(1);
    while (!body.empty() && blank(body.back()))
        body.remove_suffix(1);
    // Only one leading "$" is removed, and only after trimming, so blanks between "$" and the body
    // stay.
    if (body.starts_with('$'))
        body.remove_prefix(1);
    return std::string(body);
}

} // namespace

MessageCommands commandsOf(const MessageDef &message)
{
    MessageCommands c;
    const std::string &title = message.title();
    c.shortTitle = std::string(shortTitleOf(title));
    const std::string ownQuery = bodyOf(message.queryCommand);
    c.queries = {std::string(kMakerQuery) + c.shortTitle};
    // Example: title "T,S" gives {"PKELQ,S", "PKELQ,T,S"}; a title without a comma is its own
    // short title and is not listed twice.
    if (c.shortTitle != title)
        c.queries.push_back(std::string(kMakerQuery) + title);
    if (!ownQuery.empty())
        c.queries.push_back(ownQuery);
    c.query = ownQuery.empty() ? std::string(kMakerQuery) + title : ownQuery;

    if (message.has(MessageFlags::Input)) {
        const std::string ownSet = bodyOf(message.setCommand);
        c.setHeads = {"$" + title + ",", "$" + std::string(kMakerSet) + c.shortTitle + ","};
        if (c.shortTitle != title)
            c.setHeads.push_back("$" + std::string(kMakerSet) + title + ",");
        if (!ownSet.empty())
            c.setHeads.push_back("$" + ownSet + ",");
        c.setHead = ownSet.empty() ? "$" + std::string(kMakerSet) + title + "," : "$" + ownSet + ",";
    }
    if (const std::string ack = bodyOf(message.ack); !ack.empty())
        c.ack = ack + "," + c.shortTitle;
    if (const std::string nak = bodyOf(message.nak); !nak.empty())
        c.nak = nak + "," + c.shortTitle;
    return c;
}

} // namespace rvf
