#pragma once
// The JSON form of the definition records printed by rvfutil. Strings carry
// the files' bytes one for one as code points 0-255, so nothing is lost.

#include "DataField.h"
#include "MessageDef.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <string>
#include <string_view>
#include <vector>

namespace rvf::cli {

QJsonValue bytesToJson(const std::string &bytes);
QJsonValue ownedTextToJson(const OwnedText &text);
QJsonObject dataFieldToJson(const DataField &field);
QJsonObject messageItemToJson(const MessageItem &item);
QJsonObject messageDefToJson(const MessageDef &message);
QJsonArray linesToJson(const std::vector<std::string> &lines);

// Appends `bytes` as a JSON string, the bytes as code points 0-255 in UTF-8,
// for output written line by line without building a document.
void appendJsonString(std::string &out, std::string_view bytes);

} // namespace rvf::cli
