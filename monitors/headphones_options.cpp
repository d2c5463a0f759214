/*
 * Builds the add-on's pane as two stacked switches bound straight to the fields of the `Settings`
 * passed in, so no state is kept here.
 */
#include "monitors/headphones_options.h"

#include "core/platform_words.h"
#include "platform/ui/controls.h"

namespace pelko {

using namespace ui;

View HeadphonesOptions(Settings& settings) {
    // Only the microphone's title goes through `platformWords`, being the one text here that names
    // the Mac.
    return VStack(HorizontalAlignment::leading, 10,
                  {Toggle("Silence the speakers",
                          "When wired headphones, or wireless ones other than AirPods, disconnect, what was playing "
                          "pauses instead of carrying on out loud. AirPods already do this.",
                          Binding<bool>::to(settings.headphonesSilence)),
                   Toggle(platformWords("Keep the Mac's microphone"),
                          "AirPods sound muffled while they're also the microphone. You can still switch to theirs "
                          "each time.",
                          Binding<bool>::to(settings.headphonesKeepMic))});
}

}  // namespace pelko
