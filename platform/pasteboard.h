// The general pasteboard: the X11 CLIPBOARD selection on a desktop (platform/x11), the
// memory form in tests and without a display. Reading is asynchronous, since on X the text
// comes from whichever program owns the clipboard.
//
// Contents are named by type: X's names for text ("UTF8_STRING", "STRING") and MIME types
// for the rest ("image/png", "text/uri-list"). The change count moves with every new owner,
// this program's own writes included (at the write).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace pelko::platform {

class Pasteboard {
public:
    using Contents = std::map<std::string, std::string>;
    static constexpr const char* textType = "UTF8_STRING";
    static constexpr const char* pngType = "image/png";
    static constexpr const char* fileListType = "text/uri-list";

    virtual ~Pasteboard() = default;
    virtual void clear() = 0;
    virtual void writeString(const std::string& text) = 0;
    virtual void writePicture(std::shared_ptr<const Picture> picture) = 0;
    // Offers exactly these types (a text under textType also as the other text types).
    virtual void write(Contents contents) = 0;
    // The text on the pasteboard, always valid UTF-8, handed to `done` on the main loop (at once
    // in memory, once the owner has answered on X); none when it holds no text or gave none in time.
    virtual void readString(std::function<void(std::optional<std::string>)> done) = 0;

    virtual int changeCount() const = 0;
    // The types on offer; none when nobody offers any or the owner did not answer.
    virtual void readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // The bytes of one type; none when it is not on offer, takes more than `limit` bytes, or
    // the owner did not answer in time.
    virtual void readData(const std::string& type, size_t limit,
                          std::function<void(std::optional<std::string>)> done) = 0;

    static Pasteboard& general();
    static void setGeneral(Pasteboard* pasteboard);
};

class MemoryPasteboard final : public Pasteboard {
public:
    void clear() override {
        string.reset();
        picture.reset();
        data.clear();
        ++changes;
    }
    void writeString(const std::string& text) override {
        clear();
        string = text;
    }
    void writePicture(std::shared_ptr<const Picture> p) override {
        clear();
        picture = std::move(p);
    }
    void write(Contents contents) override;
    void readString(std::function<void(std::optional<std::string>)> done) override;

    int changeCount() const override { return changes; }
    void readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void readData(const std::string& type, size_t limit, std::function<void(std::optional<std::string>)> done) override;

    std::optional<std::string> string;
    std::shared_ptr<const Picture> picture;
    Contents data;  // the other types offered
    int changes = 0;
};

}  // namespace pelko::platform
