// The clipboard history: the last things the user copied. Held by the add-on registry, which
// switches it on while the clipboard add-on is on.
// FIXME: the pasteboard poll and the items come with the files-and-clipboard issue; until then
// switching keeps only the state.
#pragma once

#include "platform/published.h"

namespace pelko {

class ClipboardHistory : public ObservableObject {
public:
    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
