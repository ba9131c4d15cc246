#include "JsonRecords.h"

#include <QString>

namespace rvf::cli {

QJsonValue bytesToJson(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QJsonValue ownedTextToJson(const OwnedText &text)
{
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

} // namespace rvf::cli
