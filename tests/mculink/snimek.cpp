// Renders the link window after a completed exchange with mcu-sim to a PNG:
//   mculink_snimek OUT.png   (the picture for the README, docs/mcu-link.png)
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "linka.h"
#include "mculink/Unit1.h"
#include "platform/toolkit/testing.h"
#include "tests/support/Process.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mculink_snimek OUT.png\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tktest::Init();
    wbtest::Process sim;
    if (!sim.start({WB_MCU_SIM})) return 1;
    setenv("COM4", sim.firstLine().c_str(), 1);
    TForm1* okno = vytvorOkno();
    okno->Show();
    if (!tktest::ProcessUntil([&] { return okno->MVysledky->Lines->Count() == 1; }, 3000)) return 1;

    // The README's steps: sample 2 picked with the number field and "Vložit", then "Odesli".
    while (okno->UpDown->Position < 2) tktest::ClickUp(okno->UpDown);
    tktest::Click(okno->BTestCisl);
    tktest::Click(okno->BSend);
    const bool hotovo = tktest::ProcessUntil([&] { return okno->MVysledky->Lines->Count() >= 7; }, 5000);
    tktest::ProcessFor(100);
    const bool ulozeno = hotovo && tktest::SaveImage(okno, argv[1]);
    std::printf("%s", okno->MVysledky->Lines->Text().c_str());
    seriovyPort.close_port();
    sim.stop(SIGTERM);
    return ulozeno ? 0 : 1;
}
