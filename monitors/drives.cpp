/*
 * Lists the mounted volumes a user could eject and tracks each eject by drive id. Volume notices
 * lead to refresh, which rebuilds the list and drops states that no longer apply. eject does the
 * slow work in the background: it unmounts, and on failure asks lsof which apps hold the drive.
 * The result is posted to the loop, where drives and state are changed, and is dropped there if
 * life_ has ended.
 */
#include "monitors/drives.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/process.h"
#include "platform/running_apps.h"

namespace pelko {

namespace {

std::string& lsofPath() {
    static std::string path = "/usr/bin/lsof";
    return path;
}

bool leftOut(std::string_view command) {
    return std::find(Drives::leftOutCommands.begin(), Drives::leftOutCommands.end(), command) !=
           Drives::leftOutCommands.end();
}

// Invalid UTF-8 sequences become U+FFFD, as a decoder that replaces them would give.
std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte matches no pattern and gets 0, which is invalid.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= bytes.size();
        for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
        if (ok && n > 1) {
            // The mask keeps the lead byte's payload, 0x1f for two bytes. C3 A9 gives 3, then (3
            // << 6) | 0x29 = 0xE9.
            uint32_t cp = c & (0x7f >> n);
            for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3f);
            // Overlong forms, surrogates and values past U+10FFFF are invalid too.
            static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= least[n] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        }
        if (ok) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so valid text right after a broken sequence survives: E2
            // 82 41 becomes two replacements and an A.
            ++i;
        }
    }
    return out;
}

}  // namespace

Drives::Drives(platform::RunLoop& loop, Background background) : loop_(loop), background_(std::move(background)) {}

Drives::~Drives() {
    life_.reset();  // results still on their way are dropped
    jobs_.clear();  // waits for the ejects under way
}

void Drives::setRunning(bool on) {
    if (isDemo || on == isRunning()) return;
    observers_.cancel();
    if (on) {
        std::weak_ptr<int> alive = life_;
        observers_ = platform::Volumes::shared().notices.subscribe([this, alive](const platform::VolumeNotice& kind) {
            if (alive.lock()) notice(kind);
        });
        // Drives already mounted are listed here without onArrive, which only notice calls.
        refresh();
    } else {
        drives = std::vector<Drive>{};
        state = std::map<std::string, State>{};
    }
}

// Finds arrivals by comparing the ids from before and after the refresh; the notice itself only
// says what kind of change took place.
void Drives::notice(platform::VolumeNotice kind) {
    std::set<std::string> before;
    for (auto& d : drives.get()) before.insert(d.id());
    refresh();
    if (kind != platform::VolumeNotice::mounted) return;
    // Only the first new drive is looked at: a new disk image reports nothing.
    for (auto& d : drives.get()) {
        if (before.contains(d.id())) continue;
        if (!d.isDiskImage && onArrive) onArrive(d);
        return;
    }
}

// Missing facts lean towards counting: an unknown volume is taken as local and not internal. An
// internal one counts only when it is ejectable or removable, and a hidden, root or network volume
// never does.
bool Drives::counts(const platform::Volume& v) {
    if (v.isHidden || v.isRootFileSystem) return false;
    if (!v.isLocal.value_or(true)) return false;
    return v.isEjectable.value_or(false) || v.isRemovable.value_or(false) || !v.isInternal.value_or(false);
}

Drives::Drive Drives::drive(const platform::Volume& v) {
    Drive d;
    d.url = v.url;
    d.name = v.localizedName && !v.localizedName->empty() ? *v.localizedName : v.url.filename().string();
    // A label is one line of text: control characters (tabs, line breaks, escapes) become spaces.
    for (char& c : d.name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    d.free = v.availableForImportantUsage ? v.availableForImportantUsage : v.available;
    d.total = v.total;
    d.isDiskImage = v.isDiskImage;
    return d;
}

void Drives::refresh() {
    if (isDemo) return;
    std::vector<Drive> list;
    for (auto& v : platform::Volumes::shared().mountedVolumes().value_or(std::vector<platform::Volume>{}))
        if (counts(v)) list.push_back(drive(v));
    // Disk images go after the real drives. Names compare byte by byte, so Z comes before a.
    std::sort(list.begin(), list.end(), [](const Drive& a, const Drive& b) {
        if (a.isDiskImage != b.isDiskImage) return !a.isDiskImage;
        return a.name < b.name;
    });
    if (list != drives.get()) drives = list;

    std::map<std::string, State> kept;
    for (const auto& entry : state.get()) {
        const std::string& id = entry.first;  // a structured binding cannot be captured under clang 14
        bool listed = std::any_of(list.begin(), list.end(), [&](const Drive& d) { return d.id() == id; });
        // An ejected drive has left the list, so its entry must survive without it until the timer
        // in eject removes it. Ejecting and Blocked entries go with their drive.
        if (std::holds_alternative<Ejected>(entry.second) || listed) kept.emplace(id, entry.second);
    }
    if (kept != state.get()) state = kept;
}

void Drives::eject(const Drive& drive) {
    const std::string id = drive.id();
    // A second request while the first is under way is ignored; a blocked drive may be tried
    // again.
    if (auto it = state->find(id); it != state->end() && std::holds_alternative<Ejecting>(it->second)) return;
    state.modify([&](auto& s) { s[id] = Ejecting{}; });

    std::weak_ptr<int> alive = life_;
    auto& loop = loop_;
    auto& volumes = platform::Volumes::shared();
    // The job takes its own copies of the path and name, since the caller's drive may be gone
    // before it runs.
    auto job = [this, alive, &loop, &volumes, url = drive.url, name = drive.name, id] {
        bool ok = volumes.unmountAndEject(url);
        std::vector<std::string> holders = ok ? std::vector<std::string>{} : appsUsing(url);
        loop.post([this, alive, ok, holders = std::move(holders), name, id] {
            if (!alive.lock()) return;
            state.modify([&](auto& s) {
                if (ok)
                    s[id] = Ejected{name};
                else
                    s[id] = Blocked{name, holders};
            });
            // Comes after the new state is written, so a blocked entry is dropped at once if its
            // drive has vanished meanwhile.
            refresh();
            if (!ok) return;
            loop_.after(ejectedShownFor, [this, alive, id] {
                if (!alive.lock()) return;
                auto it = state->find(id);
                // The drive may have come back and be ejecting again by now; that newer state must
                // stay.
                if (it != state->end() && std::holds_alternative<Ejected>(it->second))
                    state.modify([&](auto& s) { s.erase(id); });
            });
        });
    };
    if (background_) {
        background_(std::move(job));
        return;
    }
    // Drops finished jobs so the list does not grow with every eject; a wait of zero only asks and
    // does not block.
    std::erase_if(
        jobs_, [](std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    jobs_.push_back(std::async(std::launch::async, std::move(job)));
}

void Drives::ejectAll() {
    // Loops over a copy, since a refresh may replace the published list.
    auto list = drives.get();
    for (auto& d : list) eject(d);
}

// Reads lsof's field output, where a p line gives the process and the c lines after it the
// command. For p412 then cbash, the result is the localized name of process 412, or bash if it has
// none. Each name appears once, in the order first met.
std::vector<std::string> Drives::names(std::string_view text) {
    std::vector<std::string> out;
    std::optional<int> pid;
    auto& apps = platform::RunningApps::shared();
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) continue;
        std::string_view rest = line.substr(1);
        if (line[0] == 'p') {
            int value = 0;
            auto [at, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            // The whole rest must be a number: 12x clears the pid, so the next command shows under
            // its own name and not under the previous process's.
            pid = ec == std::errc{} && at == rest.data() + rest.size() && !rest.empty() ? std::optional<int>(value)
                                                                                        : std::nullopt;
        } else if (line[0] == 'c') {
            if (leftOut(rest)) continue;
            std::optional<std::string> name;
            if (pid) name = apps.localizedName(*pid);
            std::string chosen = name && !name->empty() ? *name : std::string(rest);
            if (chosen.empty() || std::find(out.begin(), out.end(), chosen) != out.end()) continue;
            out.push_back(std::move(chosen));
        }
    }
    return out;
}

std::vector<std::string> Drives::appsUsing(const std::filesystem::path& url) {
    // The pc fields ask for process id and command, and +f makes lsof take the path as a file
    // system, so open files anywhere on the drive count. Without output the drive is blocked with
    // no names.
    auto output = platform::Process::runToEnd(lsofPath(), {"-F", "pc", "+f", "--", url.string()});
    if (!output) return {};
    return names(validUTF8(*output));
}

void Drives::setLsofForTesting(std::string path) {
    lsofPath() = path.empty() ? "/usr/bin/lsof" : std::move(path);
}

}  // namespace pelko
