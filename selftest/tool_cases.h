// The self-test's cases of the tool add-ons: the sum table and the decimal comma, the
// teleprompter's pace and pause, the breathing rhythm, the launcher's stored order, and text
// read out of a picture. New models of their own on a private defaults suite, never the
// registry's.
#pragma once

#include "platform/clock.h"
#include "platform/defaults.h"
#include "selftest/reporter.h"

namespace pelko {

void testCalculator(const Check& check);
void testTeleprompter(const Check& check, platform::Defaults& suite, Date now);
void testBreathing(const Check& check);
void testLauncher(const Check& check, platform::Defaults& suite);
void testTextRecognition(const Check& check);

}  // namespace pelko
