// Helpers for window tests: the offscreen application, real input through
// the platform's event path (so mouse capture, implicit grabs and double
// clicks behave as for a user), waiting with timers ticking, collecting the
// exceptions the guard shows, and rendering a window to a PNG file.
//
// Linking the library `toolkit_testing` registers a GoogleTest environment
// that sets QT_QPA_PLATFORM=offscreen and creates the one application before
// the first test. Input helpers deliver their events at once and let no
// timer tick in between (ProcessFor does that). Positions are in pixels of
// the control (or of the form's client area for the *At functions).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/toolkit.h"

namespace tktest {

// Creates the offscreen application if there is none (the environment does it).
void Init();

void MakeMainForm(TForm* form);

// Builds a form the way the application does (constructor, then OnCreate in
// the guard); with asMain it becomes the application's MainForm when there
// is none. Owner: Application; args go to the constructor after it.
template <class F, class... A>
F* CreateForm(bool asMain = false, A&&... args) {
    F* form = new F(Application, std::forward<A>(args)...);
    if (asMain) MakeMainForm(form);
    form->DoCreate();
    return form;
}

// Frees every form the application owns, clears MainForm, Terminated, the
// mouse capture, held buttons, posted calls and the recorded boxes, and sets
// OnException back to the box recorder: a fresh start for the next test.
void Reset();

// ---- mouse ----------------------------------------------------------------
// x, y < 0 mean the centre of the control. The control's form is shown first
// if it is not visible.
void MouseDown(TControl* c, TMouseButton b = mbLeft, int x = -1, int y = -1, TShiftState keys = {});
void MouseUp(TControl* c, TMouseButton b = mbLeft, int x = -1, int y = -1, TShiftState keys = {});
// Moves the pointer with the buttons now held.
void MouseMove(TControl* c, int x = -1, int y = -1, TShiftState keys = {});
void Click(TControl* c, TMouseButton b = mbLeft, int x = -1, int y = -1);
// Two clicks within the double-click time: down, up, double-click, up.
void DoubleClick(TControl* c, TMouseButton b = mbLeft, int x = -1, int y = -1);
// The same at positions in a form's client area.
void MouseDownAt(TForm* f, int x, int y, TMouseButton b = mbLeft, TShiftState keys = {});
void MouseUpAt(TForm* f, int x, int y, TMouseButton b = mbLeft, TShiftState keys = {});
void MouseMoveAt(TForm* f, int x, int y, TShiftState keys = {});
// Press at the first point, move through the others one pixel step at a
// time, release at the last.
void DragAt(TForm* f, const std::vector<std::pair<int, int>>& path, TMouseButton b = mbLeft);

// ---- controls as the user works them --------------------------------------
void Click(TButton* b);                        // a real mouse click on the button
void ClickUp(TUpDown* u);                      // the upper arrow
void ClickDown(TUpDown* u);                    // the lower arrow
void UserScroll(TScrollBar* s, int position);  // drag the thumb to position
void Tick(TCheckBox* c);                       // a click on the check box
// Types text at the end of an editable memo or edit; "\n" presses Enter.
void Type(TWinControl* c, const std::string& text);
// The user closes the window with its close box.
void CloseBox(TForm* f);

// ---- time and inspection --------------------------------------------------
// Processes events for ms milliseconds, so timers tick.
void ProcessFor(int ms);
// Processes events until pred() holds or ms have passed; returns pred().
bool ProcessUntil(const std::function<bool()>& pred, int ms);
// Calls f from the event loop after ms (e.g. inside a modal loop).
void Later(int ms, std::function<void()> f);

std::string ToolTip(const TControl* c);     // the tooltip shown, "" for none
std::string ShownText(const TControl* c);   // what the widget displays (markup drawn)
bool IsShown(const TControl* c);            // really visible on screen
int FontPixelHeight(const TControl* c);     // the pixel size the widget uses
std::string FontFamily(const TControl* c);  // the installed family it uses
TColor PixelAt(TControl* c, int x, int y);  // rendered colour, 0x00BBGGRR
// Renders a control or a form (client area) to a PNG file.
bool SaveImage(TControl* c, const std::string& pngPath);

// Error boxes in tests: Init and Reset install a recorder as
// Application->OnException, so the guard records the message each box would
// show instead of opening it. ShownBoxes: the texts recorded since the last
// Reset (a collector installed meanwhile takes them instead).
std::vector<std::string> ShownBoxes();

// With on, OnException is cleared and the guard opens the real modal box
// (Reset or UseRealBoxes(false) record again); CloseModalBox closes the open
// box and returns its text ("" when none is open), e.g. from Later.
void UseRealBoxes(bool on);
// The text returned is "title|message", the message as the box shows it.
std::string CloseModalBox();

// Collects what the guard would show, instead of the modal box, while it lives.
class ExceptionCollector {
public:
    ExceptionCollector();
    ~ExceptionCollector();
    ExceptionCollector(const ExceptionCollector&) = delete;
    ExceptionCollector& operator=(const ExceptionCollector&) = delete;
    std::vector<std::string> Messages;
    std::vector<TObject*> Senders;

private:
    TExceptionEvent previous_;
};

// A test case on the window toolkit: a fresh application state after each.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override { Init(); }
    void TearDown() override { Reset(); }
};

}  // namespace tktest
