/*
 * Builds one row of three fixed-width columns, so a wing of 50 and a notchWidth of 200 give 300
 * across.
 */
#include "notch/wings.h"

namespace pelko {

using namespace ui;

View Wings(double notchWidth, double wing, View left, View right) {
    return HStack(0, {
                         left.frame({.width = wing}),
                         View(ui::Color::clear).frame({.width = notchWidth}),
                         right.frame({.width = wing}),
                     })
        .frame({.maxHeight = infinity});
}

}  // namespace pelko
