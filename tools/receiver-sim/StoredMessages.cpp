/*
 * Builds the simulated receiver's user messages from an inspected image and answers the sentences
 * that reach them. fromImage reads the message definitions and the data dictionary from the
 * image's packed files and lays out each message with its descriptor record. It also records the
 * query bodies and set-command heads that select each message. An input message keeps its current
 * values inside its Message. answer tries a query first and then a set command: set checks the
 * values it reads, then either stores them and returns the ack, or leaves them and returns the nak
 * with the reason.
 */
#include "StoredMessages.h"

#include "BlockReader.h"
#include "DataFileReader.h"
#include "MessageFileReader.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "WireText.h"

#include <algorithm>
#include <map>

namespace sim {

namespace {

// Maker commands put in front of a title: the query body "PKELQ,US1" asks for the message titled
// US1, and the set head "$PKELS,RVF,US1," sets it.
constexpr std::string_view kMakerQuery = "PKELQ,";
constexpr std::string_view kMakerSet = "PKELS,RVF,";

// A command as the message file stores it ("$PUSRQ,US1", or without the
// "$"), as the body of the sentence that carries it.
std::string commandBody(const rvf::OwnedText &text)
{
    // A missing text gives an empty body, which fromImage takes as no command of that kind; for
    // example " $PUSRQ,US1\r\n" becomes "PUSRQ,US1".
    std::string_view body = text ? std::string_view(*text) : std::string_view();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!body.empty() && blank(body.front()))
        body.remove_prefix(1);
    while (!body.empty() && blank(body.back()))
        body.remove_suffix(1);
    if (body.starts_with('$'))
        body.remove_prefix(1);
    return std::string(body);
}

// Why the values of a set command cannot be taken: a required element left
// empty, or a constant other than the stored one.
std::string unacceptable(const rvf::SentenceElement &element, const rvf::FieldValue &value, const std::string &id)
{
    // A constant must match exactly, even when empty; other elements may be left empty only when
    // they are optional.
    if (element.kind == rvf::ElementKind::Constant)
        return value.text == element.constant ? std::string() : id + ": not the stored value \"" + element.constant + "\"";
    if (value.isEmpty() && !element.optional)
        return id + ": empty";
    return {};
}

std::string problemOf(const rvf::SentenceLayout &layout, const rvf::MessageValues &values)
{
    // values runs in step with layout.entries. A group holds one row per repeat with one value per
    // member, so each member is checked in every repeat and named with a 1-based index, as "ID[2]"
    // for the second repeat. The first problem found is returned, and an empty string means every
    // value can be taken.
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const rvf::LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            if (std::string why = unacceptable(entry.element, values[i].element.value, entry.element.id); !why.empty())
                return why;
            continue;
        }
        for (std::size_t r = 0; r < values[i].repeats.size(); ++r)
            for (std::size_t m = 0; m < entry.members.size(); ++m) {
                const std::string id = entry.members[m].id + "[" + std::to_string(r + 1) + "]";
                if (std::string why = unacceptable(entry.members[m], values[i].repeats[r][m].value, id); !why.empty())
                    return why;
            }
    }
    return {};
}

} // namespace

StoredMessages StoredMessages::fromImage(const rvf::InspectedImage &image, std::vector<std::string> &warnings)
{
    rvf::WarningLog log;
    const rvf::ReportContext context{&log, "stored.mdf", "stored.rdf"};
    rvf::BlockReader messageReader(image.files.messageFile);
    std::vector<rvf::MessageDef> defs = rvf::readMessages(messageReader, context);
    rvf::BlockReader dataReader(image.files.dataFile);
    rvf::DataDictionary dictionary;
    rvf::loadDataDictionary(dataReader, dictionary, context);

    // The descriptor's record of each message, found by its sentence head.
    std::map<std::string_view, const rvf::ImageMessage *> described;
    // try_emplace keeps the first record when two records share a sentence head.
    for (const rvf::ImageMessage &record : image.messages)
        described.try_emplace(record.sentenceHead, &record);

    StoredMessages stored;
    for (rvf::MessageDef &def : defs) {
        rvf::linkItems(def, dictionary);
        Message message;
        // Records are keyed by the head "$TITLE,"; a message without a record is laid out without
        // the record's options.
        const auto record = described.find("$" + def.title() + ",");
        message.layout = record != described.end() ? rvf::layoutOf(def, *record->second) : rvf::layoutOf(def);
        // An incomplete layout could not be rendered, so the message is dropped from every round,
        // query and set.
        if (!message.layout.complete()) {
            warnings.push_back(def.title() + " has elements without data; it is not sent");
            continue;
        }
        message.shortTitle = std::string(rvf::shortTitleOf(def.title()));
        // queries.front() is always the short-title query, and query() relies on this order so
        // that the later entries win over it.
        message.queries = {std::string(kMakerQuery) + message.shortTitle};
        if (message.shortTitle != def.title())
            message.queries.push_back(std::string(kMakerQuery) + def.title());
        if (std::string own = commandBody(def.queryCommand); !own.empty())
            message.queries.push_back(std::move(own));
        if (message.layout.input) {
            // set() picks the longest matching head, so the order here only matters between heads
            // of equal length, where the earlier head is kept.
            message.setHeads = {message.layout.head, "$" + std::string(kMakerSet) + message.shortTitle + ","};
            if (message.shortTitle != def.title())
                message.setHeads.push_back("$" + std::string(kMakerSet) + def.title() + ",");
            if (std::string own = commandBody(def.setCommand); !own.empty())
                message.setHeads.push_back("$" + own + ",");
            // Until a set command arrives, a query of an input message is answered with these
            // sample values.
            message.values = rvf::sampleValues(message.layout);
        }
        // An empty ack or nak means set() sends no confirmation of that kind.
        message.ack = commandBody(def.ack);
        message.nak = commandBody(def.nak);
        stored.messages_.push_back(std::move(message));
    }
    return stored;
}

bool StoredMessages::emitsOutput() const
{
    return std::any_of(messages_.begin(), messages_.end(), [](const Message &m) { return !m.layout.input; });
}

std::vector<std::string> StoredMessages::round(const Moment &at) const
{
    std::vector<std::string> sentences;
    for (const Message &message : messages_)
        if (!message.layout.input)
            sentences.push_back(rvf::renderSentence(message.layout, rvf::liveValues(message.layout, at.second, at.timeOfDay)));
    return sentences;
}

std::optional<StoredMessages::Answer> StoredMessages::answer(std::string_view line, const Moment &at)
{
    // The query body is the text between "$" and the last "*". Anything that is not a query goes
    // whole to set(), whose heads include the "$".
    const std::size_t star = line.rfind('*');
    if (!line.starts_with('$') || star == std::string_view::npos)
        return std::nullopt;
    if (auto answered = query(line.substr(1, star - 1), at))
        return answered;
    return set(line);
}

std::optional<StoredMessages::Answer> StoredMessages::query(std::string_view body, const Moment &at) const
{
    // The first message that takes the query; a title written in full wins
    // over a short title that another message shares.
    const Message *found = nullptr;
    for (const Message &message : messages_) {
        const auto &q = message.queries;
        // Searching past front() finds a full title or the message's own query command, which
        // takes the message at once.
        if (std::find(q.begin() + 1, q.end(), body) != q.end()) {
            found = &message;
            break;
        }
        // Only the first short-title match is kept, and the loop goes on in case a later message
        // names the body in full.
        if (!found && q.front() == body)
            found = &message;
    }
    if (!found)
        return std::nullopt;
    const rvf::MessageValues values =
        found->layout.input ? found->values : rvf::liveValues(found->layout, at.second, at.timeOfDay);
    return Answer{{rvf::renderSentence(found->layout, values)}, {}};
}

std::optional<StoredMessages::Answer> StoredMessages::set(std::string_view line)
{
    // The longest head wins: "$PKELS,RVF,CFG," over a message titled PKELS.
    Message *found = nullptr;
    std::size_t headLength = 0;
    for (Message &message : messages_)
        for (const std::string &head : message.setHeads)
            if (head.size() > headLength && line.starts_with(head)) {
                found = &message;
                headLength = head.size();
            }
    if (!found)
        return std::nullopt;

    rvf::SentenceLayout layout = found->layout;
    // The head is replaced by the matched prefix so that readSentence reads the values after the
    // head the command used, such as "$PKELS,RVF,US1," instead of the message's own head.
    layout.head = std::string(line.substr(0, headLength));
    rvf::ReadSentence read;
    Answer answer;
    if (!rvf::readSentence(layout, line, read))
        answer.refusal = read.error ? read.error->text() : "does not read";
    else
        answer.refusal = problemOf(layout, read.values);
    // On a refusal the stored values stay as they were.
    if (!answer.refusal.empty()) {
        if (!found->nak.empty())
            answer.sentences.push_back(confirmation(found->nak, *found));
        return answer;
    }
    // An optional element left empty keeps the value it had.
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        rvf::EntryValues &now = read.values[i];
        if (!layout.entries[i].isGroup() && now.element.value.isEmpty())
            now.element.value = found->values[i].element.value;
    }
    found->values = std::move(read.values);
    if (!found->ack.empty())
        answer.sentences.push_back(confirmation(found->ack, *found));
    return answer;
}

std::string StoredMessages::confirmation(const std::string &text, const Message &message)
{
    // For example, an ack of "PUSRA" for short title "US1" gives the sentence made from
    // "PUSRA,US1".
    return makeSentence(text + "," + message.shortTitle);
}

} // namespace sim
