// The message editor driven by a byte script: a message of the demo project
// (or a new one from Add New Message) is opened for editing, then every byte
// pair picks a user action and its argument: select a parameter, add a data
// item, remove, up, down, optional, message type, header kind, conversion,
// format, sign, digits and multiplier typed and committed, title and header
// typed, undo, redo, save, cancel. Message boxes are answered from the script.
//
// What must hold after every step:
//  - the tree has two levels; a counter never sits inside a group; every
//    header has a member or the placeholder, the placeholder only alone;
//  - the labels are what rebuilding them gives, and the message format line
//    is the one of the form's header, title, type and tree;
//  - where the tree came out of the list's own operations (add, remove,
//    move), the group marks are what recomputing them gives, and indexed
//    elements sit only inside groups of their own group, never twice in one
//    (a message file may hold what the operations refuse, and loading keeps
//    it: those checks start from a tree that keeps them);
//  - an add leaves at most 100 items in the tree, and a refused add changes
//    nothing;
//  - undo and redo give back the tree each history record should, k steps
//    deep;
//  - a successful save stores exactly what the tree collects (at most 100
//    items) under the title the form showed, and that message written and
//    read back keeps its items; a refused or declined save changes nothing.

#include "BlockReader.h"
#include "EditedProject.h"
#include "HeadlessLinks.h"
#include "MessageEditor.h"
#include "MessageFileReader.h"
#include "MessageWriter.h"
#include "MultiplierText.h"
#include "Project.h"
#include "TypeTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace rvf;
using TextField = MessageEditor::TextField;

namespace {

std::string describe(const ParameterTree &tree)
{
    std::string out;
    for (const ParamNode &top : tree.nodes()) {
        out += "\n  " + top.label;
        for (const ParamNode &member : top.children)
            out += "\n    " + member.label;
    }
    if (const auto at = tree.selection())
        out += "\n  selected " + std::to_string(at->top) + "/" + std::to_string(at->child);
    return out;
}

const ParameterTree *failingTree = nullptr;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "fuzz_editor: %s\n", what.c_str());
    if (failingTree)
        std::fprintf(stderr, "tree:%s\n", describe(*failingTree).c_str());
    std::abort();
}

void expect(bool holds, const std::string &what)
{
    if (!holds)
        fail(what);
}

// The fuzzer's bytes, read front to back; zeros once they run out.
class Script {
public:
    Script(const std::uint8_t *data, std::size_t size) : at_(data), end_(data + size) {}
    bool more() const { return at_ != end_; }
    unsigned byte() { return at_ == end_ ? 0 : *at_++; }
    int pick(int count) { return count > 0 ? static_cast<int>(byte() % static_cast<unsigned>(count)) : 0; }

private:
    const std::uint8_t *at_;
    const std::uint8_t *end_;
};

// Answers every message box from the script: any of its buttons.
class ScriptPrompter : public Prompter {
public:
    explicit ScriptPrompter(Script &script) : script_(script) {}

    Button ask(const QString &text, ButtonSet buttons) override
    {
        lastText = text;
        if (!answering)
            return unattendedAnswer(buttons);
        switch (buttons) {
        case ButtonSet::Ok:
            return Button::Ok;
        case ButtonSet::OkCancel:
            return script_.byte() & 1 ? Button::Cancel : Button::Ok;
        case ButtonSet::YesNo:
            return script_.byte() & 1 ? Button::No : Button::Yes;
        case ButtonSet::YesNoCancel:
            break;
        }
        const Button answers[] = {Button::Yes, Button::No, Button::Cancel};
        return answers[script_.pick(3)];
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }

    bool answering = false;
    QString lastText;

private:
    Script &script_;
};

// The demo project, copied once into a scratch folder: the harness never
// saves the project, so every input opens the same files.
const QString &demoProject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        for (const char *name : {"demo.prj", "demo.mdf", "demo.rdf", "demo.kel"})
            if (!QFile::copy(QStringLiteral(RVF_EXAMPLES_DIR "/demo/") + QLatin1String(name),
                             dir.path() + QLatin1Char('/') + QLatin1String(name)))
                fail(std::string("cannot copy the demo's ") + name);
        return dir.path() + QStringLiteral("/demo.prj");
    }();
    return path;
}

bool isIndexed(const MessageItem &item)
{
    return item.dataField && item.dataField->maxIndex >= 2 && !item.dataField->isCounter &&
           !item.has(ItemFlags::Counter);
}

bool isCounter(const MessageItem &item)
{
    return item.has(ItemFlags::Counter) || (item.dataField && item.dataField->isCounter);
}

// The two-level shape every tree keeps, whatever the file held.
void checkShape(const ParameterTree &tree)
{
    for (const ParamNode &top : tree.nodes()) {
        expect(top.item.has_value(), "a placeholder at the top level");
        for (const ParamNode &member : top.children) {
            expect(member.children.empty(), "a third level in the tree");
            expect(!member.item || !member.item->has(ItemFlags::Counter), "a counter inside a group");
            expect(member.item || top.children.size() == 1, "the placeholder beside members");
        }
        expect(top.isHeader() == !top.children.empty(),
               top.isHeader() ? "a group header without member or placeholder" : "members under a non-header");
    }
    if (const auto at = tree.selection())
        expect(tree.node(*at) != nullptr, "the selection names no node");
    ParameterTree relabelled = tree;
    relabelled.rebuildLabels();
    expect(relabelled == tree, "labels differ from rebuilt ones");
}

// What the list's own operations guarantee: indexed elements only inside
// groups of their own group, once per group; no counter field as a member.
std::string indexRuleBroken(const ParameterTree &tree)
{
    for (const ParamNode &top : tree.nodes()) {
        if (top.item && isIndexed(*top.item))
            return "an indexed element at the top level: " + top.item->name;
        std::vector<std::string> seen;
        for (const ParamNode &member : top.children) {
            if (!member.item)
                continue;
            if (isCounter(*member.item))
                return "a counter field inside a group: " + member.item->name;
            if (!isIndexed(*member.item))
                continue;
            const DataField *header = top.item ? top.item->dataField : nullptr;
            if (header && header->group.value_or("") != member.item->dataField->group.value_or(""))
                return "an indexed element of another group: " + member.item->name;
            for (const std::string &name : seen)
                if (name == member.item->name)
                    return "an indexed element twice in one group: " + name;
            seen.push_back(member.item->name);
        }
    }
    return {};
}

bool marksDerived(const ParameterTree &tree)
{
    ParameterTree recomputed = tree;
    recomputed.recomputeMarks();
    return recomputed == tree;
}

// The tree's structure, names, flags and selection, without the options that
// showing an element fills in.
bool sameShape(const ParameterTree &a, const ParameterTree &b)
{
    if (a.selection() != b.selection() || a.nodes().size() != b.nodes().size())
        return false;
    const auto same = [](const ParamNode &x, const ParamNode &y) {
        return x.label == y.label && x.item.has_value() == y.item.has_value() &&
               (!x.item || (x.item->name == y.item->name && x.item->itemFlags == y.item->itemFlags));
    };
    for (std::size_t i = 0; i < a.nodes().size(); ++i) {
        const ParamNode &x = a.nodes()[i], &y = b.nodes()[i];
        if (!same(x, y) || x.children.size() != y.children.size())
            return false;
        for (std::size_t c = 0; c < x.children.size(); ++c)
            if (!same(x.children[c], y.children[c]))
                return false;
    }
    return true;
}

std::string latin1(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What the message file keeps of an item: its name and marks, and the options
// as written (the multiplier exactly, the format variant only in an ASCII
// message).
struct Kept {
    std::string name;
    std::string constValue;
    std::uint32_t flags;
    std::int32_t repeatCount;
    int sign, zeros, before, after, conversion, format;
    std::uint64_t multiplier; // its bits
    friend bool operator==(const Kept &, const Kept &) = default;
};

std::vector<Kept> kept(const MessageDef &message, bool constants)
{
    std::vector<Kept> out;
    for (const MessageItem &item : message.items()) {
        if (item.has(ItemFlags::Constant) != constants)
            continue;
        const bool counter = item.has(ItemFlags::Counter);
        out.push_back({item.name, item.constValue, counter ? ItemFlags::Counter : item.itemFlags,
                       counter ? item.repeatCount : 0, item.mandatorySign, item.leadingZeros, item.digitsBefore,
                       item.digitsAfter, item.conversion, message.isAscii() ? item.formatIndex : -1,
                       std::bit_cast<std::uint64_t>(item.multiplier)});
    }
    return out;
}

std::string describe(const std::vector<Kept> &items)
{
    std::string out;
    for (const Kept &k : items)
        out += "\n  " + k.name + "=" + k.constValue + " flags " + std::to_string(k.flags) + " count " +
               std::to_string(k.repeatCount) + " sign " + std::to_string(k.sign) + " zeros " +
               std::to_string(k.zeros) + " digits " + std::to_string(k.before) + "." + std::to_string(k.after) +
               " conversion " + std::to_string(k.conversion) + " format " + std::to_string(k.format) + " *" +
               formatMultiplier(std::bit_cast<double>(k.multiplier));
    return out;
}

std::string itemsText(MessageDef message)
{
    std::string text;
    writeMessageDef(message, text);
    return text;
}

void checkSaved(const MessageDef &message, const ParameterTree &tree, const std::string &shownTitle)
{
    expect(message.itemCount() <= kMaxItems, "more than 100 items saved");
    MessageDef collected;
    tree.collect(collected);
    expect(collected.items() == message.items(), "the saved items are not what the tree collects");
    expect(message.title() == shownTitle, "saved title " + message.title() + " but the form showed " + shownTitle);

    // Loading what was saved and collecting again gives the same list.
    ParameterTree reloaded;
    reloaded.load(message);
    MessageDef again;
    reloaded.collect(again);
    expect(again.items() == message.items(), "the saved items do not come back through the tree");

    // Written and read back, the items keep their names, marks and options.
    const std::string text = itemsText(message);
    WarningLog log;
    BlockReader reader(text);
    std::vector<MessageDef> back = readMessages(reader, ReportContext{&log, "m.mdf", "m.rdf"});
    expect(back.size() == 1, "the saved message does not read back as one message:\n" + text);
    expect(back[0].title() == message.title(), "the title does not read back:\n" + text);
    expect(kept(back[0], false) == kept(message, false),
           "the parameters do not read back:\n" + text + "\nsaved:" + describe(kept(message, false)) +
               "\nread back:" + describe(kept(back[0], false)));
    if (message.has(MessageFlags::Input))
        expect(kept(back[0], true) == kept(message, true), "the constants do not read back:\n" + text);
}

// One record of the editor's undo history as the harness saw it taken.
struct Record {
    QString kind;
    ParameterTree before, after;
    int selectedBefore = -1, selectedAfter = -1;
    bool binary = false; // the message type when it was taken
};

int selectedIndex(const ParameterTree &tree)
{
    return tree.selection() ? tree.displayIndex(*tree.selection()) : -1;
}

const char *const kDigitTexts[] = {"", "0", "5", "12", "999", "1000", "-1", "x", " 3", "07"};
const char *const kMultiplierTexts[] = {"", "1", "0.5", "2", "1e-3", "1,5", "abc", "1.23456789", "-0",
                                        "+2", "1e400", "nan", "0", "-2.5e7", "1.609344", "1.0000001",
                                        "123456789", "0.30000000000000004", "1.0000000000000002", "4e-320"};
const char *const kTitles[] = {"ABC", "NEW", "FIX", "A1B", "AB", "abc", "GGA", "XYZ", "US1", "ABCD", ""};

QString headerTextOf(int choice)
{
    switch (choice) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("GPUSR");
    case 2:
        return QStringLiteral("PAUX");
    case 3:
        return QString::fromUtf8("\u00c4\u00d6X");
    case 4:
        return QString::fromUtf8("\u20acX"); // not Latin-1
    case 5:
        return QStringLiteral("GP,X"); // the comma that separates header and title
    default:
        return QString(252, QLatin1Char('H')); // with the title over 254
    }
}

class Session {
public:
    Session(Script &script, MessageEditor &editor, Project &project, ScriptPrompter &prompter)
        : script_(script), editor_(editor), project_(project), prompter_(prompter)
    {
    }

    void open()
    {
        const auto &messages = project_.messages();
        const int choice = script_.pick(static_cast<int>(messages.size()) + 1);
        if (choice == static_cast<int>(messages.size()))
            project_.addNewMessage();
        else if (!project_.selectNode(TreeNode{messages[static_cast<std::size_t>(choice)].get()}))
            fail("the demo message could not be selected");
        startEditing();
    }

    // FUZZ_EDITOR_TRACE=1 prints every action and the tree after it, to
    // follow a failing input.
    void run()
    {
        static const bool trace = std::getenv("FUZZ_EDITOR_TRACE") != nullptr;
        while (script_.more()) {
            const int action = script_.pick(20);
            step(action);
            if (trace)
                std::fprintf(stderr, "action %d -> %s%s\n", action, prompter_.lastText.toLocal8Bit().constData(),
                             describe(tree()).c_str());
            prompter_.lastText.clear();
            checkAfterStep();
        }
    }

private:
    const ParameterTree &tree() const { return editor_.parameters(); }

    void startEditing()
    {
        project_.editMessageCommand();
        expect(editor_.editAllowed(), "Edit Message did not allow editing");
        // What the loaded tree keeps, later trees must keep too.
        checkIndexRules_ = indexRuleBroken(tree()).empty();
        checkMarks_ = marksDerived(tree());
        history_.clear();
        expect(editor_.undoStack().count() == 0, "showing a message left undo records");
    }

    // The user leaves an option field: what it holds goes to its element
    // (or is refused), as before any click elsewhere. A Multiplier field that
    // shows its element's number stores that very number again.
    void leaveOptionFields()
    {
        const MessageItem *item = tree().selectedItem();
        const bool showsOwn = item && editor_.isEnabled(MessageEditor::Control::Multiplier) &&
                              editor_.text(TextField::Multiplier).toStdString() == formatMultiplier(item->multiplier);
        const std::uint64_t own = item ? std::bit_cast<std::uint64_t>(item->multiplier) : 0;
        for (OptionField field : {OptionField::DigitsBefore, OptionField::DigitsAfter, OptionField::Multiplier})
            if (!editor_.commitOption(field))
                break;
        if (showsOwn && (tree().selectedItem() != item || std::bit_cast<std::uint64_t>(item->multiplier) != own))
            fail("leaving the Multiplier field changed the number it showed");
    }

    void step(int action)
    {
        QUndoStack &stack = editor_.undoStack();
        const int oldIndex = stack.index();
        const QUndoCommand *oldTop = oldIndex > 0 ? stack.command(oldIndex - 1) : nullptr;
        if (action <= 4 || action == 12 || action == 13)
            leaveOptionFields();
        const ParameterTree before = tree();
        const bool binaryBefore = editor_.binary();
        bool structural = false; // an add, remove or move that happened

        switch (action) {
        case 0: { // select a node (or nothing)
            const int count = tree().displayCount();
            const int index = script_.pick(count + 1);
            editor_.selectParameter(index == count ? std::nullopt : tree().pathAt(index));
            break;
        }
        case 1:
            structural = add();
            break;
        case 2:
        case 3:
        case 4: {
            const bool done = action == 2   ? editor_.removeParameter()
                              : action == 3 ? editor_.moveParameterUp()
                                            : editor_.moveParameterDown();
            if (!done)
                expect(tree() == before, "a refused remove or move changed the tree");
            structural = done;
            break;
        }
        case 5:
            editor_.setOptional(script_.byte() & 1);
            break;
        case 6:
            editor_.chooseMessageType(script_.byte() & 1 ? MessageEditor::MessageType::Binary
                                                         : MessageEditor::MessageType::Ascii);
            break;
        case 7:
            editor_.chooseHeaderKind(static_cast<MessageEditor::HeaderKind>(script_.pick(3)));
            break;
        case 8:
            editor_.chooseConversion(script_.pick(static_cast<int>(editor_.options().convertTo.size()) + 1));
            break;
        case 9:
            editor_.chooseFormat(script_.pick(static_cast<int>(editor_.options().formats.size()) + 1));
            break;
        case 10:
            editor_.setMandatorySign(script_.byte() & 1);
            break;
        case 11:
            typeOption();
            break;
        case 12:
            undo();
            return;
        case 13:
            redo();
            return;
        case 14:
            save();
            break;
        case 15:
            editor_.cancel();
            expect(!editor_.modified(), "Cancel left the form modified");
            startEditing();
            return;
        case 16:
            typeText();
            break;
        case 17:
            editor_.setAvailableMode(script_.byte() & 1 ? AvailableMode::List : AvailableMode::Tree);
            break;
        case 18:
            editor_.setParameterExpanded(script_.pick(static_cast<int>(tree().nodes().size())), script_.byte() & 1);
            break;
        default:
            editor_.setConfirmation(script_.byte() & 1);
            break;
        }

        if (structural && checkMarks_ == false)
            expect(marksDerived(tree()), "the group marks are not what recomputing gives");
        followHistory(oldIndex, oldTop, before, binaryBefore);
    }

    bool add()
    {
        const DataDictionary &dictionary = project_.dictionary();
        if (dictionary.empty())
            return false;
        auto it = dictionary.begin();
        std::advance(it, script_.pick(static_cast<int>(dictionary.size())));
        const DataField &field = *it;
        const AvailableNode *node = editor_.available().findField(field.identifier);
        expect(node && node->field == &field, "a data item missing from the available tree: " + field.identifier);
        editor_.selectAvailable(node);

        const ParameterTree before = tree();
        const int itemsBefore = before.itemCount();
        prompter_.lastText.clear();
        if (!editor_.addSelectedAvailable()) {
            expect(tree() == before, "a refused add changed the tree");
            if (prompter_.lastText == QLatin1String(refusals::listFull.data(), refusals::listFull.size()))
                expect(itemsBefore >= kMaxItems, "an add refused as over the limit below it");
            return false;
        }
        expect(itemsBefore < kMaxItems, "the add of item " + std::to_string(itemsBefore + 1) + " was taken");
        expect(tree().itemCount() == itemsBefore + 1, "an add did not add one item");
        expect(tree().itemCount() <= kMaxItems, "more than 100 items in the tree");
        const ParamNode *added = tree().selectedNode();
        expect(added && added->item && added->item->dataField == &field && added->item->name == field.identifier,
               "the new element is not selected");
        const NodePath at = *tree().selection();
        if (field.isCounter) {
            expect(!at.isMember() && added->children.size() == 1 && added->children.front().isPlaceholder(),
                   "a counter added not as the header of an empty group");
        } else if (field.maxIndex >= 2) {
            expect(at.isMember(), "an indexed element added at the top level");
        }
        // The new element itself keeps the rules even where the file did not.
        if (at.isMember() && field.maxIndex >= 2) {
            const ParamNode &group = tree().nodes()[static_cast<std::size_t>(at.top)];
            const DataField *header = group.item->dataField;
            expect(!header || header->group.value_or("") == field.group.value_or(""),
                   "an indexed element added to another group");
            int same = 0;
            for (const ParamNode &member : group.children)
                same += member.item && member.item->name == field.identifier;
            expect(same == 1, "an indexed element added twice to one group");
        }
        return true;
    }

    void typeOption()
    {
        const OptionField field = static_cast<OptionField>(script_.pick(3));
        const TextField text = field == OptionField::DigitsBefore  ? TextField::DigitsBefore
                               : field == OptionField::DigitsAfter ? TextField::DigitsAfter
                                                                   : TextField::Multiplier;
        const char *typed = field == OptionField::Multiplier
                                ? kMultiplierTexts[script_.pick(std::size(kMultiplierTexts))]
                                : kDigitTexts[script_.pick(std::size(kDigitTexts))];
        editor_.setText(text, QString::fromLatin1(typed));
        if (script_.byte() & 1)
            editor_.commitOption(field);
    }

    void typeText()
    {
        switch (script_.pick(3)) {
        case 0:
            editor_.setText(TextField::Title, QString::fromLatin1(kTitles[script_.pick(std::size(kTitles))]));
            break;
        case 1:
            editor_.setText(TextField::HeaderText, headerTextOf(script_.pick(7)));
            break;
        default:
            editor_.setText(TextField::Description,
                            script_.byte() & 1 ? QString::fromUtf8("d\u20ac") : QStringLiteral("desc"));
            break;
        }
    }

    void save()
    {
        MessageDef *message = editor_.currentMessage();
        expect(message != nullptr, "no message in edit mode");
        const MessageDef unsaved = *message;
        const bool wasModified = editor_.modified();
        const QString header = editor_.text(TextField::HeaderText);
        const QString title = editor_.text(TextField::Title);
        const bool ask = script_.byte() & 1;
        const std::optional<MessageDef> draft = editor_.draft();
        expect(draft.has_value() == (wasModified && message != nullptr), "a draft without edits, or none with them");
        const bool goOn = ask ? editor_.saveMessage(true) : editor_.saveCommand();
        const bool saved = goOn && wasModified && !editor_.modified();
        if (!saved) {
            expect(*message == unsaved, "a refused or declined save changed the message");
            return;
        }
        // The draft the status bar measures is what was stored (up to option
        // text not yet committed, which changes no name and no count).
        expect(draft->title() == message->title() && draft->itemCount() == message->itemCount(),
               "the draft is not the message Save Message stored");
        for (int i = 0; i < message->itemCount(); ++i)
            expect(draft->item(i).name == message->item(i).name && draft->item(i).itemFlags == message->item(i).itemFlags,
                   "the draft's parameters are not the stored ones");
        // The form's texts as they stood: a save that passes changes none.
        expect(editor_.text(TextField::Title) == title, "a save changed the title field");
        const QString stored = header.isEmpty() ? title : header + QLatin1Char(',') + title;
        checkSaved(*message, tree(), latin1(stored));
        // Shown again, the stored title splits into the same header and title.
        const qsizetype comma = stored.indexOf(QLatin1Char(','));
        expect((comma > 0 ? stored.left(comma) : QString()) == header &&
                   (comma > 0 ? stored.mid(comma + 1) : stored) == title,
               "the saved title " + latin1(stored) + " does not show again as header and title");
    }

    void undo()
    {
        QUndoStack &stack = editor_.undoStack();
        const int index = stack.index();
        const ParameterTree now = tree();
        editor_.undo();
        if (index == 0) {
            expect(tree() == now, "undo with an empty history changed the tree");
            return;
        }
        expect(stack.index() == index - 1, "undo did not step back one record");
        expect(editor_.modified(), "undo left the form unmodified");
        const Record &record = history_.at(static_cast<std::size_t>(index - 1));
        expectRestored(record, now, record.before, record.selectedBefore, "undo");
    }

    void redo()
    {
        QUndoStack &stack = editor_.undoStack();
        const int index = stack.index();
        const ParameterTree now = tree();
        editor_.redo();
        if (index == stack.count()) {
            expect(tree() == now, "redo with nothing to redo changed the tree");
            return;
        }
        expect(stack.index() == index + 1, "redo did not step forward one record");
        const Record &record = history_.at(static_cast<std::size_t>(index));
        expectRestored(record, now, record.after, record.selectedAfter, "redo");
    }

    void expectRestored(const Record &record, const ParameterTree &now, const ParameterTree &tree,
                        int selected, const char *what)
    {
        const std::string name = std::string(what) + " of " + record.kind.toStdString();
        if (record.kind == QLatin1String("Typing")) {
            expect(this->tree() == now, name + " changed the tree");
        } else if (record.kind == QLatin1String("Selection")) {
            ParameterTree expected = now;
            expected.select(now.pathAt(selected));
            expect(sameShape(this->tree(), expected), name + " did not select the node it had");
        } else if (record.binary == editor_.binary()) {
            failingTree = &tree;
            expect(this->tree() == tree, name + " did not give back the tree it kept");
            failingTree = nullptr;
        } else {
            // Across a change of the message type the structure comes back,
            // with the conversions of the coding the message has now.
            expect(sameShape(this->tree(), tree), name + " did not give back the tree it kept");
            const bool binary = editor_.binary();
            this->tree().forEachItem([&](const MessageItem &item) {
                const bool takes = item.dataField && !item.dataField->isCounter && !item.has(ItemFlags::Constant);
                const int expected = !takes ? -1
                                     : binary ? defaultBinaryConversion(item.dataField->type)
                                              : defaultAsciiConversion(item.dataField->type);
                expect(item.conversion == expected, name + " left " + item.name + " a conversion of the other coding");
            });
        }
    }

    // Mirrors the records the editor took in this step.
    void followHistory(int oldIndex, const QUndoCommand *oldTop, const ParameterTree &before, bool binaryBefore)
    {
        const QUndoStack &stack = editor_.undoStack();
        const QUndoCommand *top = stack.index() > 0 ? stack.command(stack.index() - 1) : nullptr;
        if (top == oldTop && stack.index() == oldIndex) {
            expect(static_cast<int>(history_.size()) == stack.count(), "the undo history changed without a record");
            return;
        }
        expect(stack.index() == stack.count(), "a new record is not the newest");
        history_.resize(static_cast<std::size_t>(oldIndex));
        history_.push_back({top->text(), before, tree(), selectedIndex(before), selectedIndex(tree()), binaryBefore});
        if (static_cast<int>(history_.size()) > stack.count())
            history_.erase(history_.begin()); // the oldest dropped at the limit
        expect(static_cast<int>(history_.size()) == stack.count(), "more than one undo record for one action");
        expect(stack.count() <= 100, "more than 100 undo records");
    }

    void checkAfterStep()
    {
        failingTree = &tree();
        checkShape(tree());
        if (checkIndexRules_) {
            const std::string broken = indexRuleBroken(tree());
            expect(broken.empty(), broken);
        }
        if (checkMarks_)
            expect(marksDerived(tree()), "the group marks are not what recomputing gives");
        expect(editor_.editAllowed(), "edit mode was left");
        expect(editor_.formatLine() == messageFormatLine(latin1(editor_.text(TextField::HeaderText)),
                                                         latin1(editor_.text(TextField::Title)), editor_.binary(),
                                                         tree()),
               "the format line " + editor_.formatLine() + " is not the form's");
        failingTree = nullptr;
    }

    Script &script_;
    MessageEditor &editor_;
    Project &project_;
    ScriptPrompter &prompter_;
    bool checkIndexRules_ = false;
    bool checkMarks_ = false;
    std::vector<Record> history_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    demoProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script script(data, size);
    ScriptPrompter prompter(script);
    NoFrame frame;
    NoClipboard clipboard;
    WarningLog log;
    MemoryHeaderStore headers;
    EditedProject edited(prompter, frame, clipboard, log, headers);
    MessageEditor &editor = edited.editor;
    Project &project = edited.project;
    editor.loadRememberedHeaders();
    if (project.openProject(demoProject()) != OpenResult::Opened)
        fail("the demo project did not open");

    prompter.answering = true;
    Session session(script, editor, project, prompter);
    session.open();
    session.run();
    return 0;
}
