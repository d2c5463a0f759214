// Fills the add-on models (and the given view model's calendar) with the fixed demo content
// a picture's name chooses, before the picture is drawn. It opens no page and changes no
// settings; calling it again with another name replaces what it set.
#pragma once

#include <string>

#include "app/notch_view_model.h"

namespace pelko {

void showAddOnDemo(const std::string& name, NotchViewModel& vm);

}  // namespace pelko
