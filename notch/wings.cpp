#include "notch/wings.h"

namespace pelko {

using namespace ui;

View Wings(double notchWidth, double wing, View left, View right) {
    return HStack(0, {
                         left.frame(wing, std::nullopt),
                         View(ui::Color::clear).frame(notchWidth, std::nullopt),
                         right.frame(wing, std::nullopt),
                     })
        .frame({.maxHeight = infinity});
}

}  // namespace pelko
