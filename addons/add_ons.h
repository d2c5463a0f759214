// The add-on registry: one model per add-on, created once and kept for the whole run. Models
// are switched on and off as the user's add-ons and live extras change, never recreated.
// The notch controller calls start() once; the welcome guide calls apply() when it is first
// closed, so the models that wait for it (downloads, screenshots) start without another change.
// Quick notes, system stats, the calculator, the launcher and the teleprompter have nothing to
// switch: the notes are read once, the stats sample while a page shows them, and the tools act
// only when the user does.
#pragma once

#include <memory>
#include <set>

#include "addons/add_on.h"
#include "addons/clipboard_history.h"
#include "addons/downloads_watcher.h"
#include "addons/file_tray.h"
#include "addons/focus_timer.h"
#include "addons/quick_notes.h"
#include "addons/stay_awake.h"
#include "addons/system_stats.h"
#include "addons/weather.h"
#include "moments/long_tasks.h"
#include "moments/mic_check.h"
#include "moments/moments.h"
#include "moments/screenshots.h"
#include "moments/where_was_i.h"
#include "monitors/drives.h"
#include "monitors/headphone_helper.h"
#include "monitors/warm_screen.h"
#include "more_addons/ai_work.h"
#include "more_addons/calculator_tape.h"
#include "more_addons/device_batteries.h"
#include "more_addons/reminders_list.h"
#include "more_addons/launcher.h"
#include "more_addons/teleprompter.h"
#include "notch/call_monitor.h"
#include "notch/download_progress.h"
#include "platform/run_loop.h"

namespace pelko {

class AddOns {
public:
    explicit AddOns(platform::RunLoop& loop);

    // Created on first use on the main loop; tests install their own.
    static AddOns& shared();
    static void setShared(AddOns* registry);

    // Once: switches the models by the settings' add-ons (the current set at once, then every
    // change), the call monitor, AI work and long tasks by add-ons and live extras together,
    // and every 300 s refreshes the weather while both the weather add-on and the rain extra are on.
    void start();
    bool isStarted() const { return bag_.size() > 0; }
    // One pass over the models for the given set, in a fixed order.
    void apply(const std::set<AddOn>& addOns);

    FileTray tray;  // has no running state: it holds files whether or not its add-on is on
    ClipboardHistory clipboard;
    Weather weather;
    FocusTimer focus;
    QuickNotes notes;
    SystemStats stats;
    StayAwake awake;
    DownloadsWatcher downloads;
    DownloadProgress progress;
    CallMonitor calls;
    AIWork ai;
    WhereWasI whereWasI;
    Moments moments;
    MicCheck mic;
    DeviceBatteries batteries;
    RemindersList reminders;  // never switched: it reads when shown and when the store changes
    Launcher launcher;
    CalculatorTape calculator;
    Teleprompter teleprompter;
    WarmScreen warm;
    HeadphoneHelper headphones;
    Drives drives;
    Screenshots screenshots;
    LongTasks tasks;

private:
    platform::RunLoop& loop_;
    SubscriptionBag bag_;
};

}  // namespace pelko
