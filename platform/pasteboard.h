// The general pasteboard: the X11 CLIPBOARD selection on a desktop (platform/x11), the
// memory form in tests and without a display. Reading is asynchronous, since on X the text
// comes from whichever program owns the clipboard.
#pragma once

#include <functional>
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
    // The text on the pasteboard, always valid UTF-8, handed to `done` on the main loop (at once
    // in memory, once the owner has answered on X); none when it holds no text or gave none in time.
    virtual void readString(std::function<void(std::optional<std::string>)> done) = 0;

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
    void readString(std::function<void(std::optional<std::string>)> done) override;
    std::optional<std::string> string;
    std::shared_ptr<const Picture> picture;
    int changeCount = 0;
};

}  // namespace pelko::platform
