// The self-test's add-on cases: the catalogue's groups and gallery, the starting sets, every
// symbol the notch names, and stay awake reaching the desktop.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testGallery(const Check& check);
void testStarters(const Check& check);
void testSymbols(const Check& check);
void testStayAwake(const Check& check);

}  // namespace pelko
