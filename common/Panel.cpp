/*
 * Builds and operates a grid of cells in which the colour is the only store of a pixel. Mouse
 * drawing, loading a pattern, reading and clearing all work on that colour, so no separate copy
 * has to be kept in step.
 */
#include "common/Panel.h"

#include "common/Vzor.h"

Panel::Panel(TWinControl* okno, int left, int top, bool editovatelny) : TPanel(okno) {
    Parent = okno;
    Top = top;
    Left = left;
    Height = k_velikostBunky;
    Width = k_velikostBunky;
    BevelOuter = bvNone;
    Color = clWhite;
    Tag = editovatelny ? 1 : 0;
    if (editovatelny) {
        OnMouseDown = Handler(this, &Panel::PanelMouseDown);
        OnMouseMove = Handler(this, &Panel::PanelMouseMove);
    }
}

void Panel::PanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Color = Color == clBlack ? clWhite : clBlack;
}

void Panel::PanelMouseMove(TObject*, TShiftState Shift, int, int) {
    // Dragging only paints black; turning a cell white by mouse takes a click.
    if (Shift.Contains(ssLeft)) Color = clBlack;
    // The next move then reaches whatever cell lies under the pointer.
    Mouse->Capture = nullptr;
}

Mrizka vytvorMrizku(TWinControl* okno, int x0, int y0, bool editovatelna) {
    Mrizka mrizka{};
    for (int r = 0; r < k_radkuMrizky; ++r)
        for (int c = 0; c < k_sloupcuMrizky; ++c)
            mrizka[r][c] = new Panel(okno, x0 + k_velikostBunky * c, y0 + k_velikostBunky * r, editovatelna);
    return mrizka;
}

void zobrazVzor(const Mrizka& mrizka, const std::string& vzor) {
    hodnotyVzoru(vzor, [&](int k, int hodnota) {
        // Index 19 lands in row 2, column 3.
        mrizka[k / k_sloupcuMrizky][k % k_sloupcuMrizky]->Color = hodnota == 1 ? clBlack : clWhite;
    });
}

std::array<int, k_radkuMrizky * k_sloupcuMrizky> prectiMrizku(const Mrizka& mrizka) {
    std::array<int, k_radkuMrizky * k_sloupcuMrizky> hodnoty{};
    for (int r = 0; r < k_radkuMrizky; ++r)
        for (int c = 0; c < k_sloupcuMrizky; ++c)
            hodnoty[r * k_sloupcuMrizky + c] = mrizka[r][c]->Color == clBlack ? 1 : 0;
    return hodnoty;
}

void smazMrizku(const Mrizka& mrizka) {
    for (const auto& radek : mrizka)
        for (Panel* bunka : radek) bunka->Color = clWhite;
}
