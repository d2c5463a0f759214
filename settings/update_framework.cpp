/*
 * Finds, downloads and installs a newer version of the running program. A timer or the user starts
 * check, which reads the feed and passes a newer item to found; from there download keeps a
 * verified archive in the staging folder, and install unpacks it beside the install folder, swaps
 * the two and starts the new program in this process. state_ allows one such run at a time, and
 * offered_ holds the item being downloaded or waiting for install. Callbacks reach the object
 * through a weak handle, since answers can come after it is gone.
 */
#include "settings/update_framework.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/diagnostic_log.h"
#include "core/product.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "settings/settings_window.h"
#include "settings/update_archive.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

// The process's own arguments, as it was started.
std::vector<std::string> ownArguments() {
    // Each argument in cmdline ends with a zero byte, so "pelko\0--x\0" gives two strings: at
    // reaches 10, the text's size, and the loop ends without an empty third. An empty argument
    // between others is kept.
    std::vector<std::string> out;
    auto text = platform::readFile("/proc/self/cmdline");
    if (!text) return out;
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\0', at);
        if (end == std::string::npos) end = text->size();
        out.push_back(text->substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A folder only this user may enter, refused when it is a link or someone else's.
bool privateFolder(const fs::path& folder) {
    // The error is not looked at, as lstat below decides whether a folder is there. lstat, unlike
    // stat, does not follow a link, so a link fails the folder test.
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return chmod(folder.c_str(), 0700) == 0;
}

// Replaces this process with the executable and returns only if that failed. The argument strings
// are borrowed, not copied, so they must live until execv, and the list must end with a null
// pointer. Without arguments the path itself serves as argv[0].
void execRelaunch(const fs::path& executable, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(executable.c_str()));
    argv.push_back(nullptr);
    // The new version goes on as this copy: it keeps the one-copy lock.
    auto* lock = platform::InstanceLock::held();
    if (lock) lock->passesOverExec(true);
    execv(executable.c_str(), argv.data());
    if (lock) lock->passesOverExec(false);
    updateLog().notice(std::string("The new version could not be started: ") + std::strerror(errno));
}

}  // namespace

// Swaps two existing folders in one atomic step, so neither path is missing at any moment. Both
// must lie on the same filesystem, otherwise the kernel refuses and errno tells why.
bool exchangeFolders(const fs::path& a, const fs::path& b) {
    return syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

UpdateFramework::UpdateFramework(Updater& delegate, platform::RunLoop& loop, platform::HttpClient& http,
                                 platform::Defaults& defaults, Options options)
    : delegate_(delegate),
      loop_(loop),
      http_(http),
      defaults_(defaults),
      options_(std::move(options)),
      self_(std::make_shared<UpdateFramework*>(this)) {
    relaunch = execRelaunch;
    std::weak_ptr<UpdateFramework*> weak = self_;
    auto scheduled = [weak] {
        if (auto self = weak.lock(); self && *self && (*self)->automaticallyChecksForUpdates())
            (*self)->checkForUpdatesInBackground();
    };
    first_ = loop_.schedule(options_.checkAfterStart, scheduled);
    daily_ = loop_.repeating(options_.checkEvery, scheduled, 60);
}

// Clears the pointer that the callbacks share, so one that arrives later, or already holds the
// handle, finds null and returns.
UpdateFramework::~UpdateFramework() {
    *self_ = nullptr;
}

std::unique_ptr<Updater::Controller> UpdateFramework::make(Updater& delegate, const std::string& feed,
                                                           const std::string& publicKey) {
    auto key = platform::base64Decode(publicKey);
    if (!key || key->size() != 32) {
        updateLog().notice("The update signing key is not 32 bytes of base64: updates are off");
        return nullptr;
    }
    Options options;
    options.feedURL = feed;
    options.publicKey = *key;
    options.currentVersion = Product::string("CFBundleShortVersionString").value_or("0");
    fs::path exe = platform::paths::executablePath();
    // The whole folder around the executable is what an install later swaps out, not just the
    // program file.
    options.installFolder = exe.parent_path();
    options.executableName = exe.filename().string();
    options.staging = platform::paths::cacheHome() / "pelko" / "updates";
    options.arguments = ownArguments();
    auto info = platform::Bundle::info();
    if (auto it = info.find("SUAutomaticallyUpdate"); it != info.end() && it->is_boolean())
        options.automaticallyUpdatesByDefault = it->get<bool>();
    auto& loop = platform::RunLoop::main();
    auto framework = std::make_unique<UpdateFramework>(delegate, loop, platform::HttpClient::shared(),
                                                       platform::Defaults::standard(), std::move(options));
    // The outcome of a check the user started, as a question over the settings window.
    framework->showAlert = [](Alert alert) {
        auto& window = SettingsWindow::shared();
        window.present({alert.message, alert.informative, alert.buttons, alert.answered});
        window.show();
    };
    // execv runs no destructors or exit handlers, so the end of the program is announced and the
    // preferences are written out here.
    framework->willRelaunch = [] {
        platform::application::willTerminate().send();
        platform::Defaults::standard().flush();
    };
    return framework;
}

bool UpdateFramework::automaticallyChecksForUpdates() const {
    auto v = defaults_.object(automaticChecksKey);
    if (v && v->asBool()) return *v->asBool();
    return true;
}
void UpdateFramework::setAutomaticallyChecksForUpdates(bool on) {
    defaults_.set(automaticChecksKey, on);
}
bool UpdateFramework::automaticallyDownloadsUpdates() const {
    auto v = defaults_.object(automaticUpdatesKey);
    if (v && v->asBool()) return *v->asBool();
    return options_.automaticallyUpdatesByDefault;
}
void UpdateFramework::setAutomaticallyDownloadsUpdates(bool on) {
    defaults_.set(automaticUpdatesKey, on);
}

void UpdateFramework::checkForUpdatesInBackground() {
    check(false);
}

// When an archive is already waiting, the user is asked about that one again without reading the
// feed; check would return at once in that state.
void UpdateFramework::checkForUpdates() {
    if (state_ == State::ready && offered_) {
        found(*offered_, true);
        return;
    }
    check(true);
}

// Each failure is logged, but only one the user waits for brings an alert and ends the session.
// Ready is left alone so that a waiting archive stays installable; other states become idle, which
// lets a later check start.
void UpdateFramework::fail(const std::string& why, bool userStarted) {
    updateLog().notice(why);
    if (state_ != State::ready) state_ = State::idle;
    if (userStarted && showAlert) {
        showAlert({"Couldn't check for updates", why, {"OK"}, {}});
        delegate_.willFinishUpdateSession();
    }
}

void UpdateFramework::check(bool userStarted) {
    if (state_ == State::checking || state_ == State::downloading || state_ == State::installing) return;
    if (state_ == State::ready) return;
    state_ = State::checking;
    platform::HttpRequest request;
    request.url = options_.feedURL;
    request.maxBytes = 64 * 1024;
    request.timeout = 30;
    std::weak_ptr<UpdateFramework*> weak = self_;
    // While the object lives, each way on from here leaves the checking state, through fail, the
    // idle set below or found. A branch that kept it would make check return at once from then on.
    http_.send(std::move(request), [weak, userStarted](platform::HttpResult result) {
        auto self = weak.lock();
        if (!self || !*self) return;
        auto& f = **self;
        if (!result.response) return f.fail("The update feed could not be read: " + result.error, userStarted);
        if (result.response->status != 200)
            return f.fail("The update feed answered " + std::to_string(result.response->status), userStarted);
        const auto& body = result.response->body;
        auto feed = parseUpdateFeed(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!feed.item) return f.fail("The update feed was refused: " + feed.error, userStarted);
        if (!isNewerVersion(feed.item->version, f.options_.currentVersion)) {
            f.state_ = State::idle;
            updateLog().notice("Pelko " + f.options_.currentVersion + " is up to date (the feed offers " +
                               feed.item->version + ")");
            if (userStarted && f.showAlert) {
                f.showAlert({"You're up to date",
                             "Pelko " + f.options_.currentVersion + " is the newest version.",
                             {"OK"},
                             {}});
                f.delegate_.willFinishUpdateSession();
            }
            return;
        }
        f.found(*feed.item, userStarted);
    });
}

// With automatic downloads a background find goes straight to download. Otherwise the delegate is
// told and the item is dropped, so the user's own check later reads the feed afresh.
void UpdateFramework::found(const UpdateFeedItem& item, bool userStarted) {
    if (!userStarted) {
        if (automaticallyDownloadsUpdates()) return download(item, false);
        state_ = State::idle;
        // A scheduled find: a background program is never in immediate focus, so the driver
        // takes the reminder.
        bool shows = delegate_.supportsGentleScheduledUpdateReminders()
                         ? delegate_.shouldHandleShowingScheduledUpdate(false)
                         : true;
        delegate_.willHandleShowingUpdate(shows, item.version);
        return;
    }
    if (state_ != State::ready) state_ = State::idle;
    delegate_.willHandleShowingUpdate(true, item.version);
    if (!showAlert) return;
    std::weak_ptr<UpdateFramework*> weak = self_;
    showAlert({"Pelko " + item.version + " is available",
               "You have " + options_.currentVersion + ".",
               {"Install and Relaunch", "Later"},
               [weak, item](size_t button) {
                   auto self = weak.lock();
                   if (!self || !*self) return;
                   auto& f = **self;
                   f.delegate_.didReceiveUserAttention();
                   // Button 0 is "Install and Relaunch". The state is looked at now, not when the
                   // question was put: it may have changed before the answer, and only the very
                   // item that is staged may skip the download.
                   if (button == 0) {
                       if (f.state_ == State::ready && f.offered_ == item)
                           f.install();
                       else
                           f.download(item, true);
                   } else {
                       f.delegate_.willFinishUpdateSession();
                   }
               }});
}

// The name follows offered_, so that must be set before the file is written and stay unchanged
// while the file is in use. A version taken by parseUpdateFeed holds only digits and dots, so it
// adds no folder to the path.
fs::path UpdateFramework::stagedArchive() const {
    return options_.staging / ("Pelko-" + (offered_ ? offered_->version : std::string("update")) + ".zip");
}

void UpdateFramework::download(const UpdateFeedItem& item, bool thenInstall) {
    if (state_ == State::downloading || state_ == State::installing) return;
    state_ = State::downloading;
    offered_ = item;
    platform::HttpRequest request;
    request.url = item.url;
    request.maxBytes = size_t(item.size);
    request.timeout = 600;
    std::weak_ptr<UpdateFramework*> weak = self_;
    http_.send(std::move(request), [weak, item, thenInstall](platform::HttpResult result) {
        auto self = weak.lock();
        if (!self || !*self) return;
        auto& f = **self;
        // Forgets the offer; fail then turns the state to idle, so a later check may try again.
        auto refuse = [&](const std::string& why) {
            f.state_ = State::failed;
            f.offered_.reset();
            f.fail(why, thenInstall);
        };
        if (!result.response || result.response->status != 200)
            return refuse("The archive of Pelko " + item.version + " could not be downloaded: " +
                          (result.response ? "status " + std::to_string(result.response->status) : result.error));
        const auto& body = result.response->body;
        std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
        // Length and signature are checked on the bytes in memory, before anything is written, so
        // an archive refused here never reaches the staging folder.
        if (body.size() != item.size)
            return refuse("The archive of Pelko " + item.version + " is " + std::to_string(body.size()) +
                          " bytes, not the " + std::to_string(item.size) + " the feed names: it was dropped");
        if (!verifyUpdateSignature(bytes, item.signature, f.options_.publicKey))
            return refuse("The archive of Pelko " + item.version +
                          " does not carry a good signature: it was dropped, nothing was unpacked");
        if (!privateFolder(f.options_.staging))
            return refuse("The update staging folder " + f.options_.staging.string() + " is not private");
        std::error_code ec;
        if (!platform::writeFileAtomically(f.stagedArchive(), bytes, &ec))
            return refuse("The archive could not be kept: " + ec.message());
        chmod(f.stagedArchive().c_str(), 0600);
        f.state_ = State::ready;
        updateLog().notice("Pelko " + item.version + " was downloaded and its signature checked");
        if (thenInstall) return f.install();
        std::weak_ptr<UpdateFramework*> again = f.self_;
        f.delegate_.willInstallUpdateOnQuit(item.version, [again] {
            if (auto s = again.lock(); s && *s) (*s)->install();
        });
    });
}

// Acts only on a ready archive, and a version whose install has just failed is not tried again.
// After a success the state stays installing, so if this process still runs, check and download do
// nothing more.
void UpdateFramework::install() {
    if (state_ != State::ready || !offered_) return;
    if (failedVersion_ == offered_->version) return;
    state_ = State::installing;
    if (auto error = installNow()) {
        updateLog().notice("Pelko " + offered_->version + " could not be installed: " + *error);
        failedVersion_ = offered_->version;
        state_ = State::failed;
        return;
    }
}

std::optional<std::string> UpdateFramework::installNow() {
    const auto& item = *offered_;
    fs::path archive = stagedArchive();
    // Checked again: the staged file is read now, not what was downloaded.
    if (!verifyUpdateFileSignature(archive, item.signature, options_.publicKey))
        return "the staged archive does not carry a good signature";
    fs::path folder = options_.installFolder;
    // Beside the install folder, because the swap needs both on one filesystem: /opt/pelko is
    // unpacked to /opt/.pelko.update. A leftover is removed first, as unpackUpdateArchive wants a
    // folder that does not exist yet.
    fs::path staged = folder.parent_path() / ("." + folder.filename().string() + ".update");
    std::error_code ec;
    fs::remove_all(staged, ec);
    auto unpacked = unpackUpdateArchive(archive, staged);
    if (!unpacked.ok) return unpacked.error;
    auto drop = [&](std::string why) {
        fs::remove_all(staged, ec);
        return std::optional<std::string>(std::move(why));
    };
    fs::path exe = staged / options_.executableName;
    struct stat st;
    // A link in the program's place is refused, even one that leads to a good program, and so is a
    // file without its owner's execute bit.
    if (lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return drop("the archive holds no program \"" + options_.executableName + "\"");
    auto info = platform::readFile(staged / "resources" / "Info.json");
    auto doc = info ? nlohmann::json::parse(*info, nullptr, false) : nlohmann::json();
    std::string version;
    if (doc.is_object() && doc.contains("CFBundleShortVersionString") && doc["CFBundleShortVersionString"].is_string())
        version = doc["CFBundleShortVersionString"].get<std::string>();
    // The feed is not signed: the archive itself must be the version it was offered as.
    if (version != item.version || !isNewerVersion(version, options_.currentVersion))
        return drop("the archive is version \"" + version + "\", not the newer " + item.version + " it was offered as");
    if (!exchangeFolders(staged, folder))
        return drop(std::string("the folders could not be swapped: ") + std::strerror(errno));
    // The old program now lies where the new one was unpacked.
    fs::remove_all(staged, ec);
    fs::remove(archive, ec);
    updateLog().notice("Pelko " + item.version + " is installed; starting it");
    // Must come before relaunch, which does not return when the exec succeeds. The install path
    // now leads to the new program, which is started with the old one's arguments.
    if (willRelaunch) willRelaunch();
    if (relaunch) relaunch(folder / options_.executableName, options_.arguments);
    return std::nullopt;
}

}  // namespace pelko
