// A window with the grids of the main window: a strip of ten display-only
// grids and the drawing grid below it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/Panel.h"
#include "platform/toolkit/layout.h"
#include "platform/toolkit/testing.h"

class TGridForm : public TForm {
public:
    TLabel* Label11 = nullptr;
    TButton* BVlozit = nullptr;
    std::array<Mrizka, 10> panelyVzoru{};
    Mrizka panelyKresby{};

    explicit TGridForm(TComponent* AOwner) : TForm(AOwner) {
        // clang-format off
        TLayout<TGridForm>(this)
            .Form("Mřížky", 0, 0, 829, 260).BorderStyle(bsSingle).Font("Tahoma", -11)
            (Label11, 8, 125, "Vzor").Font("Tahoma", -16)
            (BVlozit, 89, 223, 75, 25, "Vložit");
        // clang-format on
        for (int g = 0; g < 10; ++g) panelyVzoru[g] = vytvorMrizku(this, 10 + 82 * g, 10, false);
        panelyKresby = vytvorMrizku(this, 10, 150, true);
    }
};

// The first ten lines into the strip, and a 7 drawn with the mouse.
inline void paintLook(TGridForm* f, const std::vector<std::string>& lines) {
    for (int g = 0; g < 10; ++g) zobrazVzor(f->panelyVzoru[g], lines.at(g));
    auto at = [](int r, int c) { return std::pair<int, int>{10 + 9 * c + 4, 150 + 9 * r + 4}; };
    tktest::MouseMoveAt(f, at(1, 1).first, at(1, 1).second);
    tktest::DragAt(f, {at(1, 1), at(1, 6), at(2, 6), at(9, 3)});
}
