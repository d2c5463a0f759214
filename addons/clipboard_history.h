// The clipboard history: the last 30 things the user copied (texts, pictures, files), newest
// first, kept in memory only. It polls the pasteboard's change count every 0.6 s and reads a
// change only when the count moved: the owner's types first, then one kind of content. A
// change that carries a password manager's or a generator's marker type is skipped for good.
// Pictures are kept as their PNG bytes (each under 20 MB, all of them under a total cap) with
// a small thumbnail for the page.
// Held by the add-on registry, which switches it on while the clipboard add-on is on:
//
//   history.setRunning(true);        // what is on the clipboard now is not recorded
//   history.copy(history.items->front());
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/uuid.h"

namespace pelko::platform {
class SerialQueue;
}

namespace pelko {

class ClipboardHistory : public ObservableObject {
public:
    struct Image {
        std::string png;                                     // the bytes as copied
        int width = 0, height = 0;                           // in pixels
        std::shared_ptr<const platform::Picture> thumbnail;  // its shorter side 88 pixels at most
    };
    struct Content {
        std::variant<std::string, Image, std::vector<std::filesystem::path>> value;

        static Content text(std::string text) { return {std::move(text)}; }
        static Content image(Image image) { return {std::move(image)}; }
        static Content files(std::vector<std::filesystem::path> files) { return {std::move(files)}; }
        const std::string* asText() const { return std::get_if<std::string>(&value); }
        const Image* asImage() const { return std::get_if<Image>(&value); }
        const std::vector<std::filesystem::path>* asFiles() const {
            return std::get_if<std::vector<std::filesystem::path>>(&value);
        }
        // The same text, the same picture bytes, or the same files in the same order.
        bool operator==(const Content& other) const;
    };
    struct Item {
        Uuid id;
        Content content;
        Date date = 0;
    };
    enum class Access { allowed, needsPermission, denied };

    static constexpr int limit = 30;
    static constexpr double pollInterval = 0.6;
    static constexpr size_t textLimit = 999'999;      // UTF-8 bytes; longer texts are not kept
    static constexpr size_t imageLimit = 19'999'999;  // PNG bytes of one picture
    static constexpr size_t imagesTotal = 64u << 20;  // PNG bytes of all pictures kept
    // Marker types whose presence skips a change: concealed, transient and generated content,
    // and password managers'.
    static const std::vector<std::string>& secret();
    // Password managers that mark a copied secret with this type set to "secret" (KDE's).
    static constexpr const char* passwordHint = "x-kde-passwordManagerHint";

    // Without a board it watches the general pasteboard.
    explicit ClipboardHistory(platform::RunLoop& loop, platform::Pasteboard* board = nullptr);
    ~ClipboardHistory() override;

    Published<std::vector<Item>> items{this};
    Published<Access> access{this, Access::allowed};
    Published<std::optional<Uuid>> copiedID{this};

    // A request for the state it is in changes nothing. Stopping forgets the history.
    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    // One poll: cheap when nothing changed; a change is read asynchronously (at once on a
    // memory board, a picture's thumbnail on a worker).
    void check();
    // A change is being read (its owner has yet to answer).
    bool isReading() const { return reading_; }
    void insert(Content content);
    // Puts the item's content back on the pasteboard, without recording it again; it shows as
    // copied for 1.2 s.
    void copy(const Item& item);
    // The X clipboard asks nobody for permission: nothing to open.
    void requestAccess() {}
    void showDemo(const std::vector<Content>& contents, Access access);

    // The picture of PNG bytes with its thumbnail; none when they do not decode.
    static std::optional<Image> decodeImage(std::string png);
    // Files on the clipboard, as file managers offer them (a text/uri-list, or GNOME's
    // "copy\n" list): the files among them, none when there are none.
    static std::optional<std::vector<std::filesystem::path>> filesFrom(const std::string& list);

private:
    platform::Pasteboard& board() const;
    void read(int count, const std::vector<std::string>& types);
    bool stillCurrent(int count, unsigned epoch) const;

    platform::RunLoop& loop_;
    platform::Pasteboard* board_;
    int seen_;
    unsigned epoch_ = 0;
    bool reading_ = false;
    platform::Cancellable timer_;
    platform::Cancellable copiedTimer_;
    std::unique_ptr<platform::SerialQueue> decoder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
