#include "Sentence.h"

#include "FieldCodec.h"
#include "SentenceChecksum.h"

#include <cmath>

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
        const std::size_t comma = body_.find(',', pos_);
        if (comma == std::string_view::npos) {
            field = body_.substr(pos_);
            done_ = true;
        } else {
            field = body_.substr(pos_, comma - pos_);
            pos_ = comma + 1;
        }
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

// A counter's value as a number of repetitions, checked against its group.
bool repetitions(const LayoutEntry &counter, const SentenceLayout &layout, const FieldValue &value,
                 std::size_t available, std::size_t &rows, ReadSentence &out)
{
    if (value.isEmpty()) {
        rows = 0;
        return true;
    }
    const double n = value.number;
    if (value.kind != FieldValue::Kind::Number || !std::isfinite(n) || n < 0 || n != std::floor(n))
        return fail(out, counter.element.id, "not a count of repetitions");
    const LayoutEntry &group = layout.entries[static_cast<std::size_t>(counter.group)];
    if (group.repeat > 0 && n > group.repeat)
        return fail(out, counter.element.id,
                    "out of range (" + std::to_string(static_cast<long long>(n)) + " repetitions, at most " +
                        std::to_string(group.repeat) + ")");
    // Every repetition takes at least one field or byte per member.
    if (n > static_cast<double>(available))
        return fail(out, counter.element.id,
                    "out of range (" + std::to_string(static_cast<long long>(std::min(n, 1e18))) +
                        " repetitions, more than the sentence holds)");
    rows = static_cast<std::size_t>(n);
    return true;
}

void resetValues(const SentenceLayout &layout, MessageValues &values)
{
    values.resize(layout.entries.size());
    for (EntryValues &entry : values) {
        entry.element.value.clear();
        entry.element.sent.clear();
        entry.repeats.clear();
    }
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
    std::vector<std::size_t> counted(layout.entries.size(), 0);

    // Elements left out at the end of a sentence are allowed when they and
    // all after them are optional elements outside groups.
    auto omittable = [&layout](std::size_t from) {
        for (std::size_t e = from; e < layout.entries.size(); ++e)
            if (layout.entries[e].isGroup() || !layout.entries[e].element.optional)
                return false;
        return true;
    };
    auto readOne = [&](const SentenceElement &element, const std::string &id, ElementValue &target,
                       std::optional<std::size_t> plainEntry) -> bool {
        std::string_view text;
        if (!fields.next(text))
            return plainEntry && omittable(*plainEntry) ? true : fail(out, id, "missing (too few fields)");
        target.sent.assign(text);
        if (!readAsciiField(element, text, target.value, reason))
            return fail(out, id, reason);
        return true;
    };

    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        EntryValues &values = out.values[i];
        if (!entry.isGroup()) {
            if (!readOne(entry.element, entry.element.id, values.element, i))
                return false;
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
                const auto group = static_cast<std::size_t>(entry.group);
                if (!repetitions(entry, layout, values.element.value, fields.remaining(), counted[group], out))
                    return false;
            }
            continue;
        }
        const std::size_t rows = entry.counter >= 0 ? counted[i] : entry.repeat;
        for (std::size_t r = 0; r < rows; ++r) {
            values.repeats.emplace_back(entry.members.size());
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                if (!readOne(entry.members[m], memberId(entry.members[m], r), values.repeats[r][m], std::nullopt))
                    return false;
        }
    }
    if (const std::size_t extra = fields.remaining(); extra > 0)
        return fail(out, {}, "too many fields (" + std::to_string(extra) + " more than the message has)");
    return true;
}

// Reads the elements of a binary sentence; `pos` ends behind the last one.
// `ranOut` tells a sentence that ended too soon from one that is wrong.
bool walkBinary(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out, std::size_t &pos,
                bool &ranOut)
{
    pos = layout.head.size();
    ranOut = false;
    std::string reason;
    std::vector<std::size_t> counted(layout.entries.size(), 0);
    auto unpack = [&](const SentenceElement &element, ElementValue &target, const std::string &id) {
        if (unpackBinaryField(element, sentence, pos, target.value, target.sent, reason))
            return true;
        ranOut = reason.starts_with("too few bytes");
        return fail(out, id, reason);
    };
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        EntryValues &values = out.values[i];
        if (!entry.isGroup()) {
            if (!unpack(entry.element, values.element, entry.element.id))
                return false;
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
                const auto group = static_cast<std::size_t>(entry.group);
                if (!repetitions(entry, layout, values.element.value, sentence.size() - pos, counted[group], out)) {
                    ranOut = layout.entries[group].repeat == 0 || values.element.value.number <= layout.entries[group].repeat;
                    return false;
                }
            }
            continue;
        }
        const std::size_t rows = entry.counter >= 0 ? counted[i] : entry.repeat;
        for (std::size_t r = 0; r < rows; ++r) {
            values.repeats.emplace_back(entry.members.size());
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                if (!unpack(entry.members[m], values.repeats[r][m], memberId(entry.members[m], r)))
                    return false;
        }
    }
    return true;
}

bool readBinary(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out)
{
    std::size_t pos = 0;
    bool ranOut = false;
    if (!walkBinary(layout, sentence, out, pos, ranOut))
        return false;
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
    if (sentence.substr(0, layout.head.size()) != layout.head)
        return fail(out, {}, "not a sentence of " + layout.title);
    return layout.binary ? readBinary(layout, sentence, out) : readAscii(layout, withoutLineEnd(sentence), out);
}

BinaryExtent binaryExtent(const SentenceLayout &layout, std::string_view bytes, bool atEnd, ReadSentence &scratch)
{
    scratch.error.reset();
    resetValues(layout, scratch.values);
    std::size_t pos = 0;
    bool ranOut = false;
    if (bytes.substr(0, layout.head.size()) != layout.head)
        return {BinaryExtent::State::Invalid, 0};
    if (!walkBinary(layout, bytes, scratch, pos, ranOut))
        return {ranOut ? BinaryExtent::State::NeedMore : BinaryExtent::State::Invalid, 0};
    if (bytes.size() < pos + 3)
        return {BinaryExtent::State::NeedMore, 0};
    if (bytes[pos] != '*')
        return {BinaryExtent::State::Invalid, 0};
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
