#pragma once
// What rvfutil decode and monitor make of receiver output: one JSON object a
// line for each piece (a sentence of the project's messages decoded, one that
// does not read, anything else), and with --csv one CSV file per message.
// Also the stop signals that end the input as its end would.

#include "Sentence.h"
#include "SentenceLayout.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rvf::cli {

// The bytes without the CR and LF at their end.
std::string_view withoutLineEnd(std::string_view bytes);

// Appends the JSON line of one piece of receiver output: a sentence of
// `layout` with what was read of it, or anything else (`layout` none).
void appendDecodedLine(std::string &out, const SentenceLayout *layout, std::string_view bytes, const ReadSentence *read);

class CsvFile;

// One CSV file per message title in `dir`, written whole when committed.
class CsvFiles {
public:
    explicit CsvFiles(QString dir);
    ~CsvFiles();
    CsvFiles(const CsvFiles &) = delete;
    CsvFiles &operator=(const CsvFiles &) = delete;

    // A row for a sentence of `layout`; the reason when its file cannot be written.
    std::optional<QString> row(const SentenceLayout &layout, const MessageValues &values);
    std::optional<QString> commit();

private:
    QString dir_;
    std::map<const SentenceLayout *, std::unique_ptr<CsvFile>> files_;
};

// The lines of the pieces as they come, and the CSV rows of the sentences
// that read with a checksum that is not wrong.
class DecodedOutput {
public:
    // `csvDir`: where the CSV files go (made when missing); none: no CSV.
    explicit DecodedOutput(std::optional<QString> csvDir);

    // False (and the line on standard error) when the CSV folder cannot be made.
    bool prepare();
    void add(const SentenceLayout *layout, std::string_view bytes, const ReadSentence *read);
    // Prints the lines gathered so far.
    void print();
    // Prints the rest and writes the CSV files; false (and the line on
    // standard error) when a file could not be written.
    bool finish();
    // A CSV file could not be written: nothing more is taken.
    bool failed() const { return failure_.has_value(); }

private:
    std::optional<QString> csvDir_;
    std::optional<CsvFiles> csv_;
    std::optional<QString> failure_;
    std::string lines_;
};

// While it lives, Ctrl+C (SIGINT) and SIGTERM do not end the process: they
// end the input as its end would, so that what arrived is decoded and the
// files are written. A blocking read they interrupt returns.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    static bool stopped();
    // Readable once a stop signal came, for an event loop to watch.
    int fd() const { return pipe_[0]; }

private:
    int pipe_[2] = {-1, -1};
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace rvf::cli
