// The window toolkit with real input on the offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/toolkit/layout.h"
#include "platform/toolkit/testing.h"

namespace {

using tktest::Fixture;

// A window built the way the programs build theirs, with one of each control.
class TTestForm : public TForm {
public:
    TButton* BOk = nullptr;
    TButton* BFail = nullptr;
    TEdit* eCisl = nullptr;
    TUpDown* UpDown = nullptr;
    TScrollBar* SBEpoz = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* MVzory = nullptr;
    TCheckBox* CBChybFce = nullptr;
    TLabel* Label1 = nullptr;
    TPanel* P1 = nullptr;
    TPanel* P2 = nullptr;
    TTimer* Timer1 = nullptr;

    // The handlers append what they saw, in the order they ran. The tests compare this log instead
    // of checking each event separately.
    std::vector<std::string> log;
    std::function<void()> failure;  // what BFail's handler throws
    // Copied into the AllowChange argument by the up-down handler; false makes it refuse the step.
    bool allowChange = true;
    int ticks = 0;

    // The chain fills the fields above and binds the handlers. A parenthesised entry creates the
    // control for the field it names, and the calls after it set up that control until the next
    // entry. The order of the entries matters: it gives the tab order, and UpDown can name eCisl
    // only because that entry comes first.
    explicit TTestForm(TComponent* AOwner) : TForm(AOwner) {
        // clang-format off
        TLayout<TTestForm>(this)
            .Form("Zkouška", 0, 0, 400, 300).BorderStyle(bsSingle).Font("Tahoma", -11).ShowHint(true)
                .OnCreate(&TTestForm::FormCreate)
            (BOk, 8, 8, 75, 25, "&Odesli", "Odešle data").OnClick(&TTestForm::BOkClick)
            (BFail, 90, 8, 75, 25, "Chyba").OnClick(&TTestForm::BFailClick)
            (eCisl, 8, 40, 60, 21, "0").ReadOnly()
            (UpDown, 68, 40, 15, 21).Associate(eCisl).Range(0, 3).OnChanging(&TTestForm::UpDownChanging)
            (SBEpoz, 8, 70, 185, 16, "", "Nastavení požadované chyby").Kind(sbHorizontal).Range(1, 501)
                .Position(1).PageSize(0).OnChange(&TTestForm::SBEpozChange)
            (Memo1, 8, 90, 185, 80).ScrollBars(ssVertical).OnChange(&TTestForm::Memo1Change)
            (MVzory, 200, 90, 185, 80).ReadOnly().ScrollBars(ssVertical)
            (CBChybFce, 8, 175, 141, 17, "Zobrazit chybovou funkci").OnClick(&TTestForm::CBClick)
            (Label1, 200, 8, "Číslo vzoru").Font("Tahoma", -13)
            (P1, 200, 40, 20, 20).BevelOuter(bvNone).Color(clWhite)
                .OnMouseDown(&TTestForm::PanelMouseDown).OnMouseMove(&TTestForm::PanelMouseMove)
            (P2, 220, 40, 20, 20).BevelOuter(bvNone).Color(clWhite)
                .OnMouseDown(&TTestForm::PanelMouseDown).OnMouseMove(&TTestForm::PanelMouseMove)
            (Timer1).Enabled(false).Interval(1).OnTimer(&TTestForm::Timer1Timer);
        // clang-format on
    }

    void FormCreate(TObject*) { log.push_back("create"); }
    void BOkClick(TObject*) { log.push_back("ok"); }
    void BFailClick(TObject*) {
        log.push_back("before");
        // An empty std::function would throw bad_function_call, so a form without a failure set
        // logs both words. When the call throws, "after" is missing, which shows that the rest of
        // the handler was skipped.
        if (failure) failure();
        log.push_back("after");
    }
    void UpDownChanging(TObject*, bool& AllowChange) {
        // Logs the position and the edit text as they are before the step, so the tests can see
        // that the event comes ahead of the change.
        log.push_back("changing " + IntToStr(UpDown->Position) + " " + eCisl->Text.Get());
        AllowChange = allowChange;
    }
    void SBEpozChange(TObject*) { log.push_back("scroll " + IntToStr(SBEpoz->Position)); }
    void Memo1Change(TObject*) { log.push_back("memo"); }
    void CBClick(TObject*) { log.push_back(CBChybFce->Checked ? "checked" : "unchecked"); }
    void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        // The position is relative to the panel: a press at 205,45 on the form, with P1 at 200,40,
        // logs "5,5". In the log b0 is the left button and b1 the right one.
        log.push_back(std::string("down ") + name(Sender) + " b" + IntToStr(Button) +
                      (Shift.Contains(ssDouble) ? " double" : "") + " " + IntToStr(X) + "," + IntToStr(Y));
    }
    void PanelMouseMove(TObject* Sender, TShiftState Shift, int, int) {
        log.push_back(std::string("move ") + name(Sender) + (Shift.Contains(ssLeft) ? " left" : "") +
                      (Shift.Contains(ssRight) ? " right" : ""));
        // Gives up the capture after the move has been logged, so this move still counts for the
        // pressed panel and the next one goes to the control under the pointer.
        if (releaseOnMove) Mouse->Capture = nullptr;
    }
    void Timer1Timer(TObject*) {
        // as the training tick does: off while working, on again at the end
        Timer1->Enabled = false;
        ++ticks;
        Timer1->Enabled = true;
    }

    bool releaseOnMove = false;

private:
    // Compares identity, because both panels share the same handlers and only the sender tells
    // them apart.
    const char* name(TObject* s) const { return s == P1 ? "P1" : s == P2 ? "P2" : "?"; }
};

// Returns the entries added after the log had the size given. from must not exceed the current
// size; the tests take it from log.size() before they act, which also leaves out the "create"
// entry.
std::vector<std::string> since(const std::vector<std::string>& log, std::size_t from) {
    return std::vector<std::string>(log.begin() + static_cast<long>(from), log.end());
}

// ---- the layout ---------------------------------------------------------------

TEST_F(Fixture, LayoutBuildsTheTableIntoTheFormsFields) {
    auto* f = tktest::CreateForm<TTestForm>();
    // The creation handler has run exactly once by the time CreateForm returns.
    EXPECT_EQ(f->log, std::vector<std::string>{"create"});
    EXPECT_EQ(f->Caption, std::string("Zkouška"));
    // The width and height given to Form are those of the client area, without the window frame.
    EXPECT_EQ(f->ClientWidth, 400);
    EXPECT_EQ(f->ClientHeight, 300);
    EXPECT_EQ(f->BOk->Owner, static_cast<TComponent*>(f));
    EXPECT_EQ(f->BOk->Parent, static_cast<TWinControl*>(f));
    EXPECT_EQ(f->SBEpoz->Left, 8);
    EXPECT_EQ(f->SBEpoz->Top, 70);
    EXPECT_EQ(f->SBEpoz->Width, 185);
    EXPECT_EQ(f->SBEpoz->Height, 16);
    EXPECT_EQ(f->SBEpoz->Min, 1);
    EXPECT_EQ(f->SBEpoz->Max, 501);
    EXPECT_EQ(f->BOk->Caption, std::string("&Odesli"));
    EXPECT_EQ(f->eCisl->Text, std::string("0"));
    EXPECT_TRUE(f->eCisl->ReadOnly);
    EXPECT_FALSE(f->Timer1->Enabled);
    EXPECT_EQ(f->Timer1->Interval, 1);
    // focusable controls in the order of the entries
    EXPECT_EQ(f->BOk->TabOrder, 0);
    EXPECT_EQ(f->BFail->TabOrder, 1);
    EXPECT_EQ(f->eCisl->TabOrder, 2);
    // The entries between eCisl and this one take 3 to 6: UpDown, SBEpoz, Memo1 and MVzory. Moving
    // the check box to 0 shifts the ones before it up by one, so BOk goes from 0 to 1 and MVzory
    // from 6 to 7.
    EXPECT_EQ(f->CBChybFce->TabOrder, 7);
    f->CBChybFce->TabOrder = 0;
    EXPECT_EQ(f->CBChybFce->TabOrder, 0);
    EXPECT_EQ(f->BOk->TabOrder, 1);
    EXPECT_EQ(f->MVzory->TabOrder, 7);
    tktest::Click(f->BOk);
    EXPECT_EQ(f->log.back(), "ok");
}

TEST_F(Fixture, HintsShowAsTooltipsWhereTheFormShowsHints) {
    auto* f = tktest::CreateForm<TTestForm>();
    EXPECT_EQ(tktest::ToolTip(f->BOk), "Odešle data");
    // This button has no hint in the table, so it shows none even though the form has hints
    // switched on.
    EXPECT_EQ(tktest::ToolTip(f->BFail), "");
    f->ShowHint = false;
    EXPECT_EQ(tktest::ToolTip(f->BOk), "");
    f->SBEpoz->ShowHint = true;  // its own setting wins over the form's
    EXPECT_EQ(tktest::ToolTip(f->SBEpoz), "Nastavení požadované chyby");
}

TEST_F(Fixture, NamedFontsFallBackToAnInstalledSansAtThePixelHeight) {
    auto* f = tktest::CreateForm<TTestForm>();
    EXPECT_EQ(tktest::FontPixelHeight(f->BOk), 11);     // the form's -11
    EXPECT_EQ(tktest::FontPixelHeight(f->Label1), 13);  // its own -13
    EXPECT_EQ(f->Label1->Font->Height, -13);
    EXPECT_EQ(f->BOk->Font->Name, std::string("Tahoma"));
    // A height of 11 pixels is 11 * 72 / 96 = 8.25 points at 96 pixels to the inch; Size is the
    // whole number.
    EXPECT_EQ(f->Font->Size, 8);
    const std::string family = tktest::FontFamily(f->Label1);
    EXPECT_FALSE(family.empty());
    // A name with "Serif" in it is accepted only if it also has "Sans", so that a family called
    // "Sans Serif" passes and a plain serif one fails.
    EXPECT_EQ(family.find("Serif") == std::string::npos || family.find("Sans") != std::string::npos, true) << family;
    // a label sizes itself to its caption
    const int narrow = f->Label1->Width;
    f->Label1->Caption = "Číslo vzoru je mnohem delší";
    EXPECT_GT(f->Label1->Width, narrow);
    // changing the form's font reaches controls that follow it, not the label
    f->Font->Height = -16;
    EXPECT_EQ(tktest::FontPixelHeight(f->BOk), 16);
    EXPECT_EQ(tktest::FontPixelHeight(f->Label1), 13);
}

// ---- the handler guard ----------------------------------------------------------

struct GuardCase {
    // The name becomes the last part of the test name, so it may hold only letters and digits.
    // shown is the message the collector must receive.
    const char* name;
    std::function<void()> thrower;
    std::string shown;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class GuardTest : public Fixture, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, ExceptionLeavingAHandlerIsShownAndTheRestSkipped) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->failure = GetParam().thrower;
    // Has to exist before the click, as it gathers what the guard reports while the handler runs.
    // The click itself returns normally: the exception does not travel on into the test.
    tktest::ExceptionCollector shown;
    tktest::Click(f->BFail);
    // An ASSERT, because the next line calls front(), which is undefined on an empty vector.
    ASSERT_EQ(shown.Messages, std::vector<std::string>{GetParam().shown});
    EXPECT_EQ(shown.Senders.front(), static_cast<TObject*>(f->BFail));
    EXPECT_EQ(f->log.back(), "before");  // "after" never ran
    // the program goes on: the next event is handled normally
    tktest::Click(f->BOk);
    EXPECT_EQ(f->log.back(), "ok");
}

// The cases cover the toolkit's own exceptions, one from the standard library and a thrown int.
// The int carries no text, so its message is empty.
INSTANTIATE_TEST_SUITE_P(
    Thrown, GuardTest,
    ::testing::Values(GuardCase{"ConvertError", [] { StrToInt("x"); }, "'x' is not a valid integer value"},
                      GuardCase{"FileError", [] { throw EFOpenError("Cannot open file \"Vzory.txt\"."); },
                                "Cannot open file \"Vzory.txt\"."},
                      GuardCase{"StdException", [] { throw std::runtime_error("broken"); }, "broken"},
                      GuardCase{"OtherObject", [] { throw 42; }, ""}),
    [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

TEST_F(Fixture, GuardCoversTimerTicksAndCreationAndRecordsTheBoxTexts) {
    struct TBad : TForm {
        TTimer* T = nullptr;
        int ticks = 0;
        explicit TBad(TComponent* o) : TForm(o) {
            // clang-format off
            TLayout<TBad>(this).Form("x", 0, 0, 50, 50).OnCreate([](TObject*) { throw Exception("create failed"); })
                (T).Interval(5).OnTimer([this](TObject*) {
                    // Counting and switching off come before the throw, since nothing after it
                    // would run. With the timer left on, every further tick would report another
                    // error.
                    ++ticks;
                    T->Enabled = false;
                    throw Exception("tick failed.");
                });
            // clang-format on
        }
    };
    // The creation handler throws, yet the form is returned and its timer starts: the guard
    // reports the error and creation goes on.
    auto* f = tktest::CreateForm<TBad>();
    ASSERT_TRUE(tktest::ProcessUntil([&] { return f->ticks > 0; }, 2000));
    // the standard box ends the text with a full stop unless it has one
    std::vector<std::string> boxes = {"create failed.", "tick failed."};
    // Gives a timer that had not really stopped the time for several more ticks of 5 ms before the
    // count is checked.
    tktest::ProcessFor(20);
    EXPECT_EQ(f->ticks, 1);
    EXPECT_EQ(tktest::ShownBoxes(), boxes);
}

TEST_F(Fixture, StandardBoxIsModalAndTimersTickWhileItIsOpen) {
    auto* f = tktest::CreateForm<TTestForm>();
    Application->Title = "Neuronová síť";
    tktest::UseRealBoxes(true);
    f->failure = [] { throw EFCreateError("Cannot create file \"Koeficienty.txt\""); };
    f->Timer1->Enabled = true;
    std::string box;
    int ticksInside = 0;
    // Scheduled before the click, because the click does not return while the box is open. The
    // callback runs in the box's own loop, reads the tick count there and then closes the box.
    tktest::Later(100, [&] {
        ticksInside = f->ticks;
        box = tktest::CloseModalBox();
    });
    tktest::Click(f->BFail);  // returns once the box is closed
    // no full stop added after a closing quote (only after characters above '.')
    EXPECT_EQ(box, "Neuronová síť|Cannot create file \"Koeficienty.txt\"");
    // At an interval of 1 ms far more ticks fit into 100 ms; the low limit keeps the test steady
    // on a busy machine.
    EXPECT_GT(ticksInside, 5);
    EXPECT_EQ(f->log.back(), "before");
}

TEST_F(Fixture, BoxesAndLabelsShowTheirTextAsPlainText) {
    // A folder named with tags must not turn the error box into markup.
    auto* f = tktest::CreateForm<TTestForm>();
    const std::string name = "Cannot create file \"/tmp/<b>x</b><br>y/Vzory.txt\". Permission denied";
    Application->Title = "<b>Neuronová síť</b>";
    tktest::UseRealBoxes(true);
    f->failure = [&] { throw EFCreateError(name); };
    std::string box;
    tktest::Later(50, [&] { box = tktest::CloseModalBox(); });
    tktest::Click(f->BFail);
    // The title and the text come back joined by '|', with the tags still readable as characters.
    // This text ends in a letter, so the box adds the full stop.
    EXPECT_EQ(box, "<b>Neuronová síť</b>|" + name + ".");
    f->Label1->Caption = "<i>Vzory</i>.txt";
    EXPECT_EQ(tktest::ShownText(f->Label1), "<i>Vzory</i>.txt");
}

// ---- buttons, check box, edit -----------------------------------------------

TEST_F(Fixture, DisabledButtonIgnoresClicksAndCheckBoxReportsEveryChange) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->BOk->Enabled = false;
    EXPECT_FALSE(f->BOk->Enabled);
    tktest::Click(f->BOk);
    // The log still ends with the entry from creation, so the click on the disabled button ran no
    // handler.
    EXPECT_EQ(f->log.back(), "create");
    f->BOk->Enabled = true;
    tktest::Click(f->BOk);
    EXPECT_EQ(f->log.back(), "ok");

    tktest::Tick(f->CBChybFce);
    EXPECT_TRUE(f->CBChybFce->Checked);
    EXPECT_EQ(f->log.back(), "checked");
    f->CBChybFce->Checked = false;  // by code, as the check box's click event also runs
    EXPECT_EQ(f->log.back(), "unchecked");
}

// ---- up-down ----------------------------------------------------------------

TEST_F(Fixture, UpDownRaisesChangingBeforeStepWithinRangeAndShowsPosition) {
    auto* f = tktest::CreateForm<TTestForm>();
    const std::size_t start = f->log.size();
    // Five clicks in a range of 0 to 3: the first three step, the last two stay at 3. The event is
    // raised for these as well, which is why "changing 3 3" appears twice.
    for (int i = 0; i < 5; ++i) tktest::ClickUp(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 3);  // stops at Max
    EXPECT_EQ(f->eCisl->Text, std::string("3"));
    EXPECT_EQ(since(f->log, start), (std::vector<std::string>{"changing 0 0", "changing 1 1", "changing 2 2",
                                                              "changing 3 3", "changing 3 3"}));
    tktest::ClickDown(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 2);
    EXPECT_EQ(f->eCisl->Text, std::string("2"));

    f->allowChange = false;
    // The event still comes and is logged, but the handler answers with false, so position and
    // text stay at 2.
    tktest::ClickDown(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 2);
    EXPECT_EQ(f->log.back(), "changing 2 2");
}

TEST_F(Fixture, UpDownHandlerMaySetPositionAndAnEmptyRangeLeavesItAlone) {
    auto* f = tktest::CreateForm<TTestForm>();
    // as the editor's series selector: the handler fixes the position first
    f->UpDown->OnChanging = [f](TObject*, bool&) {
        if (f->UpDown->Position <= 0) f->UpDown->Position = 1;
        if (f->UpDown->Min == f->UpDown->Max) f->UpDown->Position = 1;
        f->eCisl->Text = IntToStr(f->UpDown->Position);
    };
    f->UpDown->Min = 1;
    f->UpDown->Max = 0;  // fewer lines than a series: Max below Min
    f->UpDown->Position = 1;
    // With Min 1 and Max 0 there is no valid position to step to, so the click raises the event
    // but leaves the 1 set by code. The click down below must not move it either.
    tktest::ClickUp(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 1);
    tktest::ClickDown(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 1);
    EXPECT_EQ(f->eCisl->Text, std::string("1"));
    // Now 1 to 5 is a real range and the same click steps from 1 to 2.
    f->UpDown->Max = 5;
    tktest::ClickUp(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 2);
}

TEST_F(Fixture, UpDownValuesAreSixteenBit) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->UpDown->Max = 100000;
    // The values are clamped to the signed 16-bit range and not wrapped: wrapping would turn
    // 100000 into -31072, and 40000 below into -25536.
    EXPECT_EQ(f->UpDown->Max, 32767);
    f->UpDown->Min = -100000;
    EXPECT_EQ(f->UpDown->Min, -32768);
    f->UpDown->Position = 40000;
    EXPECT_EQ(f->UpDown->Position, 32767);
    EXPECT_EQ(f->eCisl->Text, std::string("32767"));
    tktest::ClickUp(f->UpDown);
    EXPECT_EQ(f->UpDown->Position, 32767);
}

// ---- scroll bar ---------------------------------------------------------------

TEST_F(Fixture, ScrollBarReportsEveryPositionChangeByUserAndCode) {
    auto* f = tktest::CreateForm<TTestForm>();
    const std::size_t start = f->log.size();
    tktest::UserScroll(f->SBEpoz, 40);
    EXPECT_EQ(f->SBEpoz->Position, 40);
    f->SBEpoz->Position = 501;
    f->SBEpoz->Position = 501;   // no change, no event
    f->SBEpoz->Position = 9999;  // clamped to Max
    // Only two entries for four changes asked for: setting 501 again and the clamped 9999 both
    // leave the position where it was.
    EXPECT_EQ(since(f->log, start), (std::vector<std::string>{"scroll 40", "scroll 501"}));
    f->SBEpoz->PageSize = 10;  // the last position is Max - PageSize + 1
    // 501 - 10 + 1 = 492, so the position is pulled back from 501, and this indirect move raises
    // the change event too.
    EXPECT_EQ(f->SBEpoz->Position, 492);
    EXPECT_EQ(f->log.back(), "scroll 492");
}

// ---- memo ---------------------------------------------------------------------

TEST_F(Fixture, TypingIntoAnEditableMemoReachesItsTextWithCrLf) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->Memo1->Lines->Add("{0;1}");
    tktest::Type(f->Memo1, "ab\nčd");
    // Add closes its line with CR LF, so the typed text starts on the second line. The typed
    // newline is stored as CR LF as well.
    EXPECT_EQ(f->Memo1->Lines->Text(), "{0;1}\r\nab\r\nčd");
    // The last line counts although no line end follows it: "{0;1}", "ab" and "čd".
    EXPECT_EQ(f->Memo1->Lines->Count(), 3);
    EXPECT_EQ(f->log.back(), "memo");
    // a read-only memo takes nothing from the keyboard
    f->MVzory->Lines->SetText("0101\r\n");
    tktest::Type(f->MVzory, "zz");
    EXPECT_EQ(f->MVzory->Lines->Text(), "0101\r\n");
}

TEST_F(Fixture, MemoShowsItsTextAfterEveryChange) {
    auto* f = tktest::CreateForm<TTestForm>();
    TStrings* lines = f->MVzory->Lines;
    lines->Add("první");
    lines->Add("druhý");
    // The view gives its line breaks as a single newline, while the stored text keeps CR LF. The
    // newline at the end stands for the open, still empty line after the last Add.
    EXPECT_EQ(tktest::ShownText(f->MVzory), "první\ndruhý\n");
    lines->AppendText("x");  // appended to the open line
    EXPECT_EQ(tktest::ShownText(f->MVzory), "první\ndruhý\nx");
    lines->Delete(0);
    EXPECT_EQ(tktest::ShownText(f->MVzory), "druhý\nx");
    lines->SetText("a;\r\rb");  // the lone CRs of an export still break lines on screen
    EXPECT_EQ(tktest::ShownText(f->MVzory), "a;\n\nb");
    // The stored text keeps the two lone CRs as they were; only the view turns them into line
    // breaks, with an empty line between.
    EXPECT_EQ(f->MVzory->Text, std::string("a;\r\rb"));
    f->MVzory->Clear();
    EXPECT_EQ(tktest::ShownText(f->MVzory), "");
    f->MVzory->Visible = false;
    EXPECT_FALSE(f->MVzory->Visible);
    EXPECT_FALSE(tktest::IsShown(f->MVzory));
}

TEST_F(Fixture, AVeryLongLineIsShownCutButKeptWhole) {
    auto* f = tktest::CreateForm<TTestForm>();
    // The first letter takes two bytes in UTF-8. That makes the cut below tell characters from
    // bytes: 1 + 4095 = 4096 characters are shown, which are 4097 bytes, followed by the ellipsis.
    const std::string longLine = "č" + std::string(200000, '1');
    f->Memo1->Lines->SetText("01\r\n" + longLine + "\r\n10");
    const std::string shown = tktest::ShownText(f->Memo1);
    EXPECT_EQ(shown, "01\nč" + std::string(4095, '1') + "…\n10");
    // Lines are numbered from 0, so this is the middle one, and it is returned in full length.
    EXPECT_EQ(f->Memo1->Lines->Strings(1), longLine);
    // typing into the cut view would write the cut text back: it takes none
    tktest::Type(f->Memo1, "x");
    EXPECT_EQ(f->Memo1->Lines->Text(), "01\r\n" + longLine + "\r\n10");
    // appending to the cut line keeps cutting; a short text is editable again
    f->Memo1->Lines->SetText(longLine);
    f->Memo1->Lines->AppendText("222");
    EXPECT_EQ(tktest::ShownText(f->Memo1), "č" + std::string(4095, '1') + "…");
    f->Memo1->Lines->SetText("ok");
    tktest::Type(f->Memo1, "!");
    EXPECT_EQ(f->Memo1->Lines->Text(), "ok!");
}

TEST_F(Fixture, BigTextIsDrawnLineByLineAndTakesNoTyping) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->Show();
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
    f->Memo1->Lines->SetText(text);
    std::string shown = tktest::ShownText(f->Memo1);
    // rfind with position 0 looks only at the start of the text, so this asks whether the view
    // begins with these lines without searching through it.
    EXPECT_EQ(shown.rfind("line 0\nline 1\nline 2\n", 0), 0u) << shown;
    EXPECT_LT(std::count(shown.begin(), shown.end(), '\n'), 20) << "only the rows in sight";
    tktest::Type(f->Memo1, "x");
    EXPECT_EQ(f->Memo1->Lines->Text(), text);
    // Many changes in one handler: the view shows where they ended.
    for (int i = 0; i < 3; ++i) f->Memo1->Lines->Delete(0);
    f->Memo1->Lines->SetText(f->Memo1->Lines->Text() + std::string(5000, 'z'));
    shown = tktest::ShownText(f->Memo1);
    EXPECT_EQ(shown.rfind("line 3\nline 4\n", 0), 0u) << shown.substr(0, 40);
    // Small again: a document that takes typing.
    f->Memo1->Lines->SetText("ok");
    EXPECT_EQ(tktest::ShownText(f->Memo1), "ok");
    tktest::Type(f->Memo1, "!");
    EXPECT_EQ(f->Memo1->Lines->Text(), "ok!");
}

// ---- mouse capture ---------------------------------------------------------------

TEST_F(Fixture, PressCapturesAndMovesGoToTheCaptureUntilReleased) {
    auto* f = tktest::CreateForm<TTestForm>();
    tktest::MouseMove(f->P1, 3, 4);  // the pointer gets there first
    // Taken after the first move, so the entry from the pointer's arrival does not count.
    const std::size_t start = f->log.size();
    tktest::MouseDown(f->P1, mbLeft, 3, 4);
    EXPECT_EQ(Mouse->Capture, static_cast<TControl*>(f->P1));
    // These coordinates belong to the form. P2 covers 220 to 239 across, so 225 lies over it, yet
    // the log names P1 as long as that panel has the capture.
    tktest::MouseMoveAt(f, 225, 45);  // over P2, but P1 holds the mouse
    tktest::MouseMoveAt(f, 226, 45);
    EXPECT_EQ(since(f->log, start), (std::vector<std::string>{"down P1 b0 3,4", "move P1 left", "move P1 left"}));
    // with the capture released, the next move reaches the control under the pointer
    Mouse->Capture = nullptr;
    // 227 lies over P2 and 205 over P1. The button has not been released, so both moves still
    // report "left", and each goes to the panel it is over.
    tktest::MouseMoveAt(f, 227, 45);
    tktest::MouseMoveAt(f, 205, 45);
    EXPECT_EQ(f->log.back(), "move P1 left");
    EXPECT_EQ(f->log[f->log.size() - 2], "move P2 left");
    EXPECT_EQ(Mouse->Capture, nullptr);  // a move does not capture
    tktest::MouseUpAt(f, 205, 45);
    EXPECT_EQ(Mouse->Capture, nullptr);
}

TEST_F(Fixture, ReleasingTheCaptureOnEachMoveLetsADragVisitEveryControl) {
    auto* f = tktest::CreateForm<TTestForm>();
    f->releaseOnMove = true;
    tktest::MouseMoveAt(f, 205, 45);
    const std::size_t start = f->log.size();
    // The first point is where the button goes down, the others are moves, and the last one lies
    // over P2.
    tktest::DragAt(f, {{205, 45}, {208, 45}, {223, 45}}, mbRight);
    const std::vector<std::string> got = since(f->log, start);
    // The number of moves a drag produces is left open, so only the first two entries and the last
    // are compared. The ASSERT also makes sure those indexes exist.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "down P1 b1 5,5");
    EXPECT_EQ(got[1], "move P1 right");  // the first move still goes to the pressed one
    EXPECT_EQ(got.back(), "move P2 right");
    EXPECT_EQ(Mouse->Capture, nullptr);
    // the release ended the capture even when nothing released it
    f->releaseOnMove = false;
    // With releaseOnMove off, no handler clears the capture here; the release of the button has to
    // do it.
    tktest::MouseDown(f->P2);
    tktest::MouseUp(f->P2);
    EXPECT_EQ(Mouse->Capture, nullptr);
}

TEST_F(Fixture, DoubleClickArrivesAsASecondMouseDownWithDouble) {
    auto* f = tktest::CreateForm<TTestForm>();
    tktest::MouseMove(f->P2, 2, 2);
    const std::size_t start = f->log.size();
    tktest::DoubleClick(f->P2, mbLeft, 2, 2);
    // The first press arrives as a plain one and only the second carries the double flag, so a
    // handler sees two presses for a double click.
    EXPECT_EQ(since(f->log, start), (std::vector<std::string>{"down P2 b0 2,2", "down P2 b0 double 2,2"}));
}

TEST_F(Fixture, HoverWithoutButtonsReachesThePanelUnderThePointer) {
    auto* f = tktest::CreateForm<TTestForm>();
    tktest::MouseMoveAt(f, 230, 50);
    // The missing "left" or "right" shows that the move came without a button.
    EXPECT_EQ(f->log.back(), "move P2");
}

// ---- timers, modal windows, the main loop ------------------------------------------

TEST_F(Fixture, TimerSwitchedOffAndOnInsideItsTickKeepsTicking) {
    auto* f = tktest::CreateForm<TTestForm>();
    tktest::ProcessFor(20);
    EXPECT_EQ(f->ticks, 0);  // disabled
    f->Timer1->Enabled = true;
    // The handler switches the timer off and on in every tick, so reaching ten shows that the
    // restart inside a tick holds again and again.
    EXPECT_TRUE(tktest::ProcessUntil([&] { return f->ticks >= 10; }, 3000));
    f->Timer1->Enabled = false;
    const int now = f->ticks;
    tktest::ProcessFor(20);
    EXPECT_EQ(f->ticks, now);
}

TEST_F(Fixture, TimerSwitchedOffInsideItsTickStaysOffAndMayFreeItself) {
    auto* f = tktest::CreateForm<TTestForm>();
    int offTicks = 0, freedTicks = 0, retimedTicks = 0;
    auto* stopper = new TTimer(f);
    stopper->Interval = 1;
    stopper->OnTimer = [&](TObject*) {
        ++offTicks;
        // Changes the timer from inside its own tick; the stop must still hold once the handler
        // has returned.
        stopper->Enabled = false;
    };
    auto* freer = new TTimer(f);
    freer->Interval = 1;
    freer->OnTimer = [&](TObject*) {
        ++freedTicks;
        // Has to be the last statement: the handler is stored in the timer it deletes, so its
        // captured references must not be used afterwards.
        delete freer;
    };
    // A new interval set inside a tick takes effect when the tick ends.
    auto* retimed = new TTimer(f);
    retimed->Interval = 1;
    retimed->OnTimer = [&](TObject*) {
        ++retimedTicks;
        // 100 seconds lie far beyond the 50 ms waited below, so a second tick would mean that the
        // old interval of 1 ms was still in use.
        retimed->Interval = 100000;
    };
    // All three must have ticked once before the wait starts; otherwise a timer that came late
    // could pass for one that stopped.
    ASSERT_TRUE(tktest::ProcessUntil([&] { return offTicks > 0 && freedTicks > 0 && retimedTicks > 0; }, 3000));
    tktest::ProcessFor(50);
    EXPECT_EQ(offTicks, 1);
    EXPECT_FALSE(stopper->Enabled);
    EXPECT_EQ(freedTicks, 1);
    EXPECT_EQ(retimedTicks, 1);
    EXPECT_EQ(retimed->Interval, 100000);
}

class TDialog : public TForm {
public:
    TButton* BOk = nullptr;
    // The button has no click handler. Its ModalResult alone ends a modal loop and becomes the
    // value that ShowModal returns.
    explicit TDialog(TComponent* AOwner) : TForm(AOwner) {
        // clang-format off
        TLayout<TDialog>(this).Form("Dialog", 50, 50, 200, 100).BorderStyle(bsSingle)
            (BOk, 10, 10, 75, 25, "OK").ModalResult(mrOk);
        // clang-format on
    }
};

TEST_F(Fixture, ShowModalRunsANestedLoopInWhichTimersTick) {
    auto* main = tktest::CreateForm<TTestForm>(true);
    auto* dialog = tktest::CreateForm<TDialog>();
    main->Show();
    main->Timer1->Enabled = true;
    // Starts at -1 so that the check below also fails if the callback never ran.
    int ticksInside = -1;
    tktest::Later(100, [&] {
        ticksInside = main->ticks;
        // Closing from code sets no result of its own, so ShowModal answers mrCancel. The callback
        // must be scheduled before ShowModal, which blocks until the form is closed.
        dialog->Close();
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_GT(ticksInside, 5);
    EXPECT_FALSE(dialog->Visible);
    EXPECT_TRUE(main->Visible);  // closing another form only hides it
    // a button's ModalResult ends the loop with that result
    tktest::Later(20, [&] { tktest::Click(dialog->BOk); });
    // The same form is shown again after each end: a finished modal run leaves it hidden and ready
    // for the next.
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // so does the close box, and hiding
    tktest::Later(20, [&] { tktest::CloseBox(dialog); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    tktest::Later(20, [&] { dialog->Hide(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // None of the four endings touched the main loop; they ended only the nested one.
    EXPECT_FALSE(Application->Terminated);
}

TEST_F(Fixture, ShowModalOfAVisibleFormFails) {
    auto* dialog = tktest::CreateForm<TDialog>();
    dialog->Show();
    // The form is already visible, and ShowModal reports that with an exception instead of
    // entering a loop.
    EXPECT_THROW(dialog->ShowModal(), Exception);
}

struct CloseCase {
    const char* name;
    bool byCloseBox;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class MainFormClose : public Fixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainFormClose, ClosingTheMainFormEndsRun) {
    TTestForm* main = nullptr;
    // The form made this way is the application's main form, as the next line checks. Its closing
    // is what ends Run.
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm, static_cast<TForm*>(main));
    EXPECT_EQ(main->log, std::vector<std::string>{"create"});
    auto* other = tktest::CreateForm<TDialog>();
    main->Timer1->Enabled = true;
    // Both callbacks are queued before Run, which does not return until the main form closes. At
    // 30 ms another form opens and closes, and at 80 ms the check that the application still runs
    // precedes the real close.
    tktest::Later(30, [&] {
        other->Show();
        other->Close();  // only hides it: the loop goes on
    });
    tktest::Later(80, [&] {
        EXPECT_FALSE(Application->Terminated);
        if (GetParam().byCloseBox) tktest::CloseBox(main);
        else main->Close();
    });
    Application->Run();
    EXPECT_TRUE(Application->Terminated);
    EXPECT_FALSE(main->Visible);
    EXPECT_GT(main->ticks, 5);
}

INSTANTIATE_TEST_SUITE_P(Ways, MainFormClose, ::testing::Values(CloseCase{"Close", false}, CloseCase{"CloseBox", true}),
                         [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

TEST_F(Fixture, ClosingTheMainFormDuringAModalLoopEndsBoth) {
    TTestForm* main = nullptr;
    Application->CreateForm(main);
    auto* dialog = tktest::CreateForm<TDialog>();
    // No modal result used here is -1, so the value shows whether ShowModal returned and the
    // assignment was made.
    TModalResult result = -1;
    main->BOk->OnClick = [&](TObject*) { result = dialog->ShowModal(); };
    tktest::Later(20, [&] { tktest::Click(main->BOk); });
    // At 20 ms the click opens the dialog, whose loop then runs inside the click handler. At 60 ms
    // that inner loop runs this callback; closing the main form must first let ShowModal return
    // mrCancel, and only then can Run end.
    tktest::Later(60, [&] { main->Close(); });
    Application->Run();
    EXPECT_TRUE(Application->Terminated);
    EXPECT_EQ(result, mrCancel);
}

TEST_F(Fixture, FormsAndControlsAreFreedWithTheirOwner) {
    struct TCounted : TPanel {
        int* alive;
        // Counts up on construction and down in the destructor, so the counter gives the number of
        // panels that exist at the moment.
        TCounted(TComponent* o, int* a) : TPanel(o), alive(a) { ++*alive; }
        ~TCounted() override { --*alive; }
    };
    int alive = 0;
    auto* f = tktest::CreateForm<TTestForm>();
    // The pointers are not kept: the form passed as owner frees the panels. Parent only decides
    // where they appear.
    for (int i = 0; i < 20; ++i) (new TCounted(f, &alive))->Parent = f;
    EXPECT_EQ(alive, 20);
    // The panel holding the capture dies with the form, so the capture has to be cleared on the
    // way; a kept pointer would refer to a freed control.
    Mouse->Capture = f->P1;
    delete f;
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Mouse->Capture, nullptr);
}

}  // namespace
