/*
 * Converts definition records, warning lines and raw strings into JSON for rvfutil output. Every
 * string keeps its bytes one for one as code points 0-255, and optional texts that are absent
 * become null, not an empty string. appendJsonString produces the same encoding directly into a
 * std::string for output written line by line.
 */
#include "JsonRecords.h"

#include <QString>

namespace rvf::cli {

QJsonValue bytesToJson(const std::string &bytes)
{
    // fromLatin1 maps each byte to the code point of the same value, and the explicit size keeps
    // embedded NUL bytes; byte 0xE9, for example, becomes U+00E9.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QJsonValue ownedTextToJson(const OwnedText &text)
{
    // An absent text becomes null, so it stays distinct from a present but empty one, which
    // becomes "".
    return text ? bytesToJson(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject dataFieldToJson(const DataField &field)
{
    return QJsonObject{
        {"type", static_cast<qint64>(field.type)},
        {"isCounter", field.isCounter},
        {"name", bytesToJson(field.name)},
        {"identifier", bytesToJson(field.identifier)},
        {"description", ownedTextToJson(field.description)},
        {"format", ownedTextToJson(field.format)},
        {"range", ownedTextToJson(field.range)},
        {"defaultValue", ownedTextToJson(field.defaultValue)},
        {"group", ownedTextToJson(field.group)},
        {"maxIndex", field.maxIndex},
    };
}

QJsonObject messageItemToJson(const MessageItem &item)
{
    return QJsonObject{
        {"name", bytesToJson(item.name)},
        {"conversionText", bytesToJson(item.conversionText)},
        {"constValue", bytesToJson(item.constValue)},
        {"itemFlags", static_cast<qint64>(item.itemFlags)},
        {"repeatCount", item.repeatCount},
        {"leadingZeros", item.leadingZeros},
        {"mandatorySign", item.mandatorySign},
        {"digitsBefore", item.digitsBefore},
        {"digitsAfter", item.digitsAfter},
        {"multiplier", item.multiplier},
        {"conversion", item.conversion},
        {"formatIndex", item.formatIndex},
    };
}

QJsonObject messageDefToJson(const MessageDef &message)
{
    QJsonArray items;
    for (const MessageItem &item : message.items())
        items.append(messageItemToJson(item));
    return QJsonObject{
        {"title", bytesToJson(message.title())},
        {"typeFlags", static_cast<qint64>(message.typeFlags)},
        {"identifier", bytesToJson(message.identifier())},
        {"description", ownedTextToJson(message.description)},
        {"ack", ownedTextToJson(message.ack)},
        {"nak", ownedTextToJson(message.nak)},
        {"queryCommand", ownedTextToJson(message.queryCommand)},
        {"setCommand", ownedTextToJson(message.setCommand)},
        {"items", items},
    };
}

QJsonArray linesToJson(const std::vector<std::string> &lines)
{
    QJsonArray array;
    for (const std::string &line : lines)
        array.append(bytesToJson(line));
    return array;
}

// Hand-written Latin-1-to-UTF-8 conversion with JSON escaping. Byte 0xE9 gives 0xC0|(0xE9>>6)=0xC3
// and then 0x80|(0xE9&0x3F)=0xA9, the UTF-8 of U+00E9. That matches what bytesToJson would print
// for the same bytes.
void appendJsonString(std::string &out, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0x0F]};
            out.append(escape, sizeof escape);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

} // namespace rvf::cli
