// The project's files: New, Open, Save, Save As, the save question, the data
// file and the titles file.

#include "BlockReader.h"
#include "DataFileReader.h"
#include "FileChoosers.h"
#include "FileReplace.h"
#include "MessageFileReader.h"
#include "MessageWriter.h"
#include "PathRules.h"
#include "PrivateProfile.h"
#include "Project.h"
#include "ProjectTexts.h"
#include "TextScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rvf {

namespace {

std::string bytesOf(const QString &path) { return QFile::encodeName(path).toStdString(); }

// A path in a warning line, with the platform's separators.
std::string shownBytes(const QString &path) { return bytesOf(displayPath(path)); }

const QByteArray kMdfSection = QByteArrayLiteral("MDF File");
const QByteArray kDataSection = QByteArrayLiteral("DATA File");
const QByteArray kFilenameKey = QByteArrayLiteral("Filename");

} // namespace

Project::Project(Prompter &prompter, EditorLink &editor, Clipboard &clipboard, MainFrameLink &frame, WarningLog &log)
    : prompter_(prompter), editor_(editor), clipboard_(clipboard), frame_(frame), log_(log),
      dictionary_(std::make_unique<DataDictionary>())
{
    context_.log = &log_;
}

Project::~Project() = default;

QString Project::dataFilePath() const { return absolutePath(projectDir_, dataFileName_); }

QString Project::mainWindowTitle() const
{
    return texts::windowTitle().arg(displayPath(projectPath_), displayPath(dataFileName_));
}

void Project::setMessageFileName(const QString &name)
{
    messageFileName_ = name;
    context_.messageFileName = shownBytes(name);
}

void Project::setDataFileName(const QString &name)
{
    dataFileName_ = name;
    context_.dataFileName = shownBytes(name);
}

// --- the save question -----------------------------------------------------

Project::SaveAnswer Project::askToSave()
{
    // The form's edits first: stored, they make the project modified and so
    // reach the question below; refused, the command stops.
    if (askEditorToSave() == EditorSave::Refused)
        return SaveAnswer::Stop;
    if (!modified_ || projectPath_.isEmpty())
        return SaveAnswer::Proceed;
    switch (prompter_.ask(texts::saveQuestion().arg(displayPath(projectPath_)), ButtonSet::YesNoCancel)) {
    case Button::Yes:
        return saveProject() ? SaveAnswer::Proceed : SaveAnswer::Stop;
    case Button::No:
        return SaveAnswer::Proceed;
    default:
        return SaveAnswer::Stop;
    }
}

bool Project::saveModified() { return askToSave() == SaveAnswer::Proceed; }

// --- file choosers -----------------------------------------------------------

QString Project::chooserStart(const QString &folder) const
{
    if (!folder.isEmpty())
        return folder;
    return projectDir_.isEmpty() ? chooserFolder_.lastUsed() : QDir::cleanPath(resolvePath(projectDir_));
}

std::optional<QString> Project::chooseFile(FileChooser chooser, const QString &folder)
{
    chooser.folder = chooserStart(folder);
    std::optional<QString> chosen = prompter_.chooseFile(chooser);
    if (chosen)
        chooserFolder_.remember(*chosen);
    return chosen;
}

std::optional<QString> Project::chooseSaveFile(FileChooser chooser, const QString &folder)
{
    chooser.folder = chooserStart(folder);
    std::optional<QString> chosen = choosers::chooseSaveFile(prompter_, chooser);
    if (chosen)
        chooserFolder_.remember(*chosen);
    return chosen;
}

// --- New and Open ------------------------------------------------------------

void Project::newProject()
{
    if (askToSave() == SaveAnswer::Stop)
        return;
    const auto chosen = chooseSaveFile(choosers::newProject());
    if (!chosen)
        return;
    // The data file is looked for beside the project being made.
    const auto dataPath = chooseFile(choosers::dataFile(), QFileInfo(*chosen).absolutePath());
    // Cancelling the data file abandons New as a whole, so the open project
    // keeps its own paths rather than being saved under the new name later.
    if (!dataPath)
        return;
    projectPath_ = *chosen;
    projectDir_ = directoryOf(*chosen);
    setMessageFileName(fileTitle(*chosen) + QLatin1String(".mdf"));
    setDataFileName(relativePath(projectDir_, *dataPath));
    openProject();
    checkParameters();
    for (int command : {ID_FILE_SAVE, ID_EDIT_SELECT_ALL, ID_FILE_SAVE_AS, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CUT,
                        ID_ADD_NEW_MESSAGE})
        enable(command, true);
    enable(ID_EDIT_MESSAGE, false);
    enable(ID_UPLOAD, false);
}

void Project::openProjectCommand()
{
    if (askToSave() == SaveAnswer::Stop)
        return;
    if (const auto chosen = chooseFile(choosers::openProject()))
        openProject(*chosen); // an early stop keeps the open project and its path
}

void Project::openRecentProject(int index)
{
    if (index < 0 || index >= recent_.paths().size())
        return;
    // A failed save stops here too: opening the other project would drop the
    // changes that could not be saved.
    if (askToSave() == SaveAnswer::Stop)
        return;
    openProject(recent_.paths().at(index));
}

QString Project::readProjectEntry(const char *section)
{
    const auto value = PrivateProfile::read(projectPath_, QByteArray(section), kFilenameKey);
    if (!value || value->isEmpty()) {
        reportError(context_, ErrorCode::FileReading, FileKind::ProjectFile, shownBytes(projectPath_));
        return QString();
    }
    return QFile::decodeName(*value);
}

void Project::commonOpenSteps(std::size_t firstLineOfProject)
{
    // The warning window starts with the new project's own lines (those its
    // data file has reported already), not the previous project's.
    log_.dropLinesBefore(firstLineOfProject);
    clearSnapshot();
    updateWindowTitle();
    clearTree();
    messages_.clear();
    insertRoot();
    editor_.showMessage(nullptr);
    editedNode_ = nullptr;
    // No message links into a replaced dictionary any longer.
    retiredDictionaries_.clear();
}

OpenResult Project::openProject(const QString &path)
{
    if (!readInputFile(resolvePath(path))) {
        prompter_.notify(texts::unableToOpenFile().arg(displayPath(path)));
        return OpenResult::NotOpened;
    }
    const QString oldPath = projectPath_, oldDir = projectDir_, oldData = dataFileName_;
    const std::size_t firstLine = log_.lines().size();
    projectPath_ = path;
    projectDir_ = directoryOf(path);
    setDataFileName(readProjectEntry("DATA File"));
    if (loadDataFile(dataFilePath()) == LoadResult::Cancelled) {
        projectPath_ = oldPath;
        projectDir_ = oldDir;
        setDataFileName(oldData);
        return OpenResult::NotOpened;
    }
    commonOpenSteps(firstLine);
    setMessageFileName(readProjectEntry("MDF File"));

    if (auto reader = BlockReader::open(bytesOf(resolvePath(messageFilePath())))) {
        for (MessageDef &message : readMessages(*reader, context_)) {
            auto entry = std::make_unique<MessageEntry>();
            entry->def = std::move(message);
            appendMessage(std::move(entry), false);
        }
    } else {
        prompter_.notify(texts::unableToOpenFile().arg(displayPath(messageFilePath())));
    }
    checkParameters();
    for (int command : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_MESSAGE, ID_EDIT_SELECT_ALL, ID_ATTACH_DATA_FILE,
                        ID_EDIT_PASTE, ID_ADD_NEW_MESSAGE})
        enable(command, true);
    if (!nodes_.empty())
        enable(ID_UPLOAD, true);
    sortNodes();
    rootExpanded_ = true;
    recent_.add(projectPath_);
    modified_ = false;
    return OpenResult::Opened;
}

void Project::openProject()
{
    const std::size_t firstLine = log_.lines().size();
    loadDataFile(dataFilePath());
    commonOpenSteps(firstLine);
    sortNodes();
    rootExpanded_ = true;
    modified_ = true;
}

// --- Save and Save As --------------------------------------------------------

std::vector<const MessageDef *> Project::messageDefs() const
{
    std::vector<const MessageDef *> defs;
    defs.reserve(messages_.size());
    for (const auto &entry : messages_)
        defs.push_back(&entry->def);
    return defs;
}

std::string Project::messageFileText() const
{
    std::vector<MessageDef> copies;
    copies.reserve(messages_.size());
    for (const auto &entry : messages_)
        copies.push_back(entry->def);
    return writeMessageDefs(copies);
}

bool Project::writeProjectEntries()
{
    bool written = true;
    const std::pair<QByteArray, QString> entries[] = {{kMdfSection, messageFileName_}, {kDataSection, dataFileName_}};
    for (const auto &[section, value] : entries)
        if (!PrivateProfile::write(projectPath_, section, kFilenameKey, QFile::encodeName(value))) {
            reportError(context_, ErrorCode::FileWriting, FileKind::ProjectFile, shownBytes(projectPath_));
            written = false;
        }
    return written;
}

bool Project::writeMessageFile()
{
    // Written atomically: a failure leaves the previous file as it was.
    // Unbuffered, because a buffered QSaveFile takes a short write at commit
    // time for success; unbuffered, every write reports what really went.
    QSaveFile file(resolvePath(messageFilePath()));
    if (openForReplacing(file)) {
        reportError(context_, ErrorCode::FileWriting, FileKind::ProjectFile, shownBytes(messageFilePath()));
        prompter_.notify(texts::unableToOpenFileNoName());
        return false;
    }
    const ByteSink sink = [&file](const char *data, std::size_t size) -> std::size_t {
        const qint64 written = file.write(data, static_cast<qint64>(size));
        return written < 0 ? 0 : static_cast<std::size_t>(written);
    };
    std::string text;
    for (const auto &entry : messages_) {
        writeMessageDef(entry->def, text);
        if (!writeRenderedText(sink, text, context_)) {
            file.cancelWriting();
            prompter_.notify(texts::unableToOpenFileNoName());
            return false;
        }
    }
    if (!file.commit()) {
        reportError(context_, ErrorCode::FileWriting, FileKind::MessageFile);
        prompter_.notify(texts::unableToOpenFileNoName());
        return false;
    }
    return true;
}

bool Project::saveProject()
{
    if (!showSelectedInEditor())
        return false;
    const bool entriesWritten = writeProjectEntries();
    if (!writeMessageFile())
        return false;
    // Without its project file the project is not saved: nothing may say it
    // is, or the next exit would drop the changes without a question.
    if (!entriesWritten) {
        prompter_.notify(texts::unableToOpenFile().arg(displayPath(projectPath_)));
        return false;
    }
    modified_ = false;
    if (editor_.currentMessage())
        editor_.leaveEditMode();
    recent_.add(projectPath_);
    return true;
}

void Project::saveProjectAs()
{
    // Asked before the chooser: once the paths name the new file, a refusal
    // would leave the project pointing at a file that was never written.
    if (askEditorToSave() == EditorSave::Refused)
        return;
    const auto chosen = chooseSaveFile(choosers::saveProjectAs());
    if (!chosen)
        return;
    QString dataPath = dataFilePath();
    if (!dataFileName_.isEmpty())
        dataPath = QDir::cleanPath(resolvePath(dataPath));
    const QString oldProjectPath = projectPath_, oldProjectDir = projectDir_;
    const QString oldDataFileName = dataFileName_, oldMessageFileName = messageFileName_;
    projectPath_ = *chosen;
    projectDir_ = directoryOf(*chosen);
    setDataFileName(relativePath(projectDir_, dataPath));
    setMessageFileName(fileTitle(*chosen) + QLatin1String(".mdf"));
    // A project that could not be saved there stays the one it was, so that
    // Save and the title name a file that exists.
    if (!saveProject()) {
        projectPath_ = oldProjectPath;
        projectDir_ = oldProjectDir;
        setDataFileName(oldDataFileName);
        setMessageFileName(oldMessageFileName);
    }
    updateWindowTitle();
}

// --- titles ------------------------------------------------------------------

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view bareTitle(std::string_view title)
{
    const std::size_t comma = title.find(',');
    return comma == std::string_view::npos ? title : title.substr(comma + 1);
}

} // namespace

MessageEntry *Project::findMessage(std::string_view title) const
{
    for (const auto &entry : messages_)
        if (entry->def.title() == title)
            return entry.get();
    return nullptr;
}

bool Project::isTitleUnique(std::string_view title, const MessageDef *except) const
{
    for (const auto &entry : messages_)
        if (&entry->def != except && equalIgnoringCase(bareTitle(entry->def.title()), title))
            return false;
    return true;
}

bool Project::isBuiltInTitle(std::string_view title) const
{
    for (const std::string &builtIn : builtInTitles_)
        if (equalIgnoringCase(builtIn, title))
            return true;
    return false;
}

// --- data file and titles file ------------------------------------------------

void Project::retireDictionary()
{
    retiredDictionaries_.push_back(std::move(dictionary_));
    dictionary_ = std::make_unique<DataDictionary>();
}

bool Project::loadTitles(const QString &path)
{
    const auto bytes = readInputFile(resolvePath(path));
    if (!bytes)
        return false;
    builtInTitles_.clear();
    std::string_view rest(*bytes);
    std::string title;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (!compactText(title, line).empty())
            builtInTitles_.push_back(title);
    }
    return true;
}

void Project::loadDictionaryFrom(const QString &path, DataDictionary &dictionary)
{
    if (auto reader = BlockReader::open(bytesOf(resolvePath(path))))
        loadDataDictionary(*reader, dictionary, context_);
}

LoadResult Project::loadDataFile(const QString &pathIn)
{
    QString path = pathIn;
    auto bytes = readInputFile(resolvePath(path));
    if (!bytes) {
        reportError(context_, ErrorCode::FileOpening, FileKind::ProjectFile, shownBytes(path));
        switch (prompter_.ask(texts::cantFindDataFile().arg(displayPath(path)), ButtonSet::YesNoCancel)) {
        case Button::No:
            retireDictionary();
            editor_.rebuildAvailableTree();
            return LoadResult::Declined;
        case Button::Yes: {
            // Cancelling the chooser, or a file that cannot be opened, counts
            // as Cancel: nothing changes and the user can try again.
            const auto chosen = chooseFile(choosers::dataFile());
            if (!chosen)
                return LoadResult::Cancelled;
            bytes = readInputFile(resolvePath(*chosen));
            if (!bytes) {
                prompter_.notify(texts::cantOpenFile().arg(displayPath(*chosen)));
                return LoadResult::Cancelled;
            }
            path = *chosen;
            setDataFileName(relativePath(projectDir_, path));
            if (!PrivateProfile::write(projectPath_, kDataSection, kFilenameKey, QFile::encodeName(dataFileName_)))
                reportError(context_, ErrorCode::FileWriting, FileKind::ProjectFile, shownBytes(projectPath_));
            break;
        }
        default:
            return LoadResult::Cancelled;
        }
    }
    const QString titles = titlesFilePath(path);
    if (!loadTitles(titles)) {
        reportError(context_, ErrorCode::FileOpening, FileKind::ProjectFile, shownBytes(titles));
        prompter_.notify(texts::cantFindTitlesFile().arg(displayPath(titles)));
        return LoadResult::Cancelled;
    }
    retireDictionary();
    BlockReader reader(std::move(*bytes));
    loadDataDictionary(reader, *dictionary_, context_);
    editor_.rebuildAvailableTree();
    return LoadResult::Loaded;
}

void Project::attachDataFile()
{
    if (projectPath_.isEmpty())
        return;
    if (askToSave() == SaveAnswer::Stop)
        return;
    QString chosen;
    for (;;) {
        const auto path = chooseFile(choosers::dataFile());
        if (!path)
            return;
        if (readInputFile(resolvePath(*path))) {
            chosen = *path;
            break;
        }
        prompter_.notify(texts::cantOpenFile().arg(displayPath(*path)));
    }
    // The warnings of the new file name it, not the file it replaces.
    const QString oldDataFileName = dataFileName_;
    setDataFileName(relativePath(projectDir_, chosen));
    {
        DataDictionary candidate;
        loadDictionaryFrom(chosen, candidate);
        std::vector<MessageEntry *> lacking;
        if (!findMessagesWithoutData(candidate, lacking)) {
            if (!confirmDropMessages(lacking)) {
                setDataFileName(oldDataFileName);
                return;
            }
            for (const auto &entry : messages_)
                entry->selected = false;
            for (MessageEntry *entry : lacking)
                entry->selected = true;
            deleteSelected();
        }
    }
    clearSnapshot();
    loadDataFile(chosen);
    relinkToDictionary();
    setDataFileName(relativePath(projectDir_, chosen));
    updateWindowTitle();
    modified_ = true;
}

void Project::relinkToDictionary()
{
    // Every remaining item has its data item in the new file (the others were
    // deleted above), so the labels, the format line and the print text name
    // the new items at once rather than after the next check.
    for (const auto &entry : messages_)
        for (int i = 0; i < entry->def.itemCount(); ++i)
            if (const DataField *field = dictionary_->find(entry->def.item(i).name))
                entry->def.item(i).dataField = field;
    if (MessageDef *shown = editor_.currentMessage())
        editor_.showMessage(shown);
}

} // namespace rvf
