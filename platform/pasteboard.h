// The general pasteboard (the X11 clipboard on Linux). The memory form is the default
// until the clipboard-history issue brings the X11 one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/picture.h"

namespace pelko::platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clear() = 0;
    virtual void writeString(const std::string& text) = 0;
    virtual void writePicture(std::shared_ptr<const Picture> picture) = 0;

    static Pasteboard& general();
    static void setGeneral(Pasteboard* pasteboard);
};

class MemoryPasteboard final : public Pasteboard {
public:
    void clear() override {
        string.reset();
        picture.reset();
        ++changeCount;
    }
    void writeString(const std::string& text) override {
        string = text;
        ++changeCount;
    }
    void writePicture(std::shared_ptr<const Picture> p) override {
        picture = std::move(p);
        ++changeCount;
    }
    std::optional<std::string> string;
    std::shared_ptr<const Picture> picture;
    int changeCount = 0;
};

}  // namespace pelko::platform
