#pragma once
// The text collected by the warning window: every fault found in a definition
// file and every finding of the checks, one line each, lines ended by CR LF.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

class WarningLog {
public:
    // Called after every change, so that a window can show the new text.
    using Listener = std::function<void(const WarningLog &)>;

    void appendWarning(std::string_view line)
    {
        text_.append(line);
        text_.append("\r\n");
        lines_.emplace_back(line);
        notify();
    }

    void clearWarnings()
    {
        text_.clear();
        lines_.clear();
        notify();
    }

    // Drops the lines before line `first` (0-based), keeping the later ones.
    void dropLinesBefore(std::size_t first)
    {
        if (first == 0)
            return;
        first = std::min(first, lines_.size());
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first));
        text_.clear();
        for (const std::string &line : lines_)
            text_.append(line).append("\r\n");
        notify();
    }

    const std::string &text() const { return text_; }
    // The lines as appended, without their CR LF.
    const std::vector<std::string> &lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }

    void setListener(Listener listener) { listener_ = std::move(listener); }

private:
    void notify()
    {
        if (listener_)
            listener_(*this);
    }

    std::string text_;
    std::vector<std::string> lines_;
    Listener listener_;
};

} // namespace rvf
