// The where-was-I add-on's page: the last story of the recorder, with the place the user left
// and its Continue button on the left and, beside it, what happened meanwhile, what comes next
// and what was open before leaving. Without a story it says what the add-on will do. It follows
// the recorder's story as it comes and never changes it.
#pragma once

#include <functional>
#include <string>

#include "core/settings.h"
#include "moments/where_was_i.h"
#include "platform/ui/view.h"

namespace pelko {

struct WhereWasIPage {
    // The view model's requestClose: closes the notch after going back.
    std::function<void()> requestClose;
    WhereWasI& place;
    Settings& settings;

    ui::View body() const;

    // The copied text's row title: its first 200 characters with every run of white space one
    // space, none at the ends.
    static std::string copiedTitle(const std::string& text);
    // The empty page's detail for the setting's minutes.
    static std::string emptyDetail(int minutes);

private:
    ui::View content() const;
};

}  // namespace pelko
