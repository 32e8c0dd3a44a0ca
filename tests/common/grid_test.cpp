// The pixel cells and the grid operations, with real mouse events.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "GridForm.h"
#include "common/Panel.h"
#include "platform/toolkit/layout.h"
#include "platform/toolkit/testing.h"
#include "tests/support/TempDir.h"

namespace {

// Gives each test a fresh, shown TGridForm. Mouse tests act in form coordinates obtained from at()
// and then compare blackCells() with the full list of cells expected, so a cell painted by mistake
// fails the test as surely as one left out.
class Grid : public tktest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        f = tktest::CreateForm<TGridForm>();
        f->Show();
        tktest::MouseMoveAt(f, 400, 250);  // the pointer rests away from the cells
    }
    // Indices run row first, 0 to 10, then column, 0 to 7, whereas at() returns x before y.
    Panel* cell(int r, int c) const { return f->panelyKresby[r][c]; }
    bool black(int r, int c) const { return cell(r, c)->Color == clBlack; }
    // Form position of the centre of drawing cell [r][c].
    static std::pair<int, int> at(int r, int c) { return {10 + 9 * c + 4, 150 + 9 * r + 4}; }
    // Collects row by row, left to right. Expected lists must be written in that same order,
    // because the vectors are compared element by element.
    std::vector<std::pair<int, int>> blackCells() const {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 8; ++c)
                if (black(r, c)) out.emplace_back(r, c);
        return out;
    }

    TGridForm* f = nullptr;
};

using Cells = std::vector<std::pair<int, int>>;

// ---- geometry -------------------------------------------------------------------

TEST_F(Grid, StripAndDrawingGridLieAtTheirPlacesAndTouch) {
    // Offset of the first grid cell among the form's components. A control added to the layout of
    // TGridForm ahead of the grids has to be counted here, or every index below shifts.
    constexpr int k_controls = 2;  // the label and the button come first
    // Eleven grids of 11 x 8 cells: 2 + 880 + 88 = 970 components.
    EXPECT_EQ(f->ComponentCount(), k_controls + 10 * 88 + 88);
    for (int g = 0; g < 10; ++g)
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 8; ++c) {
                Panel* p = f->panelyVzoru[g][r][c];
                // Eight cells of 9 pixels make a grid 72 wide, and the step of 82 leaves a gap of
                // 10. Grid 1 therefore starts at x = 92, and its last column at 92 + 63 = 155.
                ASSERT_EQ(p->Left, 10 + 82 * g + 9 * c) << g << r << c;
                ASSERT_EQ(p->Top, 10 + 9 * r);
                ASSERT_EQ(p->Width, 9);
                ASSERT_EQ(p->Height, 9);
                // Tag carries the last argument of vytvorMrizku: 0 for the display-only strip, 1
                // for the drawing grid checked further down.
                ASSERT_EQ(p->Tag, 0);
                ASSERT_EQ(p->Color, clWhite);
                ASSERT_EQ(p->BevelOuter, bvNone);
                ASSERT_EQ(p->Parent, static_cast<TWinControl*>(f));
                ASSERT_EQ(p->Owner, static_cast<TComponent*>(f));
            }
    // the strip covers x = 10 to 819
    EXPECT_EQ(f->panelyVzoru[9][0][7]->Left + 9 - 1, 819);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 8; ++c) {
            ASSERT_EQ(cell(r, c)->Left, 10 + 9 * c);
            ASSERT_EQ(cell(r, c)->Top, 150 + 9 * r);
            ASSERT_EQ(cell(r, c)->Tag, 1);
        }
    // created row by row: the first cell of the strip first, the drawing grid last
    EXPECT_EQ(f->Components(k_controls + 0), f->panelyVzoru[0][0][0]);
    EXPECT_EQ(f->Components(k_controls + 1), f->panelyVzoru[0][0][1]);
    EXPECT_EQ(f->Components(k_controls + 8), f->panelyVzoru[0][1][0]);
    EXPECT_EQ(f->Components(k_controls + 88), f->panelyVzoru[1][0][0]);
    EXPECT_EQ(f->Components(k_controls + 10 * 88), cell(0, 0));
    // Index 2 + 880 + 87 = 969 is the last of the 970 components, so nothing is created after the
    // drawing grid.
    EXPECT_EQ(f->Components(k_controls + 10 * 88 + 87), cell(10, 7));
}

TEST_F(Grid, CellIsAPlainWhiteOrBlackSquare) {
    // Eight characters fill one row, so row 0 becomes black and row 1 is the first white one.
    zobrazVzor(f->panelyKresby, std::string(8, '1') + std::string(80, '0'));
    // First, middle and last pixel along the diagonal of a 9-pixel cell; a border or bevel would
    // show at 0 or 8.
    for (int x : {0, 4, 8}) {
        EXPECT_EQ(tktest::PixelAt(cell(0, 0), x, x), clBlack) << x;  // no border, no bevel
        EXPECT_EQ(tktest::PixelAt(cell(1, 0), x, x), clWhite) << x;
    }
}

// ---- the mouse --------------------------------------------------------------------

struct ClickCase {
    const char* name;
    TMouseButton button;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class GridClick : public Grid, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(GridClick, PressTogglesTheCellAndNothingElse) {
    // Cell [3][5] has its centre at x = 10 + 45 + 4 = 59, y = 150 + 27 + 4 = 181.
    const auto [x, y] = at(3, 5);
    tktest::MouseMoveAt(f, x, y);
    tktest::MouseDownAt(f, x, y, GetParam().button);
    tktest::MouseUpAt(f, x, y, GetParam().button);
    EXPECT_EQ(blackCells(), (Cells{{3, 5}}));
    // The second press finds the cell black and has to turn it white again.
    tktest::Click(cell(3, 5), GetParam().button);
    EXPECT_EQ(blackCells(), Cells{});
    // a double click toggles twice
    tktest::DoubleClick(cell(3, 5), GetParam().button);
    EXPECT_EQ(blackCells(), Cells{});
    // Starting from black as well shows that the two presses cancel out. From white alone, a
    // double click that merely cleared the cell would pass too.
    cell(3, 5)->Color = clBlack;
    tktest::DoubleClick(cell(3, 5), GetParam().button);
    EXPECT_EQ(blackCells(), (Cells{{3, 5}}));
}

INSTANTIATE_TEST_SUITE_P(Buttons, GridClick,
                         ::testing::Values(ClickCase{"Left", mbLeft}, ClickCase{"Right", mbRight},
                                           ClickCase{"Middle", mbMiddle}),
                         [](const ::testing::TestParamInfo<ClickCase>& i) { return std::string(i.param.name); });

TEST_F(Grid, LeftDragPaintsEveryCellPassedTheFirstOneToo) {
    // Were the first cell left out of the painting, the press would leave it white and (2, 1)
    // would be missing from the result.
    cell(2, 1)->Color = clBlack;  // pressing makes it white, the first move black again
    tktest::MouseMoveAt(f, at(2, 1).first, at(2, 1).second);
    tktest::DragAt(f, {at(2, 1), at(2, 6), at(7, 6)});
    // Six cells along row 2, then five down column 6. The corner (2, 6) belongs to the first loop
    // only, so it is not listed twice, and the order matches that of blackCells().
    Cells expected;
    for (int c = 1; c <= 6; ++c) expected.emplace_back(2, c);
    for (int r = 3; r <= 7; ++r) expected.emplace_back(r, 6);
    EXPECT_EQ(blackCells(), expected);
    // Releasing the button has to give up the mouse capture too, otherwise later mouse events
    // would still go to a cell.
    EXPECT_EQ(Mouse->Capture, nullptr);
}

TEST_F(Grid, DragPaintsBlackOnlyAndNeverWhite) {
    // On an all-black grid the press whitens (0, 0) and the drag blackens it again, so the count
    // returns to 88. A drag that toggled would leave white cells along row 0.
    zobrazVzor(f->panelyKresby, std::string(88, '1'));
    tktest::MouseMoveAt(f, at(0, 0).first, at(0, 0).second);
    tktest::DragAt(f, {at(0, 0), at(0, 7)});
    EXPECT_EQ(blackCells().size(), 88u);
}

// The left button is absent because it is the one that paints while dragging.
struct OtherDragCase {
    const char* name;
    TMouseButton button;
};

void PrintTo(const OtherDragCase& c, std::ostream* os) { *os << c.name; }

class GridOtherDrag : public Grid, public ::testing::WithParamInterface<OtherDragCase> {};

TEST_P(GridOtherDrag, DragWithoutTheLeftButtonPaintsNothing) {
    tktest::MouseMoveAt(f, at(5, 0).first, at(5, 0).second);
    // The path crosses row 5 and then goes down column 7, so painting by mistake would show in
    // either direction.
    tktest::DragAt(f, {at(5, 0), at(5, 7), at(10, 7)}, GetParam().button);
    EXPECT_EQ(blackCells(), (Cells{{5, 0}}));  // only the press toggled its cell
}

INSTANTIATE_TEST_SUITE_P(Buttons, GridOtherDrag,
                         ::testing::Values(OtherDragCase{"Right", mbRight}, OtherDragCase{"Middle", mbMiddle}),
                         [](const ::testing::TestParamInfo<OtherDragCase>& i) { return std::string(i.param.name); });

TEST_F(Grid, DragFromADisplayOnlyCellPaintsNothingInTheDrawingGrid) {
    // from preview grid 0 (y 10 to 108) down into the drawing grid and across it
    tktest::MouseMoveAt(f, 14, 100);
    // The press lands in row 10, column 0 of preview grid 0. The path enters the drawing grid at
    // cell [1][0], crosses to [1][6] and goes down to [10][6]; none of these may change, since the
    // drag began on a cell with Tag 0.
    tktest::DragAt(f, {{14, 100}, {14, 160}, {70, 160}, {70, 240}});
    EXPECT_EQ(blackCells(), Cells{});
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(f->panelyVzoru[0][r][c]->Color, clWhite);
    // a click on a display-only cell changes nothing either
    tktest::Click(f->panelyVzoru[4][2][2]);
    EXPECT_EQ(f->panelyVzoru[4][2][2]->Color, clWhite);
}

TEST_F(Grid, HoveringWithoutAButtonPaintsNothing) {
    // Passes over all eight cells of row 4 with no button held.
    for (int c = 0; c < 8; ++c) tktest::MouseMoveAt(f, at(4, c).first, at(4, c).second);
    EXPECT_EQ(blackCells(), Cells{});
}

// ---- painting, reading, clearing ---------------------------------------------------

TEST_F(Grid, PaintReadAndClear) {
    // Position k stands for row k / 8, column k % 8: 9 is [1][1], 17 is [2][1] and 87 is [10][7].
    std::string line(88, '0');
    line[0] = '1';
    line[9] = '1';
    line[17] = '2';  // any value but 1 paints white
    line[87] = '1';
    // Starting from all black proves that the next call writes the white cells as well, not just
    // the black ones.
    zobrazVzor(f->panelyKresby, std::string(88, '1'));
    zobrazVzor(f->panelyKresby, line + "junk after the picture");
    EXPECT_EQ(blackCells(), (Cells{{0, 0}, {1, 1}, {10, 7}}));
    const auto values = prectiMrizku(f->panelyKresby);
    for (int k = 0; k < 88; ++k) ASSERT_EQ(values[k], line[k] == '1' ? 1 : 0) << k;
    // only colour value 0 reads as 1
    cell(5, 5)->Color = 0x000001;
    // Cell [5][5] is position 5 * 8 + 5 = 45. Its colour is nearly black but not clBlack, so it
    // reads as 0.
    EXPECT_EQ(prectiMrizku(f->panelyKresby)[45], 0);
    smazMrizku(f->panelyKresby);
    EXPECT_EQ(blackCells(), Cells{});
    for (int v : prectiMrizku(f->panelyKresby)) ASSERT_EQ(v, 0);
}

// A line that cannot be painted in full. failsAt is the position of the bad character, or the
// length of the line when it ends too early.
struct BadLineCase {
    const char* name;
    std::string line;
    int failsAt;  // cells before this position take the new colours
};

void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.name; }

class GridBadLine : public Grid, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(GridBadLine, PaintingStopsAtTheFirstBadCharacter) {
    // old picture: every second cell black
    std::string old(88, '0');
    // Even cells are black and odd ones white, while the new lines hold 1 up to the failure. An
    // odd cell thus tells whether it was repainted: with failsAt 9, cells 1 to 7 turn black and
    // cell 11 stays white.
    for (int k = 0; k < 88; k += 2) old[k] = '1';
    zobrazVzor(f->panelyKresby, old);
    const std::string& line = GetParam().line;
    try {
        zobrazVzor(f->panelyKresby, line);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        // A line that ended too early has no bad character, so the message quotes an empty string.
        // The size test also keeps the index inside the line.
        const std::string bad = GetParam().failsAt < static_cast<int>(line.size())
                                    ? std::string(1, line[GetParam().failsAt])
                                    : std::string();
        EXPECT_EQ(e.Message(), "'" + bad + "' is not a valid integer value");
    }
    for (int k = 0; k < 88; ++k) {
        // Each failsAt is at most the length of its line, so line[k] is read only where a
        // character exists.
        const char want = k < GetParam().failsAt ? line[k] : old[k];
        ASSERT_EQ(black(k / 8, k % 8), want == '1') << "cell " << k;
    }
}

// All ones except for one character; pos must lie within 0 to 87.
std::string withAt(int pos, char ch) {
    std::string s(88, '1');
    s[pos] = ch;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Lines, GridBadLine,
                         ::testing::Values(BadLineCase{"XAtTenth", withAt(9, 'x'), 9},
                                           BadLineCase{"SpaceFirst", withAt(0, ' '), 0},
                                           BadLineCase{"MinusLast", withAt(87, '-'), 87},
                                           BadLineCase{"ShortLine", std::string(87, '1'), 87},
                                           BadLineCase{"EmptyLine", std::string(), 0}),
                         [](const ::testing::TestParamInfo<BadLineCase>& i) { return std::string(i.param.name); });

TEST_F(Grid, ErrorOfABadLineReachesTheStandardBoxFromAHandler) {
    tktest::ExceptionCollector shown;
    // The exception leaves the handler uncaught here, and the collector receives the message that
    // the user would see.
    f->BVlozit->OnClick = [this](TObject*) { zobrazVzor(f->panelyKresby, withAt(9, 'x')); };
    tktest::Click(f->BVlozit);
    EXPECT_EQ(shown.Messages, std::vector<std::string>{"'x' is not a valid integer value"});
    // Cells 0 to 8 were painted black before the x at position 9 stopped the work; the grid was
    // white before the click.
    EXPECT_EQ(blackCells().size(), 9u);
}

// ---- the look ---------------------------------------------------------------------

TEST_F(Grid, StripOfTheTrainingSetAndADrawingRenderAsTheyRead) {
    std::ifstream in(std::string(WB_SOURCE_DIR) + "/data/Vzory.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; lines.size() < 10 && std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    // Has to stop the test here, since paintLook and the pixel loop below index all ten lines.
    ASSERT_EQ(lines.size(), 10u);
    paintLook(f, lines);
    wbtest::TempDir dir;
    ASSERT_TRUE(tktest::SaveImage(f, dir / "grid.png"));  // renders; the picture itself is not kept
    // every cell centre shows its pixel
    for (int g = 0; g < 10; ++g)
        for (int k = 0; k < 88; ++k) {
            // Offset 4 is the middle of a 9-pixel cell. For g = 3 and k = 13 the cell is row 1,
            // column 5, giving x = 10 + 246 + 45 + 4 = 305 and y = 10 + 9 + 4 = 23.
            const int x = 10 + 82 * g + 9 * (k % 8) + 4, y = 10 + 9 * (k / 8) + 4;
            ASSERT_EQ(tktest::PixelAt(f, x, y), lines[g][k] == '1' ? clBlack : clWhite) << g << " " << k;
        }
}

}  // namespace
