#pragma once
// The warning window: the bottom pane, read-only, showing the warning log's
// lines as they come, scrolled to the last one. It keeps collecting while it
// is hidden.

#include "WarningLog.h"

#include <QPlainTextEdit>

namespace rvf {

class WarningPane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit WarningPane(WarningLog &log, QWidget *parent = nullptr);
    ~WarningPane() override;

private:
    void showLog();

    WarningLog &log_;
    std::size_t shownLines_ = 0;
};

} // namespace rvf
