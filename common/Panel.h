// The pixel cell: a 9 x 9 panel whose colour is the pixel (black is 1), and
// the grid operations on 11 x 8 cells.
#pragma once

#include <array>
#include <string>

#include "platform/toolkit/toolkit.h"

class Panel : public TPanel {
public:
    // Owner and parent: okno. An editable cell reacts to the mouse; the flag
    // is kept in Tag (1 editable, 0 display-only).
    Panel(TWinControl* okno, int left, int top, bool editovatelny);
    explicit Panel(TComponent* AOwner) : TPanel(AOwner) {}

private:
    void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
};

constexpr int k_radkuMrizky = 11;
constexpr int k_sloupcuMrizky = 8;
constexpr int k_velikostBunky = 9;

// [row][column], rows from the top, columns from the left.
using Mrizka = std::array<std::array<Panel*, k_sloupcuMrizky>, k_radkuMrizky>;

// The 88 cells of one grid with origin (x0, y0), row by row; cell [r][c] at
// left x0 + 9c, top y0 + 9r.
Mrizka vytvorMrizku(TWinControl* okno, int x0, int y0, bool editovatelna);
// Paints the first 88 characters of the line: black for the value 1, white
// otherwise, each cell right after its character converts; the conversion
// error of a bad or missing character leaves with the cells before it painted.
void zobrazVzor(const Mrizka& mrizka, const std::string& vzor);
// Pixel values in row-major order: 1 exactly where the colour is 0 (black).
std::array<int, k_radkuMrizky * k_sloupcuMrizky> prectiMrizku(const Mrizka& mrizka);
// Makes every cell white, row by row.
void smazMrizku(const Mrizka& mrizka);
