#include "DesktopClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace rvf {

std::optional<std::string> DesktopClipboard::text() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    // Characters beyond Latin-1 cannot stand in a message file; they arrive as
    // '?' and the reader reports what it cannot take.
    const QByteArray bytes = data->text().toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void DesktopClipboard::setText(const std::string &bytes)
{
    QGuiApplication::clipboard()->setText(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                          QClipboard::Clipboard);
}

} // namespace rvf
