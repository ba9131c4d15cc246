// Any bytes as a message definition file: every message is read, written back
// and read again.
//
// The writer cannot carry everything the reader accepts (constants move ahead
// of the parameters, only the words of the type come back, blanks in single
// values go, ...), so the first read and the second may differ in those ways.
// What must hold:
//  - every message read comes back, with its title, as one message;
//  - every multiplier comes back exactly, in its sign and every bit;
//  - the write is a fixed point after one round: read(write(second)) equals
//    the second read exactly, and writing it again gives the same bytes;
//  - the parameters keep their names and order, and so do the constants of
//    an input message (an output message has none to write).
// Three things the format itself cannot carry are left out of the comparison,
// as the writer keeps them the way files written before rely on:
//  - a message read with both words of a pair is written with the first
//    word's name but the other's sections; the comparison starts from the
//    messages with one bit of each pair, as the words are written;
//  - a written line longer than a physical line (2047 characters) reaches the
//    reader in pieces, and a piece may start like a comment or keyword; such
//    inputs are only read, not compared;
//  - a name that holds the list syntax's own characters ("{}[]()*#,") has no
//    unambiguous written form; the messages that hold one still come back as
//    many messages with their titles, but their entries are not compared.

#include "BlockReader.h"
#include "MessageFileReader.h"
#include "MessageWriter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

using namespace rvf;

namespace {

std::vector<MessageDef> readAll(std::string bytes)
{
    WarningLog log;
    BlockReader reader(std::move(bytes));
    return readMessages(reader, ReportContext{&log, "f.mdf", "f.rdf"});
}

// The names of the parameters, or of the constants, in their order.
std::vector<std::string> entryNames(const MessageDef &m, bool constants)
{
    std::vector<std::string> names;
    for (const MessageItem &item : m.items())
        if (item.has(ItemFlags::Constant) == constants)
            names.push_back(item.name);
    return names;
}

// One bit of each pair, as the writer's words say.
void keepWrittenWords(std::vector<MessageDef> &messages)
{
    for (MessageDef &m : messages) {
        if (m.has(MessageFlags::Input))
            m.typeFlags &= ~MessageFlags::Output;
        else
            m.typeFlags |= MessageFlags::Output;
        if (m.has(MessageFlags::Ascii))
            m.typeFlags &= ~MessageFlags::Binary;
        else
            m.typeFlags |= MessageFlags::Binary;
        if (m.has(MessageFlags::KelvornHeader))
            m.typeFlags &= ~MessageFlags::OtherHeader;
        else
            m.typeFlags |= MessageFlags::OtherHeader;
    }
}

// Whether a name of the message holds characters of the list syntax itself.
bool hasSyntaxInNames(const MessageDef &m)
{
    for (const MessageItem &item : m.items())
        if (item.name.find_first_of("{}[]()*#,=") != std::string::npos)
            return true;
    return false;
}

std::string textOf(MessageDef message)
{
    std::string text;
    writeMessageDef(message, text);
    return text;
}

// The multipliers of the parameters, in their order, bit for bit.
std::vector<std::uint64_t> multipliers(const MessageDef &m)
{
    std::vector<std::uint64_t> bits;
    for (const MessageItem &item : m.items())
        if (!item.has(ItemFlags::Constant))
            bits.push_back(std::bit_cast<std::uint64_t>(item.multiplier));
    return bits;
}

// The longest line as the reader counts it (a CR LF pair is one character).
std::size_t longestLine(const std::string &text)
{
    std::size_t longest = 0, start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            lf = text.size();
        longest = std::max(longest, lf - start);
        start = lf + 1;
    }
    return longest;
}

[[noreturn]] void fail(const char *what, const std::string &a = {}, const std::string &b = {})
{
    std::fprintf(stderr, "fuzz_mdf: %s\n--- a ---\n%s\n--- b ---\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<MessageDef> first = readAll(std::string(reinterpret_cast<const char *>(data), size));
    keepWrittenWords(first);
    const std::string text1 = writeMessageDefs(first);
    if (longestLine(text1) > 2046)
        return 0;
    std::vector<MessageDef> second = readAll(text1);
    if (second.size() != first.size())
        fail("the written messages do not read back as as many messages", text1);
    for (std::size_t i = 0; i < first.size(); ++i)
        if (second[i].title() != first[i].title())
            fail("a title changed on the way back", first[i].title(), second[i].title());
    // Messages whose names hold list syntax have no unambiguous written form:
    // only their count and titles are held to the round trip.
    std::vector<bool> comparable(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        comparable[i] = !hasSyntaxInNames(first[i]) && !hasSyntaxInNames(second[i]);
        if (!comparable[i])
            continue;
        if (entryNames(second[i], false) != entryNames(first[i], false))
            fail("the parameter names changed on the way back", text1);
        if (multipliers(second[i]) != multipliers(first[i]))
            fail("a multiplier changed on the way back", text1);
        if (first[i].has(MessageFlags::Input) && entryNames(second[i], true) != entryNames(first[i], true))
            fail("the constant names changed on the way back", text1);
    }
    const std::string text2 = writeMessageDefs(second);
    if (longestLine(text2) > 2046)
        return 0;
    std::vector<MessageDef> third = readAll(text2);
    if (third.size() != second.size())
        fail("the second write does not read back as as many messages", text2);
    for (std::size_t i = 0; i < third.size(); ++i) {
        if (third[i].title() != second[i].title())
            fail("a title changed on the second way back", second[i].title(), third[i].title());
        if (!comparable[i])
            continue;
        if (third[i] != second[i])
            fail("the second and third reads differ", text1, text2);
        const std::string again = textOf(third[i]);
        if (again != textOf(second[i]))
            fail("writing the same message twice gives different text", text2, again);
    }
    return 0;
}
