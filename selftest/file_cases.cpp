/*
 * Checks the file tray, clipboard history, colour codes, downloads watcher and screenshot tidying
 * on real files in temporary folders with unique names, and on a pasteboard held in memory. Work
 * that finishes later on the run loop, such as zipping and watching a folder, is waited for with a
 * time limit, so a failure shows as a failed check and not a hang. The folders are cleared away at
 * the end of testFiles and testScreenshots.
 */
#include "selftest/file_cases.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "addons/add_ons.h"
#include "addons/clipboard_history.h"
#include "addons/colour_picker.h"
#include "addons/downloads_watcher.h"
#include "addons/file_tray.h"
#include "core/settings.h"
#include "moments/screenshots.h"
#include "notch/download_progress.h"
#include "platform/files.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/uuid.h"
#include "platform/zip_archive.h"

namespace fs = std::filesystem;

namespace pelko {

namespace {

// Parent folders are made first, so a path such as sub/a.txt can be written straight away.
void writeText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    platform::writeFileAtomically(file, text);
}

std::optional<std::string> readText(const fs::path& file) {
    return platform::readFile(file);
}

// Unpacks an archive as an unzipping program would (names as stored, inside `into`).
void unzip(const fs::path& archive, const fs::path& into) {
    auto* archives = platform::zipArchives();
    auto z = archives ? archives->openFile(archive) : nullptr;
    // With no zip support or an unreadable archive nothing is unpacked, and the caller's check
    // then fails on the missing texts.
    if (!z) return;
    for (int64_t i = 0; i < z->count(); ++i) {
        auto entry = z->entry(uint64_t(i));
        if (!entry) continue;
        const std::string& name = entry->name;
        fs::path target = (into / name).lexically_normal();
        std::error_code ec;
        // Such names are passed over before anything is written; the test below also needs at
        // least one character in the name.
        if (name.empty() || name.find("..") != std::string::npos) continue;
        // In a zip archive a name ending in a slash is a folder and has no contents to read.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        std::string bytes;
        // The contents come in pieces, and returning true asks for the next. The file is written
        // only once the whole entry has been read, so a failed read leaves no partial file.
        if (!z->read(uint64_t(i), [&](std::string_view piece) {
                bytes.append(piece);
                return true;
            }))
            continue;
        platform::writeFileAtomically(target, bytes);
    }
}

void testTray(const Check& check, const Wait& wait, const fs::path& folder) {
    writeText(folder / "a.txt", "one");
    writeText(folder / "sub/a.txt", "two");
    FileTray tray(platform::RunLoop::main(), nullptr);

    // The same path given twice counts once, but two files that only share a name are both kept.
    tray.add({folder / "a.txt", folder / "sub/a.txt", folder / "a.txt"});
    check("tray holds each file once", tray.files->size() == 2);

    bool done = false;
    std::optional<fs::path> archive;
    // The archive is handed over later, so a separate flag marks the end: an empty path alone
    // couldn't tell failure from not yet finished.
    tray.zip(folder / "zips", [&](std::optional<fs::path> a) {
        archive = a;
        done = true;
    });
    wait(10, [&] { return done; });
    if (archive) unzip(*archive, folder / "out");
    std::set<std::string> texts;
    // Inside the archive the second a.txt becomes "a 2.txt". The texts are compared as a set, so
    // it doesn't matter which file kept the plain name.
    for (const char* name : {"Files/a.txt", "Files/a 2.txt"})
        if (auto t = readText(folder / "out" / name)) texts.insert(*t);
    check("zip keeps both files that share a name", texts == std::set<std::string>{"one", "two"});

    tray.clear();
    std::error_code ec;
    check("clearing the tray leaves the originals",
          tray.files->empty() && fs::exists(folder / "a.txt", ec) && fs::exists(folder / "sub/a.txt", ec));

    tray.add({folder / "a.txt"});
    // The file is deleted behind the tray's back, so its entry stays until prune looks for it.
    fs::remove(folder / "a.txt", ec);
    tray.prune();
    check("a deleted file leaves the tray", tray.files->empty());
}

void testClipboard(const Check& check) {
    platform::MemoryPasteboard board;  // private to the test: the user's clipboard is never touched
    ClipboardHistory history(platform::RunLoop::main(), &board);
    // The history is told to look right after each write, so no case has to wait for it to notice.
    // A marked item carries its marker type beside the text.
    auto put = [&](const std::string& text, const char* marked = nullptr) {
        platform::Pasteboard::Contents contents{{platform::Pasteboard::textType, text}};
        if (marked) contents[marked] = "";
        board.write(contents);
        history.check();
    };
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& i : history.items.get())
            if (auto t = i.content.asText()) out.push_back(*t);
        return out;
    };
    using Texts = std::vector<std::string>;

    // Copying "one" again moves it back to the front instead of adding a third item.
    for (const char* t : {"one", "two", "one"}) put(t);
    check("clipboard keeps each item once, newest first", texts() == Texts{"one", "two"});

    put("walrus5", "org.nspasteboard.ConcealedType");
    check("clipboard skips passwords", texts() == Texts{"one", "two"});

    // The last item is "two". Putting it on the pasteboard looks like a new copy to the check that
    // follows, which must recognise it as the history's own.
    history.copy(history.items->back());
    history.check();
    check("copying from the history works and isn't recorded twice",
          board.string == std::optional<std::string>("two") && history.items->size() == 2);

    // With the two items already there, 42 would be held without a limit; the oldest are dropped
    // to leave 30.
    for (int n = 0; n < 40; ++n) history.insert(ClipboardHistory::Content::text(std::to_string(n)));
    check("clipboard history is limited", history.items->size() == 30);
}

void testColours(const Check& check) {
    // Half of 255 is 127.5, which rounds up to 128, or 80 in hexadecimal.
    check("colour codes", ColourPicker::hex(Color::sRGB(1, 0.5, 0, 1)) == std::optional<std::string>("#FF8000"));
}

void testDownloads(const Check& check, const Wait& wait, const fs::path& folder) {
    const fs::path downloads = folder / "Downloads";
    std::error_code ec;
    fs::create_directories(downloads, ec);
    // Where the folder keeps no user attributes the mark is lost, and the case that needs it
    // fails on its comparison.
    auto make = [&](const std::string& name, bool downloaded) {
        platform::writeFileAtomically(downloads / name, std::string(2000, '\0'));
        if (downloaded)
            platform::setExtendedAttribute(downloads / name, DownloadsWatcher::originAttribute,
                                           "https://example.com/" + name);
    };
    // This file is marked as a download but was there before the watcher started, so it must not
    // be reported. The exact comparison further down covers it too.
    make("old.pdf", true);
    DownloadsWatcher watcher(platform::RunLoop::main(), downloads);
    std::vector<std::string> reported;
    watcher.onFinished = [&](const std::vector<fs::path>& files) {
        for (const auto& f : files) reported.push_back(f.filename().string());
    };
    watcher.setRunning(true);

    // One file has the download mark but an unfinished name, the other a finished name but no
    // mark; neither is enough alone.
    make("film.mp4.crdownload", true);
    make("my own file.txt", false);
    // The condition is never met, so the full 2.5 seconds pass and the watcher has time to report
    // something wrongly.
    wait(2.5, [] { return false; });
    check("unfinished downloads and your own files are ignored", reported.empty());

    // Renaming keeps the file's extended attributes, so the finished file still carries its mark,
    // just as when a browser completes a download.
    fs::rename(downloads / "film.mp4.crdownload", downloads / "film.mp4", ec);
    wait(4, [&] { return !reported.empty(); });
    check("a finished download is reported once", reported == std::vector<std::string>{"film.mp4"});
    watcher.setRunning(false);

    // A program that imitates a browser's download, named by whoever runs the self-test.
    const char* imitator = std::getenv("PELKO_TEST_PROGRESS");
    // Without the variable the progress cases are left out, not failed.
    if (!imitator) return;
    DownloadProgress progress(platform::RunLoop::main(), downloads);
    progress.setRunning(true);
    platform::Process::Options quiet;
    quiet.pipeInput = quiet.pipeOutput = false;
    auto child = platform::Process::start(platform::RunLoop::main(), imitator,
                                          {(downloads / "big.zip.download").string()}, quiet);
    // An empty fraction means that no download is being followed. Waiting for more than 0.3 shows
    // that progress is moving and not just that it began.
    wait(8, [&] { return progress.fraction.get() && *progress.fraction.get() > 0.3; });
    check("a browser's download progress is followed", progress.fraction.get() && *progress.fraction.get() > 0.3);
    wait(8, [&] { return !progress.fraction.get(); });
    check("and goes when it finishes", !progress.fraction.get());
    progress.setRunning(false);
}

}  // namespace

void testFiles(const Check& check, const Wait& wait) {
    const fs::path folder = platform::paths::temporary() / ("pelko-test-" + Uuid::make().text());
    std::error_code ec;
    fs::create_directories(folder, ec);
    testTray(check, wait, folder);
    testClipboard(check);
    testColours(check);
    testDownloads(check, wait, folder);
    fs::remove_all(folder, ec);
}

void testScreenshots(const Check& check) {
    const fs::path folder = platform::paths::temporary() / ("pelko-shots-" + Uuid::make().text());
    const fs::path archive = folder / "Archive";
    std::error_code ec;
    fs::create_directories(folder, ec);

    // A 4 × 4 picture; a file's creation date is its modification time here.
    const fs::path picture = folder / ".picture.png";
    // One picture is written and read back, and its bytes then serve for all the test files. It is
    // removed at once so that it isn't counted or listed.
    ui::Bitmap(4, 4).writePNG(picture);
    const std::string png = platform::readFile(picture).value_or("");
    fs::remove(picture, ec);
    const Date now = platform::RunLoop::main().now();
    auto make = [&](const fs::path& file, double daysOld) {
        platform::writeFileAtomically(file, png);
        timespec times[2];
        // Both times are set back by whole days from now, so a file's age is the same whichever
        // day the test runs, although the names carry fixed dates.
        times[0].tv_sec = times[1].tv_sec = time_t(now - daysOld * 86'400);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    make(folder / "Screenshot 2026-12-01 at 10.00.00.png", 16);
    make(folder / "Screenshot 2026-12-01 at 10.00.01.png", 16);
    make(folder / "Screenshot 2026-12-17 at 09.00.00.png", 0);
    make(folder / "Holiday.png", 30);
    platform::writeFileAtomically(folder / "notes.txt", "x");
    fs::create_directories(archive, ec);
    // The archive already holds a file with the name of one about to be moved, which forces a
    // clash.
    make(archive / "Screenshot 2026-12-01 at 10.00.00.png", 0);

    auto names = [](const fs::path& f) {
        std::set<std::string> out;
        std::error_code e;
        // An error ends the listing quietly, so a folder that can't be read looks empty and the
        // checks on its contents fail.
        for (fs::directory_iterator it(f, e), end; !e && it != end; it.increment(e))
            out.insert(it->path().filename().string());
        return out;
    };

    check("screenshots: recognised by name or mark",
          Screenshots::isScreenshot(folder / "Screenshot 2026-12-17 at 09.00.00.png") &&
              !Screenshots::isScreenshot(folder / "Holiday.png") && !Screenshots::isScreenshot(folder / "notes.txt"));

    Screenshots shots(platform::RunLoop::main(), folder);
    shots.countOld(now);
    // Only the two files 16 days old count: Holiday.png is older but isn't a screenshot, and the
    // third screenshot is new.
    check("screenshots: counts only old ones", shots.oldCount.get() == 2);

    const int moved = shots.tidy(archive, now);
    auto left = names(folder);
    // The count must already be zero here, so tidy has to refresh it without another call to
    // countOld.
    check("screenshots: tidying moves old ones, keeps new ones and other files",
          moved == 2 && left.contains("Screenshot 2026-12-17 at 09.00.00.png") && left.contains("Holiday.png") &&
              left.contains("notes.txt") && shots.oldCount.get() == 0);

    auto archived = names(archive);
    // One file was there and two were moved in. The clashing one gets " 2" before its extension,
    // so all three remain.
    check("screenshots: nothing is overwritten",
          archived.size() == 3 && archived.contains("Screenshot 2026-12-01 at 10.00.00 2.png"));

    platform::moveToTrash(folder);
    // This is the app's shared add-on, not the object tested above. Running is accepted only if
    // the user's settings include it.
    auto& model = AddOns::shared().screenshots;
    check("screenshots: the add-on is off unless chosen",
          !model.isRunning() || Settings::shared().addOns->contains(AddOn::screenshots));
}

}  // namespace pelko
