// The two ways the warm screen changes the displays' colours, each behind an interface the
// engine is given: DisplayTables (the displays' own transfer ramps, scaled per channel) and
// NightShiftControl (night_shift.h). ScreenTables is the ramps' form on GammaRamps.
//
// ScreenTables keeps the ramps it first read from each display and scales from them, never
// from ramps it wrote, so warmth does not compound after a wake or a display change. While
// the displays are warmed those first ramps are also kept in a file under
// $XDG_STATE_HOME/pelko/, so a run that ended without putting them back (a crash, a kill, an
// X server gone before it) has them put back by recover() at the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gamma_ramps.h"

namespace pelko {

struct ChannelFactors {
    float red = 1, green = 1, blue = 1;
    bool operator==(const ChannelFactors&) const = default;
};

class DisplayTables {
public:
    virtual ~DisplayTables() = default;
    // Tables written to some display have not been undone.
    virtual bool isChanged() const = 0;
    virtual void scale(ChannelFactors factors) = 0;
    // Every display's colours back, everything forgotten.
    virtual void restore() = 0;
    // Forgets without touching the displays (after a wake or a display change).
    virtual void forget() = 0;
};

class ScreenTables final : public DisplayTables {
public:
    using Table = platform::GammaTable;

    bool isChanged() const override { return !given.empty(); }
    void scale(ChannelFactors factors) override;
    void restore() override;
    void forget() override;

    std::map<uint32_t, Table> own;    // the base each display's warming scales
    std::map<uint32_t, Table> given;  // the tables last written to each display successfully

    static std::vector<uint32_t> active();
    static std::optional<Table> read(uint32_t id);
    static Table scaled(const Table& table, ChannelFactors factors);
    // Same length, and at a quarter, half and the end all three channels within 0.02.
    static bool matches(const Table& a, const Table& b);

    // Puts back the ramps that a run which ended warmed left in its file, then removes it.
    static void recover();
    static std::filesystem::path recoveryFile();
    // The file's text to the ramps it holds; none when it is not such a file.
    static std::optional<std::map<uint32_t, Table>> parseRecovery(std::string_view text);

private:
    // Writes first_ to the recovery file (fsynced, then renamed into place); false when it failed.
    bool keep();
    // Both outlive forget(): the ramps first read, and the last ones written, per display.
    std::map<uint32_t, Table> first_, written_;
    bool kept_ = false;  // the recovery file holds first_
};

}  // namespace pelko
