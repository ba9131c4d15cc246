// rvfutil show: each message of a project as the editor form shows it, and
// the available data tree, as JSON. The form is the editor's own model, so
// what this prints is what the window shows.

#include "Cli.h"
#include "CliCommon.h"
#include "JsonRecords.h"
#include "EditedProject.h"
#include "Project.h"
#include "Unattended.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rvf::cli {
namespace {

using Control = MessageEditor::Control;
using TextField = MessageEditor::TextField;

// Wraps a form field's text unchanged as a JSON string.
QJsonValue latin1(const QString &text) { return text; }

// Returns null when index is negative or past the end (e.g. index 3 of a three-entry list);
// otherwise it returns the entry converted with bytesToJson.
QJsonValue entryOrNull(const std::vector<std::string> &texts, int index)
{
    if (index < 0 || index >= static_cast<int>(texts.size()))
        return QJsonValue::Null;
    return bytesToJson(texts[static_cast<std::size_t>(index)]);
}

// Reads the options panel as the editor currently holds it, so the node must already be selected,
// which parameterToJson does first. conversion and formatIndex come from the item itself;
// everything else comes from the panel state.
QJsonObject optionsToJson(const MessageEditor &editor, const MessageItem &item)
{
    const OptionsState &state = editor.options();
    // The conversion texts are copied into a plain list so that entryOrNull can index them the
    // same way as the formats.
    std::vector<std::string> conversions;
    for (const ConversionEntry &entry : state.convertTo)
        conversions.push_back(entry.text);
    QJsonArray formats;
    for (const std::string &text : state.formats)
        formats.append(bytesToJson(text));
    QJsonArray enabled;
    // The six controls are checked in this fixed order. The enabled array gets only the names the
    // editor reports enabled, in this order, and stays empty when none are.
    const std::pair<Control, const char *> controls[] = {
        {Control::ConvertTo, "convertTo"},         {Control::Format, "format"},
        {Control::DigitsBefore, "digitsBefore"},   {Control::DigitsAfter, "digitsAfter"},
        {Control::MandatorySign, "mandatorySign"}, {Control::Multiplier, "multiplier"},
    };
    for (const auto &[control, name] : controls)
        if (editor.isEnabled(control))
            enabled.append(QString::fromLatin1(name));
    return QJsonObject{
        {"conversion", item.conversion},
        {"formatIndex", item.formatIndex},
        {"convertTo", entryOrNull(conversions, state.convertToIndex)},
        {"format", entryOrNull(state.formats, state.formatIndex)},
        {"formats", formats},
        {"digitsBefore", bytesToJson(state.digitsBefore)},
        {"digitsAfter", bytesToJson(state.digitsAfter)},
        {"multiplier", bytesToJson(state.multiplier)},
        {"enabled", enabled},
    };
}

// The node at `path` selected as the user would select it, then described.
QJsonObject parameterToJson(MessageEditor &editor, NodePath path)
{
    // Selecting the node first is what makes the editor's options show this node. The recursion
    // below selects each child in turn, so when the call returns the editor's selection is the
    // last node visited.
    editor.selectParameter(path);
    const ParamNode &node = *editor.parameters().node(path);
    QJsonObject object{{"label", bytesToJson(node.label)}};
    // A node without an item gets no options key.
    if (node.item)
        object.insert("options", optionsToJson(editor, *node.item));
    // Children are listed only for top-level header nodes. A member path, as built below, never
    // recurses further, so each parameter record is at most two levels deep.
    if (!path.isMember() && node.isHeader()) {
        QJsonArray children;
        // Each child path keeps the parent's top index and adds the child's position; for example,
        // the third child of top node 1 is NodePath{1, 2}.
        for (int child = 0; child < static_cast<int>(node.children.size()); ++child)
            children.append(parameterToJson(editor, NodePath{path.top, child}));
        object.insert("children", children);
    }
    return object;
}

// Loads the message into the shared editor and switches it to edit mode before anything is read,
// so the text fields, format line and sample are those of the edit form. The same editor serves
// each message in turn.
QJsonObject messageToJson(MessageEditor &editor, MessageDef &message)
{
    editor.showMessage(&message);
    editor.allowEdit();
    QJsonArray parameters;
    // Top-level paths carry -1 in place of a member index.
    for (int top = 0; top < static_cast<int>(editor.parameters().nodes().size()); ++top)
        parameters.append(parameterToJson(editor, NodePath{top, -1}));
    return QJsonObject{
        {"title", bytesToJson(message.title())},
        {"headerKind", editor.headerKind() == MessageEditor::HeaderKind::Kelvorn ? "Kelvorn" : "other"},
        {"headerText", latin1(editor.text(TextField::HeaderText))},
        {"titleField", latin1(editor.text(TextField::Title))},
        {"messageType", editor.binary() ? "Binary" : "ASCII"},
        {"description", latin1(editor.text(TextField::Description))},
        {"queryCommand", latin1(editor.text(TextField::QueryCommand))},
        {"setCommand", latin1(editor.text(TextField::SetCommand))},
        {"confirmation", editor.confirmation()},
        {"formatLine", bytesToJson(editor.formatLine())},
        {"sample", bytesToJson(editor.sampleLine())},
        {"parameters", parameters},
    };
}

// Recurses into folders and writes every other node as a leaf with its field's identifier, so the
// JSON has the same nesting as the tree.
QJsonArray availableToJson(const std::vector<AvailableNode> &nodes)
{
    QJsonArray array;
    for (const AvailableNode &node : nodes) {
        if (node.isFolder())
            array.append(QJsonObject{{"label", bytesToJson(node.label)}, {"children", availableToJson(node.children)}});
        else
            array.append(QJsonObject{{"label", bytesToJson(node.label)}, {"identifier", bytesToJson(node.field->identifier)}});
    }
    return array;
}

} // namespace

// Parses the options, opens the project, then prints the chosen messages, the available tree if
// asked for, and the warnings. The exit status is ExitOk only when every parameter is linked;
// otherwise it is ExitCheckFailed, returned after everything is printed.
int show(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("message"),
                                        QStringLiteral("Show only the message with this stored title (repeatable)."),
                                        QStringLiteral("TITLE")));
    parser.addOption(QCommandLineOption(QStringLiteral("available"),
                                        QStringLiteral("Also print the available data tree in list or tree mode."),
                                        QStringLiteral("list|tree")));
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Opens the project as 'check' does and prints each message as the editor form shows it\n"
                           "in edit mode, with the options of every element as they show when it is selected:\n"
                           "{\"messages\":[...],\"available\":[...],\"warnings\":[...]}. Messages in project order,\n"
                           "or those named by --message. Exit status as 'check'."),
            projectArgument()))
        return *exit;

    // Stays empty when --available is absent. An unknown value is refused before the project is
    // opened.
    std::optional<AvailableMode> mode;
    if (parser.isSet(QStringLiteral("available"))) {
        const QString value = parser.value(QStringLiteral("available"));
        if (value == QLatin1String("list"))
            mode = AvailableMode::List;
        else if (value == QLatin1String("tree"))
            mode = AvailableMode::Tree;
        else {
            failUsage(QStringLiteral("--available takes 'list' or 'tree', not '%1'").arg(value));
            return ExitBadInput;
        }
    }

    // The form of the window, without the user's settings: its list of
    // remembered headers starts empty and grows as the messages are shown.
    UnattendedPrompter prompter;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    MemoryHeaderStore headers;
    EditedProject edited(prompter, frame, clipboard, log, headers);
    MessageEditor &editor = edited.editor;
    Project &project = edited.project;
    const QString path = parser.positionalArguments().at(0);
    if (project.openProject(path) != OpenResult::Opened) {
        // The warnings gathered while opening go to standard error before the usage message, so
        // the cause of the failure is shown.
        writeErr(warningLines(log));
        failUsage(QStringLiteral("the project '%1' was not opened").arg(path));
        return ExitBadInput;
    }

    std::vector<MessageDef *> chosen;
    const QStringList titles = parser.values(QStringLiteral("message"));
    // Without --message, every message is shown in project order. With it, only the named ones are
    // shown, in the order given, and a title given twice is shown twice.
    if (titles.isEmpty()) {
        for (const auto &entry : project.messages())
            chosen.push_back(&entry->def);
    }
    for (const QString &title : titles) {
        // Titles are matched as Latin-1 bytes. The byte array lives through the whole lookup,
        // which the string_view built over it needs.
        const QByteArray bytes = title.toLatin1();
        MessageEntry *found =
            project.findMessage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // One unknown title fails the whole command before anything is printed.
        if (!found) {
            failUsage(QStringLiteral("the project has no message titled '%1'").arg(title));
            return ExitBadInput;
        }
        chosen.push_back(&found->def);
    }

    QJsonArray messages;
    for (MessageDef *message : chosen)
        messages.append(messageToJson(editor, *message));
    QJsonObject out{{"messages", messages}};
    // The tree mode is set only after all messages have been shown, so it cannot change the
    // message records.
    if (mode) {
        editor.setAvailableMode(*mode);
        out.insert("available", availableToJson(editor.available().nodes()));
    }
    // Warnings go in last so that they include those logged while showing the messages and
    // building the tree.
    out.insert("warnings", linesToJson(log.lines()));
    writeOut(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return project.allParametersLinked() ? ExitOk : ExitCheckFailed;
}

} // namespace rvf::cli
