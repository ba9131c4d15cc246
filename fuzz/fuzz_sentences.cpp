// The receiver's sentences against the demo project's messages: captured
// output read as sentences, and values rendered and read back.
//
// The first byte chooses how the rest is taken:
//  - 0: bytes off the line. They are cut into units once whole and once in
//    pieces (sizes from the next four bytes); both must give the same units,
//    in the order of the bytes, with nothing but line ends between them.
//    Every unit is read as a sentence of the project: it reads or says which
//    element is wrong and why, and what did read renders into a sentence
//    that reads back to itself.
//  - 1: the same with a pattern repeated to up to 128 KiB and fed in
//    small pieces, so that work that grows faster than the input shows as a
//    timeout.
//  - 2: values. The bytes choose one to four of the demo's messages and a
//    value for every element, valid for its data type and conversion (empty
//    where it is optional, a group's repetitions within its limit). Each is
//    rendered, put among noise lines and scanned: the scanner must give the
//    sentence back whole, it must read with a good checksum, every value
//    must come back as far as the text carries it, and rendering what was
//    read must give the same bytes.
//  - 3: as 2, with the options of the message's elements (conversion,
//    format, digits, leading zeros, sign, multiplier) changed first, as a
//    user may in the editor. Where the conversion does not suit the data
//    item's kind, the value only has to read back to the same bytes.

#include "DataFileReader.h"
#include "FieldCodec.h"
#include "FuzzInput.h"
#include "MessageFileReader.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "SentenceScanner.h"
#include "TypeTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace rvf;
using rvf::fuzz::Input;

namespace {

[[noreturn]] void fail(const char *what, std::string_view a = {}, std::string_view b = {})
{
    std::fprintf(stderr, "fuzz_sentences: %s\n--- a ---\n%s\n--- b ---\n%s\n", what,
                 readableSentence(a).c_str(), readableSentence(b).c_str());
    std::abort();
}

// The demo project's messages, linked to its data items, once.
struct Demo {
    DataDictionary dictionary;
    std::vector<MessageDef> messages;
    SentenceCatalog catalog;

    Demo() : catalog(load(dictionary, messages)) {}

    static std::vector<SentenceLayout> load(DataDictionary &dictionary, std::vector<MessageDef> &messages)
    {
        const std::string dir = RVF_EXAMPLES_DIR "/demo/";
        if (!loadDataDictionaryFile(dir + "demo.rdf", dictionary, {}))
            fail("cannot read the demo's data file");
        auto read = readMessageFile(dir + "demo.mdf", {});
        if (!read || read->empty())
            fail("cannot read the demo's message file");
        messages = std::move(*read);
        std::vector<SentenceLayout> layouts;
        for (MessageDef &message : messages) {
            linkItems(message, dictionary);
            layouts.push_back(layoutOf(message, describeMessage(message)));
            if (!layouts.back().complete())
                fail("a demo message has an element without data", layouts.back().title);
        }
        return layouts;
    }
};

const Demo &demo()
{
    static const Demo d;
    return d;
}

// --- Bytes off the line -------------------------------------------------------

struct Unit {
    ScannedUnit::Kind kind;
    std::string bytes;
    const SentenceLayout *layout;
    friend bool operator==(const Unit &, const Unit &) = default;
};

// The units of `stream`, fed in pieces of the sizes given in turn (0: all).
std::vector<Unit> scan(std::string_view stream, const std::vector<std::size_t> &pieces)
{
    SentenceScanner scanner(demo().catalog);
    std::vector<Unit> units;
    ScannedUnit unit;
    auto take = [&] {
        while (scanner.next(unit))
            units.push_back({unit.kind, std::string(unit.bytes), unit.layout});
    };
    for (std::size_t at = 0, k = 0; at < stream.size(); ++k) {
        const std::size_t piece = pieces.empty() || pieces[k % pieces.size()] == 0 ? stream.size()
                                                                                   : pieces[k % pieces.size()];
        scanner.feed(stream.substr(at, piece));
        at += std::min(piece, stream.size() - at);
        take();
    }
    scanner.finish();
    take();
    take(); // a finished scanner stays finished
    return units;
}

// Units lie in the stream in order; only line ends come between them.
void checkCoverage(std::string_view stream, const std::vector<Unit> &units)
{
    std::size_t at = 0;
    for (const Unit &unit : units) {
        if (unit.bytes.empty())
            fail("an empty unit", stream);
        std::size_t skip = 0;
        while (stream.substr(at + skip, unit.bytes.size()) != unit.bytes) {
            if (at + skip >= stream.size() || (stream[at + skip] != '\r' && stream[at + skip] != '\n'))
                fail("a unit is not where the bytes before it end", stream, unit.bytes);
            ++skip;
        }
        at += skip + unit.bytes.size();
    }
    for (; at < stream.size(); ++at)
        if (stream[at] != '\r' && stream[at] != '\n')
            fail("bytes after the last unit are lost", stream);
}

double wireFactor(const SentenceElement &e)
{
    return e.multiplier != 1.0 && e.multiplier != 0.0 && std::isfinite(e.multiplier) ? e.multiplier : 1.0;
}

// Whether every number read comes back to the same digits when the
// multiplier is divided out and applied again: beyond 1e9 through a
// multiplier, the last digits of a double may not.
bool exactNumbers(const SentenceLayout &layout, const MessageValues &values)
{
    auto fits = [](const SentenceElement &e, const ElementValue &v) {
        if (v.value.kind != FieldValue::Kind::Number)
            return true;
        const double n = v.value.number;
        return std::isfinite(n) && (wireFactor(e) == 1.0 || std::fabs(n * wireFactor(e)) < 1.0e9);
    };
    for (std::size_t i = 0; i < layout.entries.size() && i < values.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup() && !fits(entry.element, values[i].element))
            return false;
        for (const auto &row : values[i].repeats)
            for (std::size_t m = 0; m < row.size() && m < entry.members.size(); ++m)
                if (!fits(entry.members[m], row[m]))
                    return false;
    }
    return true;
}

// What was read renders into a sentence that reads back to itself.
void checkRendersBack(const SentenceLayout &layout, std::string_view bytes, const ReadSentence &read)
{
    if (!exactNumbers(layout, read.values))
        return;
    const std::string again = renderSentence(layout, read.values);
    ReadSentence second;
    if (!readSentence(layout, again, second))
        fail("what was read renders into a sentence that does not read", bytes, again + " " + second.error->text());
    if (second.checksum != ChecksumState::Ok)
        fail("a rendered sentence has a bad checksum", again);
    if (renderSentence(layout, second.values) != again)
        fail("reading a rendered sentence and rendering it again changes it", again,
             renderSentence(layout, second.values));
}

void checkRead(const Unit &unit)
{
    const Demo &d = demo();
    if (unit.layout && d.catalog.match(unit.bytes) != unit.layout)
        fail("the scanner and the catalogue disagree on a sentence's message", unit.bytes);
    ReadSentence read;
    const SentenceLayout *layout = readSentence(d.catalog, unit.bytes, read);
    if (layout != d.catalog.match(unit.bytes))
        fail("readSentence took another message than the catalogue matches", unit.bytes);
    if (read.error && read.error->reason.empty())
        fail("a sentence that does not read gives no reason", unit.bytes);
    if (!layout) {
        if (!read.error)
            fail("a sentence of no message of the project read without error", unit.bytes);
        return;
    }
    if (read.error) {
        if (!sentenceProblem(read))
            fail("a reading error is not a problem", unit.bytes);
        return;
    }
    if (read.values.size() != layout->entries.size())
        fail("a sentence read into other than one value per entry of its message", unit.bytes);
    if (read.checksum == ChecksumState::Bad && !sentenceProblem(read))
        fail("a bad checksum is not a problem", unit.bytes);
    checkRendersBack(*layout, unit.bytes, read);
}

std::vector<std::size_t> pieceSizes(Input &in, bool small)
{
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = in.byte();
        sizes.push_back(small ? 1 + b % 16 : b == 255 ? 0 : 1 + b);
    }
    return sizes;
}

void checkStream(std::string_view stream, const std::vector<std::size_t> &pieces)
{
    const std::vector<Unit> whole = scan(stream, {});
    if (scan(stream, pieces) != whole)
        fail("the units depend on how the bytes are cut into pieces", stream);
    checkCoverage(stream, whole);
    for (const Unit &unit : whole)
        checkRead(unit);
    // The whole input read as a sentence of every message, from its head.
    for (const SentenceLayout &layout : demo().catalog.layouts()) {
        ReadSentence read;
        readSentence(layout, layout.head + std::string(stream), read);
        if (read.error && read.error->reason.empty())
            fail("a sentence that does not read gives no reason", stream);
    }
}

void linesOffTheLine(Input &in)
{
    const std::vector<std::size_t> pieces = pieceSizes(in, false);
    checkStream(in.rest(), pieces);
}

void repeatedPattern(Input &in)
{
    const std::vector<std::size_t> pieces = pieceSizes(in, true);
    // Up to 128 KiB, two lines of the longest length, in at most 32768
    // pieces (the harness's own time stays well inside the timeout).
    std::size_t total = std::size_t{4096} << (in.byte() % 6);
    total = std::min(total, 8192 * (pieces[0] + pieces[1] + pieces[2] + pieces[3]));
    // What ends the stream: a line longer than the longest may end in it.
    const char *const tails[] = {"", "\n", "$", "\r\n"};
    const char *tail = tails[in.byte() % 4];
    const std::string_view pattern = in.rest();
    if (pattern.empty())
        return;
    std::string stream;
    stream.reserve(total + pattern.size() + 2);
    while (stream.size() < total)
        stream += pattern;
    stream += tail;
    // Units as they come, counted, without keeping them; read once.
    auto run = [&](bool inPieces) {
        SentenceScanner scanner(demo().catalog);
        ReadSentence read;
        ScannedUnit unit;
        std::size_t count = 0, bytes = 0;
        auto take = [&] {
            while (scanner.next(unit)) {
                ++count;
                bytes += unit.bytes.size();
                if (!inPieces)
                    readSentence(demo().catalog, unit.bytes, read);
            }
        };
        for (std::size_t at = 0, k = 0; at < stream.size(); ++k) {
            const std::size_t piece = inPieces ? pieces[k % pieces.size()] : stream.size();
            scanner.feed(std::string_view(stream).substr(at, piece));
            at += piece;
            take();
        }
        scanner.finish();
        take();
        return std::pair{count, bytes};
    };
    if (run(true) != run(false))
        fail("the units of a long input depend on how it is cut into pieces", pattern);
}

// --- Values -----------------------------------------------------------------

const double kMultipliers[] = {1, 10, 100, 1000, 0.1, 0.01, 0.001, 3.28084, 1.852, 1e7, 0.5, 0};

const std::int32_t kAsciiConversions[] = {
    AC_SINT, AC_ONOFF, AC_YN, AC_PORT, AC_SITE, AC_STR, AC_REAL, AC_LAT, AC_LATHEM, AC_LON, AC_LONHEM, AC_CHAR,
    AC_C_ALNUM, AC_C_PRINT, AC_TIME, AC_CHSV, AC_SV_W, AC_VAL_INT_ALH5, AC_CH_BITSET, -1,
};
const std::int32_t kBinaryConversions[] = {BC_INT8,  BC_INT16,   BC_INT32,   BC_UINT8,      BC_UINT16,
                                           BC_UINT32, BC_FLOAT32, BC_FLOAT64, BC_TEXTSTRING, -1};

// Whether a data item of this type may hold a negative number.
bool signedType(std::uint32_t type)
{
    switch (type) {
    case T_SINT: case T_DOUBLE: case T_SREAL: case T_SREAL_NAT: case T_LAT: case T_LON: case T_LNG: case T_LAT1:
    case T_LON1:
        return true;
    default:
        return false;
    }
}

struct Chosen {
    FieldValue value;
    bool check = true; // false: only the bytes must come back
};

FieldValue num(double n) { return FieldValue::ofNumber(n); }

std::string letters(Input &in, std::size_t atLeast, bool (*allowed)(unsigned char))
{
    std::string text;
    const std::size_t length = atLeast + in.byte() % 24;
    while (text.size() < length) {
        const auto c = static_cast<unsigned char>(in.byte());
        if (allowed(c))
            text.push_back(static_cast<char>(c));
        else if (in.empty())
            text.push_back('A');
    }
    return text;
}

bool anyByte(unsigned char) { return true; }
bool notNul(unsigned char c) { return c != 0; }
bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool alphanumeric(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

double powerOfTen(int n)
{
    double p = 1.0;
    while (n-- > 0)
        p *= 10.0;
    return p;
}

// A number sent as `decimals` decimals (-1: up to six), on that grid.
double gridNumber(Input &in, int decimals, bool negative, double limit)
{
    const int places = decimals < 0 ? in.byte() % 7 : std::min(decimals, static_cast<int>(in.byte() % 16));
    const double scale = powerOfTen(places);
    const double most = std::floor(std::min(limit * scale, 1.0e13));
    const double k = std::fmod(static_cast<double>(in.number(48)), most + 1.0);
    const double w = k / scale;
    return negative && w != 0.0 ? -w : w;
}

// Any finite double, as a number sent as its text may be.
double anyNumber(Input &in)
{
    const double d = std::bit_cast<double>(in.number(64));
    return std::isfinite(d) ? d : 0.5;
}

// A value of a text item for a conversion that sends numbers: a character
// whose code the conversion carries, or a text that is no number.
Chosen textAsNumber(const SentenceElement &e, Input &in, double most)
{
    if (holdsCharacter(e.type)) {
        const auto code = 1 + static_cast<int>(in.byte() % static_cast<int>(most));
        return {FieldValue::ofText(std::string(1, static_cast<char>(code))), false};
    }
    return {FieldValue::ofText(letters(in, 1, [](unsigned char c) { return c >= 'a' && c <= 'z'; })), false};
}

Chosen asciiValue(const SentenceElement &e, Input &in)
{
    const double m = wireFactor(e);
    const bool text = holdsText(e.type);
    const bool negative = signedType(e.type) && in.bit();
    switch (asciiForm(e.conversion)) {
    case AsciiForm::Integer: {
        if (text)
            return textAsNumber(e, in, 255);
        const double w = static_cast<double>(in.number(40));
        return {num((negative ? -w : w) / m)};
    }
    case AsciiForm::Real: {
        if (text)
            return textAsNumber(e, in, 255);
        const int decimals = e.radixOrDecimals > 0 ? static_cast<int>(std::min<std::uint32_t>(e.radixOrDecimals, 15))
                             : e.hasDigitsBefore ? 0
                                                 : -1;
        // Twelve digits in all: what a double keeps through the multiplier.
        const double limit = 1.0e12 / powerOfTen(decimals < 0 ? 6 : decimals);
        return {num(gridNumber(in, decimals, negative, limit) / m)};
    }
    case AsciiForm::Latitude:
    case AsciiForm::Longitude: {
        const double most = asciiForm(e.conversion) == AsciiForm::Latitude ? 90.0 : 180.0;
        if (text)
            return textAsNumber(e, in, most);
        const double k = static_cast<double>(in.number(32) % static_cast<std::uint64_t>(most * 600000.0 + 1));
        return {num((negative ? -k : k) / 600000.0 / m)};
    }
    case AsciiForm::Time: {
        if (text)
            return textAsNumber(e, in, 255);
        const bool hours = e.conversion != 26;
        // hhmmss.ss and the seconds of the day carry two decimals.
        const int decimals = e.conversion == 27 || e.conversion == 29 ? 2 : 0;
        const double hh = hours ? in.byte() % 24 : 0, mm = in.byte() % 60, ss = in.byte() % 60;
        const double fraction = static_cast<double>(in.number(16) % static_cast<std::uint64_t>(powerOfTen(decimals))) /
                                powerOfTen(decimals);
        // A time through a multiplier is a number of no time at all.
        return {num((hh * 10000 + mm * 100 + ss + fraction) / m), m == 1.0};
    }
    case AsciiForm::Bitset:
        if (text)
            return textAsNumber(e, in, 255);
        return {num(static_cast<double>(in.number(32)) / m)};
    case AsciiForm::OnOff:
    case AsciiForm::YesNo:
        if (text)
            return textAsNumber(e, in, 255);
        return {num(in.bit() ? 1 : 0)};
    case AsciiForm::LatHemisphere:
    case AsciiForm::LonHemisphere: {
        const bool lat = asciiForm(e.conversion) == AsciiForm::LatHemisphere;
        const bool first = in.bit();
        if (text)
            return {FieldValue::ofText(std::string(1, lat ? (first ? 'N' : 'S') : (first ? 'E' : 'W'))),
                    holdsCharacter(e.type)};
        return {num(first ? 1 : -1)};
    }
    case AsciiForm::PortLetter: {
        const int n = in.byte() % 26;
        if (text)
            return {FieldValue::ofText(std::string(1, static_cast<char>('A' + n))), holdsCharacter(e.type)};
        return {num(n)};
    }
    case AsciiForm::Character:
    case AsciiForm::Alphanumeric:
    case AsciiForm::Printable: {
        const AsciiForm form = asciiForm(e.conversion);
        std::string c = letters(in, 1, form == AsciiForm::Character      ? anyByte
                                        : form == AsciiForm::Alphanumeric ? alphanumeric
                                                                          : printable);
        c.resize(1);
        if (text)
            return {FieldValue::ofText(c), holdsCharacter(e.type)};
        if (c[0] == 0)
            c[0] = 'A'; // a code of 0 sends nothing
        return {num(static_cast<unsigned char>(c[0]))};
    }
    case AsciiForm::Pair: {
        if (!text)
            return {num(static_cast<double>(in.number(17) % 100000))};
        auto part = [&in] {
            const int digits = 1 + in.byte() % 3;
            std::string s;
            for (int i = 0; i < digits; ++i)
                s.push_back(static_cast<char>('0' + in.byte() % 10));
            return s;
        };
        const std::string first = part();
        return {FieldValue::ofText(first + "-" + part())};
    }
    case AsciiForm::Text:
    case AsciiForm::Ia5Text:
        if (!text) // a number sent as its decimal text
            return {num(e.type == T_ONOFF || e.type == T_YN ? in.bit() : anyNumber(in))};
        return {FieldValue::ofText(letters(in, 1, asciiForm(e.conversion) == AsciiForm::Text ? anyByte : printable))};
    }
    return {};
}

Chosen binaryValue(const SentenceElement &e, Input &in)
{
    const double m = wireFactor(e);
    const bool text = holdsText(e.type);
    switch (e.conversion) {
    case BC_TEXTSTRING:
        if (text)
            return {FieldValue::ofText(letters(in, 0, notNul))};
        return {num(e.type == T_ONOFF || e.type == T_YN ? in.bit() : anyNumber(in))};
    case BC_FLOAT32: {
        if (text)
            return textAsNumber(e, in, 255);
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(in.number(32)));
        if (!std::isfinite(f))
            f = 1.5f;
        return {num(static_cast<double>(f) / m)};
    }
    case BC_FLOAT64: {
        if (text)
            return textAsNumber(e, in, 255);
        const double d = anyNumber(in);
        // Through a multiplier the last bit may not come back.
        return {num(d / m), m == 1.0};
    }
    default: {
        const bool isSigned = e.conversion == BC_INT8 || e.conversion == BC_INT16 || e.conversion == BC_INT32 ||
                              e.conversion > BC_TEXTSTRING;
        const int bits = e.conversion == BC_INT8 || e.conversion == BC_UINT8     ? 8
                         : e.conversion == BC_INT16 || e.conversion == BC_UINT16 ? 16
                                                                                 : 32;
        if (text)
            return textAsNumber(e, in, e.conversion == BC_INT8 ? 127 : 255);
        const auto raw = static_cast<std::int64_t>(in.number(bits));
        const std::int64_t k = isSigned ? raw - (std::int64_t{1} << (bits - 1)) : raw;
        return {num(static_cast<double>(k) / m)};
    }
    }
}

// Values for every entry of the layout.
MessageValues chooseValues(const SentenceLayout &layout, Input &in, std::vector<Chosen> &chosen)
{
    MessageValues values(layout.entries.size());
    auto pick = [&](const SentenceElement &e) -> Chosen {
        if (e.kind != ElementKind::Value)
            return {};
        if (!layout.binary && e.optional && in.byte() % 4 == 0)
            return {};
        return layout.binary ? binaryValue(e, in) : asciiValue(e, in);
    };
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            const Chosen c = pick(entry.element);
            values[i].element.value = c.value;
            chosen.push_back(c);
            continue;
        }
        const std::size_t rows = entry.counter < 0 ? entry.repeat
                                                   : in.byte() % ((entry.repeat > 0 ? entry.repeat : 8) + 1);
        for (std::size_t r = 0; r < rows; ++r) {
            std::vector<ElementValue> row(entry.members.size());
            for (std::size_t m = 0; m < entry.members.size(); ++m) {
                const Chosen c = pick(entry.members[m]);
                row[m].value = c.value;
                chosen.push_back(c);
            }
            values[i].repeats.push_back(std::move(row));
        }
    }
    return values;
}

bool sameValue(const FieldValue &given, const FieldValue &read)
{
    if (given.kind != read.kind)
        return false;
    if (given.kind != FieldValue::Kind::Number)
        return given == read;
    return std::fabs(given.number - read.number) <= 1e-9 * std::max(1.0, std::fabs(given.number));
}

void checkValues(const SentenceLayout &layout, const MessageValues &given, const std::vector<Chosen> &chosen,
                 const ReadSentence &read, const std::string &bytes)
{
    std::size_t next = 0;
    auto compare = [&](const SentenceElement &e, const FieldValue &g, const FieldValue &r) {
        const Chosen &c = chosen[next++];
        if (e.kind == ElementKind::Constant) {
            if (r != FieldValue::ofText(e.constant) && !(e.constant.empty() && r.isEmpty()))
                fail("a constant does not read back as stored", bytes, e.id);
            return;
        }
        if (c.check && !sameValue(g, r)) {
            const std::string what = e.id + ": " + (g.kind == FieldValue::Kind::Number ? std::to_string(g.number) : g.text) +
                                     " read as " + (r.kind == FieldValue::Kind::Number ? std::to_string(r.number) : r.text);
            fail("a value does not come back", bytes, what);
        }
    };
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
                ++next;
                const auto rows = static_cast<double>(given[static_cast<std::size_t>(entry.group)].repeats.size());
                if (read.values[i].element.value != num(rows))
                    fail("a counter does not read back as its group's repetitions", bytes, entry.element.id);
                continue;
            }
            compare(entry.element, given[i].element.value, read.values[i].element.value);
            continue;
        }
        if (read.values[i].repeats.size() != given[i].repeats.size())
            fail("a group does not read back with its repetitions", bytes, entry.members.front().id);
        for (std::size_t r = 0; r < given[i].repeats.size(); ++r)
            for (std::size_t m = 0; m < entry.members.size(); ++m)
                compare(entry.members[m], given[i].repeats[r][m].value, read.values[i].repeats[r][m].value);
    }
}

// The user's edits of a message's options, as the editor allows them.
void changeOptions(MessageDef &message, Input &in)
{
    const bool binary = message.has(MessageFlags::Binary);
    for (int i = 0; i < message.itemCount(); ++i) {
        MessageItem &item = message.item(i);
        if (item.isConstant() || !in.bit())
            continue;
        item.leadingZeros = in.bit();
        item.mandatorySign = in.bit();
        item.digitsBefore = static_cast<std::int32_t>(in.byte() % 14) - 1;
        item.digitsAfter = static_cast<std::int32_t>(in.byte() % 10) - 1;
        item.formatIndex = static_cast<std::int32_t>(in.byte() % 5) - 1;
        if (item.has(ItemFlags::Counter))
            continue; // a counter must still count: its conversion and multiplier stay
        if (in.bit()) {
            item.conversion = binary ? kBinaryConversions[in.byte() % std::size(kBinaryConversions)]
                                     : kAsciiConversions[in.byte() % std::size(kAsciiConversions)];
        }
        item.multiplier = kMultipliers[in.byte() % std::size(kMultipliers)];
    }
}

// Noise the scanner must tell from the sentences: nothing here starts like
// one of the project's binary messages.
const char *const kNoise[] = {
    "", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", "garbage\n", "\r\n",
    "$PKELQ,FIX\r\n", "\x01\x02\xff", "$FIX,12", "$GPUSR,US1,1*00\n", "$RIVAZ,ACK,CFG*2B\r\n", "$BP", "\n\n",
};

void valuesRoundTrip(Input &in, bool editOptions)
{
    const Demo &d = demo();
    std::vector<SentenceLayout> edited;
    std::vector<const SentenceLayout *> layouts;
    std::vector<std::string> sentences;
    std::vector<MessageValues> givens;
    std::vector<std::vector<Chosen>> chosens;
    const int count = 1 + in.byte() % 4;
    edited.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        const std::size_t which = in.byte() % d.messages.size();
        const SentenceLayout *layout = &d.catalog.layouts()[which];
        if (editOptions) {
            MessageDef message = d.messages[which];
            changeOptions(message, in);
            edited.push_back(layoutOf(message, describeMessage(message)));
            layout = &edited.back();
        }
        std::vector<Chosen> chosen;
        MessageValues values = chooseValues(*layout, in, chosen);
        const std::string bytes = renderSentence(*layout, values);

        ReadSentence read;
        if (!readSentence(*layout, bytes, read))
            fail("a rendered sentence does not read", bytes, read.error->text());
        if (read.checksum != ChecksumState::Ok)
            fail("a rendered sentence has a bad checksum", bytes);
        checkValues(*layout, values, chosen, read, bytes);
        const std::string again = renderSentence(*layout, read.values);
        if (again != bytes)
            fail("rendering what was read gives other bytes", bytes, again);

        layouts.push_back(layout);
        sentences.push_back(bytes);
    }
    if (editOptions)
        return; // the catalogue holds the messages as the demo has them

    // Among noise, cut into pieces: every sentence comes out whole.
    std::string stream;
    for (const std::string &sentence : sentences) {
        stream += kNoise[in.byte() % std::size(kNoise)];
        stream += sentence;
    }
    stream += kNoise[in.byte() % std::size(kNoise)];
    const std::vector<Unit> units = scan(stream, pieceSizes(in, false));
    std::size_t found = 0;
    for (const Unit &unit : units)
        if (found < sentences.size() && unit.bytes == sentences[found]) {
            if (unit.layout != layouts[found])
                fail("a sentence among noise is taken for another message", unit.bytes);
            ++found;
        }
    if (found != sentences.size())
        fail("a sentence among noise does not come out whole", stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    switch (in.byte() % 4) {
    case 0:
        linesOffTheLine(in);
        break;
    case 1:
        repeatedPattern(in);
        break;
    case 2:
        valuesRoundTrip(in, false);
        break;
    case 3:
        valuesRoundTrip(in, true);
        break;
    }
    return 0;
}
