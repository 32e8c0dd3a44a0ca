// Window-test helpers: input goes in as window-system events, so Qt's
// implicit grab, double-click detection and the toolkit's routing all run.
#include "platform/toolkit/testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>

#include "platform/toolkit/native.h"

using toolkit_detail::Access;

namespace tktest {

namespace {

// Buttons down once the current event has happened: press() adds its button before sending and
// release() removes it before sending, so moves in between report a drag. Every mouse helper here
// shares it, and Reset() clears it.
Qt::MouseButtons held;
// Synthetic clock in milliseconds passed with each mouse event. Qt compares press times to detect
// double clicks, so this value, not real time, decides the outcome. Reset() leaves it running,
// which keeps times rising from one test to the next.
int timestamp = 100000;

Qt::MouseButton qtButton(TMouseButton b) {
    switch (b) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

// Carries over Shift, Alt and Ctrl; which buttons are down comes from held instead.
Qt::KeyboardModifiers qtKeys(TShiftState s) {
    Qt::KeyboardModifiers m;
    if (s.Contains(ssShift)) m |= Qt::ShiftModifier;
    if (s.Contains(ssAlt)) m |= Qt::AltModifier;
    if (s.Contains(ssCtrl)) m |= Qt::ControlModifier;
    return m;
}

QWidget* widgetOf(const TControl* c) {
    QWidget* w = Access::widget(c);
    if (!w) throw Exception("control without a widget");
    return w;
}

// The window holding the widget, shown so that it can take input.
QWindow* windowFor(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) {
        // A form goes through its own Show(), so the toolkit's showing logic runs; other top-level
        // widgets are shown by Qt directly. The events processed afterwards let the layout settle
        // before positions are computed.
        if (auto* f = dynamic_cast<TForm*>(toolkit_detail::controlOf(top))) f->Show();
        else top->show();
        QCoreApplication::processEvents();
    }
    QWindow* win = top->windowHandle();
    if (!win) throw Exception("window not created");
    return win;
}

// Delivers the event to the top-level window rather than to w, leaving Qt to choose the receiver,
// for instance the widget holding the implicit grab. The point is translated first: local (5, 5)
// in a widget placed at (20, 30) becomes (25, 35) in the window. Callers update held beforehand,
// because it is sent as the state after the event.
void send(QWidget* w, QPoint local, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
    QWindow* win = windowFor(w);
    const QPoint inWindow = w->mapTo(w->window(), local);
    const QPointF global = win->mapToGlobal(QPointF(inWindow));
    ++timestamp;
    qt_handleMouseEvent(win, QPointF(inWindow), global, held, button, type, keys, timestamp);
    // Posted events only: no timer ticks inside one piece of input.
    QCoreApplication::sendPostedEvents();
}

// Shows the window first: sizes and places of children settle on showing.
QPoint pointIn(QWidget* w, int x, int y) {
    windowFor(w);
    // One negative coordinate is enough to select the centre, so (-1, 5) also gives the centre.
    return (x < 0 || y < 0) ? w->rect().center() : QPoint(x, y);
}

void press(QWidget* w, QPoint p, TMouseButton b, TShiftState keys) {
    held |= qtButton(b);
    send(w, p, QEvent::MouseButtonPress, qtButton(b), qtKeys(keys));
}

// Counterpart of press(): the button leaves held before the event is sent. With mayDouble the
// clock is not moved on, so a following press at the same place can become a double click.
void release(QWidget* w, QPoint p, TMouseButton b, TShiftState keys, bool mayDouble = false) {
    held &= ~qtButton(b);
    send(w, p, QEvent::MouseButtonRelease, qtButton(b), qtKeys(keys));
    // keeps the next press from counting as a double click
    if (!mayDouble) timestamp += 5000;
}

void clickWidget(QWidget* w, QPoint p, TMouseButton b = mbLeft) {
    press(w, p, b, {});
    release(w, p, b, {});
}

// The error boxes of a test are recorded through the application's public
// hook instead of opening (a test without a collector then cannot hang).
std::vector<std::string> boxes;

void recordBoxes() {
    Application->OnException = [](TObject*, const Exception& e) { boxes.push_back(toolkit_detail::boxMessage(e)); };
}

}  // namespace

// ---- set-up ---------------------------------------------------------------

void Init() {
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before Initialize(). It overrides a value already in the environment, but is
    // left alone once an application exists.
    if (!QCoreApplication::instance()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    // A handler installed earlier is kept, so calling Init() again does not displace a collector.
    if (!Application->OnException) recordBoxes();
}

// The first form wins: a later call changes nothing while a main form is set.
void MakeMainForm(TForm* form) {
    if (!Application->MainForm.Get()) Access::setMainForm(form);
}

// The order matters. The application is reset first and the recorded boxes are cleared after it,
// so messages raised during that teardown do not reach the next test. Deferred deletions are
// dispatched explicitly because processEvents() does not handle them by itself.
void Reset() {
    held = Qt::NoButton;
    Access::resetApplication();
    boxes.clear();
    recordBoxes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

namespace {
// Registered during static initialisation, so GoogleTest runs SetUp() before the first test.
// GoogleTest owns the object and deletes it.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { Init(); }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new Environment);
}  // namespace

// ---- mouse ----------------------------------------------------------------

void MouseDown(TControl* c, TMouseButton b, int x, int y, TShiftState keys) {
    QWidget* w = widgetOf(c);
    press(w, pointIn(w, x, y), b, keys);
}
void MouseUp(TControl* c, TMouseButton b, int x, int y, TShiftState keys) {
    QWidget* w = widgetOf(c);
    release(w, pointIn(w, x, y), b, keys);
}
void MouseMove(TControl* c, int x, int y, TShiftState keys) {
    QWidget* w = widgetOf(c);
    send(w, pointIn(w, x, y), QEvent::MouseMove, Qt::NoButton, qtKeys(keys));
}
void Click(TControl* c, TMouseButton b, int x, int y) {
    QWidget* w = widgetOf(c);
    clickWidget(w, pointIn(w, x, y), b);
}
void DoubleClick(TControl* c, TMouseButton b, int x, int y) {
    QWidget* w = widgetOf(c);
    const QPoint p = pointIn(w, x, y);
    press(w, p, b, {});
    // Allowing the double leaves the two presses 2 ms apart on the synthetic clock; the last
    // release adds the long gap again, so a later click starts afresh.
    release(w, p, b, {}, true);
    press(w, p, b, {});  // the platform makes this a double click
    release(w, p, b, {});
}
void MouseDownAt(TForm* f, int x, int y, TMouseButton b, TShiftState keys) {
    // Unlike the control variants this skips pointIn(), so negative coordinates are taken
    // literally and can lie outside the form.
    press(widgetOf(f), QPoint(x, y), b, keys);
}
void MouseUpAt(TForm* f, int x, int y, TMouseButton b, TShiftState keys) {
    release(widgetOf(f), QPoint(x, y), b, keys);
}
void MouseMoveAt(TForm* f, int x, int y, TShiftState keys) {
    send(widgetOf(f), QPoint(x, y), QEvent::MouseMove, Qt::NoButton, qtKeys(keys));
}
void DragAt(TForm* f, const std::vector<std::pair<int, int>>& path, TMouseButton b) {
    // An empty path sends nothing; a path of one point is a press and release without moves.
    if (path.empty()) return;
    QWidget* w = widgetOf(f);
    QPoint at(path.front().first, path.front().second);
    press(w, at, b, {});
    for (std::size_t i = 1; i < path.size(); ++i) {
        const QPoint to(path[i].first, path[i].second);
        while (at != to) {
            // Each axis moves by the sign of its remaining distance, so a slanted stretch runs
            // diagonally first and then straight. From (0, 0) to (3, 1) the moves are (1, 1), (2,
            // 1) and (3, 1). A repeated point adds no move.
            at.rx() += (to.x() > at.x()) - (to.x() < at.x());
            at.ry() += (to.y() > at.y()) - (to.y() < at.y());
            send(w, at, QEvent::MouseMove, Qt::NoButton, {});
        }
    }
    release(w, at, b, {});
}

// ---- controls -------------------------------------------------------------

void Click(TButton* b) {
    QWidget* w = widgetOf(b);
    clickWidget(w, pointIn(w, -1, -1));
}

// Finds the arrow by its Qt object name among the widget's children, and clicks its centre through
// the normal mouse path.
static void arrow(TUpDown* u, const char* name) {
    auto* button = widgetOf(u)->findChild<QToolButton*>(name);
    if (!button) throw Exception("up-down without arrows");
    clickWidget(button, pointIn(button, -1, -1));
}
void ClickUp(TUpDown* u) { arrow(u, "up"); }
void ClickDown(TUpDown* u) { arrow(u, "down"); }

void UserScroll(TScrollBar* s, int position) {
    auto* bar = static_cast<QScrollBar*>(widgetOf(s));
    // Holding the slider down makes the position change count as a thumb drag, and letting go
    // commits the position. Qt clamps the position to the bar's range.
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
    QCoreApplication::sendPostedEvents();
}

void Tick(TCheckBox* c) {
    QWidget* w = widgetOf(c);
    windowFor(w);
    // Aims near the left edge at mid-height, where the indicator sits, since the centre of a wide
    // check box can lie beyond its label. The window is shown first because the height may change
    // on showing.
    clickWidget(w, QPoint(7, w->height() / 2));
}

void Type(TWinControl* c, const std::string& text) {
    QWidget* w = widgetOf(c);
    // A memo's text is edited in an inner widget, so focus and keys must go there.
    if (auto* memo = dynamic_cast<TMemo*>(c)) w = toolkit_detail::memoEditor(memo);
    Access::flushMemos(c);  // what a change before showed, as a user would see it
    windowFor(w);
    w->setFocus();
    if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) m->moveCursor(QTextCursor::End);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) e->end(false);
    // One key press per character, carrying the character as its text.
    for (QChar ch : toolkit_detail::qs(text)) {
        const bool enter = ch == QLatin1Char('\n');
        // Letters use the upper-case key code while the text keeps the case: "a" and "A" share key
        // 65 and differ in their text. Characters from 128 up have no key code here and rely on
        // their text alone.
        const int key =
            enter ? int(Qt::Key_Return) : (ch.unicode() < 128 ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown));
        const QString t = enter ? QString("\r") : QString(ch);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, t);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, t);
        QApplication::sendEvent(w, &down);
        QApplication::sendEvent(w, &up);
    }
    QCoreApplication::sendPostedEvents();
}

void CloseBox(TForm* f) {
    QWidget* w = widgetOf(f);
    // Closing the native window sends the request along the window-system path, as a close box
    // does; a widget without a native window yet is closed directly.
    if (QWindow* win = w->windowHandle()) win->close();
    else w->close();
    QCoreApplication::sendPostedEvents();
}

// ---- time and inspection --------------------------------------------------

void ProcessFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

bool ProcessUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // The condition is tested once more at the deadline, so a change made by the last batch of
        // events still counts. With ms at 0 it is tested without processing events.
        if (clock.elapsed() >= ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void Later(int ms, std::function<void()> f) {
    // Tied to the application object, so the call is dropped if the application goes away first.
    QTimer::singleShot(ms, Qt::PreciseTimer, qApp, [f = std::move(f)] { f(); });
}

std::string ToolTip(const TControl* c) { return toolkit_detail::str(widgetOf(c)->toolTip()); }

namespace {
// What a label shows: markup is drawn, not shown, unless the label takes plain text.
QString rendered(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) return text;
    QTextDocument d;
    d.setHtml(text);
    return d.toPlainText();
}
}  // namespace

std::string ShownText(const TControl* c) {
    QWidget* w = widgetOf(c);
    // A memo follows its text once the handler's event is over (as seen here: now).
    Access::flushMemos(const_cast<TControl*>(c));
    // The memo test comes before the widget casts because its shown text has its own accessor. A
    // control matching none of the cases yields an empty string.
    if (auto* m = dynamic_cast<const TMemo*>(c)) return toolkit_detail::str(toolkit_detail::memoShownText(m));
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return toolkit_detail::str(e->text());
    if (auto* l = dynamic_cast<QLabel*>(w)) return toolkit_detail::str(rendered(l->text(), l->textFormat()));
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return toolkit_detail::str(b->text());
    if (w->isWindow()) return toolkit_detail::str(w->windowTitle());
    return std::string();
}

bool IsShown(const TControl* c) { return widgetOf(c)->isVisible(); }

// QFontInfo reports the font Qt actually matched, which may differ from the one requested.
int FontPixelHeight(const TControl* c) { return QFontInfo(widgetOf(c)->font()).pixelSize(); }

std::string FontFamily(const TControl* c) { return toolkit_detail::str(QFontInfo(widgetOf(c)->font()).family()); }

TColor PixelAt(TControl* c, int x, int y) {
    Access::flushMemos(c);
    const QImage image = widgetOf(c)->grab().toImage();
    const QColor p = image.pixelColor(x, y);
    // Packs red into the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return p.red() | (p.green() << 8) | (p.blue() << 16);
}

bool SaveImage(TControl* c, const std::string& pngPath) {
    QWidget* w = widgetOf(c);
    // A hidden window is shown first so its children have their final sizes; a child control is
    // rendered without showing its window.
    if (w->isWindow() && !w->isVisible()) windowFor(w);
    Access::flushMemos(c);
    return w->grab().save(toolkit_detail::qs(pngPath), "PNG");
}

std::vector<std::string> ShownBoxes() { return boxes; }

void UseRealBoxes(bool on) {
    if (on) Application->OnException = nullptr;
    else recordBoxes();
}

std::string CloseModalBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return std::string();
    const std::string text =
        toolkit_detail::str(box->windowTitle()) + "|" + toolkit_detail::str(rendered(box->text(), box->textFormat()));
    box->accept();
    return text;
}

// Saves the current handler for the destructor to restore, so nested collectors must end in
// reverse order. The handler captures this, hence the deleted copy operations. Senders holds plain
// pointers that do not keep the objects alive.
ExceptionCollector::ExceptionCollector() : previous_(Application->OnException) {
    Application->OnException = [this](TObject* sender, const Exception& e) {
        Messages.push_back(e.Message());
        Senders.push_back(sender);
    };
}

ExceptionCollector::~ExceptionCollector() { Application->OnException = previous_; }

}  // namespace tktest
