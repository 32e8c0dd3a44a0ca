/*
 * Creates and frees the trainer's global forms and works a modal window through timed callbacks.
 */
#include "tests/support/TrainerWindows.h"

#include <gtest/gtest.h>

#include "platform/toolkit/testing.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

namespace wbtest {

void otevriOknaTrenera(PravidloUceni pravidlo) {
    Form1 = tktest::CreateForm<TForm1>(true, pravidlo);
    Form3 = tktest::CreateForm<TForm3>();
    Form2 = tktest::CreateForm<TForm2>();
    Form1->Show();
}

void zavriOknaTrenera() {
    tktest::Reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
}

void modalne(TButton* tlacitko, TForm* okno, TButton* zavrit, const std::function<void()>& uvnitr) {
    bool probehlo = false;
    int pokusu = 0;
    // Waits for the modal loop (a slow build may open it late).
    std::function<void()> krok = [&] {
        // Up to 500 looks 10 ms apart, about five seconds; after that the step goes on and the
        // check below records the failure.
        if (!okno->Modal() && ++pokusu < 500) {
            tktest::Later(10, krok);
            return;
        }
        EXPECT_TRUE(okno->Modal());
        uvnitr();
        probehlo = true;
        tktest::Click(zavrit);
    };
    // Queued before the click, because the modal loop opened by the click has to find the step
    // waiting.
    tktest::Later(10, krok);
    tktest::Click(tlacitko);
    // No callback may outlive this frame.
    EXPECT_TRUE(tktest::ProcessUntil([&] { return probehlo; }, 10000));
    EXPECT_FALSE(okno->Modal());
}

}  // namespace wbtest
