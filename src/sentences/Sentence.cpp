#include "Sentence.h"

#include "FieldCodec.h"
#include "SentenceChecksum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rvf {

namespace {

const ElementValue kNoValue{};

const ElementValue &valueAt(const MessageValues &values, std::size_t entry)
{
    return entry < values.size() ? values[entry].element : kNoValue;
}

std::size_t repetitionsOf(const MessageValues &values, std::size_t entry)
{
    return entry < values.size() ? values[entry].repeats.size() : 0;
}

// The repetitions a group sends: as many rows as given for a counted group,
// exactly its fixed number otherwise (missing rows empty, extra ones dropped).
std::size_t groupRows(const LayoutEntry &group, const MessageValues &values, std::size_t entry)
{
    return group.counter >= 0 ? repetitionsOf(values, entry) : group.repeat;
}

FieldValue counterValue(const SentenceLayout &layout, const LayoutEntry &counter, const MessageValues &values)
{
    const auto groupEntry = static_cast<std::size_t>(counter.group);
    return FieldValue::ofNumber(static_cast<double>(groupRows(layout.entries[groupEntry], values, groupEntry)));
}

template <class Emit>
void forEachElement(const SentenceLayout &layout, const MessageValues &values, Emit emit)
{
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0)
                emit(entry.element, counterValue(layout, entry, values));
            else
                emit(entry.element, valueAt(values, i).value);
            continue;
        }
        const std::size_t rows = groupRows(entry, values, i);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t m = 0; m < entry.members.size(); ++m) {
                const bool given = i < values.size() && r < values[i].repeats.size() && m < values[i].repeats[r].size();
                emit(entry.members[m], given ? values[i].repeats[r][m].value : kNoValue.value);
            }
    }
}

std::string_view withoutLineEnd(std::string_view sentence)
{
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r'))
        sentence.remove_suffix(1);
    return sentence;
}

void readChecksum(std::string_view sentence, std::size_t star, ReadSentence &out)
{
    out.computedSum = sentenceChecksum(sentence.substr(1, star - 1));
    const std::string_view tail = sentence.substr(star + 1);
    const auto sum = tail.size() == 2 ? hexByte(tail[0], tail[1]) : std::nullopt;
    out.sentSum = sum.value_or(0);
    out.checksum = sum && *sum == out.computedSum ? ChecksumState::Ok : ChecksumState::Bad;
}

std::string memberId(const SentenceElement &member, std::size_t row)
{
    return member.id + "[" + std::to_string(row + 1) + "]";
}

// The fields of an ASCII sentence's body, one after another.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view body) : body_(body) {}
    bool next(std::string_view &field)
    {
        if (done_)
            return false;
        // Fields are short: a plain loop beats a library search here.
        std::size_t comma = pos_;
        while (comma < body_.size() && body_[comma] != ',')
            ++comma;
        field = body_.substr(pos_, comma - pos_);
        done_ = comma == body_.size();
        pos_ = comma + 1;
        return true;
    }
    // Fields not taken; a body that held nothing at all has none.
    std::size_t remaining() const
    {
        if (done_ || (pos_ == 0 && body_.empty()))
            return 0;
        std::size_t count = 1;
        for (std::size_t i = pos_; i < body_.size(); ++i)
            count += body_[i] == ',';
        return count;
    }
    bool exhausted() const { return done_; }

private:
    std::string_view body_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

bool fail(ReadSentence &out, std::string element, std::string reason)
{
    out.error = SentenceError{std::move(element), std::move(reason)};
    return false;
}

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// The id an error names: a plain element's, or a member's with its row.
std::string elementId(const SentenceElement &element, std::size_t plainEntry, std::size_t row)
{
    return plainEntry != kNoEntry ? element.id : memberId(element, row);
}

enum class Count : std::uint8_t { Ok, NotACount, AboveGroup, AboveSentence };

// A counter's value as a number of repetitions, checked against its group
// and against the `available` fields or bytes (every repetition takes at
// least one per member).
Count checkCount(const LayoutEntry &counter, const SentenceLayout &layout, const FieldValue &value,
                 std::size_t available)
{
    if (value.isEmpty())
        return Count::Ok;
    const double n = value.number;
    if (value.kind != FieldValue::Kind::Number || !std::isfinite(n) || n < 0 || n != std::floor(n))
        return Count::NotACount;
    const LayoutEntry &group = layout.entries[static_cast<std::size_t>(counter.group)];
    if (group.repeat > 0 && n > group.repeat)
        return Count::AboveGroup;
    return n > static_cast<double>(available) ? Count::AboveSentence : Count::Ok;
}

bool failCount(Count count, const LayoutEntry &counter, const SentenceLayout &layout, const FieldValue &value,
               ReadSentence &out)
{
    const double n = value.number;
    switch (count) {
    case Count::Ok:
        return true;
    case Count::NotACount:
        return fail(out, counter.element.id, "not a count of repetitions");
    case Count::AboveGroup:
        return fail(out, counter.element.id,
                    "out of range (" + std::to_string(static_cast<long long>(n)) + " repetitions, at most " +
                        std::to_string(layout.entries[static_cast<std::size_t>(counter.group)].repeat) + ")");
    case Count::AboveSentence:
        break;
    }
    return fail(out, counter.element.id,
                "out of range (" + std::to_string(static_cast<long long>(std::min(n, 1e18))) +
                    " repetitions, more than the sentence holds)");
}

// The repetitions a group is read with: its counter's value (checked by
// checkCount before the group is reached), or its fixed number.
std::size_t rowsToRead(const LayoutEntry &group, const MessageValues &values)
{
    if (group.counter < 0)
        return group.repeat;
    const FieldValue &n = values[static_cast<std::size_t>(group.counter)].element.value;
    return n.kind == FieldValue::Kind::Number ? static_cast<std::size_t>(n.number) : 0;
}

// The group's rows, each as wide as the group: rows of an earlier reading
// are kept with their buffers, so that a reused ReadSentence reads without
// allocating.
void shapeRows(EntryValues &values, std::size_t rows, std::size_t members)
{
    values.repeats.resize(rows);
    for (auto &row : values.repeats)
        row.resize(members);
}

void clearValue(ElementValue &value)
{
    value.value.clear();
    value.sent.clear();
}

// One value per entry, and no rows for a plain one (nor a value for a
// group). Every element read sets its value and text; those not read are
// emptied by dropUnread.
void resetValues(const SentenceLayout &layout, MessageValues &values)
{
    values.resize(layout.entries.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!layout.entries[i].isGroup())
            values[i].repeats.clear();
        else if (!values[i].element.value.isEmpty() || !values[i].element.sent.empty())
            clearValue(values[i].element);
    }
}

// Nothing of an earlier reading stays in the values not read: those from
// the element (entry, row, member) on.
void dropUnread(MessageValues &values, std::size_t entry, std::size_t row, std::size_t member)
{
    for (std::size_t e = entry; e < values.size(); ++e) {
        auto &repeats = values[e].repeats;
        if (e > entry || (row == 0 && member == 0))
            clearValue(values[e].element);
        if (e > entry || member == 0) {
            repeats.resize(std::min(e > entry ? 0 : row, repeats.size()));
            continue;
        }
        if (row >= repeats.size())
            continue;
        repeats.resize(row + 1);
        for (std::size_t m = member; m < repeats[row].size(); ++m)
            clearValue(repeats[row][m]);
    }
}

// The same behind the element a reading stopped at.
void dropAfter(const SentenceLayout &layout, MessageValues &values, std::size_t entry, std::size_t row,
               std::size_t member)
{
    if (layout.entries[entry].isGroup())
        dropUnread(values, entry, row, member + 1);
    else
        dropUnread(values, entry + 1, 0, 0);
}

bool readAscii(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out)
{
    std::string_view body = sentence.substr(layout.head.size());
    const std::size_t star = body.find('*');
    if (star != std::string_view::npos) {
        readChecksum(sentence, layout.head.size() + star, out);
        body = body.substr(0, star);
    }
    FieldCursor fields(body);
    std::string reason;

    // Elements left out at the end of a sentence are allowed when they and
    // all after them are optional elements outside groups.
    auto omittable = [&layout](std::size_t from) {
        for (std::size_t e = from; e < layout.entries.size(); ++e)
            if (layout.entries[e].isGroup() || !layout.entries[e].element.optional)
                return false;
        return true;
    };
    auto readOne = [&](const SentenceElement &element, ElementValue &target, std::size_t plainEntry,
                       std::size_t row) -> bool {
        std::string_view text;
        if (!fields.next(text)) {
            clearValue(target);
            return plainEntry != kNoEntry && omittable(plainEntry)
                       ? true
                       : fail(out, elementId(element, plainEntry, row), "missing (too few fields)");
        }
        target.sent.assign(text);
        if (!readAsciiField(element, text, target.value, reason))
            return fail(out, elementId(element, plainEntry, row), reason);
        return true;
    };

    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        EntryValues &values = out.values[i];
        if (!entry.isGroup()) {
            if (!readOne(entry.element, values.element, i, 0) ||
                (entry.element.kind == ElementKind::Counter && entry.group >= 0 &&
                 !failCount(checkCount(entry, layout, values.element.value, fields.remaining()), entry, layout,
                            values.element.value, out))) {
                dropAfter(layout, out.values, i, 0, 0);
                return false;
            }
            continue;
        }
        shapeRows(values, rowsToRead(entry, out.values), entry.members.size());
        for (std::size_t r = 0; r < values.repeats.size(); ++r)
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                if (!readOne(entry.members[m], values.repeats[r][m], kNoEntry, r)) {
                    dropAfter(layout, out.values, i, r, m);
                    return false;
                }
    }
    if (const std::size_t extra = fields.remaining(); extra > 0)
        return fail(out, {}, "too many fields (" + std::to_string(extra) + " more than the message has)");
    return true;
}

// Goes through the elements of a binary sentence from where `walk` stands;
// true when all are there, `walk.pos` then behind the last one. False with
// `ranOut` when the bytes end before the elements do (the walk then stands
// at the element that needs more), without it when they are wrong.
//
// `framing` only measures (a sentence being framed is tried again and again
// while its bytes arrive): it reads the counters, nothing else, and puts
// nothing into words. Otherwise every value is read into `out`, and the
// first problem named.
bool walkBinary(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out, BinaryWalk &walk,
                bool &ranOut, bool framing)
{
    ranOut = false;
    if (walk.pos == 0)
        walk.pos = layout.head.size();
    std::string reason;
    auto unpack = [&](const SentenceElement &element, ElementValue &target, std::size_t plainEntry,
                      std::size_t row) {
        const std::size_t size = binaryFieldSize(element);
        if (size == 0 && walk.nul.next(sentence, walk.pos, '\0') == std::string_view::npos) {
            reason = "too few bytes (a text without its NUL)";
            ranOut = true;
            if (!framing)
                clearValue(target);
        } else if (framing && element.kind != ElementKind::Counter) {
            if (size == 0)
                walk.pos = walk.nul.at + 1;
            else if (sentence.size() - walk.pos >= size)
                walk.pos += size;
            else
                ranOut = true;
            return !ranOut;
        } else if (unpackBinaryField(element, sentence, walk.pos, target.value, target.sent, reason)) {
            return true;
        } else {
            ranOut = reason.starts_with("too few bytes");
        }
        if (!framing)
            fail(out, elementId(element, plainEntry, row), reason);
        return false;
    };
    auto stop = [&] {
        if (!ranOut)
            walk.failed = true;
        if (!framing)
            dropAfter(layout, out.values, walk.entry, walk.row, walk.member);
        return false;
    };
    for (; walk.entry < layout.entries.size(); ++walk.entry) {
        const LayoutEntry &entry = layout.entries[walk.entry];
        EntryValues &values = out.values[walk.entry];
        if (!entry.isGroup()) {
            const std::size_t before = walk.pos;
            if (!unpack(entry.element, values.element, walk.entry, 0))
                return stop();
            if (entry.element.kind != ElementKind::Counter || entry.group < 0)
                continue;
            const Count count = checkCount(entry, layout, values.element.value, sentence.size() - walk.pos);
            if (count == Count::Ok)
                continue;
            if (!framing)
                failCount(count, entry, layout, values.element.value, out);
            // Too many repetitions for the bytes so far: read the counter
            // again when more came.
            ranOut = count == Count::AboveSentence;
            if (ranOut)
                walk.pos = before;
            return stop();
        }
        const std::size_t rows = rowsToRead(entry, out.values);
        if (!framing && walk.row == 0 && walk.member == 0)
            shapeRows(values, rows, entry.members.size());
        for (; walk.row < rows; ++walk.row, walk.member = 0)
            for (; walk.member < entry.members.size(); ++walk.member) {
                ElementValue *target = framing ? &values.element : &values.repeats[walk.row][walk.member];
                if (!unpack(entry.members[walk.member], *target, kNoEntry, walk.row))
                    return stop();
            }
        walk.row = 0;
    }
    return true;
}

bool readBinary(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out)
{
    BinaryWalk walk;
    bool ranOut = false;
    if (!walkBinary(layout, sentence, out, walk, ranOut, false))
        return false;
    const std::size_t pos = walk.pos;
    const std::string_view rest = withoutLineEnd(sentence.substr(pos));
    if (rest.empty())
        return true; // no checksum
    if (rest.front() != '*' || rest.size() > 3)
        return fail(out, {}, "too many bytes (" + std::to_string(rest.size()) + " more than the message has)");
    readChecksum(sentence.substr(0, pos + rest.size()), pos, out);
    return true;
}

} // namespace

void renderSentence(const SentenceLayout &layout, const MessageValues &values, std::string &out)
{
    const std::size_t start = out.size();
    out += layout.head;
    bool first = true;
    forEachElement(layout, values, [&](const SentenceElement &element, const FieldValue &value) {
        if (layout.binary) {
            packBinaryField(element, value, out);
            return;
        }
        if (!first)
            out.push_back(',');
        first = false;
        renderAsciiField(element, value, out);
    });
    appendChecksumTail(out, sentenceChecksum(std::string_view(out).substr(start + 1)));
}

std::string renderSentence(const SentenceLayout &layout, const MessageValues &values)
{
    std::string out;
    renderSentence(layout, values, out);
    return out;
}

std::string SentenceError::text() const
{
    return element.empty() ? reason : element + ": " + reason;
}

bool readSentence(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out)
{
    out.checksum = ChecksumState::Missing;
    out.sentSum = out.computedSum = 0;
    out.error.reset();
    resetValues(layout, out.values);
    if (sentence.substr(0, layout.head.size()) != layout.head) {
        dropUnread(out.values, 0, 0, 0);
        return fail(out, {}, "not a sentence of " + layout.title);
    }
    return layout.binary ? readBinary(layout, sentence, out) : readAscii(layout, withoutLineEnd(sentence), out);
}

std::size_t ByteSearch::next(std::string_view bytes, std::size_t start, char byte)
{
    if (start < from || start > at) {
        from = at = start;
        found = false;
    }
    if (!found && at < bytes.size()) {
        const void *hit = std::memchr(bytes.data() + at, byte, bytes.size() - at);
        found = hit != nullptr;
        at = hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - bytes.data()) : bytes.size();
    }
    return found ? at : std::string_view::npos;
}

void ByteSearch::shift(std::size_t offset)
{
    if (at < offset) {
        *this = ByteSearch{};
        return;
    }
    from = from > offset ? from - offset : 0;
    at -= offset;
}

BinaryWalk BinaryWalk::next(std::size_t offset) const
{
    BinaryWalk walk;
    walk.nul = nul;
    walk.nul.shift(offset);
    return walk;
}

BinaryExtent binaryExtent(const SentenceLayout &layout, std::string_view bytes, bool atEnd, ReadSentence &scratch)
{
    BinaryWalk walk;
    return binaryExtent(layout, bytes, atEnd, scratch, walk);
}

BinaryExtent binaryExtent(const SentenceLayout &layout, std::string_view bytes, bool atEnd, ReadSentence &scratch,
                          BinaryWalk &walk)
{
    if (walk.failed)
        return {BinaryExtent::State::Invalid, 0};
    if (walk.pos == 0) {
        if (bytes.substr(0, layout.head.size()) != layout.head) {
            walk.failed = true;
            return {BinaryExtent::State::Invalid, 0};
        }
        resetValues(layout, scratch.values);
    }
    scratch.error.reset();
    bool ranOut = false;
    if (!walkBinary(layout, bytes, scratch, walk, ranOut, true))
        return {ranOut ? BinaryExtent::State::NeedMore : BinaryExtent::State::Invalid, 0};
    std::size_t pos = walk.pos;
    if (bytes.size() < pos + 3)
        return {BinaryExtent::State::NeedMore, 0};
    if (bytes[pos] != '*') {
        walk.failed = true;
        return {BinaryExtent::State::Invalid, 0};
    }
    pos += 3;
    // The line end comes with the sentence: wait for it unless the bytes end.
    if (!atEnd && (bytes.size() == pos || (bytes.size() == pos + 1 && bytes[pos] == '\r')))
        return {BinaryExtent::State::NeedMore, 0};
    if (bytes.substr(pos, 2) == "\r\n")
        pos += 2;
    else if (pos < bytes.size() && bytes[pos] == '\n')
        pos += 1;
    return {BinaryExtent::State::Complete, pos};
}

std::optional<SentenceError> sentenceProblem(const ReadSentence &read)
{
    if (read.error)
        return read.error;
    if (read.checksum == ChecksumState::Bad) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const auto hex = [](std::uint8_t v) { return std::string{digits[v >> 4], digits[v & 0x0F]}; };
        return SentenceError{{}, "bad checksum (sent " + hex(read.sentSum) + ", computed " + hex(read.computedSum) + ")"};
    }
    return std::nullopt;
}

} // namespace rvf
