#pragma once
// The message editor form: the pane on the right of the main window. Every
// control mirrors the MessageEditor's state and hands the user's actions to
// it; the form holds no rule of its own. It scrolls when the pane is smaller
// than the form.

#include "MessageEditor.h"

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace rvf {

class AvailableTreeModel;
class ParameterTreeModel;

class EditorForm : public QScrollArea {
    Q_OBJECT

public:
    explicit EditorForm(MessageEditor &editor, QWidget *parent = nullptr);
    ~EditorForm() override;

    MessageEditor &editor() { return editor_; }
    // The widget of a control, for focus requests and for tests.
    QWidget *widget(MessageEditor::Control control) const;
    QTreeView *parameterTree() const { return parameterTree_; }
    QTreeView *availableTree() const { return availableTree_; }
    QLineEdit *availableFilter() const { return filter_; }
    ParameterTreeModel &parameterModel() const { return *parameterModel_; }
    AvailableTreeModel &availableModel() const { return *availableModel_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void connectModel();
    void sync();
    void syncParameterSelection();
    void restoreExpansion();
    void focusControl(MessageEditor::Control control, int start, int end);
    void bindText(QLineEdit *edit, MessageEditor::TextField field);
    void bindOption(QLineEdit *edit, MessageEditor::TextField field, OptionField option);
    void parameterSelected();
    void availableSelected();

    MessageEditor &editor_;
    ParameterTreeModel *parameterModel_ = nullptr;
    AvailableTreeModel *availableModel_ = nullptr;
    bool syncing_ = false;

    QComboBox *headerKind_ = nullptr;
    QComboBox *headerText_ = nullptr;
    QLineEdit *title_ = nullptr;
    QLineEdit *description_ = nullptr;
    QComboBox *messageType_ = nullptr;
    QTreeView *parameterTree_ = nullptr;
    QPushButton *up_ = nullptr;
    QPushButton *down_ = nullptr;
    QPushButton *remove_ = nullptr;
    QCheckBox *optional_ = nullptr;
    QComboBox *convertTo_ = nullptr;
    QComboBox *format_ = nullptr;
    QLineEdit *digitsBefore_ = nullptr;
    QLineEdit *digitsAfter_ = nullptr;
    QCheckBox *mandatorySign_ = nullptr;
    QLineEdit *multiplier_ = nullptr;
    QRadioButton *listMode_ = nullptr;
    QRadioButton *treeMode_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QTreeView *availableTree_ = nullptr;
    QPushButton *addToList_ = nullptr;
    QLabel *dataType_ = nullptr;
    QLabel *dataDescription_ = nullptr;
    QLineEdit *formatLine_ = nullptr;
    QLineEdit *sampleLine_ = nullptr;
    QLineEdit *queryCommand_ = nullptr;
    QLineEdit *setCommand_ = nullptr;
    QCheckBox *confirmation_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace rvf
