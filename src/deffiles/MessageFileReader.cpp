#include "MessageFileReader.h"

#include "Limits.h"
#include "NumberScan.h"
#include "SectionWalk.h"
#include "TypeTables.h"

#include <algorithm>

namespace rvf {
namespace {

enum MessageSection {
    MS_Command, MS_Identifier, MS_Type, MS_Description, MS_Parameters, MS_Constants, MS_Ack,
    MS_Nak, MS_SeeAlso, MS_Example, MS_Note, MS_Query, MS_Set,
};

// Gathers a list section: every value line without whitespace, joined.
std::size_t gatherList(std::string_view block, std::size_t pos, std::string &list)
{
    list.clear();
    std::string piece;
    return forEachValueLine(block, pos, matchMessageKeyword, [&](std::string_view line) {
        list += compactText(piece, line);
    });
}

// Splits a list at commas. next() gives the following element, or nullopt at
// the end of the text.
class ListCursor {
public:
    explicit ListCursor(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next()
    {
        if (pos_ >= text_.size())
            return std::nullopt;
        std::size_t comma = text_.find(',', pos_);
        if (comma == npos)
            comma = text_.size();
        const std::string_view element = text_.substr(pos_, comma - pos_);
        pos_ = comma + 1;
        return element;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

void setTypeFlags(MessageDef &message, std::string_view value)
{
    static constexpr std::pair<std::string_view, std::uint32_t> words[] = {
        {"ascii", MessageFlags::Ascii},   {"binary", MessageFlags::Binary},
        {"input", MessageFlags::Input},   {"output", MessageFlags::Output},
        {"kelvorn", MessageFlags::KelvornHeader}, {"other", MessageFlags::OtherHeader},
    };
    message.typeFlags = 0;
    ListCursor elements(value);
    for (int n = 0; n < 3; ++n) {
        const auto element = elements.next();
        if (!element)
            break;
        for (const auto &[word, flag] : words)
            if (element->find(word) != npos)
                message.typeFlags |= flag;
    }
}

void resolveConversion(MessageItem &item, bool ascii)
{
    const std::string_view text = item.conversionText;
    if (!ascii) {
        if (auto id = idOfWord(TypeTable::BinaryConversion, text))
            item.conversion = static_cast<std::int32_t>(*id);
        return;
    }
    // Every word starts with "AC_", so a word's first occurrence starts at
    // the first "AC_" behind which it stands.
    const std::size_t firstPrefix = text.find("AC_");
    if (firstPrefix == npos)
        return;
    for (const TypeRow &row : rows(TypeTable::AsciiConversion)) {
        std::size_t at = firstPrefix;
        while (at != npos && text.compare(at, row.word.size(), row.word) != 0)
            at = text.find("AC_", at + 1);
        if (at == npos)
            continue;
        const std::size_t after = at + row.word.size();
        if (after < text.size() && isLetter(text[after]))
            continue;
        item.conversion = static_cast<std::int32_t>(row.id);
        if (auto index = scanInt(text.substr(after), false))
            item.formatIndex = index->value;
        return;
    }
}

// The options between the parentheses: sign, zeros, digits, conversion.
void readOptions(MessageItem &item, std::string_view options, bool ascii)
{
    std::size_t p = 0;
    if (p < options.size() && options[p] == '+') {
        item.mandatorySign = 1;
        ++p;
    }
    if (p < options.size() && options[p] == '0') {
        item.leadingZeros = 1;
        ++p;
    }
    if (auto before = scanInt(options.substr(p), false)) {
        item.digitsBefore = before->value;
        p += before->length;
    }
    // A point without a number is left in the conversion text, which keeps
    // everything the user wrote.
    if (p + 1 < options.size() && options[p] == '.' && isDigit(options[p + 1])) {
        const auto after = scanInt(options.substr(p + 1), false);
        item.digitsAfter = after->value;
        p += 1 + after->length;
    }
    item.conversionText.assign(options.substr(p, kItemTextMax));
    resolveConversion(item, ascii);
}

void setItemName(MessageItem &item, std::string_view name, const ReportContext &context)
{
    if (name.size() > kItemTextMax) {
        item.name.assign(name.substr(0, kItemTextMax));
        reportError(context, ErrorCode::ParameterNameTooLong, FileKind::MessageFile, name);
    } else {
        item.name.assign(name);
    }
}

MessageItem parseParameterElement(std::string_view e, bool ascii, const ReportContext &context)
{
    MessageItem item;
    if (e.starts_with('#')) {
        item.itemFlags |= ItemFlags::Counter;
        e.remove_prefix(1);
    }
    if (e.starts_with('{')) {
        item.itemFlags |= ItemFlags::GroupStart;
        e.remove_prefix(1);
    }
    if (e.ends_with('}')) {
        item.itemFlags |= ItemFlags::GroupEnd;
        e.remove_suffix(1);
    }
    if (e.size() >= 2 && e.starts_with('[') && e.ends_with(']')) {
        item.itemFlags |= ItemFlags::Optional;
        e = e.substr(1, e.size() - 2);
    }
    const std::size_t open = e.find('(');
    if (open != npos && e.find(')') != npos) {
        // The options end at the first ")" after the "("; one that only stands
        // before it leaves the options running to the element's end.
        std::size_t close = e.find(')', open + 1);
        if (close == npos)
            close = e.size();
        readOptions(item, e.substr(open + 1, close - open - 1), ascii);
        e = e.substr(0, open);
    }
    const std::size_t star = e.find('*');
    if (star != npos) {
        if (auto multiplier = scanDouble(e.substr(star + 1)))
            item.multiplier = *multiplier;
        e = e.substr(0, star);
    }
    setItemName(item, e, context);
    return item;
}

void readParameters(MessageDef &message, std::string_view list, const ReportContext &context)
{
    if (message.itemCount() >= kMaxItems)
        return;
    message.reserveItems(message.itemCount() + 1 + static_cast<int>(std::count(list.begin(), list.end(), ',')));
    ListCursor elements(list);
    while (auto element = elements.next()) {
        if (element->empty())
            break;
        MessageItem item = parseParameterElement(*element, message.isAscii(), context);
        bool listEnds = false;
        if (item.has(ItemFlags::Counter)) {
            if (auto number = elements.next()) {
                if (auto count = scanInt(*number))
                    item.repeatCount = count->value;
            } else {
                listEnds = true;
            }
        }
        message.addItem(std::move(item));
        if (listEnds || message.itemCount() >= kMaxItems)
            break;
    }
}

void readConstants(MessageDef &message, std::string_view list, const ReportContext &context)
{
    if (message.itemCount() >= kMaxItems)
        return;
    ListCursor elements(list);
    while (auto element = elements.next()) {
        if (element->empty())
            break;
        MessageItem item;
        const std::size_t equals = element->find('=');
        setItemName(item, element->substr(0, equals), context);
        if (equals != npos) {
            const std::string_view value = element->substr(equals + 1);
            if (value.size() > kItemTextMax) {
                item.constValue.assign(value.substr(0, kItemTextMax));
                reportError(context, ErrorCode::ConstantValueTooLong, FileKind::MessageFile, value);
            } else {
                item.constValue.assign(value);
            }
        }
        item.itemFlags = ItemFlags::Constant;
        message.addItem(std::move(item));
        if (message.itemCount() >= kMaxItems)
            break;
    }
}

} // namespace

bool parseMessageBlock(MessageDef &message, std::string_view block, const ReportContext &context)
{
    message.clear();
    std::string value;
    walkSections(block, matchMessageKeyword, [&](int keyword, std::size_t pos) -> std::size_t {
        if (pos == npos)
            return npos;
        switch (keyword) {
        case MS_Command:
            pos = readCompactValue(block, pos, value);
            if (value.size() > kTitleMax) {
                reportError(context, ErrorCode::TitleTooLong, FileKind::MessageFile, value);
                value.resize(kTitleMax);
            }
            message.setTitle(value);
            return pos;
        case MS_Identifier:
            pos = readCompactValue(block, pos, value);
            if (value.size() > kIdentifierMax) {
                reportError(context, ErrorCode::MessageIdTooLong, FileKind::MessageFile);
                value.resize(kIdentifierMax);
            }
            message.setIdentifier(value);
            return pos;
        case MS_Type:
            pos = readCompactValue(block, pos, value);
            setTypeFlags(message, value);
            return pos;
        case MS_Description: {
            std::string text;
            pos = forEachValueLine(block, pos, matchMessageKeyword,
                                   [&](std::string_view line) { text.append(line); });
            message.description = std::move(text);
            return pos;
        }
        case MS_Parameters:
            pos = gatherList(block, pos, value);
            readParameters(message, value, context);
            return pos;
        case MS_Constants:
            pos = gatherList(block, pos, value);
            readConstants(message, value, context);
            return pos;
        case MS_Ack:
            pos = readCompactValue(block, pos, value);
            message.ack = value;
            return pos;
        case MS_Nak:
            pos = readCompactValue(block, pos, value);
            message.nak = value;
            return pos;
        case MS_Query:
            pos = readCompactValue(block, pos, value);
            message.queryCommand = value;
            return pos;
        case MS_Set:
            pos = readCompactValue(block, pos, value);
            message.setCommand = value;
            return pos;
        default: // "See also:", "Example:", "Note:" consume nothing
            return pos;
        }
    });
    return true;
}

std::vector<MessageDef> readMessages(BlockReader &reader, const ReportContext &context)
{
    std::vector<MessageDef> messages;
    while (auto block = reader.readNextMessageBlock()) {
        if (block->empty())
            continue;
        MessageDef message;
        parseMessageBlock(message, *block, context);
        if (message.title().empty()) {
            reportError(context, ErrorCode::BadCommandFormat, FileKind::MessageFile, *block);
            continue;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

std::optional<std::vector<MessageDef>> readMessageFile(const std::string &path,
                                                       const ReportContext &context)
{
    auto reader = BlockReader::open(path);
    if (!reader)
        return std::nullopt;
    return readMessages(*reader, context);
}

} // namespace rvf
