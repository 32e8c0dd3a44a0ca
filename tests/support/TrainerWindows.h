// Test support: the trainer's three windows as its program starts them, on
// the offscreen platform, and a modal window worked from inside its loop.
#pragma once

#include <functional>

#include "network/trenink.h"
#include "platform/toolkit/toolkit.h"

namespace wbtest {

// The program start: main window (training with `pravidlo`), weights
// window, editor; the main window is shown.
void otevriOknaTrenera(PravidloUceni pravidlo = PravidloUceni::CelaCast);

// Frees every window, clears Form1, Form2 and Form3 and the application's
// test state (tktest::Reset).
void zavriOknaTrenera();

// Clicks `tlacitko`, which opens `okno` modally, runs `uvnitr` inside the
// modal loop and closes the window with `zavrit`; checks that the loop was
// open while `uvnitr` ran and is closed afterwards.
void modalne(TButton* tlacitko, TForm* okno, TButton* zavrit, const std::function<void()>& uvnitr);

}  // namespace wbtest
