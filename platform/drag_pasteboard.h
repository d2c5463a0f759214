// The pasteboard of drag and drop, as far as the notch needs it: a change count that moves
// whenever a drag starts anywhere on the desktop, and the data types the current drag offers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

class DragPasteboard {
public:
    // The type under which drags offer files.
    static constexpr std::string_view fileURLType = "text/uri-list";

    virtual ~DragPasteboard() = default;
    virtual int changeCount() const = 0;
    // MIME types of the latest drag, as its source offered them.
    virtual std::vector<std::string> types() const = 0;
    bool hasFileURLs() const;

    static DragPasteboard& shared();
    // The program installs the display server's; tests a memory one. nullptr restores the fallback.
    static void setShared(DragPasteboard* pasteboard);
};

class MemoryDragPasteboard final : public DragPasteboard {
public:
    int changeCount() const override { return count_; }
    std::vector<std::string> types() const override { return types_; }
    // A drag started somewhere with these types.
    void beginDrag(std::vector<std::string> types) {
        types_ = std::move(types);
        ++count_;
    }

private:
    int count_ = 0;
    std::vector<std::string> types_;
};

}  // namespace pelko::platform
