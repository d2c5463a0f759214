#include <gtest/gtest.h>

#include "moments/alert_sound.h"
#include "moments/battery_foresight.h"
#include "platform/memory/sound.h"

using namespace pelko;

namespace {
constexpr Date t = 1'797'336'000;

CalendarReminders::AgendaItem item(std::string id, Date start, Date end, bool allDay = false) {
    CalendarReminders::AgendaItem i;
    i.id = id;
    i.title = "Event " + id;
    i.start = start;
    i.end = end;
    i.isAllDay = allDay;
    return i;
}
}  // namespace

TEST(BatteryForesightTest, RunsOutAtThreePercent) {
    EXPECT_EQ(BatteryForesight::runsOut(53, 10, t), t + 18000);
    EXPECT_EQ(BatteryForesight::runsOut(4, 2, t), t + 1800);
    EXPECT_EQ(BatteryForesight::runsOut(53, 1.9, t), std::nullopt);
    EXPECT_EQ(BatteryForesight::runsOut(53, std::nullopt, t), std::nullopt);
    EXPECT_EQ(BatteryForesight::runsOut(3, 10, t), std::nullopt);
}

TEST(BatteryForesightTest, WarnsForTheFirstTimedEventItWillNotLastThrough) {
    // 23 % at 10 % an hour: empty at t + 2 h.
    std::vector<CalendarReminders::AgendaItem> agenda = {
        item("allday", t - 3600, t + 86400, true), item("over", t - 7200, t - 60),
        item("short", t + 600, t + 1200),        // ends before the run-out
        item("running", t - 600, t + 3 * 3600),  // in progress, ends after it
        item("later", t + 3600, t + 4 * 3600),
    };
    auto w = BatteryForesight::warning(23, 10, false, agenda, t);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->eventID, "running");
    EXPECT_EQ(w->runsOut, t + 7200);
    EXPECT_FALSE(w->beforeStart);

    agenda.erase(agenda.begin() + 3);
    w = BatteryForesight::warning(23, 10, false, agenda, t);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->eventID, "later");
    EXPECT_FALSE(w->beforeStart);  // runs out at t + 2 h, after the start at t + 1 h

    EXPECT_EQ(BatteryForesight::warning(23, 10, true, agenda, t), std::nullopt);
    EXPECT_EQ(BatteryForesight::warning(60, 10, false, agenda, t), std::nullopt);  // 5.7 h: beyond 4 h
    EXPECT_EQ(BatteryForesight::warning(23, 10, false, {item("far", t + 10800, t + 20000)}, t), std::nullopt);
}

TEST(AlertSoundTest, RingsThirtyEightChimesAndRestartsTheMinute) {
    platform::ManualRunLoop loop{t};
    platform::MemorySoundPlayer player;
    platform::MemoryHaptics haptics;
    platform::SoundPlayer::setShared(&player);
    platform::Haptics::setShared(&haptics);
    bool hapticsOn = false;
    AlertSound sound{loop, [&] { return hapticsOn; }};

    sound.ring();
    loop.advance(61);
    EXPECT_EQ(player.played.size(), 38u);
    EXPECT_FALSE(sound.isRinging());
    EXPECT_TRUE(haptics.performed.empty());

    player.played.clear();
    hapticsOn = true;
    sound.ring();
    loop.advance(30);
    sound.ring();  // restarts: one sequence, 60 s from now
    loop.advance(61);
    EXPECT_EQ(player.played.size(), 19u + 38u);
    EXPECT_EQ(haptics.performed.size(), player.played.size());

    player.played.clear();
    sound.ring();
    loop.advance(5);
    player.stops = 0;
    sound.stop();
    loop.advance(10);
    EXPECT_EQ(player.played.size(), 4u);  // 0, 1.6, 3.2, 4.8
    EXPECT_EQ(player.stops, 1);           // the chime still sounding ends too
    sound.stop();
    EXPECT_EQ(player.stops, 1);  // idle: nothing

    // A name the system lacks is up to the player (silent on Linux); the tap still comes.
    haptics.performed.clear();
    sound.play("No Such Sound");
    EXPECT_EQ(haptics.performed.size(), 1u);

    platform::SoundPlayer::setShared(nullptr);
    platform::Haptics::setShared(nullptr);
}
