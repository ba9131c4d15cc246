/*
 * Runs a verify. start checks that neither a verify nor a transfer is running and that the project
 * is ready, copies the project's messages, and asks the transfer controller to read the stored
 * image. onImageRead, connected to storedImageRead, compares that image with the copy and emits
 * finished.
 */
#include "VerifySession.h"

#include "Project.h"
#include "TransferController.h"

namespace rvf {

VerifySession::VerifySession(Project &project, TransferController &transfers, QObject *parent)
    : QObject(parent), project_(project), transfers_(transfers)
{
    connect(&transfers_, &TransferController::storedImageRead, this, &VerifySession::onImageRead);
}

bool VerifySession::start()
{
    if (running_ || transfers_.busy())
        return false;
    if (!project_.showSelectedInEditor() || !project_.checkParameters())
        return false;
    // Taken now: the project may change while the image is read.
    projectMessages_ = comparedMessagesOf(project_.messageDefs());
    result_.reset();
    running_ = true;
    transfers_.readStoredImage();
    return true;
}

void VerifySession::onImageRead()
{
    // Image reads that this session did not start are ignored.
    if (!running_)
        return;
    running_ = false;
    if (const auto &image = transfers_.lastStoredImage()) {
        const std::vector<ComparedMessage> receiver =
            image->stored ? comparedMessagesOf(image->files) : std::vector<ComparedMessage>{};
        result_ = compareImages(receiver, projectMessages_);
    }
    emit finished();
}

} // namespace rvf
