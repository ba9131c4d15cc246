#pragma once
// The system clipboard as the project's Clipboard: plain text, one byte per
// character (Latin-1), the character set of the message files.

#include "CoreLinks.h"

namespace rvf {

class DesktopClipboard : public Clipboard {
public:
    std::optional<std::string> text() const override;
    void setText(const std::string &bytes) override;
};

} // namespace rvf
