// Any bytes as clipboard text pasted into a project whose data file is the
// demo's. The first byte is a script: whether the new title dialog is
// cancelled or answered, whether a second paste, a copy and paste of all
// messages, and an undo follow. The rest is the clipboard text.
//
// What must hold after every step: one tree node per message, every message
// titled, bare titles unique (without regard to case), every parameter linked
// to a data item of the dictionary; an undo gives back the messages as they
// were before the last paste, and is refused only when there were none.

#include "HeadlessLinks.h"
#include "Project.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using namespace rvf;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_paste: %s\n", what);
    std::abort();
}

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter(bool cancelTitles, std::string letters) : cancelTitles_(cancelTitles), letters_(std::move(letters)) {}

    Button ask(const QString &, ButtonSet buttons) override
    {
        return unattendedAnswer(buttons);
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    // Types a few titles made of the script's letters; the dialog keeps asking
    // while the validator refuses, as the real one does, and gives up (Cancel)
    // after a few tries.
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &validate) override
    {
        if (cancelTitles_)
            return std::nullopt;
        for (int attempt = 0; attempt < 4; ++attempt) {
            QString typed;
            for (int i = 0; i < 3; ++i) {
                const unsigned char c =
                    letters_.empty() ? 0 : static_cast<unsigned char>(letters_[next_++ % letters_.size()]);
                typed += QChar(c % 3 == 0 ? '1' : 'A' + c % 26); // now and then a refused title
            }
            if (!validate(typed))
                return typed.toUpper();
        }
        return std::nullopt;
    }

private:
    bool cancelTitles_;
    std::string letters_;
    std::size_t next_ = 0;
};

class TextClipboard : public Clipboard {
public:
    std::optional<std::string> text() const override { return text_; }
    void setText(const std::string &bytes) override { text_ = bytes; }

private:
    std::string text_;
};

std::string bare(const std::string &title)
{
    const std::size_t comma = title.find(',');
    return QByteArray::fromStdString(comma == std::string::npos ? title : title.substr(comma + 1)).toUpper().toStdString();
}

void checkProject(const Project &project)
{
    if (project.nodes().size() != project.messages().size())
        fail("tree nodes and messages disagree");
    std::set<std::string> titles;
    for (const auto &entry : project.messages()) {
        if (entry->def.title().empty())
            fail("a message without title");
        if (!titles.insert(bare(entry->def.title())).second)
            fail("two messages with the same title");
        for (const MessageItem &item : entry->def.items())
            if (!item.dataField || project.dictionary().find(item.name) != item.dataField)
                fail("a parameter without its data item");
    }
}

std::vector<MessageDef> messagesOf(const Project &project)
{
    std::vector<MessageDef> out;
    for (const auto &entry : project.messages())
        out.push_back(entry->def);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned script = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    ScriptedPrompter prompter((script & 1) != 0, text.substr(0, 16));
    NoEditor editor;
    TextClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    Project project(prompter, editor, clipboard, frame, log);
    if (project.loadDataFile(QStringLiteral(RVF_EXAMPLES_DIR "/demo/demo.rdf")) != LoadResult::Loaded)
        fail("the demo data file did not load");
    project.selectNode(TreeNode{nullptr}); // the caret on the root, so that a paste can be undone

    clipboard.setText(text);
    project.pasteCommand();
    checkProject(project);

    if (script & 2) {
        project.pasteCommand();
        checkProject(project);
    }
    if (script & 4) {
        project.selectAllCommand();
        project.copyCommand();
        project.pasteCommand();
        checkProject(project);
    }
    if (script & 8) {
        const std::vector<MessageDef> before = messagesOf(project);
        project.pasteCommand();
        checkProject(project);
        // The caret stays on a node through the pastes, so the paste took a
        // copy of the list; only a copy of no messages at all is an empty
        // snapshot, which undo refuses.
        const bool undone = project.undoCommand();
        if (!undone && !before.empty())
            fail("undo was refused right after a paste");
        if (undone && messagesOf(project) != before)
            fail("undo did not give back the messages before the paste");
        checkProject(project);
    }
    return 0;
}
