// Big training sets in the real windows on the offscreen platform.
//
// BM_Open: every kind of file the loader meets at its limit (64 MB of bare
// line ends, of 88-character lines, one 64 MB line; a 2 GB sparse file and a
// pipe, which it refuses), each in a fresh process of its own: the time from
// the program start until the main window is shown, the time from opening
// the editor until "Načíst řady" has shown the set, and the process's peak
// memory. Goal: 3 s each and under 1 GB.
// BM_SmazatRadu: "Smazat řadu" on an editor list of 1,000,000 lines, beside
// its peer, the same ten line removals on the bare text. Goal: 0.5 s.
// BM_Pridani: 200,000 lines added to a shown memo, all in one handler and
// one an event (the error list during training). Goal: 2 s.
//
//   build/bench/bench_files
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/toolkit/core/Files.h"
#include "platform/toolkit/testing.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrainerWindows.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

namespace {

using Hodiny = std::chrono::steady_clock;
double od(Hodiny::time_point t) { return std::chrono::duration<double>(Hodiny::now() - t).count(); }

std::string self;

const char* const k_pripady[] = {"64 MB of bare line ends", "64 MB of 88-character lines", "one 64 MB line",
                                 "2 GB sparse file (refused)", "a pipe (refused)"};

void vytvor(int pripad) {
    if (pripad == 4) {
        if (::mkfifo("Vzory.txt", 0644) != 0) std::abort();
        return;
    }
    std::ofstream f("Vzory.txt", std::ios::binary);
    if (pripad == 3) {
        f.close();
        if (::truncate("Vzory.txt", off_t(2) << 30) != 0) std::abort();
        return;
    }
    std::string kus;
    if (pripad == 0) kus = std::string(1 << 20, '\n');
    if (pripad == 1)
        while (kus.size() + 89 <= (1u << 20)) kus += std::string(88, '1') + "\n";
    if (pripad == 2) kus = std::string(1 << 20, '1');
    while (static_cast<std::size_t>(f.tellp()) + kus.size() <= k_largestLoad) f << kus;
}

// In the child: the program's start-up and the editor on the file; prints
// "main editor peakMB".
int dite(int pripad) {
    wbtest::TempDir slozka("wb-bench-files");
    std::filesystem::current_path(slozka.path());
    vytvor(pripad);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tktest::Init();
    const auto start = Hodiny::now();
    wbtest::otevriOknaTrenera();
    tktest::SaveImage(Form1, "main.png");  // drawn, as on screen
    const double hlavni = od(start);
    double editor = 0;
    tktest::Later(0, [&] {
        tktest::Click(Form2->BLoad);
        tktest::SaveImage(Form2, "editor.png");
        Form2->Close();
    });
    const auto otevreni = Hodiny::now();
    tktest::Click(Form1->BNastavTren);  // returns when the editor is closed
    editor = od(otevreni);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%.6f %.6f %.1f %d\n", hlavni, editor, u.ru_maxrss / 1024.0, Form2->MVzory->Lines->Count());
    std::fflush(stdout);
    tktest::Reset();
    std::filesystem::current_path("/");
    return 0;
}

void BM_Open(benchmark::State& state) {
    const int pripad = static_cast<int>(state.range(0));
    state.SetLabel(k_pripady[pripad]);
    double hlavni = 0, editor = 0, pamet = 0, radku = 0;
    for (auto _ : state) {
        const std::string prikaz = "\"" + self + "\" --dite " + std::to_string(pripad);
        FILE* p = ::popen(prikaz.c_str(), "r");
        if (!p || std::fscanf(p, "%lf %lf %lf %lf", &hlavni, &editor, &pamet, &radku) != 4) {
            if (p) ::pclose(p);
            state.SkipWithError("the child failed");
            return;
        }
        ::pclose(p);
        state.SetIterationTime(hlavni + editor);
    }
    state.counters["main_s"] = hlavni;
    state.counters["editor_s"] = editor;
    state.counters["peak_MB"] = pamet;
    state.counters["lines"] = radku;
    std::printf("%-30s main window %.2f s, editor %.2f s (goal 3 s each: %s), peak %.0f MB (goal < 1024 MB: %s)\n",
                k_pripady[pripad], hlavni, editor, hlavni <= 3 && editor <= 3 ? "met" : "MISSED", pamet,
                pamet < 1024 ? "met" : "MISSED");
}
BENCHMARK(BM_Open)->DenseRange(0, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string milionRadku() {
    std::string t;
    t.reserve(90u * 1000000u);
    for (int i = 0; i < 1000000; ++i) t += std::string(88, i % 3 ? '0' : '1') + "\r\n";
    return t;
}

void oknaVProcesu() {
    static bool hotovo = false;
    if (hotovo) return;
    hotovo = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tktest::Init();
    static wbtest::TempDir slozka("wb-bench-files");
    std::filesystem::current_path(slozka.path());
    Form1 = tktest::CreateForm<TForm1>(true);
    Form3 = tktest::CreateForm<TForm3>();
    Form2 = tktest::CreateForm<TForm2>();
}

// "Smazat řadu" on 1,000,000 lines: the series in the middle.
void BM_SmazatRadu(benchmark::State& state) {
    oknaVProcesu();
    tktest::ExceptionCollector chyby;
    const std::string text = milionRadku();
    double cas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form2->Show();
        Form2->MVzory->Lines->SetText(text);
        Form2->UDVzor->Max = Form2->MVzory->Lines->Count() / 10;
        Form2->UDVzor->Position = 50000;
        Form2->BSmazSkup->Enabled = true;
        Form2->BVzor->Enabled = true;
        tktest::ProcessFor(1);
        state.ResumeTiming();
        const auto t = Hodiny::now();
        tktest::Click(Form2->BSmazSkup);
        Form2->Repaint();
        cas = od(t);
        state.SetIterationTime(cas);
    }
    if (!chyby.Messages.empty() || Form2->MVzory->Lines->Count() != 999990) state.SkipWithError("the delete failed");
    Form2->Hide();
    std::printf("\"Smazat řadu\" on 1,000,000 lines: %.3f s (goal 0.5 s: %s)\n", cas, cas <= 0.5 ? "met" : "MISSED");
}
BENCHMARK(BM_SmazatRadu)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer: ten removals of one line from the bare text, nothing shown.
void BM_SmazatRaduHolyText(benchmark::State& state) {
    const std::string text = milionRadku();
    for (auto _ : state) {
        state.PauseTiming();
        std::string t = text;
        state.ResumeTiming();
        for (int i = 0; i < 10; ++i) t.erase(std::size_t(90) * 499990, 90);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_SmazatRaduHolyText)->Iterations(3)->Unit(benchmark::kMillisecond);

// 200,000 lines added to Memo2 of the main window, shown.
void BM_Pridani(benchmark::State& state) {
    oknaVProcesu();
    const bool kazdaUdalost = state.range(0) != 0;
    state.SetLabel(kazdaUdalost ? "one line an event" : "all in one handler");
    double cas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form1->Show();
        Form1->Memo2->Lines->Clear();
        tktest::ProcessFor(1);
        state.ResumeTiming();
        const auto t = Hodiny::now();
        for (int i = 0; i < 200000; ++i) {
            Form1->Memo2->Lines->Add(FloatToStr(1.0f / static_cast<float>(i + 1)));
            if (kazdaUdalost) Application->ProcessMessages();
        }
        Application->ProcessMessages();
        Form1->Repaint();
        cas = od(t);
        state.SetIterationTime(cas);
    }
    std::printf("200,000 additions, %s: %.3f s (goal 2 s: %s)\n", kazdaUdalost ? "one an event" : "in one handler", cas,
                cas <= 2 ? "met" : "MISSED");
}
BENCHMARK(BM_Pridani)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 3 && std::string(argv[1]) == "--dite") return dite(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tktest::Reset();
    return 0;
}
