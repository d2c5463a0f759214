/*
 * Converts moment kinds to their raw names and back through one table indexed by enum value, so
 * the table must keep the order in which Value declares them.
 */
#include "moments/moment_kind.h"

#include <array>

#include "platform/raw_names.h"

namespace pelko {

namespace {
constexpr std::array<std::string_view, 6> names{"morning", "ready", "timeLeft", "followUp", "leave", "windDown"};
}  // namespace

std::string_view MomentKind::rawName() const {
    return names[static_cast<size_t>(value)];
}
std::optional<MomentKind> parseMomentKind(std::string_view raw) {
    return parseRawName<MomentKind>(names, raw);
}

const std::vector<MomentKind>& MomentKind::allCases() {
    static const std::vector<MomentKind> all = allRawCases<MomentKind>(names);
    return all;
}

}  // namespace pelko
