/*
 * Keeps a cached reading of the to-do files below the configured roots and writes completions and
 * additions back as whole files. The cache is rebuilt in scan(), which replaces the collections,
 * the lists and the per-file readings together; the constructor, a reload, the settle timer and a
 * successful write all go through it. Queries and completions look reminders up in that cache, so
 * they know what the last scan found. An outside change travels from the watch to the settle
 * timer, then to scan(), then to subscribers of `changed`.
 */
#include "platform/linux/vdir_reminder_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/files.h"
#include "platform/linux/ics_document.h"
#include "platform/system_log.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

constexpr Color listColor = colors::orange;  // a list that names no colour of its own

// One sign of the three is enough: a to-do with COMPLETED:20260329T100000Z and no STATUS at all
// counts as done.
bool isDone(icalcomponent* todo) {
    icalproperty_status status = icalcomponent_get_status(todo);
    return status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_CANCELLED ||
           icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY) != nullptr;
}

// Three to-dos in a.ics become "a.ics", "a.ics#1" and "a.ics#2"; complete() takes this form apart
// again, so both must change together.
std::string reminderIdentifier(const std::string& file, size_t index) {
    return index == 0 ? file : file + "#" + std::to_string(index);
}

// Floor, not a bare cast, keeps moments before 1970 on the earlier second: -0.5 becomes -1, where
// a cast would give 0.
icaltimetype utcTime(Date moment) {
    return icaltime_from_timet_with_zone(time_t(std::floor(moment)), 0, icaltimezone_get_utc_timezone());
}

// The _r call hands over a heap string that the caller owns, hence the copy and the free.
std::string serialised(icalcomponent* root) {
    char* text = icalcomponent_as_ical_string_r(root);
    std::string out = text ? text : "";
    free(text);
    return out;
}

}  // namespace

// When the text doesn't parse, `hasTodo` is left untouched, so the caller must set it beforehand.
// It turns true for finished to-dos as well: a list whose items are all ticked off remains a list.
std::vector<Reminder> icsOpenReminders(std::string_view text, const std::string& identifier, Color color,
                                       bool* hasTodo) {
    std::vector<Reminder> out;
    auto document = IcsDocument::parse(text);
    if (!document) return out;
    auto todos = document->components(ICAL_VTODO_COMPONENT);
    if (hasTodo) *hasTodo = !todos.empty();
    TimeZone local = TimeZone::current();
    for (size_t i = 0; i < todos.size(); ++i) {
        icalcomponent* todo = todos[i];
        if (isDone(todo)) continue;
        Reminder r;
        // The position counts finished to-dos too, because icsCompleted() indexes the same full
        // sequence. With the first done and the second open, the open one gets "#1".
        r.identifier = reminderIdentifier(identifier, i);
        r.title = icsText(todo, ICAL_SUMMARY_PROPERTY).value_or("");
        r.color = color;
        // A missing or unusable due date doesn't hide the to-do; it is listed without one.
        if (icalproperty* due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY)) {
            icaltimetype value = icalproperty_get_due(due);
            // libical calls years after 3000 invalid; a far due date is still a date.
            bool sane = value.year >= 1 && value.year <= 9999 && value.month >= 1 && value.month <= 12 &&
                        value.day >= 1 && value.day <= 31;
            if (!icaltime_is_null_time(value) && sane) {
                Date moment = IcsZone::of(due, *document, value).moment(value, local);
                if (std::isfinite(moment)) {
                    r.due = moment;
                    // DUE;VALUE=DATE:20260331 names a day and gives false; DUE:20260330T150000Z
                    // gives true.
                    r.hasTime = !value.is_date;
                }
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Edits the parsed tree and serialises all of it, so properties it doesn't touch, such as a
// description or another tool's X- fields, survive.
std::optional<std::string> icsCompleted(std::string_view text, size_t index, Date now) {
    auto document = IcsDocument::parse(text);
    if (!document) return std::nullopt;
    auto todos = document->components(ICAL_VTODO_COMPONENT);
    // The index may come from an older reading: if the file has since shrunk to two to-dos, index
    // 2 ends here.
    if (index >= todos.size()) return std::nullopt;
    icalcomponent* todo = todos[index];
    icalcomponent_set_status(todo, ICAL_STATUS_COMPLETED);
    for (auto kind : {ICAL_COMPLETED_PROPERTY, ICAL_PERCENTCOMPLETE_PROPERTY, ICAL_LASTMODIFIED_PROPERTY})
        while (icalproperty* p = icalcomponent_get_first_property(todo, kind)) {
            // Removing only detaches the property, so it must be freed separately. Asking for the
            // first one again each time clears repeated properties without stepping on from a
            // freed one.
            icalcomponent_remove_property(todo, p);
            icalproperty_free(p);
        }
    icalcomponent_add_property(todo, icalproperty_new_completed(utcTime(now)));
    icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
    icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcTime(now)));
    return serialised(document->root());
}

// The first scan runs here, so the lists are filled before the constructor returns. The watch's
// change details are ignored because scan() finds out by file key what differs.
VdirReminderStore::VdirReminderStore(RunLoop& loop, Options options)
    : loop_(loop),
      options_(std::move(options)),
      watch_(loop, "reminders", [this](const std::vector<VdirWatch::Change>&) { changesArrived(); }) {
    scan();
}

VdirReminderStore::~VdirReminderStore() = default;

// Unlike the settle timer, this doesn't send `changed`; the caller knows it asked.
void VdirReminderStore::reload() {
    scan();
}

void VdirReminderStore::changesArrived() {
    // Writers touch a file several times (temporary file, rename): read once it is quiet.
    settleTimer_ = loop_.schedule(options_.settle, [this] {
        // Scan first, then send, so that subscribers who query the store at once get the new
        // reading.
        scan();
        changed.send();
    });
}

void VdirReminderStore::scan() {
    std::vector<fs::path> searched;
    collections_ = findCollections(options_.roots, &searched);
    for (const auto& root : options_.roots) searched.push_back(root);
    // Watching starts before the files are read, so that an edit made during the loop below is
    // still reported.
    watch_.watch(searched);
    // Files that have not changed keep their reading.
    std::map<fs::path, File> now;
    lists_.clear();
    for (const auto& c : collections_) {
        bool holdsTodo = false;
        for (const auto& path : collectionItems(c.folder)) {
            auto key = vdirFileKey(path);
            if (!key) continue;
            File file;
            file.key = *key;
            auto kept = files_.find(path);
            if (kept != files_.end() && kept->second.key == file.key) {
                // Moving out of files_ is fine because the whole map is replaced at the end.
                // Entries for files that are gone are dropped with it.
                file = std::move(kept->second);
            } else if (size_t(key->size) <= options_.largestFile) {
                // Counts readings that weren't served from the cache. The colour passed below is a
                // placeholder; incompleteReminders() sets the list's own, so a new list colour
                // needs no new parse.
                ++parses_;
                if (auto text = readFile(path))
                    file.open = icsOpenReminders(*text, path.string(), Color{}, &file.hasTodo);
            } else {
                // The empty entry is cached with its key, so this message returns only once the
                // file has changed.
                systemLog("reminders", "skipping " + path.string() + ": larger than a reminder can be");
            }
            holdsTodo = holdsTodo || file.hasTodo;
            now.emplace(path, std::move(file));
        }
        if (holdsTodo) lists_.push_back(c);
    }
    files_ = std::move(now);
}

CalendarAccess VdirReminderStore::status() {
    // Without a list there is no watch on one yet: look again, which is cheap when there are none.
    if (lists_.empty()) scan();
    // A list folder that exists, or a place where the first can be made.
    std::error_code ec;
    for (const auto& root : options_.roots)
        if (fs::is_directory(root, ec)) return CalendarAccess::fullAccess;
    // With the first root missing, its parent is enough: defaultList() can create the folder on
    // the first add.
    if (!options_.roots.empty() && fs::is_directory(options_.roots.front().parent_path(), ec))
        return CalendarAccess::fullAccess;
    return CalendarAccess::notDetermined;
}

void VdirReminderStore::requestAccess(std::function<void()> done) {
    scan();
    // Posted, not called directly, so `done` runs after this method has returned.
    loop_.post([done = std::move(done)] {
        if (done) done();
    });
}

std::vector<Reminder> VdirReminderStore::incompleteReminders() {
    std::vector<Reminder> out;
    for (const auto& list : lists_)
        for (const auto& path : collectionItems(list.folder)) {
            // The folder is listed afresh, so a file that arrived after the last scan has no entry
            // yet and waits for the next one.
            auto file = files_.find(path);
            if (file == files_.end()) continue;
            for (Reminder r : file->second.open) {
                r.color = list.color.value_or(listColor);
                out.push_back(std::move(r));
            }
        }
    return out;
}

// The identifier is compared with those in the cache and never used as a path, so an unknown one
// touches no file.
bool VdirReminderStore::complete(const std::string& identifier) {
    // Only a reminder this store handed out: the identifier names its file and place.
    for (const auto& [path, file] : files_) {
        for (size_t i = 0; i < file.open.size(); ++i) {
            if (file.open[i].identifier != identifier) continue;
            // A path may itself contain "#", so the part before the last one must equal the path.
            // "/x/a#2.ics" has the prefix "/x/a" and means index 0; "/x/a#2.ics#1" means index 1.
            auto hash = identifier.rfind('#');
            size_t index = hash != std::string::npos && identifier.substr(0, hash) == path.string()
                               ? size_t(std::strtoul(identifier.c_str() + hash + 1, nullptr, 10))
                               : 0;
            // Read again: an edit made since the last reading is kept.
            auto text = readFile(path);
            auto done = text ? icsCompleted(*text, index, loop_.now()) : std::nullopt;
            std::error_code error;
            if (!done || !writeFileAtomically(path, *done, &error)) {
                systemLog("reminders", "couldn't complete " + path.string() + ": " +
                                           (done ? error.message() : std::string("no such to-do")));
                return false;
            }
            // This replaces files_, which `path` and `file` refer into; neither may be used
            // afterwards, nor may the loop go on.
            scan();
            return true;
        }
    }
    return false;
}

// An empty path means that no list exists and none could be made. A collection named "Reminders"
// without a to-do isn't in lists_, so it is looked for separately before a folder is made.
fs::path VdirReminderStore::defaultList() {
    if (!lists_.empty()) return lists_.front().folder;
    for (const auto& c : collections_)
        if (c.displayName == "Reminders") return c.folder;
    if (options_.roots.empty()) return {};
    fs::path folder = options_.roots.front() / "reminders";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !writeFileAtomically(folder / "displayname", "Reminders", &error)) {
        systemLog("reminders", "couldn't make the list " + folder.string() + ": " + error.message());
        return {};
    }
    return folder;
}

// The new UID also names the file, which keeps additions from overwriting one another.
bool VdirReminderStore::add(const std::string& title) {
    fs::path list = defaultList();
    if (list.empty()) return false;
    std::string uid = Uuid::make().text();
    icalcomponent* root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(root, icalproperty_new_prodid("-//Pelko//Reminders//EN"));
    icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    Date now = loop_.now();
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcTime(now)));
    icalcomponent_add_property(todo, icalproperty_new_created(utcTime(now)));
    icalcomponent_add_property(todo, icalproperty_new_summary(title.c_str()));
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    // The calendar now owns the to-do, so freeing `root` frees both.
    icalcomponent_add_component(root, todo);
    std::string text = serialised(root);
    icalcomponent_free(root);
    fs::path path = list / (uid + ".ics");
    std::error_code error;
    if (!writeFileAtomically(path, text, &error)) {
        systemLog("reminders", "couldn't save a reminder in " + list.string() + ": " + error.message());
        return false;
    }
    scan();
    return true;
}

// Opens no window; it logs the roots, joined as "a, b".
void VdirReminderStore::openAccessSettings() {
    std::string where;
    for (const auto& root : options_.roots) where += (where.empty() ? "" : ", ") + root.string();
    systemLog("reminders", "reminder lists are read from " + where);
}

}  // namespace pelko::platform
