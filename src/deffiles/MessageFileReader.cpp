#include "MessageFileReader.h"

#include "Limits.h"
#include "NumberScan.h"
#include "SectionWalk.h"
#include "TypeTables.h"

#include <algorithm>
#include <array>
#include <bit>

namespace rvf {
namespace {

enum MessageSection {
    MS_Command, MS_Identifier, MS_Type, MS_Description, MS_Parameters, MS_Constants, MS_Ack,
    MS_Nak, MS_SeeAlso, MS_Example, MS_Note, MS_Query, MS_Set,
};

// Appends `line` without its whitespace.
void appendCompact(std::string &dest, std::string_view line)
{
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (isSpace(line[i])) {
            dest.append(line.data() + runStart, i - runStart);
            runStart = i + 1;
        }
    }
    dest.append(line.data() + runStart, line.size() - runStart);
}

// A closure rather than the function itself, so that the walks inline it.
constexpr auto matchMessageLine = [](std::string_view line) { return matchMessageKeyword(line); };

// Gathers a list section: every value line without whitespace, joined.
std::size_t gatherList(std::string_view block, std::size_t pos, std::string &list)
{
    list.clear();
    return forEachValueLine(block, pos, matchMessageLine,
                            [&](std::string_view line) { appendCompact(list, line); });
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
        const char *begin = text_.data() + pos_;
        const char *comma = findChar(begin, text_.data() + text_.size(), ',');
        const std::string_view element(begin, static_cast<std::size_t>(comma - begin));
        pos_ += element.size() + 1;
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

// Whether `word` stands in `text` at `at`. The words are short and their
// first three characters are already known to match: an inline loop beats a
// library call.
bool wordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t k = 3; k < word.size(); ++k)
        if (text[at + k] != word[k])
            return false;
    return true;
}

// For every character, the rows of the ASCII conversion table whose word has
// it behind the "AC_", one bit each in table order.
const std::array<std::uint64_t, 256> &asciiRowsByFourth()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> byFourth{};
        const auto all = rows(TypeTable::AsciiConversion);
        for (std::size_t i = 0; i < all.size() && i < 64; ++i)
            byFourth[static_cast<unsigned char>(all[i].word[3])] |= std::uint64_t{1} << i;
        return byFourth;
    }();
    return table;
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
    // the first "AC_" behind which it stands. The text is at most
    // kItemTextMax characters long, so its "AC_" places fit a small array,
    // found once instead of once for every row; and only rows whose fourth
    // character stands behind one of them can match at all.
    const auto all = rows(TypeTable::AsciiConversion);
    const auto &byFourth = asciiRowsByFourth();
    std::array<std::uint8_t, kItemTextMax / 3 + 1> prefixes;
    std::size_t prefixCount = 0;
    std::uint64_t candidates = 0;
    for (std::size_t at = 0; at + 3 <= text.size() && prefixCount < prefixes.size(); ++at) {
        if (text[at] == 'A' && text[at + 1] == 'C' && text[at + 2] == '_') {
            prefixes[prefixCount++] = static_cast<std::uint8_t>(at);
            if (at + 3 < text.size())
                candidates |= byFourth[static_cast<unsigned char>(text[at + 3])];
        }
    }
    for (std::size_t r = 0; r < all.size(); ++r) {
        if (r < 64 && !(candidates >> r & 1))
            continue; // (a row past the bits is always tried)
        const TypeRow &row = all[r];
        std::size_t at = npos;
        for (std::size_t i = 0; i < prefixCount; ++i) {
            if (wordAt(text, prefixes[i], row.word)) {
                at = prefixes[i];
                break;
            }
        }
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

struct Marks {
    std::size_t open = npos;  // first "("
    std::size_t close = npos; // first ")"
    std::size_t star = npos;  // first "*"
};

// One pass for all three instead of a search for each: elements are short,
// and this is the innermost loop of a message file.
Marks findMarks(std::string_view e)
{
    Marks marks;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= e.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e.data() + i));
        const auto maskOf = [&](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
        };
        const unsigned open = maskOf('('), close = maskOf(')'), star = maskOf('*');
        if (open != 0 && marks.open == npos)
            marks.open = i + static_cast<std::size_t>(std::countr_zero(open));
        if (close != 0 && marks.close == npos)
            marks.close = i + static_cast<std::size_t>(std::countr_zero(close));
        if (star != 0 && marks.star == npos)
            marks.star = i + static_cast<std::size_t>(std::countr_zero(star));
    }
#endif
    for (; i < e.size(); ++i) {
        const char c = e[i];
        if (c == '(' && marks.open == npos)
            marks.open = i;
        else if (c == ')' && marks.close == npos)
            marks.close = i;
        else if (c == '*' && marks.star == npos)
            marks.star = i;
    }
    return marks;
}

MessageItem parseParameterElement(std::string_view e, bool ascii, const ReportContext &context)
{
    const std::string_view whole = e;
    MessageItem item;
    if (e.starts_with('#')) {
        item.itemFlags |= ItemFlags::Counter;
        e.remove_prefix(1);
    }
    // A counter is written without these marks, so a name of its own must not
    // keep one that the next read would take for a mark: all of them go.
    const bool counter = item.has(ItemFlags::Counter);
    for (bool marked = true; marked;) {
        marked = false;
        if (e.starts_with('{')) {
            item.itemFlags |= ItemFlags::GroupStart;
            e.remove_prefix(1);
            marked = counter;
        }
        if (e.ends_with('}')) {
            item.itemFlags |= ItemFlags::GroupEnd;
            e.remove_suffix(1);
            marked = counter;
        }
        if (e.size() >= 2 && e.starts_with('[') && e.ends_with(']')) {
            item.itemFlags |= ItemFlags::Optional;
            e = e.substr(1, e.size() - 2);
            marked = counter;
        }
    }
    auto [open, firstClose, star] = findMarks(e);
    const bool options = open != npos && firstClose != npos;
    if (options) {
        // The options end at the first ")" after the "("; one that only stands
        // before it leaves the options running to the element's end.
        std::size_t close = firstClose > open ? firstClose : e.find(')', open + 1);
        if (close == npos)
            close = e.size();
        readOptions(item, e.substr(open + 1, close - open - 1), ascii);
        e = e.substr(0, open);
        if (star != npos && star >= open)
            star = npos; // a "*" among the options is no multiplier
    }
    if (star != npos) {
        if (auto multiplier = scanDouble(e.substr(star + 1))) {
            item.multiplier = *multiplier;
        } else if (!options) {
            // Nothing is kept of a "*" without a number, and nothing follows
            // the name: read the element as if it ended before the "*", as
            // it is written back ("A}*" is "A}", a group's end).
            const std::size_t cut = static_cast<std::size_t>(e.data() - whole.data()) + star;
            return parseParameterElement(whole.substr(0, cut), ascii, context);
        }
        e = e.substr(0, star);
    }
    setItemName(item, e, context);
    if (e.size() > kItemTextMax) {
        // The cut may leave a mark at the name's end that, written back,
        // would read as a group's end or optional brackets.
        std::string &name = item.name;
        while (!name.empty() && (name.back() == '}' || (name.size() >= 2 && name.front() == '[' && name.back() == ']')))
            name.pop_back();
    }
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
        // An element that names nothing and sets nothing ("*", "()") would be
        // written back as an empty element, which ends the list: skip it.
        if (item == MessageItem{})
            continue;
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
        // "=" alone names nothing and sets nothing; written back it would be
        // an empty element, which ends the list: skip it.
        if (item.name.empty() && item.constValue.empty())
            continue;
        item.itemFlags = ItemFlags::Constant;
        message.addItem(std::move(item));
        if (message.itemCount() >= kMaxItems)
            break;
    }
}

// Working texts that outlive one block, so that a whole file is read without
// growing them again for every message.
struct Scratch {
    std::string value;
    std::string text;
};

// Whether a value read from several pieces ("/ /", "T\type:", or "/" and "/x"
// on two lines) came to start like a comment or a keyword line: written back
// on its own line it would be one, so such a value counts as absent.
bool looksLikeComment(std::string_view value)
{
    return !value.empty() && (startsCommentAt(value, 0) || matchMessageLine(value) >= 0);
}

void parseMessageBlock(MessageDef &message, std::string_view block, const ReportContext &context,
                       Scratch &scratch)
{
    message.clear();
    std::string &value = scratch.value;
    walkSections(block, matchMessageLine, [&](int keyword, std::size_t pos) -> std::size_t {
        if (pos == npos)
            return npos;
        switch (keyword) {
        case MS_Command:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
            if (value.size() > kTitleMax) {
                reportError(context, ErrorCode::TitleTooLong, FileKind::MessageFile, value);
                value.resize(kTitleMax);
            }
            message.setTitle(value);
            return pos;
        case MS_Identifier:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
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
            std::string &text = scratch.text;
            text.clear();
            pos = forEachValueLine(block, pos, matchMessageLine,
                                   [&](std::string_view line) { text.append(line); });
            if (!looksLikeComment(text))
                message.description.emplace(text); // sized once, not grown line by line
            return pos;
        }
        case MS_Parameters:
            // A list that starts like a comment or keyword line is kept: the
            // writer opens such a list with an element that is passed over.
            pos = gatherList(block, pos, value);
            readParameters(message, value, context);
            return pos;
        case MS_Constants:
            pos = gatherList(block, pos, value);
            readConstants(message, value, context);
            return pos;
        case MS_Ack:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
            message.ack = value;
            return pos;
        case MS_Nak:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
            message.nak = value;
            return pos;
        case MS_Query:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
            message.queryCommand = value;
            return pos;
        case MS_Set:
            pos = readCompactValue(block, pos, value);
            if (looksLikeComment(value))
                return pos;
            message.setCommand = value;
            return pos;
        default: // "See also:", "Example:", "Note:" consume nothing
            return pos;
        }
    });
}

} // namespace

bool parseMessageBlock(MessageDef &message, std::string_view block, const ReportContext &context)
{
    Scratch scratch;
    parseMessageBlock(message, block, context, scratch);
    return true;
}

std::vector<MessageDef> readMessages(BlockReader &reader, const ReportContext &context)
{
    std::vector<MessageDef> messages;
    Scratch scratch;
    while (auto block = reader.readNextMessageBlock()) {
        if (block->empty())
            continue;
        MessageDef message;
        parseMessageBlock(message, *block, context, scratch);
        if (message.title().empty()) {
            reportError(context, ErrorCode::BadCommandFormat, FileKind::MessageFile, *block);
            continue;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

std::optional<std::vector<MessageDef>> readMessageFile(const std::string &path,
                                                       const ReportContext &context, std::string *why)
{
    auto reader = BlockReader::open(path, why);
    if (!reader)
        return std::nullopt;
    return readMessages(*reader, context);
}

} // namespace rvf
