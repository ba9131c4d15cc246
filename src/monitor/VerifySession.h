#pragma once
// Verify: the receiver's stored image read into memory (as Download reads
// it, with its progress, Stop and messages, writing no file) and compared
// message by message with the image the project would give it.

#include "ImageComparison.h"

#include <QObject>
#include <optional>
#include <vector>

namespace rvf {

class Project;
class TransferController;

class VerifySession : public QObject {
    Q_OBJECT
public:
    VerifySession(Project &project, TransferController &transfers, QObject *parent = nullptr);

    // As for Upload, the editor's edits are saved first and every parameter
    // must have its data item (the user is told otherwise); the project's
    // messages are taken as they are now, then the receiver's image is read.
    // False when nothing was started (also while a transfer runs).
    bool start();
    bool running() const { return running_; }

    // The comparison of the last verify; nullopt when the image was not read
    // (stopped, or failed: the user has been told why). A receiver that
    // stores no image runs no user message: everything is only in the project.
    const std::optional<ImageComparison> &result() const { return result_; }

signals:
    void finished();

private:
    void onImageRead();

    Project &project_;
    TransferController &transfers_;
    std::vector<ComparedMessage> projectMessages_;
    std::optional<ImageComparison> result_;
    bool running_ = false;
};

} // namespace rvf
