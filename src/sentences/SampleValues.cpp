/*
 * Produces example values for a sentence layout and the lines they render to. sampleValue maps a
 * parameter type to a fixed value; fill walks the layout's entries, giving each Value element a
 * value from a per-element, per-row function and each group a row count. sampleValues and
 * liveValues differ only in that function and in the counted row count. readableSentence escapes
 * non-printing bytes, and sampleLine renders a whole sample, naming elements without data when the
 * layout is not complete.
 */
#include "SampleValues.h"

#include "FieldCodec.h"
#include "Sentence.h"
#include "TypeTables.h"

#include <algorithm>
#include <cmath>

namespace rvf {

FieldValue sampleValue(std::uint32_t paramType)
{
    switch (paramType) {
    case T_NAT: return FieldValue::ofNumber(7);
    case T_SINT: return FieldValue::ofNumber(-12);
    case T_HEX: return FieldValue::ofNumber(0x1F);
    case T_ONOFF: case T_YN: return FieldValue::ofNumber(1);
    case T_PORT: return FieldValue::ofText("A");
    case T_SATMASK: return FieldValue::ofText("FFFFFFFF");
    case T_SITE: return FieldValue::ofText("0001");
    case T_STR: return FieldValue::ofText("SAMPLE");
    case T_DOUBLE: return FieldValue::ofNumber(1234.5678);
    case T_REAL: return FieldValue::ofNumber(12.5);
    case T_SREAL: return FieldValue::ofNumber(-3.25);
    case T_SREAL_NAT: return FieldValue::ofNumber(0.75);
    case T_LAT: case T_LAT1: return FieldValue::ofNumber(48.1173); // 48 deg 07.038 min
    case T_LATHEM: return FieldValue::ofText("N");
    case T_LON: case T_LNG: case T_LON1: return FieldValue::ofNumber(11.516666666666667); // 11 deg 31.000 min
    case T_LONHEM: case T_LNGHEM: return FieldValue::ofText("E");
    case T_CHAR: return FieldValue::ofText("A");
    case T_C_ALNUM: return FieldValue::ofText("7");
    case T_C_PRINT: return FieldValue::ofText("#");
    case T_AZIMUTH: case T_AZIMUTH1: return FieldValue::ofNumber(123.4);
    case T_TIME1: case T_TIME2: case T_TIME3: case T_TIME4: return FieldValue::ofNumber(123519.0);
    case T_CHSV: return FieldValue::ofText("03-17");
    case T_SV_W: return FieldValue::ofText("17-0");
    case T_VAL_INT_ALH5: return FieldValue::ofText("A");
    case T_CH_BITSET: return FieldValue::ofNumber(0x0FFF);
    // Unlisted types get the same 7 as T_NAT.
    default: return FieldValue::ofNumber(7);
    }
}

namespace {

// A value of the element in repetition `row` of its group: numbers step by
// one from row to row, so that the rows tell apart.
FieldValue rowValue(const SentenceElement &element, std::size_t row)
{
    FieldValue value = sampleValue(element.type);
    // Switches stay 1 in every row; e.g. T_NAT gives 7, 8, 9 for rows 0, 1, 2, while texts repeat
    // unchanged.
    if (value.kind == FieldValue::Kind::Number && element.type != T_ONOFF && element.type != T_YN)
        value.number += static_cast<double>(row);
    return value;
}

template <class ValueOf>
MessageValues fill(const SentenceLayout &layout, ValueOf valueOf, std::size_t countedRows)
{
    MessageValues values(layout.entries.size());
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            // Only Value elements are filled; constants and counters stay Empty here, counters
            // without a group being set below.
            if (entry.element.kind == ElementKind::Value)
                values[i].element.value = valueOf(entry.element, 0);
            continue;
        }
        // A group without a counter repeats entry.repeat times; a counted one takes countedRows,
        // capped by repeat unless repeat is 0; e.g. repeat 1 with countedRows 2 gives one row.
        std::size_t rows = entry.repeat;
        if (entry.counter >= 0)
            rows = entry.repeat == 0 ? countedRows : std::min<std::size_t>(countedRows, entry.repeat);
        for (std::size_t r = 0; r < rows; ++r) {
            std::vector<ElementValue> row(entry.members.size());
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                if (entry.members[m].kind == ElementKind::Value)
                    row[m].value = valueOf(entry.members[m], r);
            values[i].repeats.push_back(std::move(row));
        }
    }
    // A counter without a group counts nothing the sentence carries: it
    // gets a typical count.
    for (std::size_t i = 0; i < layout.entries.size(); ++i)
        if (layout.entries[i].element.kind == ElementKind::Counter && layout.entries[i].group < 0 &&
            !layout.entries[i].isGroup())
            values[i].element.value = FieldValue::ofNumber(static_cast<double>(countedRows));
    return values;
}

} // namespace

MessageValues sampleValues(const SentenceLayout &layout)
{
    return fill(layout, rowValue, 2);
}

MessageValues liveValues(const SentenceLayout &layout, double second, double timeOfDay)
{
    // The whole second drives every stepped value, so calls within one second differ only in the
    // sine-based ones.
    const auto step = static_cast<long long>(std::floor(second));
    auto valueOf = [&](const SentenceElement &element, std::size_t row) {
        FieldValue value = rowValue(element, row);
        if (value.kind != FieldValue::Kind::Number)
            return value;
        switch (element.type) {
        case T_TIME1: case T_TIME2: case T_TIME3: case T_TIME4:
            value.number = timeOfDay;
            break;
        case T_LAT: case T_LAT1: case T_LON: case T_LNG: case T_LON1:
            // A few metres of wander around the sample position.
            value.number += 0.00005 * std::sin(second / 30.0 + static_cast<double>(element.type));
            break;
        case T_ONOFF: case T_YN:
            break;
        case T_NAT: case T_SINT: case T_HEX:
            // Integers step +0, +1, +2 with the second, offset by row: at second 4, row 1 adds
            // (4+1)%3 = 2.
            value.number += static_cast<double>((step + static_cast<long long>(row)) % 3);
            break;
        case T_CH_BITSET:
            // The 12-bit mask loses 0 to 3 top bits as the second advances: 0x0FFF, 0x07FF,
            // 0x03FF, 0x01FF.
            value.number = static_cast<double>(0x0FFF >> (step % 4));
            break;
        default:
            // Other numbers swing within 2% either side of the row value.
            value.number *= 1.0 + 0.02 * std::sin(second / 7.0 + static_cast<double>(row));
            break;
        }
        return value;
    };
    // The counted row count cycles 1, 2, 3, changing every five seconds: seconds 0–4 give 1, 5–9
    // give 2.
    return fill(layout, valueOf, static_cast<std::size_t>(1 + (step / 5) % 3));
}

std::string readableSentence(std::string_view sentence)
{
    // Trailing line ends are dropped before escaping, so a sentence's terminator does not show as
    // escapes.
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r'))
        sentence.remove_suffix(1);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(sentence.size());
    for (char ch : sentence) {
        const auto c = static_cast<unsigned char>(ch);
        // Printable ASCII passes through; every other byte, and the backslash itself so an escape
        // reads unambiguously, becomes \x and two uppercase hex digits, e.g. a tab becomes \x09.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(ch);
        } else {
            const char escape[] = {'\\', 'x', digits[c >> 4], digits[c & 0x0F]};
            out.append(escape, 4);
        }
    }
    return out;
}

std::string sampleLine(const SentenceLayout &layout)
{
    // A complete layout renders as a real sentence; otherwise the line is built element by element
    // below.
    if (layout.complete())
        return readableSentence(renderSentence(layout, sampleValues(layout)));
    // Elements without data cannot be rendered: name them in their places.
    std::string line = layout.head;
    const MessageValues values = sampleValues(layout);
    bool first = true;
    auto put = [&](const SentenceElement &element, const FieldValue &value) {
        // Binary fields follow each other without separator; ASCII fields get a comma before each
        // but the first.
        if (!first && !layout.binary)
            line.push_back(',');
        first = false;
        if (element.kind != ElementKind::Constant && !element.hasData) {
            line += "<" + element.id + ": no data>";
            return;
        }
        std::string text;
        if (layout.binary)
            packBinaryField(element, value, text);
        else
            renderAsciiField(element, value, text);
        line += readableSentence(text);
    };
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            FieldValue value = values[i].element.value;
            // A counter tied to a group sends the number of rows that group got, not its own empty
            // value.
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0)
                value = FieldValue::ofNumber(static_cast<double>(values[static_cast<std::size_t>(entry.group)].repeats.size()));
            put(entry.element, value);
            continue;
        }
        // Members are put row by row, so a member without data shows its placeholder once per row.
        for (const auto &row : values[i].repeats)
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                put(entry.members[m], row[m].value);
    }
    return line;
}

} // namespace rvf
