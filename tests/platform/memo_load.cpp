// Prints how long a read-only memo takes to show big training sets and how
// much memory the process then holds:  toolkit_memo_load
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/toolkit/layout.h"
#include "platform/toolkit/testing.h"

namespace {
long peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss counts kilobytes, so 1024 turns it into megabytes. It is a high-water
    // mark that does not fall, so a figure printed later also covers the peaks of the steps before
    // it.
    return u.ru_maxrss / 1024;
}

class TMemoForm : public TForm {
public:
    TMemo* MVzory = nullptr;
    explicit TMemoForm(TComponent* AOwner) : TForm(AOwner) {
        // clang-format off
        TLayout<TMemoForm>(this).Form("Trénovací množina", 0, 0, 600, 200)
            (MVzory, 8, 8, 569, 155).ReadOnly().ScrollBars(ssVertical);
        // clang-format on
    }
};

void measure(TMemoForm* f, const char* what, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    f->MVzory->Lines->SetText(text);
    // The repaint and the short run of the event loop belong to the measured time, so the figure
    // covers showing the text as well as storing it.
    f->MVzory->Repaint();
    tktest::ProcessFor(1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %8.3f s   peak RSS %5ld MB\n", what, s, peakMegabytes());
}
}  // namespace

int main() {
    tktest::Init();
    auto* f = tktest::CreateForm<TMemoForm>();
    f->Show();
    tktest::ProcessFor(10);
    std::printf("%-34s %8s     peak RSS %5ld MB\n", "start", "", peakMegabytes());
    measure(f, "one line of 50 MB", std::string(50'000'000, '1'));
    std::string many;
    // Each line is 88 characters plus CR and LF, so the text comes to 100,000 * 90 = 9,000,000
    // bytes.
    for (int i = 0; i < 100'000; ++i) many += std::string(88, '0') + "\r\n";
    measure(f, "100,000 lines of 88 characters", many);
    f->MVzory->Clear();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) f->MVzory->Lines->Add("E = 0.00123456789012345 epoch " + IntToStr(i));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A total of 0.5 s would print as 0.5 * 1e6 / 5000 = 100.0 us a line.
    std::printf("%-34s %8.3f s   (%.1f us a line)\n", "5,000 lines added one by one", s, s * 1e6 / 5000);
    delete f;
    return 0;
}
