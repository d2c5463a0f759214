/*
 * Keeps the calendars in memory and answers questions about a span of time from them. scan() finds
 * the folders, hands them to the watch and fills each collection through readCollection(), which
 * reuses items whose file key is unchanged. Reports from the watch go to changesArrived(), which
 * marks what is stale and sets a timer; when that fires, the folders are read and `changed` is
 * sent. events() expands a parsed document only when asked and keeps the result with its span and
 * zone.
 */
#include "platform/linux/vdir_event_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/linux/ics_document.h"
#include "platform/linux/ics_events.h"
#include "platform/linux/vdir.h"
#include "platform/system_log.h"
#include "platform/time_zone.h"
#include "platform/url_text.h"
#include "platform/workspace.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

// Spans are half open: an event from 10:00 to 10:30 is outside a span starting at 10:30. The
// second clause admits an event without length that starts exactly at `from`, which the first
// would lose.
bool overlaps(Date start, Date end, Date from, Date to) {
    return start < to && (end > from || (end <= start && start >= from));
}

}  // namespace

// An item whose file is too large or does not parse stays here without a document, so its key
// spares it another read until the file changes. A spanTo before spanFrom means that nothing is
// expanded yet.
struct VdirEventStore::Item {
    fs::path path;
    VdirFileKey key;
    std::optional<IcsDocument> document;
    std::vector<std::string> identifiers;
    // The occurrences over the span last expanded, in the zone they were read in.
    Date spanFrom = 0, spanTo = -1;
    std::string zone;
    std::vector<CalendarEvent> occurrences;
};

struct VdirEventStore::Collection {
    VdirCollection meta;
    std::vector<Item> items;
};

VdirEventStore::Options VdirEventStore::userOptions() {
    Options o;
    o.roots = calendarRoots();
    o.addresses = userCalendarAddresses();
    return o;
}

VdirEventStore::VdirEventStore(RunLoop& loop, Options options)
    : loop_(loop),
      options_(std::move(options)),
      watch_(loop, "calendars", [this](const std::vector<VdirWatch::Change>& changes) { changesArrived(changes); }) {
    // Runs once watch_ exists, since scan() passes it the folders; the store can answer as soon as
    // it is built.
    scan();
}

// Defined here because destroying the collections needs the full types, which the header only
// declares.
VdirEventStore::~VdirEventStore() = default;

// Sends no `changed`, unlike the timer in changesArrived().
void VdirEventStore::reload() {
    scan();
}

void VdirEventStore::changesArrived(const std::vector<VdirWatch::Change>& changes) {
    for (const auto& change : changes) {
        bool isCollection = std::any_of(collections_.begin(), collections_.end(),
                                        [&](const Collection& c) { return c.meta.folder == change.folder; });
        // An item changed: that calendar alone is read again; a writer's temporary file does
        // not count. Anything else may add or remove calendars or change their names and
        // colours: all folders are looked over.
        if (isCollection && !change.isFolder && change.name != "displayname" && change.name != "color") {
            if (isItemName(change.name)) dirty_.insert(change.folder);
        } else {
            rediscover_ = true;
        }
    }
    // Temporary files alone mark nothing and start no timer; the rename to the item's own name is
    // what counts.
    if (!rediscover_ && dirty_.empty()) return;
    // Writers touch a file several times (temporary file, rename): read once it is quiet.
    settleTimer_ = loop_.schedule(options_.settle, [this] {
        // A scan reads the marked calendars as well, so it takes the place of the single reads.
        // Those pass true because no metadata file was reported.
        if (rediscover_)
            scan();
        else
            for (auto& c : collections_)
                if (dirty_.contains(c.meta.folder)) readCollection(c, true);
        // Cleared before `changed` goes out, so that marks made while subscribers run are not
        // wiped.
        rediscover_ = false;
        dirty_.clear();
        changed.send();
    });
}

void VdirEventStore::scan() {
    std::vector<fs::path> searched;
    std::vector<VdirCollection> found = findCollections(options_.roots, &searched);
    // Watched before the items are read, so a write during the reading is reported and not missed.
    watch_.watch(searched);
    std::vector<Collection> now;
    for (auto& meta : found) {
        auto before = std::find_if(collections_.begin(), collections_.end(),
                                   [&](const Collection& c) { return c.meta.folder == meta.folder; });
        Collection c{meta, {}};
        bool sameMeta = false;
        if (before != collections_.end()) {
            sameMeta = before->meta == meta;
            // Moving the items out is fine because collections_ is replaced below; calendars no
            // longer found go with it.
            c.items = std::move(before->items);
        }
        readCollection(c, sameMeta);
        now.push_back(std::move(c));
    }
    collections_ = std::move(now);
}

void VdirEventStore::readCollection(Collection& c, bool sameMeta) {
    // Files that have not changed keep their parse and their occurrences.
    std::map<fs::path, Item> old;
    // Whatever is left in `old` at the end belongs to files that are gone, and is dropped with the
    // map.
    for (auto& item : c.items) old.emplace(item.path, std::move(item));
    c.items.clear();
    for (const auto& path : collectionItems(c.meta.folder)) {
        // The key is taken before the content. If the file changes in between, the stored key is
        // out of date and the next read parses it again.
        auto read = vdirFileKey(path);
        if (!read) continue;
        const VdirFileKey& key = *read;
        auto kept = old.find(path);
        if (kept != old.end() && kept->second.key == key) {
            Item item = std::move(kept->second);
            // An emptied span makes events() expand the kept document again, without another
            // parse.
            if (!sameMeta) item.spanTo = item.spanFrom - 1;  // the calendar's colour may have changed
            c.items.push_back(std::move(item));
            continue;
        }
        Item item;
        item.path = path;
        item.key = key;
        if (size_t(key.size) > options_.largestFile) {
            // insert() succeeds once per path, which keeps the log to one line for each file.
            if (skipped_.insert(path).second)
                systemLog("calendar", "skipping " + path.string() + ": larger than a calendar item can be");
            c.items.push_back(std::move(item));
            continue;
        }
        std::string text;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            text.resize(size_t(key.size));
            size_t got = 0;
            while (got < text.size()) {
                ssize_t n = ::read(fd, text.data() + got, text.size() - got);
                // Ends on an error as well as at the end of the file; the text is then cut to what
                // was read.
                if (n <= 0) break;
                got += size_t(n);
            }
            text.resize(got);
            ::close(fd);
        }
        ++parses_;
        item.document = IcsDocument::parse(text);
        if (item.document)
            item.identifiers = icsEventIdentifiers(*item.document);
        else if (!text.empty() && skipped_.insert(path).second)
            systemLog("calendar", "skipping " + path.string() + ": not an iCalendar file");
        c.items.push_back(std::move(item));
    }
}

CalendarAccess VdirEventStore::status() {
    // Without a calendar there is no watch on one yet: look again, which is cheap when there are none.
    if (collections_.empty()) scan();
    return collections_.empty() ? CalendarAccess::notDetermined : CalendarAccess::fullAccess;
}

void VdirEventStore::requestAccess(std::function<void(CalendarAccess)> done) {
    scan();
    CalendarAccess answer = status();
    // Posted, so `done` runs from the loop and not inside this call.
    loop_.post([done = std::move(done), answer] {
        if (done) done(answer);
    });
}

// Events come in order of folder, then file name; they are not sorted by time.
std::vector<CalendarEvent> VdirEventStore::events(Date from, Date to) {
    std::vector<CalendarEvent> out;
    if (!(to > from)) return out;
    // Read on each call, so that a change of the user's zone invalidates the kept occurrences
    // below.
    TimeZone local = TimeZone::current();
    for (auto& c : collections_) {
        IcsEventContext context{local, c.meta.color.value_or(colors::blue), options_.addresses};
        for (auto& item : c.items) {
            if (!item.document) continue;
            if (!(item.spanFrom <= from && to <= item.spanTo && item.zone == local.identifier())) {
                // A span around the question, so the polls of the next days find it ready.
                item.spanFrom = from - 86'400;
                // A question from day 10 to day 12 keeps days 9 to 13; one reaching to day 20
                // keeps up to 20.
                item.spanTo = std::max(to, from + 3 * 86'400.0);
                item.zone = local.identifier();
                item.occurrences = icsEventOccurrences(*item.document, item.spanFrom, item.spanTo, context);
            }
            // The kept span is wider than the question, so it has to be filtered.
            for (const auto& e : item.occurrences)
                if (overlaps(e.start, e.end, from, to)) out.push_back(e);
        }
    }
    return out;
}

bool VdirEventStore::openEvent(const std::string& identifier) {
    if (identifier.empty()) return false;
    // The first item carrying the identifier wins; the path is made absolute because a file
    // address needs it.
    for (const auto& c : collections_)
        for (const auto& item : c.items)
            if (std::find(item.identifiers.begin(), item.identifiers.end(), identifier) != item.identifiers.end())
                return Workspace::shared().openURL(fileURL(fs::absolute(item.path).string()));
    return false;
}

void VdirEventStore::openAccessSettings() {
    // Nothing to grant here: access is a calendar folder the user keeps.
    std::string where;
    for (const auto& root : options_.roots) where += (where.empty() ? "" : ", ") + root.string();
    systemLog("calendar", "calendars are read from " + where);
}

}  // namespace pelko::platform
