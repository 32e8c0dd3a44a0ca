// One exchange of the real link window (offscreen) with mcu-sim over a
// pseudo-terminal, from the press of "&Odesli" to the message:
//  - frame_ms: press to the 88th byte sent (goal: at most 2.2 x 91.7 ms, the
//    time 88 characters of 10 bits take at 9600 baud);
//  - answer_ms: the tenth answer byte shown to the message (goal: at most
//    550 ms, one TPrijate tick).
// Prints both with their goals and ratios.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mculink/Unit1.h"
#include "platform/toolkit/testing.h"
#include "tests/support/Process.h"

namespace {

using Hodiny = std::chrono::steady_clock;

double ms(Hodiny::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr double k_cilRamce = 2.2 * 88 * 10 * 1000.0 / 9600;  // 201.7 ms
constexpr double k_cilOdpovedi = 550.0;

struct Casy {
    Hodiny::time_point stisk, ramec, desaty, zprava;
    bool maRamec = false, maDesaty = false, maZpravu = false;
};

void BM_Vymena(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tktest::Init();
    wbtest::Process sim;
    if (!sim.start({WB_MCU_SIM})) {
        state.SkipWithError("mcu-sim did not start");
        return;
    }
    setenv("COM4", sim.firstLine().c_str(), 1);
    TForm1* okno = new TForm1(Application);
    tktest::MakeMainForm(okno);
    okno->DoCreate();
    okno->Show();
    if (!tktest::ProcessUntil([&] { return okno->MVysledky->Lines->Count() == 1; }, 3000)) {
        state.SkipWithError("COM4 did not open");
        return;
    }
    while (okno->UpDown->Position < 7) tktest::ClickUp(okno->UpDown);
    tktest::Click(okno->BTestCisl);

    Casy c;
    // The 88th tick switches TSend off.
    TNotifyEvent odesilani = okno->TSend->OnTimer;
    okno->TSend->OnTimer = [&](TObject* s) {
        odesilani(s);
        if (!okno->TSend->Enabled && !c.maRamec) {
            c.ramec = Hodiny::now();
            c.maRamec = true;
        }
    };
    // Every change of the results box: the tenth answer character on the
    // line after "Příjem dat:", then the message below it.
    TStrings& box = *okno->MVysledky->Lines;
    std::function<void()> zmena = box.OnChange;
    box.OnChange = [&] {
        if (zmena) zmena();
        const auto ted = Hodiny::now();
        if (box.Strings(3) == "Příjem dat:" && box.Strings(4).size() == 10 && !c.maDesaty) {
            c.desaty = ted;
            c.maDesaty = true;
        }
        if (box.Count() >= 7 && !box.Strings(6).empty() && !c.maZpravu) {
            c.zprava = ted;
            c.maZpravu = true;
        }
    };

    std::vector<double> ramce, odpovedi;
    for (auto _ : state) {
        c = Casy{};
        c.stisk = Hodiny::now();
        tktest::Click(okno->BSend);
        if (!tktest::ProcessUntil([&] { return c.maZpravu; }, 5000)) {
            state.SkipWithError("no message");
            break;
        }
        ramce.push_back(ms(c.ramec - c.stisk));
        odpovedi.push_back(ms(c.zprava - c.desaty));
        state.SetIterationTime(std::chrono::duration<double>(c.zprava - c.stisk).count());
    }
    box.OnChange = zmena;
    seriovyPort.close_port();
    tktest::Reset();
    sim.stop(SIGTERM);
    if (ramce.empty()) return;

    const double ramecMax = *std::max_element(ramce.begin(), ramce.end());
    const double odpovedMax = *std::max_element(odpovedi.begin(), odpovedi.end());
    double ramecSum = 0, odpovedSum = 0;
    for (double x : ramce) ramecSum += x;
    for (double x : odpovedi) odpovedSum += x;
    state.counters["frame_ms"] = ramecSum / static_cast<double>(ramce.size());
    state.counters["frame_max_ms"] = ramecMax;
    state.counters["answer_ms"] = odpovedSum / static_cast<double>(odpovedi.size());
    state.counters["answer_max_ms"] = odpovedMax;
    std::printf("frame: mean %.1f ms, max %.1f ms; goal <= %.1f ms (max/goal %.2f)\n",
                ramecSum / static_cast<double>(ramce.size()), ramecMax, k_cilRamce, ramecMax / k_cilRamce);
    std::printf("tenth answer byte to message: mean %.1f ms, max %.1f ms; goal <= %.0f ms (max/goal %.2f)\n",
                odpovedSum / static_cast<double>(odpovedi.size()), odpovedMax, k_cilOdpovedi,
                odpovedMax / k_cilOdpovedi);
}
BENCHMARK(BM_Vymena)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
