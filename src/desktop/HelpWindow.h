#pragma once
// Help > Help Topics: how the windows and commands work, as one page kept in
// the program.

#include <QDialog>

namespace rvf {

class HelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
};

} // namespace rvf
