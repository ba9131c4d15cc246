/*
 * Replaces files through QSaveFile and reads whole files, turning every failure into a reason
 * string.
 */
#include "FileReplace.h"

#include "FileAccess.h"

#include <QFile>
#include <QSaveFile>

namespace rvf {

std::optional<QString> openForReplacing(QSaveFile &file)
{
    // The target is checked before open, so a refused target never has a file created for it.
    if (const auto fault = writeTargetFault(QFile::encodeName(file.fileName()).toStdString()))
        return QString::fromLocal8Bit(*fault);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> replaceFile(const QString &path, std::string_view bytes)
{
    QSaveFile file(path);
    if (auto error = openForReplacing(file))
        return error;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        // The reason is read before cancelWriting, so the message reported is the one from the
        // failed write; the old file is then kept.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<std::string> readInputFile(const QString &path, QString *why)
{
    std::string reason;
    auto bytes = readWholeFile(QFile::encodeName(path).toStdString(), &reason);
    // The reason is converted only on failure, and only when the caller asked for it.
    if (!bytes && why)
        *why = QString::fromLocal8Bit(reason);
    return bytes;
}

} // namespace rvf
