#pragma once
// Builds the receiver image of the open project and its readable listing.

#include "ImageFormat.h"
#include "MessageDef.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace rvf {

class Project;
class Prompter;

// The descriptor of `messages` and the text of its listing, in one pass.
struct Descriptor {
    std::string bytes;
    std::string listing;
    bool overflow = false; // the messages need more than `capacity` bytes
    std::size_t needed = 0; // the bytes the whole descriptor takes, fitting or not
};
enum class DescriptorListing { Write, Skip };
Descriptor writeImageDescriptor(const std::vector<const MessageDef *> &messages,
                                std::size_t capacity = kDescriptorCapacity,
                                DescriptorListing withListing = DescriptorListing::Write);

// The receiver's budget: the bytes of message description that `messages`
// take in the image (the capacity is kDescriptorCapacity), and the line that
// tells the user, e.g. "Receiver memory: 12,345 of 65,536 bytes".
std::size_t descriptorBytesNeeded(const std::vector<const MessageDef *> &messages);
QString receiverMemoryText(std::size_t needed);

struct ImagePaths {
    QString image;   // base + ".img"
    QString listing; // base + ".cmp"
};
// Base: the project path without its file name's extension (from the last
// "." of the file name; a name without one is kept whole).
ImagePaths imagePathsFor(const QString &projectPath);

// Writes the listing and the image beside the project file. Every parameter
// must be linked to its data item (checkParameters). Both files are written
// atomically; on any failure the user is told why through the prompter and
// no image is written. Returns the image path.
std::optional<QString> buildImage(const Project &project, Prompter &prompter);

// The Upload command up to the upload itself: the editor's edits are saved,
// every parameter must have its data item, then the image is built.
std::optional<QString> prepareUpload(Project &project, Prompter &prompter);

} // namespace rvf
