// Desktop entries and icon-theme indexes, which any installed package writes: any text reads as
// a key file, every typed read of every key answers, an application's command splits or is
// refused, and an index gives folders with sane sizes.
#include <cstdlib>
#include <string>

#include "platform/desktop_entry.h"
#include "platform/icon_theme.h"
#include "platform/key_file.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto file = KeyFile::parse(text);
    for (const auto& group : file.groups()) {
        if (!file.hasGroup(group)) std::abort();
        for (const char* key : {"Name", "Exec", "Icon", "MimeType", "Size", "Terminal", "Directories"}) {
            (void)file.string(group, key);
            (void)file.list(group, key);
            (void)file.boolean(group, key);
            (void)file.integer(group, key);
        }
    }
    if (auto entry = DesktopEntry::from(file, "fuzz", "/fuzz.desktop"))
        if (auto arguments = entry->arguments(); arguments && arguments->empty()) std::abort();
    auto index = IconThemeIndex::from(file);
    for (const auto& folder : index.folders) {
        if (folder.size <= 0 || folder.scale <= 0) std::abort();
        (void)folder.matches(48, 1);
        (void)folder.distance(48, 2);
    }
    return 0;
}
