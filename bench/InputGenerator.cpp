/*
 * Generates repeatable benchmark inputs from fixed random seeds: a data file of items D00000,
 * D00001 and so on, a message file whose items name those identifiers, and a receiver capture
 * rendered from sentence layouts. Each generator builds its text in memory, and writeFile stores
 * it byte for byte.
 */
#include "InputGenerator.h"

#include "MessageDef.h"
#include "MessageWriter.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "TypeTables.h"

#include <cstdio>
#include <random>

namespace rvf::bench {
namespace {

std::string identifierOf(int index)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "D%05d", index);
    return buffer;
}

// Spells `index` as three base-26 letters with the last letter least significant: 0 gives "AAA"
// and 27 gives "ABB". Indices from 17576 up keep only their lowest three digits.
std::string threeLetters(int index)
{
    std::string title(3, 'A');
    for (int i = 2; i >= 0; --i) {
        title[static_cast<std::size_t>(i)] = static_cast<char>('A' + index % 26);
        index /= 26;
    }
    return title;
}

} // namespace

std::string generateDataFile(int items)
{
    // The fixed seed gives the same file on every run, so timings compare the same input.
    std::mt19937 random(42);
    const auto types = rows(TypeTable::ParamType);
    std::string out = "; Generated receiver data file\r\n\r\n";
    for (int i = 0; i < items; ++i) {
        const TypeRow &type = types[random() % types.size()];
        out += "Data:\r\nMeasured quantity number " + std::to_string(i) + " of the receiver\r\n";
        out += "Identifier:\r\n" + identifierOf(i) + "\r\n";
        // Items 0, 97, 194 and so on also carry ",counter".
        out += "Type:\r\n" + std::string(type.word) + (i % 97 == 0 ? ",counter" : "") + "\r\n";
        out += "Range:\r\n-" + std::to_string(random() % 100000) + " .. " + std::to_string(random() % 100000) + "\r\n";
        out += "Default:\r\n0\r\n";
        out += "Format:\r\nxxxx.xx\r\n";
        // Every fifth item is grouped, and i / 50 puts ten of them in each group: items 0, 5, … 45
        // go in Group 0.
        if (i % 5 == 0)
            out += "Group:\r\nGroup " + std::to_string(i / 50) + "\r\nMaxindex:\r\n12\r\n";
        out += "Description:\r\nThe value of quantity " + std::to_string(i) +
               " as computed by the navigation filter,\r\nin its natural unit; see the receiver manual.\r\n\r\n";
    }
    return out;
}

std::string generateMessageFile(int messages, int itemsPerMessage, int dataItems)
{
    std::mt19937 random(7);
    std::string out, text;
    for (int m = 0; m < messages; ++m) {
        MessageDef message;
        // Messages 0, 4, 8 and so on are binary and the rest ASCII.
        const bool ascii = m % 4 != 0;
        message.typeFlags = MessageFlags::Output | (ascii ? MessageFlags::Ascii : MessageFlags::Binary) |
                            MessageFlags::KelvornHeader;
        message.setTitle(threeLetters(m));
        message.setIdentifier(std::to_string(m + 1));
        message.setDescription("Generated message " + std::to_string(m));
        for (int i = 0; i < itemsPerMessage; ++i) {
            MessageItem item;
            // `dataItems` must be positive, since it is the modulus, and every name it gives
            // exists in a data file of that many items.
            item.name = identifierOf(static_cast<int>(random() % static_cast<unsigned>(dataItems)));
            if (i % 3 == 0)
                item.itemFlags |= ItemFlags::Optional;
            if (i % 7 == 0) {
                // Every seventh item gets a multiplier from 0.001 to 1.000 in steps of 0.001.
                item.multiplier = 0.001 * static_cast<double>(1 + random() % 1000);
            }
            if (ascii) {
                item.conversion = (i % 2 == 0) ? AC_REAL : AC_TIME;
                item.formatIndex = (i % 2 == 0) ? -1 : 1;
                item.mandatorySign = i % 5 == 0;
                item.leadingZeros = i % 4 == 0;
                item.digitsBefore = 4;
                item.digitsAfter = 2;
            } else {
                item.conversion = static_cast<std::int32_t>(random() % 9);
            }
            message.addItem(item);
        }
        message.setAck("RIVAZ,ACK");
        message.setNak("RIVAZ,NAK");
        writeMessageDef(message, text);
        out += text;
    }
    return out;
}

Capture generateCapture(const std::vector<SentenceLayout> &layouts, std::size_t bytes)
{
    const char *const noise[] = {
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
        "\x01\x02receiver restarted, firmware 3.2.1\r\n",
        "$RIVAZ,ACK,CFG*2B\r\n",
    };
    Capture capture;
    capture.bytes.reserve(bytes + 4096);
    std::string sentence;
    // Whole seconds are added until the size is reached, so the capture can exceed `bytes` by up
    // to one second's sentences.
    for (long second = 0; capture.bytes.size() < bytes; ++second) {
        const long ofDay = (12 * 3600 + second) % 86400;
        // Encodes the clock as the number hhmmss, starting at noon and wrapping at midnight:
        // second 3725 is 46925 s into the day, giving 130205.
        const double timeOfDay = static_cast<double>(ofDay / 3600 * 10000 + ofDay / 60 % 60 * 100 + ofDay % 60);
        for (const SentenceLayout &layout : layouts) {
            sentence.clear();
            renderSentence(layout, liveValues(layout, static_cast<double>(second), timeOfDay), sentence);
            // Every 40th sentence of the project is disturbed, and counting cut ones too keeps the
            // spacing.
            if ((capture.sentences + capture.cut) % 40 == 39) {
                if (!layout.binary && second % 2 == 0) {
                    // Cut short: the next sentence starts in its middle.
                    capture.bytes.append(sentence, 0, sentence.size() / 2);
                    ++capture.cut;
                    continue;
                }
                capture.bytes += noise[second % 3];
                ++capture.noise;
            }
            capture.bytes += sentence;
            ++capture.sentences;
        }
    }
    return capture;
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Binary mode keeps the \r\n line ends unchanged.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The result of fclose counts too, because buffered bytes are written there and that write can
    // fail.
    return std::fclose(file) == 0 && ok;
}

} // namespace rvf::bench
