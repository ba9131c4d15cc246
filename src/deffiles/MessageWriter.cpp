/*
 * Turns a MessageDef into two kinds of text. writeMessageDef builds the definition text as
 * sections of a keyword line, a value line and an empty line, closed by CR LF, form feed, CR LF;
 * writeMessageDefs joins several of these. printMessageDef builds the readable print text with the
 * same section order, and assemblePrintText puts a banner before each one and cuts its closing
 * form-feed line. Both renderings share the entry marks of appendEntryOpening and
 * appendEntryClosing, and writeRenderedText hands a finished text to a byte sink in one call.
 */
#include "MessageWriter.h"

#include "MultiplierText.h"
#include "TextScan.h"
#include "TypeTables.h"

namespace rvf {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Closes every message in both renderings; assemblePrintText removes its form feed and the CR LF
// behind it.
constexpr std::string_view kMessageEnd = "\r\n\f\r\n";

void appendSection(std::string &out, std::string_view keyword, std::string_view value)
{
    out.append(keyword).append(kLineEnd).append(value).append(kLineEnd).append(kLineEnd);
}

// A list is written on the line after its keyword. Should the line start like
// a comment or a keyword line it would be read as one and the list lost, so
// it then opens with an element the reader passes over: "*" among the
// parameters (a multiplier of nothing), "=" among the constants.
void appendList(std::string &out, std::string_view keyword, std::string &list, std::string_view neutral)
{
    // The list is changed in place. Example: the constants list ";a=1" starts like a comment and
    // becomes "=,;a=1". An empty list gets no prefix, and its section keeps an empty value line.
    if (!list.empty() && (startsCommentAt(list, 0) || matchMessageKeyword(list) >= 0))
        list.insert(0, neutral);
    appendSection(out, keyword, list);
}

bool filled(const OwnedText &text) { return text && !text->empty(); }

// Only the Input flag is tested for the first word, so any message without it reads as output.
// Example with ",": an input ASCII message with the kelvorn header flag gives
// "input,ascii,kelvorn".
std::string typeWords(const MessageDef &message, std::string_view separator)
{
    std::string words(message.has(MessageFlags::Input) ? "input" : "output");
    words.append(separator).append(message.isAscii() ? "ascii" : "binary");
    words.append(separator).append(message.has(MessageFlags::KelvornHeader) ? "kelvorn" : "other");
    return words;
}

// A value of -1 marks an unset digit count, conversion or format index; any set option makes
// appendParameter write the bracketed part.
bool hasOptions(const MessageItem &item)
{
    // A conversion text that matched no table row is kept as well: it is what
    // the user wrote, and dropping it would lose it.
    return item.leadingZeros || item.mandatorySign || item.digitsBefore != -1 ||
           item.digitsAfter != -1 || item.conversion != -1 || item.formatIndex != -1 ||
           !item.conversionText.empty();
}

// The marks around an entry, the same in both renderings: a counter's "#"
// and its number; otherwise the group and optional brackets.
void appendEntryOpening(std::string &out, const MessageItem &item)
{
    // A counter gets only "#" and, on closing, "," and its repeatCount, so group and optional
    // flags on it are not written: a counter N with repeatCount 3 and no options becomes "#N,3".
    if (item.has(ItemFlags::Counter)) {
        out += '#';
        return;
    }
    if (item.has(ItemFlags::GroupStart))
        out += '{';
    if (item.has(ItemFlags::Optional))
        out += '[';
}

void appendEntryClosing(std::string &out, const MessageItem &item)
{
    if (item.has(ItemFlags::Counter)) {
        out.append(",").append(std::to_string(item.repeatCount));
        return;
    }
    if (item.has(ItemFlags::Optional))
        out += ']';
    if (item.has(ItemFlags::GroupEnd))
        out += '}';
}

// Writes the name, then "*" and the multiplier when it is not 1, then the options in parentheses:
// sign, leading zero, digits before, "." and digits after, then the conversion text. Example: LAT
// with a mandatory sign, leading zeros, 3 digits before, 2 after and no conversion gives
// "LAT(+03.2)".
void appendParameter(std::string &out, MessageItem &item, bool ascii)
{
    appendEntryOpening(out, item);
    out += item.name;
    if (item.multiplier != 1.0)
        out.append("*").append(formatMultiplier(item.multiplier));
    if (hasOptions(item)) {
        out += '(';
        if (item.mandatorySign)
            out += '+';
        if (item.leadingZeros)
            out += '0';
        if (item.digitsBefore != -1)
            out += std::to_string(item.digitsBefore);
        if (item.digitsAfter != -1)
            out.append(".").append(std::to_string(item.digitsAfter));
        // Rebuilds the item's conversionText from its conversion and the ascii choice before the
        // next line appends it, which is why the item and the message are not const; with no
        // conversion the stored text goes out unchanged.
        if (item.conversion != -1)
            composeConversionText(item, ascii);
        out += item.conversionText;
        out += ')';
    }
    appendEntryClosing(out, item);
}

void appendPrintedParameter(std::string &out, const MessageItem &item, bool ascii)
{
    appendEntryOpening(out, item);
    out += item.dataField ? std::string_view(item.dataField->name) : std::string_view(item.name);
    out.append(", id=").append(item.name).append(" ");
    if (item.multiplier != 1.0)
        out.append(", Multiplier: ").append(formatMultiplier(item.multiplier));
    if (item.mandatorySign)
        out.append(", Mandatory sign");
    if (item.leadingZeros)
        out.append(", Leading zeros");
    if (item.digitsBefore != -1)
        out.append(", Digits: ").append(std::to_string(item.digitsBefore));
    if (item.digitsAfter != -1)
        out.append(".").append(std::to_string(item.digitsAfter));
    if (item.conversion != -1) {
        const TypeTable table = ascii ? TypeTable::AsciiConversion : TypeTable::BinaryConversion;
        // A conversion with no table row prints nothing about it, and the format index is shown
        // only for ASCII messages and only when a row was found.
        if (const TypeRow *row = findRow(table, item.conversion)) {
            out.append(" Convert to: ").append(row->word);
            if (ascii && item.formatIndex != -1)
                out.append(", Format index: ").append(std::to_string(item.formatIndex));
        }
    }
    appendEntryClosing(out, item);
}

} // namespace

bool writeMessageDef(MessageDef &message, std::string &out)
{
    out.clear();
    const bool ascii = message.isAscii();
    appendSection(out, "Command:", message.title());
    appendSection(out, "Type:", typeWords(message, ","));
    // Output and OtherHeader are tested by themselves here and below, as
    // files written before rely on: a message read with both words of a pair
    // keeps its identifier and commands in the file it is written to.
    if (message.has(MessageFlags::Output) && !message.identifier().empty())
        appendSection(out, "Identifier:", message.identifier());
    if (filled(message.description))
        appendSection(out, "Description:", *message.description);

    // Only input messages with items get a Constants section, and it is written even when no item
    // is a constant. Example: A with value 1 and B with no value give "A=1,B".
    if (message.has(MessageFlags::Input) && message.itemCount() != 0) {
        std::string list;
        for (const MessageItem &item : message.items()) {
            if (!item.has(ItemFlags::Constant))
                continue;
            list += item.name;
            if (!item.constValue.empty())
                list.append("=").append(item.constValue);
            list += ',';
        }
        if (!list.empty())
            list.pop_back();
        appendList(out, "Constants:", list, "=,");
    }
    // An index loop, since appendParameter needs a writable item. The section is written whenever
    // the message has items, empty if all of them are constants.
    if (message.itemCount() != 0) {
        std::string list;
        for (int i = 0; i < message.itemCount(); ++i) {
            MessageItem &item = message.item(i);
            if (item.has(ItemFlags::Constant))
                continue;
            appendParameter(list, item, ascii);
            list += ',';
        }
        if (!list.empty())
            list.pop_back();
        appendList(out, "Setting parameters:", list, "*,");
    }
    // Query and set commands are written only for messages with OtherHeader; without it they are
    // left out even when set.
    if (message.has(MessageFlags::OtherHeader)) {
        if (filled(message.queryCommand))
            appendSection(out, "Query command:", *message.queryCommand);
        if (filled(message.setCommand))
            appendSection(out, "Set command:", *message.setCommand);
    }
    if (filled(message.ack))
        appendSection(out, "Acknowledgment:", *message.ack);
    if (filled(message.nak))
        appendSection(out, "Non-Acknowledgment:", *message.nak);
    out.append(kMessageEnd);
    return true;
}

std::string writeMessageDefs(std::vector<MessageDef> &messages)
{
    std::string all, one;
    for (MessageDef &message : messages) {
        writeMessageDef(message, one);
        all += one;
    }
    return all;
}

bool printMessageDef(const MessageDef &message, std::string &out)
{
    out.clear();
    const bool ascii = message.isAscii();
    // Unlike the definition text, the title and the commands carry a leading "$", the type words
    // are separated by ", ", constants are never listed and no list gets a neutral prefix.
    appendSection(out, "Command:", "$" + message.title());
    appendSection(out, "Type:", typeWords(message, ", "));
    if (message.has(MessageFlags::Output) && !message.identifier().empty())
        appendSection(out, "Identifier:", message.identifier());
    if (filled(message.description))
        appendSection(out, "Description:", *message.description);

    if (message.itemCount() != 0) {
        // Parameters are joined by "," and a line end. Example with p1 and p2: the keyword line,
        // "p1,", "p2", then three CR LF. With only constants, first stays true and the keyword
        // line is followed by two CR LF.
        out.append("Setting parameters:").append(kLineEnd);
        bool first = true;
        for (const MessageItem &item : message.items()) {
            if (item.has(ItemFlags::Constant))
                continue;
            if (!first)
                out.append(",").append(kLineEnd);
            appendPrintedParameter(out, item, ascii);
            first = false;
        }
        if (!first)
            out.append(kLineEnd);
        out.append(kLineEnd).append(kLineEnd);
    }
    if (message.has(MessageFlags::OtherHeader)) {
        if (filled(message.queryCommand))
            appendSection(out, "Query command:", "$" + *message.queryCommand);
        if (filled(message.setCommand))
            appendSection(out, "Set command:", "$" + *message.setCommand);
    }
    if (filled(message.ack))
        appendSection(out, "Acknowledgment:", "$" + *message.ack);
    if (filled(message.nak))
        appendSection(out, "Non-Acknowledgment:", "$" + *message.nak);
    out.append(kMessageEnd);
    return true;
}

constexpr std::string_view kBannerRule = "/--------------------------------------------------------------";

std::string assemblePrintText(const std::vector<const MessageDef *> &messages)
{
    std::string out, text;
    for (const MessageDef *message : messages) {
        out.append(kBannerRule).append("\n/    $").append(message->title()).append(" message\n");
        out.append(kBannerRule).append("\n\n");
        printMessageDef(*message, text);
        // Drop the last form feed and the two characters behind it.
        const std::size_t formFeed = text.rfind('\f');
        // The last form feed is the one of kMessageEnd, which printMessageDef appends last, so the
        // text then ends in CR LF.
        if (formFeed != std::string::npos)
            text.erase(formFeed, 3);
        out += text;
    }
    return out;
}

bool writeRenderedText(const ByteSink &write, std::string_view text, const ReportContext &context)
{
    // The sink is called once; a count below the text's size is an error, while an empty text
    // passes with a count of 0.
    if (write(text.data(), text.size()) < text.size()) {
        reportError(context, ErrorCode::FileWriting, FileKind::MessageFile);
        return false;
    }
    return true;
}

} // namespace rvf
