// The self-test's file and clipboard cases: the file tray and its archive, the clipboard
// history on a private pasteboard, colour codes, the downloads watcher on a folder of its own
// (and, with PELKO_TEST_PROGRESS, the download progress of a program that imitates a
// browser), and screenshots recognised, counted and tidied in a folder made for them.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testFiles(const Check& check, const Wait& wait);
void testScreenshots(const Check& check);

}  // namespace pelko
