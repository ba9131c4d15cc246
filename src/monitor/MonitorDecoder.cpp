/*
 * Turns the line's bytes into console lines and decoded-message records. received feeds the
 * scanner and takeUnits drains every unit it has finished, while sent goes straight to the
 * console. The catalog is held by shared pointer and handed to each record. The scanner is rebuilt
 * against the catalog whenever the catalog changes or the input ends, which drops any partial
 * sentence.
 */
#include "MonitorDecoder.h"

#include "SentenceChecksum.h"

namespace rvf {

MonitorDecoder::MonitorDecoder(TrafficConsole &console, DecodedMessagesModel &messages)
    : console_(console), messages_(messages), catalog_(std::make_shared<SentenceCatalog>())
{
    scanner_.emplace(*catalog_);
}

void MonitorDecoder::setMessages(std::vector<SentenceLayout> layouts)
{
    // The new catalog is assigned before the scanner is rebuilt, since the scanner is built
    // against *catalog_.
    catalog_ = std::make_shared<SentenceCatalog>(std::move(layouts));
    // A sentence half read when the project changed is read no more.
    scanner_.emplace(*catalog_);
}

namespace {

ChecksumMark markOf(ChecksumState state)
{
    switch (state) {
    case ChecksumState::Ok: return ChecksumMark::Ok;
    case ChecksumState::Bad: return ChecksumMark::Bad;
    default: return ChecksumMark::None;
    }
}

ChecksumMark markOf(TextChecksum state)
{
    switch (state) {
    case TextChecksum::Ok: return ChecksumMark::Ok;
    case TextChecksum::Bad: return ChecksumMark::Bad;
    default: return ChecksumMark::None;
    }
}

} // namespace

void MonitorDecoder::takeUnits(qint64 time)
{
    ScannedUnit unit;
    // Each unit becomes one console line; units that are not sentences go in without title or
    // checksum mark and are not counted.
    while (scanner_->next(unit)) {
        TrafficLine line;
        line.time = time;
        line.direction = TrafficDirection::Received;
        line.bytes.assign(unit.bytes);
        if (unit.kind == ScannedUnit::Kind::Sentence) {
            ++sentences_;
            // With a layout the sentence is read into read_, whose checksum and the layout's title
            // label the line; without one, checksum and title come from the text alone, and the
            // record gets no layout or reading.
            if (unit.layout) {
                readSentence(*unit.layout, unit.bytes, read_);
                line.checksum = markOf(read_.checksum);
                line.title = unit.layout->title;
                messages_.record(unit.bytes, catalog_, unit.layout, &read_, time);
            } else {
                line.checksum = markOf(textChecksum(unit.bytes));
                line.title = sentenceTitle(unit.bytes);
                messages_.record(unit.bytes, catalog_, nullptr, nullptr, time);
            }
        }
        console_.append(std::move(line));
    }
}

void MonitorDecoder::received(std::string_view bytes, qint64 time)
{
    scanner_->feed(bytes);
    takeUnits(time);
}

void MonitorDecoder::sent(std::string_view bytes, qint64 time)
{
    TrafficLine line;
    line.time = time;
    line.direction = TrafficDirection::Sent;
    line.checksum = markOf(textChecksum(bytes));
    line.bytes.assign(bytes);
    line.title = sentenceTitle(bytes);
    console_.append(std::move(line));
}

void MonitorDecoder::endOfInput(qint64 time)
{
    scanner_->finish();
    takeUnits(time);
    // A fresh scanner, so bytes after the line reopens start with no leftover state.
    scanner_.emplace(*catalog_);
}

void MonitorDecoder::flush()
{
    console_.flush();
    messages_.flush();
}

} // namespace rvf
