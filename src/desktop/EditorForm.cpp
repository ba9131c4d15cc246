/*
 * Lays out the message editor as a scrolling page and keeps it in step with a MessageEditor in
 * both directions. User actions go straight to editor methods. The editor answers with
 * stateChanged, tree resets and focus requests, and `sync` rewrites every text, list, check and
 * enabled state from the editor's state. The `syncing_` flag is raised while the form writes its
 * own widgets, so the signals those writes fire are not sent back to the editor as user edits. Two
 * tree models show the editor's parameters and its available data items. The constructor builds
 * the widgets, connects them, fills the available tree and then runs a first sync.
 */
#include "EditorForm.h"

#include "AvailableTreeModel.h"
#include "ParameterTreeModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <QVBoxLayout>

namespace rvf {

using Control = MessageEditor::Control;
using TextField = MessageEditor::TextField;

namespace {

// A line edit whose Undo and Redo keys reach the window's commands: the
// form's undo history is the editor's, and a field must not undo behind its
// back.
class FormLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // QLineEdit's own handling would claim the Undo and Redo keys as a shortcut override. Ignoring
    // the event and returning true without passing it on leaves these keys to the window's
    // shortcuts.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
                event->ignore();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // If an Undo or Redo key still arrives as a key press, it is ignored so that it goes to
        // the parent instead of running the field's own undo.
        if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
            event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Message texts are bytes, one per character. Latin-1 maps each byte to exactly one character, so
// lengths and positions match in both forms.
QString latin1(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Sets a field's text without moving the caret of a user who is typing in it.
void showText(QLineEdit *edit, const QString &text)
{
    // An unchanged text is left alone, which keeps the caret and the selection, because `setText`
    // would move the caret to the end.
    if (edit->text() == text)
        return;
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    // A caret at 8 in a field that is set to a 5-character text lands at 5.
    edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

// The items are replaced only when their texts differ from the wanted list, so an unchanged list
// is not cleared and refilled on each sync. The index is set either way, and -1 shows no item.
void fillCombo(QComboBox *combo, const QStringList &texts, int current)
{
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown.append(combo->itemText(i));
    if (shown != texts) {
        combo->clear();
        combo->addItems(texts);
    }
    combo->setCurrentIndex(current);
}

// The mnemonic in the label text, such as the T of "&Title:", moves the focus to the buddy widget.
QLabel *buddyLabel(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

EditorForm::EditorForm(MessageEditor &editor, QWidget *parent) : QScrollArea(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorForm"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The models must exist before `build`, which hands them to the tree views.
    parameterModel_ = new ParameterTreeModel(editor_, this);
    availableModel_ = new AvailableTreeModel(editor_.available(), this);
    build();
    connectModel();
    // The available tree is filled once here. After that, only the editor's availableTreeReset
    // signal rebuilds it.
    availableModel_->rebuild();
    sync();
}

EditorForm::~EditorForm() = default;

void EditorForm::build()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("editorPage"));
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    // Title, header, description, type.
    headerKind_ = named(new QComboBox, "headerKind");
    headerKind_->addItems({QString::fromLatin1(MessageEditor::kKelvornCaption),
                           QString::fromLatin1(MessageEditor::kOtherCaption)});
    headerText_ = named(new QComboBox, "headerText");
    headerText_->setEditable(true);
    // A FormLineEdit inside the combo box, so that the header text also leaves Undo and Redo to
    // the window.
    headerText_->setLineEdit(new FormLineEdit);
    // Typed texts are never added as items. The list holds only the texts the editor gives in
    // `sync`.
    headerText_->setInsertPolicy(QComboBox::NoInsert);
    // Completion would change what the user typed into a remembered text.
    headerText_->setCompleter(nullptr);
    headerText_->setMinimumContentsLength(10);
    title_ = named(new FormLineEdit, "title");
    title_->setMaximumWidth(80);
    description_ = named(new FormLineEdit, "description");
    messageType_ = named(new QComboBox, "messageType");
    messageType_->addItems({QStringLiteral("ASCII"), QStringLiteral("Binary")});

    auto *top = new QGridLayout;
    top->addWidget(buddyLabel(tr("&Header:"), headerKind_), 0, 0);
    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(headerKind_);
    headerRow->addWidget(headerText_, 1);
    headerRow->addSpacing(12);
    headerRow->addWidget(buddyLabel(tr("&Title:"), title_));
    headerRow->addWidget(title_);
    headerRow->addSpacing(12);
    headerRow->addWidget(buddyLabel(tr("&Message Type:"), messageType_));
    headerRow->addWidget(messageType_);
    top->addLayout(headerRow, 0, 1);
    top->addWidget(buddyLabel(tr("&Description:"), description_), 1, 0);
    top->addWidget(description_, 1, 1);

    // The parameter list with its buttons and the options of the selected element.
    parameterTree_ = named(new QTreeView, "parameterTree");
    parameterTree_->setModel(parameterModel_);
    parameterTree_->setHeaderHidden(true);
    parameterTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    parameterTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    parameterTree_->setMinimumHeight(180);
    // Wide enough for a group's header with its count, "... (max: 12)".
    parameterTree_->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    // Long labels scroll sideways instead of being cut short.
    parameterTree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    parameterTree_->header()->setStretchLastSection(false);
    up_ = named(new QPushButton(tr("&Up")), "up");
    down_ = named(new QPushButton(tr("Do&wn")), "down");
    remove_ = named(new QPushButton(tr("&Remove")), "remove");
    optional_ = named(new QCheckBox(tr("&Optional")), "optional");
    auto *buttons = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{up_, down_, remove_, optional_})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *parameterRow = new QHBoxLayout;
    parameterRow->addWidget(parameterTree_, 1);
    parameterRow->addLayout(buttons);

    convertTo_ = named(new QComboBox, "convertTo");
    format_ = named(new QComboBox, "format");
    digitsBefore_ = named(new FormLineEdit, "digitsBefore");
    digitsAfter_ = named(new FormLineEdit, "digitsAfter");
    // Up to three digits, and empty is allowed. "12" and "" pass, while "1234" and "1a" are
    // refused as they are typed.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
    for (QLineEdit *edit : {digitsBefore_, digitsAfter_}) {
        // Each validator is a child of its own edit and is deleted with it.
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
        edit->setMaximumWidth(50);
    }
    mandatorySign_ = named(new QCheckBox(tr("Mandatory Si&gn")), "mandatorySign");
    multiplier_ = named(new FormLineEdit, "multiplier");
    multiplier_->setMaximumWidth(110);
    auto *options = new QGridLayout;
    options->addWidget(buddyLabel(tr("Con&vert to:"), convertTo_), 0, 0);
    options->addWidget(convertTo_, 0, 1, 1, 3);
    options->addWidget(buddyLabel(tr("&Format:"), format_), 1, 0);
    options->addWidget(format_, 1, 1, 1, 3);
    options->addWidget(buddyLabel(tr("Max Digits &Before"), digitsBefore_), 2, 0);
    options->addWidget(digitsBefore_, 2, 1);
    options->addWidget(buddyLabel(tr("and &After"), digitsAfter_), 2, 2);
    options->addWidget(digitsAfter_, 2, 3);
    options->addWidget(mandatorySign_, 3, 0, 1, 2);
    options->addWidget(buddyLabel(tr("Mu&ltiplier:"), multiplier_), 4, 0);
    options->addWidget(multiplier_, 4, 1, 1, 3);
    options->setColumnStretch(1, 1);

    auto *parameterBox = new QGroupBox(tr("Message Variables"));
    auto *parameterLayout = new QVBoxLayout(parameterBox);
    parameterLayout->addLayout(parameterRow, 1);
    parameterLayout->addLayout(options);

    // The available data items.
    listMode_ = named(new QRadioButton(tr("L&ist")), "listMode");
    treeMode_ = named(new QRadioButton(tr("Tr&ee")), "treeMode");
    // The group makes the two modes exclusive. It is parented to the form because it is not a
    // widget.
    auto *modes = new QButtonGroup(this);
    modes->addButton(listMode_);
    modes->addButton(treeMode_);
    // The filter talks only to the available model, never to the editor, so it is a plain
    // QLineEdit with the field's own undo.
    filter_ = named(new QLineEdit, "availableFilter");
    filter_->setPlaceholderText(tr("Filter"));
    filter_->setToolTip(tr("Show only the data items whose name, identifier, description or group holds this text"));
    filter_->setClearButtonEnabled(true);
    availableTree_ = named(new QTreeView, "availableTree");
    availableTree_->setModel(availableModel_);
    availableTree_->setHeaderHidden(true);
    availableTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    availableTree_->setMinimumHeight(180);
    availableTree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    availableTree_->header()->setStretchLastSection(false);
    addToList_ = named(new QPushButton(tr("Add to &Parameter List")), "addToList");
    dataType_ = named(new QLabel, "dataType");
    dataDescription_ = named(new QLabel, "dataDescription");
    dataDescription_->setWordWrap(true);
    dataDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A fixed place of four lines, so that a longer description does not move
    // the button and the tree above it; the whole text is its tool tip.
    dataDescription_->setFixedHeight(fontMetrics().lineSpacing() * 4);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(listMode_);
    modeRow->addWidget(treeMode_);
    modeRow->addWidget(filter_, 1);
    auto *dataForm = new QFormLayout;
    dataForm->addRow(tr("Type:"), dataType_);
    dataForm->addRow(tr("Description:"), dataDescription_);
    auto *availableBox = new QGroupBox(tr("Available Variables"));
    auto *availableLayout = new QVBoxLayout(availableBox);
    availableLayout->addLayout(modeRow);
    availableLayout->addWidget(availableTree_, 1);
    availableLayout->addWidget(addToList_);
    availableLayout->addLayout(dataForm);

    auto *middle = new QHBoxLayout;
    middle->addWidget(parameterBox, 1);
    middle->addWidget(availableBox, 1);

    // The format line, the commands and the buttons.
    formatLine_ = named(new QLineEdit, "formatLine");
    // Read-only outputs written only by `sync`. As line edits they still scroll and allow
    // selecting their text.
    formatLine_->setReadOnly(true);
    sampleLine_ = named(new QLineEdit, "sampleLine");
    sampleLine_->setReadOnly(true);
    sampleLine_->setToolTip(tr("The sentence the receiver sends for this message, with sample values"));
    queryCommand_ = named(new FormLineEdit, "queryCommand");
    setCommand_ = named(new FormLineEdit, "setCommand");
    confirmation_ = named(new QCheckBox(tr("Request Con&firmation (ACK, NAK)")), "confirmation");
    save_ = named(new QPushButton(tr("&Save Message")), "saveMessage");
    cancel_ = named(new QPushButton(tr("&Cancel")), "cancel");
    auto *bottom = new QGridLayout;
    bottom->addWidget(new QLabel(tr("Message format:")), 0, 0);
    bottom->addWidget(formatLine_, 0, 1, 1, 3);
    bottom->addWidget(new QLabel(tr("Sample:")), 1, 0);
    bottom->addWidget(sampleLine_, 1, 1, 1, 3);
    bottom->addWidget(buddyLabel(tr("Query Command"), queryCommand_), 2, 0);
    bottom->addWidget(queryCommand_, 2, 1);
    bottom->addWidget(buddyLabel(tr("Set Command"), setCommand_), 2, 2);
    bottom->addWidget(setCommand_, 2, 3);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(confirmation_);
    buttonRow->addStretch();
    buttonRow->addWidget(save_);
    buttonRow->addWidget(cancel_);
    bottom->addLayout(buttonRow, 3, 0, 1, 4);
    bottom->setColumnStretch(1, 1);
    bottom->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    // With widgetResizable set, the page stretches to the viewport and scrolls when the viewport
    // is smaller than the page.
    setWidget(page);
}

void EditorForm::bindText(QLineEdit *edit, TextField field)
{
    // `textChanged` fires for typing and for `setText` alike, so the writes made during a sync are
    // skipped through `syncing_`. The selection range goes to the editor together with the new
    // text.
    connect(edit, &QLineEdit::textChanged, this, [this, edit, field](const QString &text) {
        if (syncing_)
            return;
        editor_.setText(field, text, edit->selectionStart(), edit->selectionEnd());
        // Capitals forced by the model come back into the field at once.
        syncing_ = true;
        // `syncing_` is raised so that this corrective `setText` does not enter the handler again.
        showText(edit, editor_.text(field));
        syncing_ = false;
    });
}

void EditorForm::bindOption(QLineEdit *edit, TextField field, OptionField option)
{
    bindText(edit, field);
    // `editingFinished` comes on Return or when the field loses focus. A field that is disabled at
    // that moment commits nothing.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, option] {
        if (syncing_ || !edit->isEnabled())
            return;
        editor_.commitOption(option);
    });
}

void EditorForm::connectModel()
{
    bindText(title_, TextField::Title);
    bindText(description_, TextField::Description);
    bindText(headerText_->lineEdit(), TextField::HeaderText);
    bindText(queryCommand_, TextField::QueryCommand);
    bindText(setCommand_, TextField::SetCommand);
    bindOption(digitsBefore_, TextField::DigitsBefore, OptionField::DigitsBefore);
    bindOption(digitsAfter_, TextField::DigitsAfter, OptionField::DigitsAfter);
    bindOption(multiplier_, TextField::Multiplier, OptionField::Multiplier);

    // `activated` is emitted only for a user's choice, not for `setCurrentIndex` in `sync`, so
    // these combo handlers need no `syncing_` check.
    connect(headerKind_, &QComboBox::activated, this, [this](int index) {
        // Index 0 is the first item added in `build`, the Kelvorn caption.
        editor_.chooseHeaderKind(index == 0 ? MessageEditor::HeaderKind::Kelvorn : MessageEditor::HeaderKind::Other);
    });
    // Choosing a remembered header text sends it whole, without a selection range.
    connect(headerText_, &QComboBox::activated, this, [this](int index) {
        editor_.setText(TextField::HeaderText, headerText_->itemText(index));
    });
    connect(messageType_, &QComboBox::activated, this, [this](int index) {
        // Index 1 is Binary, following the item order in `build`.
        editor_.chooseMessageType(index == 1 ? MessageEditor::MessageType::Binary : MessageEditor::MessageType::Ascii);
    });
    // `clicked`, unlike `toggled`, is not emitted by `setChecked`, so the check-box updates made
    // in `sync` stay out of the editor.
    connect(confirmation_, &QCheckBox::clicked, this, [this](bool on) { editor_.setConfirmation(on); });
    connect(up_, &QPushButton::clicked, this, [this] { editor_.moveParameterUp(); });
    connect(down_, &QPushButton::clicked, this, [this] { editor_.moveParameterDown(); });
    connect(remove_, &QPushButton::clicked, this, [this] { editor_.removeParameter(); });
    connect(optional_, &QCheckBox::clicked, this, [this](bool on) { editor_.setOptional(on); });
    connect(convertTo_, &QComboBox::activated, this, [this](int index) { editor_.chooseConversion(index); });
    connect(format_, &QComboBox::activated, this, [this](int index) { editor_.chooseFormat(index); });
    connect(mandatorySign_, &QCheckBox::clicked, this, [this](bool on) { editor_.setMandatorySign(on); });
    connect(save_, &QPushButton::clicked, this, [this] { editor_.saveCommand(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { editor_.cancel(); });
    connect(listMode_, &QRadioButton::clicked, this, [this] { editor_.setAvailableMode(AvailableMode::List); });
    connect(treeMode_, &QRadioButton::clicked, this, [this] { editor_.setAvailableMode(AvailableMode::Tree); });
    connect(addToList_, &QPushButton::clicked, this, [this] { editor_.addSelectedAvailable(); });
    // Filtering stays inside the view's model. Any non-empty filter opens every folder, so matches
    // deep in the tree are visible without clicking.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString &text) {
        availableModel_->setFilter(text);
        if (!text.isEmpty())
            availableTree_->expandAll();
    });

    // `setCurrentIndex` in `syncParameterSelection` fires this signal too, and `parameterSelected`
    // ignores it because `syncing_` is raised there.
    connect(parameterTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { parameterSelected(); });
    // A click on the selected element, or the focus coming back to the list,
    // shows the element again (the selection does not change then).
    connect(parameterTree_, &QAbstractItemView::pressed, this, [this] {
        if (!syncing_)
            editor_.showSelectedElementAgain();
    });
    // FocusIn on the parameter tree is handled in `eventFilter` below.
    parameterTree_->installEventFilter(this);
    // Expansion is stored in the editor per top-level row, taken from `pathOf(index).top`, so
    // `restoreExpansion` can apply it again after a reset. `syncing_` skips the changes that
    // `restoreExpansion` makes itself.
    connect(parameterTree_, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!syncing_)
            editor_.setParameterExpanded(parameterModel_->pathOf(index).top, true);
    });
    connect(parameterTree_, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!syncing_)
            editor_.setParameterExpanded(parameterModel_->pathOf(index).top, false);
    });
    connect(availableTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { availableSelected(); });
    connect(availableTree_, &QAbstractItemView::pressed, this, [this] { availableSelected(); });
    // A double click adds an item at once. It selects first and then adds, because
    // `addSelectedAvailable` works on the editor's selection. Folders are left to the tree's own
    // expanding.
    connect(availableTree_, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        const AvailableNode *node = availableModel_->node(index);
        if (!node || node->isFolder())
            return;
        editor_.selectAvailable(node);
        editor_.addSelectedAvailable();
    });

    // Any state change rewrites the whole form from the editor.
    connect(&editor_, &MessageEditor::stateChanged, this, [this] { sync(); });
    // A model reset leaves the view without expansion or a current row. Both are put back from the
    // editor, the expansion first.
    connect(&editor_, &MessageEditor::parameterTreeReset, this, [this] {
        restoreExpansion();
        syncParameterSelection();
    });
    connect(&editor_, &MessageEditor::availableTreeReset, this, [this] { availableModel_->rebuild(); });
    // The editor chooses which control takes the focus, and which range of its text to select.
    connect(&editor_, &MessageEditor::focusRequested, this,
            [this](Control control, int start, int end) { focusControl(control, start, end); });
}

bool EditorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus coming back to the tree, by Tab or by a click, shows its selected element again. The
    // event is not consumed and goes on to the base class.
    if (watched == parameterTree_ && event->type() == QEvent::FocusIn && !syncing_)
        editor_.showSelectedElementAgain();
    return QScrollArea::eventFilter(watched, event);
}

void EditorForm::parameterSelected()
{
    if (syncing_)
        return;
    const QModelIndex current = parameterTree_->currentIndex();
    // An invalid current index, as after the selection has been cleared, is passed on as nullopt:
    // no element is selected.
    const std::optional<NodePath> path =
        current.isValid() ? std::optional<NodePath>(parameterModel_->pathOf(current)) : std::nullopt;
    // A refused change (a value the option field cannot take) puts the
    // selection back where the editor keeps it.
    if (!editor_.selectParameter(path))
        syncParameterSelection();
}

void EditorForm::availableSelected()
{
    if (syncing_)
        return;
    // The model turns the current index into its node, which goes to the editor unchanged.
    editor_.selectAvailable(availableModel_->node(availableTree_->currentIndex()));
}

void EditorForm::restoreExpansion()
{
    // Only top-level rows are visited, since the editor keeps the expanded state per top-level
    // parameter. `syncing_` keeps the expanded and collapsed handlers from writing these states
    // back.
    syncing_ = true;
    for (int row = 0; row < parameterModel_->rowCount(); ++row) {
        const QModelIndex index = parameterModel_->index(row, 0);
        parameterTree_->setExpanded(index, index.data(ParameterTreeModel::ExpandedRole).toBool());
    }
    syncing_ = false;
}

void EditorForm::syncParameterSelection()
{
    syncing_ = true;
    const auto selection = editor_.parameters().selection();
    const QModelIndex index = selection ? parameterModel_->indexOf(*selection) : QModelIndex();
    // An editor selection that has no index in the model clears the view's selection, the same as
    // no selection at all.
    if (index.isValid()) {
        parameterTree_->setCurrentIndex(index);
        parameterTree_->scrollTo(index);
    } else {
        parameterTree_->selectionModel()->clear();
    }
    syncing_ = false;
}

void EditorForm::sync()
{
    syncing_ = true;
    const MessageEditor &e = editor_;
    showText(title_, e.text(TextField::Title));
    showText(description_, e.text(TextField::Description));
    showText(queryCommand_, e.text(TextField::QueryCommand));
    showText(setCommand_, e.text(TextField::SetCommand));
    // A header kind that is neither Kelvorn nor Other gives -1, which leaves the combo box showing
    // no item.
    headerKind_->setCurrentIndex(e.headerKind() == MessageEditor::HeaderKind::Kelvorn ? 0
                                 : e.headerKind() == MessageEditor::HeaderKind::Other  ? 1
                                                                                       : -1);
    {
        // Same comparison as `fillCombo`, but the current text is set through the line edit rather
        // than by index, because it need not be one of the items.
        QStringList shown;
        for (int i = 0; i < headerText_->count(); ++i)
            shown.append(headerText_->itemText(i));
        if (shown != e.headerTexts()) {
            headerText_->clear();
            headerText_->addItems(e.headerTexts());
        }
        showText(headerText_->lineEdit(), e.text(TextField::HeaderText));
    }
    messageType_->setCurrentIndex(e.binary() ? 1 : 0);
    confirmation_->setChecked(e.confirmation());
    optional_->setChecked(e.optionalChecked());

    const OptionsState &options = e.options();
    QStringList conversions;
    for (const ConversionEntry &entry : options.convertTo)
        conversions.append(latin1(entry.text));
    fillCombo(convertTo_, conversions, options.convertToIndex);
    QStringList formats;
    for (const std::string &text : options.formats)
        formats.append(latin1(text));
    fillCombo(format_, formats, options.formatIndex);
    showText(digitsBefore_, e.text(TextField::DigitsBefore));
    showText(digitsAfter_, e.text(TextField::DigitsAfter));
    showText(multiplier_, e.text(TextField::Multiplier));
    mandatorySign_->setChecked(options.mandatorySign);

    listMode_->setChecked(e.availableMode() == AvailableMode::List);
    treeMode_->setChecked(e.availableMode() == AvailableMode::Tree);
    dataType_->setText(e.dataType());
    dataDescription_->setText(e.dataDescription());
    dataDescription_->setToolTip(e.dataDescription());
    // The format and sample lines go back to their start only when their text changes, so a user
    // scrolled along them is not thrown back by every sync.
    if (formatLine_->text() != latin1(e.formatLine())) {
        formatLine_->setText(latin1(e.formatLine()));
        formatLine_->setCursorPosition(0);
    }
    if (const QString sample = latin1(e.sampleLine()); sampleLine_->text() != sample) {
        sampleLine_->setText(sample);
        sampleLine_->setCursorPosition(0);
    }

    // Each control's enabled state comes from the editor. This table and `widget()` pair the same
    // widgets with the same controls.
    const std::pair<QWidget *, Control> controls[] = {
        {headerKind_, Control::HeaderKind},     {headerText_, Control::HeaderText},
        {title_, Control::Title},               {description_, Control::Description},
        {messageType_, Control::MessageType},   {parameterTree_, Control::ParameterTree},
        {up_, Control::Up},                     {down_, Control::Down},
        {remove_, Control::Remove},             {optional_, Control::Optional},
        {convertTo_, Control::ConvertTo},       {format_, Control::Format},
        {digitsBefore_, Control::DigitsBefore}, {digitsAfter_, Control::DigitsAfter},
        {mandatorySign_, Control::MandatorySign}, {multiplier_, Control::Multiplier},
        {availableTree_, Control::AvailableTree}, {listMode_, Control::ListMode},
        {treeMode_, Control::TreeMode},         {addToList_, Control::AddToList},
        {queryCommand_, Control::QueryCommand}, {setCommand_, Control::SetCommand},
        {confirmation_, Control::Confirmation}, {save_, Control::SaveMessage},
        {cancel_, Control::Cancel},
    };
    for (const auto &[widget, control] : controls)
        widget->setEnabled(e.isEnabled(control));
    // The filter stays usable while it holds text, even with the tree disabled, so an active
    // filter can still be cleared.
    filter_->setEnabled(e.isEnabled(Control::AvailableTree) || !filter_->text().isEmpty());
    // `syncing_` drops before the selection check, because `syncParameterSelection` raises and
    // lowers it by itself.
    syncing_ = false;

    // The view's selection follows the editor's (after an undo, a refused change).
    const auto selection = e.parameters().selection();
    const QModelIndex wanted = selection ? parameterModel_->indexOf(*selection) : QModelIndex();
    // The selection is resynced only on a mismatch, so an unchanged selection is not reset and
    // scrolled to on every sync.
    if (wanted != parameterTree_->currentIndex())
        syncParameterSelection();
}

// The reverse lookup of the table in `sync`, used by `focusControl`. It gives nullptr for a value
// outside the enum.
QWidget *EditorForm::widget(Control control) const
{
    switch (control) {
    case Control::HeaderKind: return headerKind_;
    case Control::HeaderText: return headerText_;
    case Control::Title: return title_;
    case Control::Description: return description_;
    case Control::MessageType: return messageType_;
    case Control::ParameterTree: return parameterTree_;
    case Control::Up: return up_;
    case Control::Down: return down_;
    case Control::Remove: return remove_;
    case Control::Optional: return optional_;
    case Control::ConvertTo: return convertTo_;
    case Control::Format: return format_;
    case Control::DigitsBefore: return digitsBefore_;
    case Control::DigitsAfter: return digitsAfter_;
    case Control::MandatorySign: return mandatorySign_;
    case Control::Multiplier: return multiplier_;
    case Control::AvailableTree: return availableTree_;
    case Control::ListMode: return listMode_;
    case Control::TreeMode: return treeMode_;
    case Control::AddToList: return addToList_;
    case Control::QueryCommand: return queryCommand_;
    case Control::SetCommand: return setCommand_;
    case Control::Confirmation: return confirmation_;
    case Control::SaveMessage: return save_;
    case Control::Cancel: return cancel_;
    }
    return nullptr;
}

void EditorForm::focusControl(Control control, int start, int end)
{
    QWidget *target = widget(control);
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    // The scroll area moves so the focused control is on screen, even when the form is taller than
    // the pane.
    ensureWidgetVisible(target);
    // The header text is a combo box, not a QLineEdit, so its inner line edit receives the
    // selection.
    QLineEdit *edit = qobject_cast<QLineEdit *>(target);
    if (!edit && control == Control::HeaderText)
        edit = headerText_->lineEdit();
    // A negative start, or an end before the start, means focus only, with no selection. A start
    // of 2 and an end of 5 select 3 characters beginning at position 2.
    if (edit && start >= 0 && end >= start)
        edit->setSelection(start, end - start);
}

} // namespace rvf
