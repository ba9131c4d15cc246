// Binding parameters to the data items of the attached data file.

#include "Project.h"
#include "ProjectTexts.h"

#include <QStringList>

namespace rvf {

// Goes through every item of every message and links each one it finds. It does not stop at a
// missing name, so each absent name is reported, and the user gets one notice at the end. An item
// that is not found keeps the dataField it had.
bool Project::checkParameters()
{
    bool allFound = true;
    for (const auto &entry : messages_) {
        MessageDef &message = entry->def;
        for (int i = 0; i < message.itemCount(); ++i) {
            MessageItem &item = message.item(i);
            if (const DataField *field = dictionary_->find(item.name)) {
                item.dataField = field;
            } else {
                reportError(context_, ErrorCode::ParameterAbsent, FileKind::General, item.name);
                allFound = false;
            }
        }
    }
    if (!allFound)
        prompter_.notify(texts::parametersWithoutData());
    return allFound;
}

// An item counts as linked only when its pointer equals what the current dictionary returns. A
// pointer into a retired dictionary fails even when the name still exists.
bool Project::allParametersLinked() const
{
    for (const auto &entry : messages_)
        for (const MessageItem &item : entry->def.items())
            if (!item.dataField || dictionary_->find(item.name) != item.dataField)
                return false;
    return true;
}

// Stops at the first missing item; items before it have already been relinked. A null message
// gives false.
bool Project::checkPastedMessage(MessageDef *message)
{
    if (!message)
        return false;
    for (int i = 0; i < message->itemCount(); ++i) {
        MessageItem &item = message->item(i);
        const DataField *field = dictionary_->find(item.name);
        if (!field) {
            reportError(context_, ErrorCode::ParameterAbsent, FileKind::General, item.name);
            prompter_.notify(texts::parameterNotFound().arg(QString::fromLatin1(item.name.data(), qsizetype(item.name.size())),
                                                            QString::fromLatin1(message->title().data(),
                                                                                qsizetype(message->title().size()))));
            return false;
        }
        item.dataField = field;
    }
    return true;
}

// The list is cleared first. Each message lacking an item is added once, because the inner loop
// breaks at its first missing name. The result is true when nothing was added.
bool Project::findMessagesWithoutData(const DataDictionary &dictionary, std::vector<MessageEntry *> &list) const
{
    list.clear();
    for (const auto &entry : messages_) {
        for (const MessageItem &item : entry->def.items()) {
            if (!dictionary.contains(item.name)) {
                list.push_back(entry.get());
                break;
            }
        }
    }
    return list.empty();
}

bool Project::confirmDropMessages(const std::vector<MessageEntry *> &list)
{
    // One title a line, in project order, each indented like the first.
    QStringList titles;
    for (const MessageEntry *entry : list)
        titles.append(QString::fromLatin1(entry->def.title().data(), qsizetype(entry->def.title().size())));
    // Joining with a newline plus a space puts each title after the first on its own line,
    // indented by one space.
    return prompter_.ask(texts::dropMessages().arg(titles.join(QStringLiteral("\n "))), ButtonSet::OkCancel) ==
           Button::Ok;
}

} // namespace rvf
