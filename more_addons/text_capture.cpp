/*
 * Takes a picture of an area the user picks, reads its text and puts that on the pasteboard. The
 * picture comes from the desktop's own taker or from a child process, in both cases through a
 * private file. Both ways meet in recognise(), which reads the file on a worker queue and returns
 * to the main loop to copy and report. Removal goes through the same queue, after the reading.
 * Running tools are kept in a list until their exit handler lets them go.
 */
#include "more_addons/text_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "more_addons/teleprompter.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"
#include "platform/system_log.h"
#include "platform/text_recognizer.h"
#include "platform/uuid.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

// Never deleted, so the destruction of statics at exit cannot take the queue away from work still
// in it.
platform::SerialQueue& worker() {
    // One worker for the whole run: captures are rare and each waits for the one before.
    static auto* queue = new platform::SerialQueue("pelko.capture");
    return *queue;
}

// The tools now running, kept until they exit.
std::vector<std::unique_ptr<platform::Process>>& tools() {
    static auto* running = new std::vector<std::unique_ptr<platform::Process>>();
    return *running;
}

// Called from the process's own exit handler, so it may take the process off the list but not
// destroy it there. A process that is not listed is left alone.
void letGo(platform::Process* process) {
    auto& list = tools();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == process) {
            // Shared and not unique, so that the closure holding it can be copied. The last copy
            // goes with the posted task, and the process with it.
            std::shared_ptr<platform::Process> gone(std::move(*it));
            list.erase(it);
            platform::RunLoop::main().post([gone] {});  // not inside its own exit handler
            return;
        }
}

void removeLater(const fs::path& file) {
    worker().async([file] {
        // With an error code a file that is already gone throws nothing on the worker.
        std::error_code ec;
        fs::remove(file, ec);
    });
}

// Reads the picture off the main loop, then copies and reports on it.
void recognise(const fs::path& file, std::function<void(TextCapture::Result)> done) {
    auto& loop = platform::RunLoop::main();
    // The first closure runs on the worker, the second on the main loop with its result. No value
    // means the file held no picture and gives cancelled; an empty string means a picture without
    // text and gives nothing. The pasteboard is cleared in the last case alone, so the other two
    // leave what the user had copied.
    worker().async(
        [file]() -> std::optional<std::string> {
            auto picture = platform::loadPicture(file);
            if (!picture) return std::nullopt;
            return TextCapture::read(*picture);
        },
        loop,
        [file, done = std::move(done)](std::optional<std::string> text) {
            using K = TextCapture::Result::Kind;
            if (!text)
                done({K::cancelled, 0});
            else if (text->empty())
                done({K::nothing, 0});
            else {
                auto& board = platform::Pasteboard::general();
                board.clear();
                board.writeString(*text);
                done({K::copied, TextCapture::wordCount(*text)});
            }
            // Queued after the report, so the file may still exist for a moment when `done` runs.
            removeLater(file);
        });
}

}  // namespace

std::optional<fs::path> TextCapture::makePictureFile() {
    fs::path folder = platform::paths::temporary();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (fs::is_directory(runtime, ec)) folder = runtime;
    }
    // Each failed attempt tries a fresh name; after three the caller gets no value and reports
    // cancelled.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fs::path file = folder / ("pelko-" + Uuid::make().text() + ".png");
        // O_EXCL refuses a name that exists, even as a symbolic link, so the file is new. It is
        // closed at once because just its path is handed on.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
    }
    return std::nullopt;
}

int TextCapture::wordCount(std::string_view text) {
    return countWords(text);
}

std::string TextCapture::read(const platform::Picture& picture) {
    std::string text;
    for (const auto& line : platform::TextRecognizer::shared().recognize(picture)) {
        // The feed goes before a line and not after it, so the text does not end in one.
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

namespace {

// The picture from the desktop's taker, put in a private file of the capture's own.
void takeFromDesktop(std::function<void(TextCapture::Result)> done) {
    auto file = TextCapture::makePictureFile();
    if (!file) {
        platform::systemLog("capture", "no private file could be made for the picture");
        // Posted, so that `done` runs after capture() has returned.
        return platform::RunLoop::main().post([done] { done({TextCapture::Result::Kind::cancelled, 0}); });
    }
    TextCapture::pictureTaker([file = *file, done](std::optional<std::string> bytes) {
        bool written = false;
        if (bytes) {
            // Opened without O_CREAT: if the file has gone meanwhile, this fails and the capture
            // counts as cancelled.
            const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                written = true;
                // write() may take fewer bytes than it is offered, so the loop goes on from `at`;
                // zero or an error ends it as not written. An empty byte string counts as written
                // and is left for recognise() to find no picture in.
                for (size_t at = 0; written && at < bytes->size();) {
                    const ssize_t n = write(fd, bytes->data() + at, bytes->size() - at);
                    written = n > 0;
                    if (written) at += size_t(n);
                }
                close(fd);
            }
        }
        if (!written) {
            removeLater(file);
            return done({TextCapture::Result::Kind::cancelled, 0});
        }
        recognise(file, done);
    });
}

}  // namespace

// The first source that is set wins: `capturer`, then `pictureTaker`, then `tool`, then an
// installed maim. Failures found here are posted, so the caller does not get its answer inside
// this call.
void TextCapture::capture(std::function<void(Result)> done) {
    if (capturer) return capturer(std::move(done));
    auto& loop = platform::RunLoop::main();
    auto report = [&loop, done](Result r) { loop.post([done, r] { done(r); }); };
    if (pictureTaker) return takeFromDesktop(std::move(done));
    std::vector<std::string> command;
    if (tool) {
        command = *tool;
    } else if (std::string maim = platform::findProgram("maim"); !maim.empty()) {
        command = {maim, "--select", "--hidecursor"};
    } else {
        platform::systemLog("capture", "maim is not installed, so no area of the screen can be taken");
        return report({Result::Kind::nothing, 0});
    }
    auto file = makePictureFile();
    if (!file) {
        platform::systemLog("capture", "no private file could be made for the picture");
        return report({Result::Kind::cancelled, 0});
    }
    // The first element is the program and the picture's path goes last, as in "maim --select
    // --hidecursor file". A `tool` must therefore hold at least the program.
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    arguments.push_back(file->string());
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.ownProcessGroup = true;  // a shell's selection tool ends with it, overlay and all
    std::string error;
    auto process = platform::Process::start(loop, command.front(), arguments, options, &error);
    if (!process) {
        platform::systemLog("capture", "could not start " + command.front() + ": " + error);
        removeLater(*file);
        return report({Result::Kind::cancelled, 0});
    }
    platform::Process* p = process.get();
    // The handler keeps a plain pointer because the process owns the handler; the list keeps the
    // process alive until letGo(). The exit status is ignored, since whether the file holds a
    // picture decides the result.
    p->onExit = [p, file = *file, done](int) {
        letGo(p);
        // A cancelled selection leaves the file empty, which reads as no picture.
        recognise(file, done);
    };
    tools().push_back(std::move(process));
}

}  // namespace pelko
