/*
 * Keeps a list of file paths in a published field, mirrors it to the defaults store and packs it
 * into a zip on a serial queue. Edits copy the list, change the copy and assign it back. A zip
 * request gives the worker its own copy of the list and the folder, so packing touches no member;
 * the result comes back on the run loop and joins the list through the same path as a dropped
 * file. Held files are deleted through one function, which first checks that they are zips inside
 * the tray's own folder.
 */
#include "addons/file_tray.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/serial_queue.h"
#include "platform/uuid.h"
#include "platform/zip_archive.h"

namespace fs = std::filesystem;

namespace pelko {

namespace {

// Whether `path` lies inside `folder` (both absolute and normal), compared by components.
bool isInside(const fs::path& path, const fs::path& folder) {
    // Comparing components instead of text keeps "/x/Tray 2/a.zip" from counting as inside
    // "/x/Tray", which a plain prefix test would accept.
    auto p = path.begin(), f = folder.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the trailing "" of "a/b/"
        if (p == path.end() || *p != *f) return false;
    }
    // Something must remain after the folder's own components, so a folder is not inside itself,
    // with or without a trailing slash on `path`.
    return p != path.end() && !p->empty();
}

// Data that deflate barely shrinks (photos, films, archives) is stored as it is: a look at
// its start tells, and spares compressing what would not get smaller.
constexpr size_t kSample = 64 * 1024;
bool worthCompressing(const fs::path& file, uintmax_t size) {
    if (size < 512) return false;
    std::ifstream in(file, std::ios::binary);
    std::string sample(std::min<uintmax_t>(size, kSample), '\0');
    in.read(sample.data(), std::streamsize(sample.size()));
    // The read can come up short if the file shrank or cannot be opened. An empty sample means
    // "store", and the file is still handed to the archive, whose result decides.
    sample.resize(size_t(in.gcount()));
    if (sample.empty()) return false;
    // Sized for zlib's worst case, so data that grows under deflate still fits the buffer.
    uLongf bound = compressBound(uLong(sample.size()));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(sample.data()),
                  uLong(sample.size()), 1) != Z_OK)
        return false;
    // compress2 has replaced `bound` with the real compressed length. A full sample of 65536 bytes
    // must shrink to 58982 or fewer to count.
    return bound < sample.size() * 0.9;
}

// Adds one item (and a folder's contents, links never followed) under `name` in the archive.
bool addItem(platform::ZipWriter& archive, const fs::path& source, const std::string& name) {
    struct stat st;
    // lstat describes a link itself, not its target, so a link pointing back to a parent folder
    // cannot make the recursion endless.
    if (lstat(source.c_str(), &st) != 0) return false;
    const platform::ZipStamp stamp{uint32_t(st.st_mode), st.st_mtime};
    // A link's entry holds its target path as bytes; the mode in the stamp marks it as a link.
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::string target = fs::read_symlink(source, ec).string();
        if (ec) return false;
        return archive.addBytes(name, std::move(target), stamp);
    }
    if (S_ISDIR(st.st_mode)) {
        if (!archive.addFolder(name, stamp)) return false;
        std::error_code ec;
        // Collected and sorted before packing, so the entry order does not depend on the file
        // system's.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        // An error also ends the loop above, so it is told apart here: a folder listed only in
        // part fails the whole archive instead of silently losing files.
        if (ec) return false;
        std::sort(children.begin(), children.end());
        for (const auto& child : children)
            if (!addItem(archive, child, name + "/" + child.filename().string())) return false;
        return true;
    }
    if (!S_ISREG(st.st_mode)) return true;  // a pipe or a device has nothing to pack
    // Deflate's fastest level: most of the gain for a fraction of the time.
    return archive.addFile(name, source, worthCompressing(source, uintmax_t(st.st_size)), stamp);
}

// A name in the archive that no earlier item of the same level took: "a.txt", "a 2.txt"…
std::string freeName(const std::string& name, const std::vector<std::string>& taken) {
    auto isTaken = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    if (!isTaken(name)) return name;
    fs::path p(name);
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar 2.gz", and ".hidden", which
    // has none, becomes ".hidden 2".
    std::string stem = p.stem().string(), ext = p.extension().string();
    for (int n = 2;; ++n) {
        std::string candidate = stem + " " + std::to_string(n) + ext;
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace

FileTray::FileTray(platform::RunLoop& loop, platform::Defaults* defaults) : loop_(loop), defaults_(defaults) {
    if (!defaults_) return;
    std::vector<fs::path> restored;
    for (const auto& path : defaults_->stringArrayForKey(key).value_or(std::vector<std::string>{})) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling link is still held. Missing paths
        // stay in the store until the next save writes the shorter list.
        if (!path.empty() && fs::exists(fs::symlink_status(path, ec))) restored.emplace_back(path);
    }
    files.set(std::move(restored));
}

// Defined here because SerialQueue is only declared in the header, and unique_ptr needs the full
// type to delete it.
FileTray::~FileTray() = default;

fs::path FileTray::archiveFolder() {
    return platform::paths::applicationSupport() / "Tray";
}

void FileTray::add(const std::vector<fs::path>& urls) {
    // Any call clears the last failure, even one with an empty list.
    failure = std::nullopt;
    auto held = files.get();
    for (const auto& url : urls) {
        if (!url.is_absolute()) continue;
        // Purely textual: links are not resolved, so a file and a link to it are two items.
        fs::path path = url.lexically_normal();
        if (!path.has_filename() && path != path.root_path()) path = path.parent_path();  // "/a/b/" is /a/b
        // `held` already includes paths added earlier in this call, so repeats within `urls` are
        // dropped too.
        if (std::any_of(held.begin(), held.end(), [&](const fs::path& h) { return h.native() == path.native(); }))
            continue;
        held.push_back(std::move(path));
    }
    if (held != files.get()) files = std::move(held);
    save();
}

void FileTray::remove(const fs::path& url) {
    auto held = files.get();
    std::erase(held, url);
    if (held != files.get()) files = std::move(held);
    discardArchive(url);
    save();
}

void FileTray::prune() {
    auto held = files.get();
    std::erase_if(held, [](const fs::path& p) {
        std::error_code ec;
        return !fs::exists(fs::symlink_status(p, ec));
    });
    // Erasing can only shorten the list, so equal sizes mean nothing was dropped and neither a
    // publish nor a save is needed.
    if (held.size() == files->size()) return;
    files = std::move(held);
    save();
}

void FileTray::clear() {
    // Copied before the list is emptied, since the archives to delete are found from it.
    auto held = files.get();
    files = std::vector<fs::path>{};
    failure = std::nullopt;
    for (const auto& f : held) discardArchive(f);
    save();
}

void FileTray::airDrop() {
    prune();
    failure = std::string(airDropFailure);
}

void FileTray::zip(std::optional<fs::path> into, std::function<void(std::optional<fs::path>)> then) {
    // Pruned before the empty check, because one missing file would fail the whole archive.
    prune();
    if (files->empty() || isZipping.get()) return;
    isZipping = true;
    failure = std::nullopt;
    if (!queue_) queue_ = std::make_unique<platform::SerialQueue>("pelko.tray");
    // The answer may arrive after the tray is gone. The token expires with the tray and is tested
    // before `this` is touched; in that case `then` is not called.
    std::weak_ptr<int> life = life_;
    queue_->async([held = files.get(), folder = into.value_or(archiveFolder())] { return makeArchive(held, folder); },
                  loop_,
                  [this, life, then = std::move(then)](std::optional<fs::path> archive) {
                      if (life.expired()) return;
                      // Lowered before `then` runs, so the callback may start another zip.
                      isZipping = false;
                      if (!archive)
                          failure = std::string(zipFailure);
                      else
                          add({*archive});
                      if (then) then(archive);
                  });
}

std::optional<fs::path> FileTray::makeArchive(const std::vector<fs::path>& held, const fs::path& folder) {
    if (held.empty()) return std::nullopt;
    const bool several = held.size() > 1;
    const std::string name = several ? std::string("Files") : held.front().stem().string();
    std::error_code ec;
    // The error is ignored on purpose of the next line: what counts is whether a folder stands
    // there afterwards.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return std::nullopt;

    // Written under a hidden name beside the destination; renamed only once complete.
    const fs::path temporary = folder / ("." + name + "-" + Uuid::make().text() + ".zip.partial");
    auto* archives = platform::zipArchives();
    auto archive = archives ? archives->create(temporary) : nullptr;
    if (!archive) return std::nullopt;
    bool ok = true;
    std::vector<std::string> taken;
    if (several) ok = archive->addFolder(name, std::nullopt);
    for (const auto& file : held) {
        if (!ok) break;
        std::string entry = freeName(file.filename().string(), taken);
        taken.push_back(entry);
        ok = addItem(*archive, file, several ? name + "/" + entry : entry);
    }
    // close() is part of success: an archive that fails to finish is dropped like one that failed
    // midway.
    if (!ok || !archive->close()) {
        archive.reset();  // discarded
        fs::remove(temporary, ec);
        return std::nullopt;
    }
    // Never over anything: a name taken meanwhile moves on to the next free one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path destination = free(name + ".zip", folder);
        std::error_code moved;
        if (platform::moveWithoutReplacing(temporary, destination, &moved)) return destination;
        // Only a name taken between the check and the move is worth another try; other errors
        // would recur under the next name too.
        if (moved.value() != EEXIST) break;
    }
    fs::remove(temporary, ec);
    return std::nullopt;
}

fs::path FileTray::free(const std::string& name, const fs::path& folder) {
    return platform::freePath(folder, name);
}

void FileTray::save() {
    if (!defaults_) return;
    std::vector<std::string> paths;
    for (const auto& f : files.get()) paths.push_back(f.string());
    defaults_->set(key, platform::PropertyValue::stringArray(paths));
}

void FileTray::discardArchive(const fs::path& url) {
    // Case matters: "x.ZIP" is kept even in the tray's own folder.
    if (url.extension() != ".zip") return;
    // Normalising first resolves "..", so "Tray/../x.zip" counts as outside.
    if (!isInside(url.lexically_normal(), archiveFolder().lexically_normal())) return;
    std::error_code ec;
    fs::remove(url, ec);
}

}  // namespace pelko
