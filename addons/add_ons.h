// The add-on registry: one model per add-on, created once and kept for the whole run
// (models are switched on and off, never recreated).
// FIXME: start() switches the call monitor and the download progress so far; the other
// models' switching comes with the add-ons issue.
#pragma once

#include <memory>

#include "addons/downloads_watcher.h"
#include "addons/focus_timer.h"
#include "addons/stay_awake.h"
#include "addons/weather.h"
#include "moments/long_tasks.h"
#include "moments/moments.h"
#include "moments/screenshots.h"
#include "moments/where_was_i.h"
#include "monitors/drives.h"
#include "monitors/headphone_helper.h"
#include "monitors/warm_screen.h"
#include "more_addons/ai_work.h"
#include "more_addons/device_batteries.h"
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

    // Subscribes once to the settings' add-ons and live extras and switches the models by them
    // (the current values at once, then every change). Returns at once.
    void start();

    FocusTimer focus;
    StayAwake awake;
    Weather weather;
    DownloadsWatcher downloads;
    CallMonitor calls;
    DownloadProgress progress;
    AIWork ai;
    WhereWasI whereWasI;
    Moments moments;
    DeviceBatteries batteries;
    Teleprompter teleprompter;
    WarmScreen warm;
    HeadphoneHelper headphones;
    Drives drives;
    Screenshots screenshots;
    LongTasks tasks;

private:
    SubscriptionBag bag_;
};

}  // namespace pelko
