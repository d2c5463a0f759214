#include "selftest/page_cases.h"

#include <vector>

#include "app/notch_page.h"
#include "settings/settings_panes.h"

namespace pelko {

void testPages(const Check& check) {
    // FIXME: the group's view-model cases (the strip, the page to open, hidden pages, the saved
    // order) join with the notch's page suite.
    using Page = NotchPage;
    check("dragging moves a page and leaves hidden ones alone",
          LayoutEditor::moving(Page::notes, 0, {Page::media, Page::clock, Page::notes},
                               {Page::media, Page::tray, Page::clock, Page::notes}) ==
              std::vector<Page>{Page::notes, Page::tray, Page::media, Page::clock});
}

}  // namespace pelko
