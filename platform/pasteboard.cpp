/*
 * Keeps the text in `string`, apart from the other types in `data`, and joins the two again when
 * types or bytes are read. Reads call back before they return, and one given an empty callback
 * does nothing.
 */
#include "platform/pasteboard.h"

#include "platform/service_slot.h"
#include "platform/utf8.h"

namespace pelko::platform {

void MemoryPasteboard::write(Contents contents) {
    // Also counts the change, so one write moves the change count by exactly one.
    clear();
    if (auto text = contents.find(textType); text != contents.end()) {
        string = text->second;
        // Taken out of the map so that readTypes() does not list the text type twice.
        contents.erase(text);
    }
    data = std::move(contents);
}

void MemoryPasteboard::readString(std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    if (string)
        done(repairedUTF8(*string));
    else
        done(std::nullopt);
}

void MemoryPasteboard::readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) {
    if (!done) return;
    std::vector<std::string> types;
    if (string) types.push_back(textType);
    for (const auto& [type, bytes] : data) types.push_back(type);
    if (types.empty()) {
        done(std::nullopt);
        return;
    }
    done(types);
}

void MemoryPasteboard::readData(const std::string& type, size_t limit,
                                std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    std::optional<std::string> bytes;
    // The text's bytes go out as stored here; only readString() repairs them.
    if (type == textType && string)
        bytes = *string;
    else if (auto it = data.find(type); it != data.end())
        bytes = it->second;
    // The limit itself still fits: with a limit of 4, four bytes are handed over and five give
    // none.
    if (bytes && bytes->size() > limit) bytes.reset();
    done(std::move(bytes));
}

// The desktop installs the X11 clipboard; without a display the program keeps its own.
Pasteboard& Pasteboard::general() {
    static MemoryPasteboard inProcess;
    return ServiceSlot<Pasteboard>::get(inProcess);
}
void Pasteboard::setGeneral(Pasteboard* pasteboard) { ServiceSlot<Pasteboard>::set(pasteboard); }

}  // namespace pelko::platform
