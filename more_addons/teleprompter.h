// The teleprompter add-on's model. Held by the add-on registry; the notch counts a running
// teleprompter as busy.
// FIXME: the script and its scrolling come with the more-add-ons issue.
#pragma once

#include "platform/published.h"

namespace pelko {

class Teleprompter : public ObservableObject {
public:
    Published<bool> isRunning{this, false};
};

}  // namespace pelko
