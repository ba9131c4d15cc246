#include "ImageBuilder.h"

#include "BlockReader.h"
#include "FileAccess.h"
#include "MessageFileReader.h"
#include "FileReplace.h"
#include "MessageWriter.h"
#include "PathRules.h"
#include "Project.h"
#include "Prompter.h"
#include "TypeTables.h"

#include <QFile>
#include <charconv>

namespace rvf {

namespace {

// The multiplier as "%lf" writes it in the C locale.
std::string fixedSix(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// Appends the big-endian fields to a buffer of fixed capacity; once a field
// does not fit, nothing more is written and `overflow` stays set. `needed`
// counts every field asked for, written or not, so that the user can be told
// by how much the messages miss the capacity.
class DescriptorBuffer {
public:
    explicit DescriptorBuffer(std::size_t capacity) : buffer_(capacity) {}
    template <class T>
    void put(T value)
    {
        needed_ += sizeof(T);
        append(putBigEndian(buffer_.data(), used_, buffer_.size(), &value, sizeof(T), 1));
    }
    void put(std::string_view text)
    {
        needed_ += text.size() + 1;
        append(putString(text, buffer_.data(), used_, buffer_.size()));
    }
    bool overflow() const { return overflow_; }
    std::size_t needed() const { return needed_; }
    std::string bytes() const { return std::string(reinterpret_cast<const char *>(buffer_.data()), used_); }

private:
    void append(int written)
    {
        if (written < 0 || overflow_)
            overflow_ = true;
        else
            used_ += static_cast<std::size_t>(written);
    }
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::size_t needed_ = 0;
    bool overflow_ = false;
};

} // namespace

Descriptor writeImageDescriptor(const std::vector<const MessageDef *> &messages, std::size_t capacity,
                                DescriptorListing withListing)
{
    DescriptorBuffer buffer(capacity);
    std::string listing;
    const bool listed = withListing == DescriptorListing::Write;
    auto line = [&listing, listed](std::string_view text) {
        if (listed)
            listing.append(text).append("\r\n");
    };
    auto number = [](std::uint64_t value) { return std::to_string(value); };

    std::vector<const MessageDef *> present;
    for (const MessageDef *message : messages)
        if (message)
            present.push_back(message);
    buffer.put(static_cast<std::uint32_t>(present.size()));
    line(number(present.size()));

    const std::vector<ImageMessage> described = describeMessages(present);
    for (std::size_t m = 0; m < present.size(); ++m) {
        const MessageDef &message = *present[m];
        const ImageMessage &record = described[m];
        buffer.put(record.kind);
        for (int i = 0; i < 4; ++i)
            buffer.put(std::uint16_t{0});
        buffer.put(std::uint32_t{0});
        buffer.put(std::uint8_t{0});
        buffer.put(std::uint32_t{0});
        buffer.put(std::string_view(record.sentenceHead));
        buffer.put(std::string_view(record.shortTitle));
        buffer.put(static_cast<std::uint32_t>(record.parameters.size()));
        line(std::string(34, '-'));
        line(number(record.kind));
        line("0 0 0 0");
        line("0 0 0");
        line(record.sentenceHead);
        line(record.shortTitle);
        line(number(record.parameters.size()));

        std::size_t next = 0;
        for (int i = 0; i < message.itemCount(); ++i) {
            const MessageItem &item = message.item(i);
            if (item.has(ItemFlags::Counter))
                continue;
            const ImageParameter &p = record.parameters[next++];
            buffer.put(std::string_view(p.identifier));
            for (std::uint32_t value : {p.hasDigitsBefore, p.mandatorySign, p.width, p.radixOrDecimals,
                                        p.groupReference, p.groupLength, p.groupRepeat, p.conversion})
                buffer.put(value);
            buffer.put(p.optional);
            buffer.put(p.reservedFlag);
            buffer.put(p.multiplier);
            buffer.put(std::uint32_t{0});

            line(p.identifier);
            line(number(p.hasDigitsBefore) + ' ' + number(p.mandatorySign) + ' ' + number(p.width) + ' ' +
                 number(p.radixOrDecimals) + ' ' + number(p.groupReference) + ' ' + number(p.groupLength) + ' ' +
                 number(p.groupRepeat));
            line(number(p.conversion));
            line(number(p.optional));
            line(number(p.reservedFlag));
            line("0");
            line(fixedSix(p.multiplier));
            if (listed && item.conversion != -1) {
                MessageItem copy = item;
                composeConversionText(copy, message.isAscii());
                line(copy.conversionText);
            }
        }
    }
    return {buffer.bytes(), std::move(listing), buffer.overflow(), buffer.needed()};
}

std::size_t descriptorBytesNeeded(const std::vector<const MessageDef *> &messages)
{
    return writeImageDescriptor(messages, kDescriptorCapacity, DescriptorListing::Skip).needed;
}

QString receiverMemoryText(std::size_t needed)
{
    // Grouped with commas whatever the locale, so that the figure reads the
    // same in the window, in scripts and in bug reports.
    const auto grouped = [](std::size_t value) {
        std::string digits = std::to_string(value);
        for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<std::size_t>(at), 1, ',');
        return QString::fromStdString(digits);
    };
    return QStringLiteral("Receiver memory: %1 of %2 bytes").arg(grouped(needed), grouped(kDescriptorCapacity));
}

ImagePaths imagePathsFor(const QString &projectPath)
{
    // Only the file name's extension goes: a dot in a folder's name must not
    // send the image out of the project's folder.
    const qsizetype slash = projectPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = projectPath.lastIndexOf(QLatin1Char('.'));
    const QString base = dot <= slash ? projectPath : projectPath.left(dot);
    return {base + QLatin1String(".img"), base + QLatin1String(".cmp")};
}

namespace {

bool writeAtomically(const QString &path, const std::string &bytes, QString &error)
{
    const auto failure = replaceFile(resolvePath(path), bytes);
    if (failure)
        error = *failure;
    return !failure;
}

std::optional<std::string> readWhole(const QString &path, Prompter &prompter)
{
    QString why;
    auto bytes = readInputFile(resolvePath(path), &why);
    if (!bytes)
        prompter.notify(QStringLiteral("Unable to read file %1: %2").arg(displayPath(path), why));
    return bytes;
}

// The message definition file the image carries. A download rebuilds the
// project from it, so it must hold the messages the descriptor describes:
// the file's own bytes (comments and layout included) when they read back as
// exactly those messages, else what Save would write for them, as for a
// project with unsaved changes.
std::string messageFileForImage(const Project &project)
{
    std::string written = project.messageFileText();
    if (project.modified())
        return written;
    auto bytes = readWholeFile(QFile::encodeName(resolvePath(project.messageFilePath())).toStdString());
    if (!bytes)
        return written;
    BlockReader reader(*bytes);
    std::vector<MessageDef> onDisk = readMessages(reader, ReportContext{});
    return writeMessageDefs(onDisk) == written ? std::move(*bytes) : written;
}

} // namespace

std::optional<QString> buildImage(const Project &project, Prompter &prompter)
{
    const std::vector<const MessageDef *> messages = project.messageDefs();
    const ImagePaths paths = imagePathsFor(project.projectPath());

    const Descriptor descriptor = writeImageDescriptor(messages);
    if (descriptor.overflow) {
        prompter.notify(QStringLiteral("The messages do not fit into the receiver (%1). Remove some messages or "
                                       "parameters and upload again.")
                            .arg(receiverMemoryText(descriptor.needed)));
        return std::nullopt;
    }

    PackedFiles files;
    files.messageFile = messageFileForImage(project);
    const QString dataPath = project.dataFilePath();
    for (auto [path, target] : {std::pair{dataPath, &files.dataFile},
                                std::pair{titlesFilePath(dataPath), &files.titlesFile}}) {
        auto bytes = readWhole(path, prompter);
        if (!bytes)
            return std::nullopt;
        *target = std::move(*bytes);
    }
    std::string error;
    const auto packed = packFiles(files, descriptor.bytes.size(), error);
    if (!packed) {
        prompter.notify(QStringLiteral("The image was not built: %1.").arg(QString::fromStdString(error)));
        return std::nullopt;
    }

    // The listing is for people; the image must not suffer when it cannot be
    // written, so that failure is only reported.
    QString fileError;
    if (!writeAtomically(paths.listing, descriptor.listing, fileError))
        reportError(project.reportContext(), ErrorCode::FileWriting, FileKind::General,
                    QFile::encodeName(paths.listing).toStdString());
    if (!writeAtomically(paths.image, descriptor.bytes + packed->header.encode() + packed->bytes, fileError)) {
        prompter.notify(QStringLiteral("Unable to write file %1: %2").arg(displayPath(paths.image), fileError));
        return std::nullopt;
    }
    return paths.image;
}

std::optional<QString> prepareUpload(Project &project, Prompter &prompter)
{
    if (!project.showSelectedInEditor())
        return std::nullopt;
    if (!project.checkParameters())
        return std::nullopt;
    return buildImage(project, prompter);
}

} // namespace rvf
