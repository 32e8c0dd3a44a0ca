// The application, forms, the mouse with its capture routing, and the
// cross-thread hand-over of calls to the UI thread.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QMessageBox>
#include <QMouseEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/native.h"

using namespace toolkit_detail;

namespace toolkit_detail {
std::vector<QEventLoop*> loops;

std::string boxMessage(const Exception& E) {
    std::string msg = E.Message();
    // The standard box ends a sentence with a full stop.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    return msg;
}
}  // namespace toolkit_detail

namespace {

// ---- posted calls -----------------------------------------------------------
// A posted call waits in our own queue under the mutex; each post also
// sends one Qt queued call, without data, to a receiver of the UI thread,
// which runs the oldest waiting call. Qt keeps the order and wakes the loop
// (inside modal loops too). The calls themselves never pass through Qt:
// Qt's own lock is invisible to ThreadSanitizer, the mutex is not, so the
// hand-over of each call and its captures is one the tools can check.
// Components are known by address and serial number in a table under the
// mutex: a call for a component runs only if the same component still
// lives then, and the poster never touches the component itself. A queued
// call costs about a microsecond (the pipe it replaced about a tenth of
// that), far below the rate the serial port posts at.
struct PostState {
    struct Call {
        const TComponent* context;  // nullptr: none
        std::uint64_t serial;
        std::function<void()> call;
    };
    std::mutex mutex;
    std::unordered_map<const TComponent*, std::uint64_t> live;  // component -> serial
    std::uint64_t nextSerial = 1;
    QObject* receiver = nullptr;  // made once on the UI thread, never freed
    std::deque<Call> waiting;
    bool closed = false;  // the platform is gone: calls are dropped
};

PostState& posts() {
    static PostState* state = new PostState;  // outlives every component
    return *state;
}

void runOldestPosted();

// Under the mutex: one wake-up of the UI thread for one waiting call.
// The queued call carries nothing: the call it runs comes from the queue.
void wakeLocked(PostState& s) {
    QMetaObject::invokeMethod(
        s.receiver, [] { runOldestPosted(); }, Qt::QueuedConnection);
}

void runOldestPosted() {
    PostState::Call c;
    {
        PostState& s = posts();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Empty after Reset dropped the calls this wake-up was sent for.
        if (s.waiting.empty()) return;
        c = std::move(s.waiting.front());
        s.waiting.pop_front();
        if (c.context) {
            auto it = s.live.find(c.context);
            if (it == s.live.end() || it->second != c.serial) return;
        }
    }
    // The context is alive here and only the UI thread frees it.
    guarded(const_cast<TComponent*>(c.context), [&] { c.call(); });
}

void setUpPosts() {
    PostState& s = posts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.receiver = new QObject;
    // Calls posted before the application existed.
    for (std::size_t i = 0; i < s.waiting.size(); ++i) wakeLocked(s);
}

// Program exit: the platform's own statics go in the reverse order of their
// creation, mostly after the application object was made. Windows still
// open are freed by a handler registered when Run ends (it runs before
// those statics go); after that, nothing may touch the platform, and
// calls posted from then on are dropped.
bool platformGone = false;
void platformExit() {
    platformGone = true;
    PostState& s = posts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.closed = true;
}
void freeWindowsAtExit() {
    if (platformGone) return;
    Application->DestroyComponents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- mouse routing --------------------------------------------------------

TShiftState shiftOf(const QMouseEvent* e, bool dbl) {
    TShiftState s;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s << ssShift;
    if (m & Qt::AltModifier) s << ssAlt;
    if (m & Qt::ControlModifier) s << ssCtrl;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s << ssLeft;
    if (b & Qt::RightButton) s << ssRight;
    if (b & Qt::MiddleButton) s << ssMiddle;
    if (dbl) s << ssDouble;
    return s;
}

bool buttonOf(const QMouseEvent* e, TMouseButton& b) {
    switch (e->button()) {
    case Qt::LeftButton: b = mbLeft; return true;
    case Qt::RightButton: b = mbRight; return true;
    case Qt::MiddleButton: b = mbMiddle; return true;
    default: return false;
    }
}

// Controls whose widget has no mouse behaviour of its own: the toolkit
// delivers their mouse events and nothing else handles them.
bool plainMouseTarget(TControl* c) {
    return dynamic_cast<TPanel*>(c) || dynamic_cast<TLabel*>(c) || dynamic_cast<TForm*>(c);
}

// Qt grabs the mouse for the widget a button went down on; the toolkit
// follows Mouse->Capture instead: while a control holds it, moves go to
// that control, and once released each move goes to the control under the
// pointer.
class MouseRouter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseMove &&
            t != QEvent::MouseButtonRelease)
            return false;
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        TControl* c = controlOf(w);
        if (!c) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // An event a child ignored comes again for its parent; act once.
        const Key key{t, me->timestamp(), me->globalPosition().toPoint()};
        const bool repeat = key == last_;
        last_ = key;
        const bool plain = plainMouseTarget(c);
        if (repeat) return plain;
        switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            Access::setCapture(c);
            TMouseButton b;
            if (plain && buttonOf(me, b) && c->OnMouseDown) {
                const QPoint p = me->position().toPoint();
                const TShiftState s = shiftOf(me, t == QEvent::MouseButtonDblClick);
                guarded(c, [&] { c->OnMouseDown(c, b, s, p.x(), p.y()); });
            }
            return plain;
        }
        case QEvent::MouseMove: {
            QWidget* tw = nullptr;
            TControl* target = targetOf(w, me, tw);
            if (target && tw && plainMouseTarget(target) && target->OnMouseMove) {
                const QPoint p = tw->mapFromGlobal(me->globalPosition()).toPoint();
                const TShiftState s = shiftOf(me, false);
                guarded(target, [&] { target->OnMouseMove(target, s, p.x(), p.y()); });
            }
            return plain;
        }
        default:  // release
            if (me->buttons() == Qt::NoButton) Access::setCapture(nullptr);
            return plain;
        }
    }

private:
    struct Key {
        QEvent::Type type = QEvent::None;
        quint64 time = 0;
        QPoint pos;
        bool operator==(const Key& o) const { return type == o.type && time == o.time && pos == o.pos; }
    };

    static TControl* targetOf(QWidget* receiver, QMouseEvent* me, QWidget*& targetWidget) {
        if (TControl* cap = Mouse->GetCapture()) {
            targetWidget = Access::widget(cap);
            return cap;
        }
        QWidget* top = receiver->window();
        const QPoint at = top->mapFromGlobal(me->globalPosition()).toPoint();
        QWidget* under = top->rect().contains(at) ? top->childAt(at) : nullptr;
        if (!under && top->rect().contains(at)) under = top;
        TControl* c = under ? controlOf(under) : nullptr;
        targetWidget = Access::widget(c);
        return c;
    }

    Key last_;
};

// ---- forms ----------------------------------------------------------------

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form) : form_(form) {
        setMouseTracking(true);
        setAutoFillBackground(true);
    }
    void detach() { form_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (form_) Access::formCloseRequested(form_);
        e->accept();
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        if (form_ && !e->spontaneous()) Access::formHidden(form_);
    }

private:
    TForm* form_;
};

FormWidget* formWidget(const TForm* f) { return static_cast<FormWidget*>(Access::widget(f)); }

std::unordered_map<const TForm*, QEventLoop*> modalLoops;

void quitLoop(QEventLoop* loop) {
    if (loop) loop->exit(0);
}

}  // namespace

namespace toolkit_detail {

void registerComponent(const TComponent* c) {
    PostState& s = posts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.live[c] = s.nextSerial++;
}

void unregisterComponent(const TComponent* c) {
    PostState& s = posts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.live.erase(c);
}

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "workbench";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    std::atexit(platformExit);
    QApplication::setQuitOnLastWindowClosed(false);
    // The layouts name Windows fonts; use the nearest sans-serif installed.
    const QStringList sans{"Liberation Sans", "Arimo", "DejaVu Sans", "Nimbus Sans", "FreeSans"};
    for (const char* family : {"Tahoma", "MS Sans Serif", "Microsoft Sans Serif", "Arial", "Verdana", "Segoe UI"})
        QFont::insertSubstitutions(family, sans);
    app->installEventFilter(new MouseRouter);
    setUpPosts();
}

void Access::resetApplication() {
    Application->DestroyComponents();
    Application->mainForm_ = nullptr;
    Application->terminated_ = false;
    Application->OnException = nullptr;
    Mouse->capture_ = nullptr;
    // Their wake-ups stay queued and find nothing to run. The calls go
    // outside the lock: what they captured may post as it is freed.
    std::deque<PostState::Call> dropped;
    {
        PostState& s = posts();
        std::lock_guard<std::mutex> lock(s.mutex);
        dropped.swap(s.waiting);
    }
}

}  // namespace toolkit_detail

// ---- mouse ----------------------------------------------------------------

void TMouse::SetCapture(TControl* c) { capture_ = c; }

static TMouse theMouse;
TMouse* Mouse = &theMouse;

// ---- form -----------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new FormWidget(this);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->resize(320, 240);
    attachNative(new ControlNative{w});
    SetColor(clBtnFace);
}

TForm::~TForm() {
    unregisterComponent(this);  // calls posted to it are dropped from now on
    if (FormWidget* w = formWidget(this)) w->detach();
    auto it = modalLoops.find(this);
    if (it != modalLoops.end()) quitLoop(it->second);
    if (Application->mainForm_ == this) Application->mainForm_ = nullptr;
    DestroyComponents();
}

void TForm::DoCreate() {
    if (created_) return;
    created_ = true;
    if (OnCreate) guarded(this, [this] { OnCreate(this); });
}

std::string TForm::GetCaption() const { return str(formWidget(this)->windowTitle()); }
void TForm::SetCaption(std::string v) { formWidget(this)->setWindowTitle(qs(v)); }

void TForm::SetLeft(int v) { formWidget(this)->move(v, GetTop()); }
void TForm::SetTop(int v) { formWidget(this)->move(GetLeft(), v); }
void TForm::SetWidth(int v) { SetBounds(GetLeft(), GetTop(), v, GetHeight()); }
void TForm::SetHeight(int v) { SetBounds(GetLeft(), GetTop(), GetWidth(), v); }
void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    QWidget* w = formWidget(this);
    // Width and Height include the frame, the client size does not.
    const int fw = w->frameGeometry().width() - w->width();
    const int fh = w->frameGeometry().height() - w->height();
    w->move(ALeft, ATop);
    w->resize(std::max(0, AWidth - fw), std::max(0, AHeight - fh));
    applyFixedSize();
}
int TForm::GetClientWidth() const { return formWidget(this)->width(); }
int TForm::GetClientHeight() const { return formWidget(this)->height(); }
void TForm::SetClientWidth(int v) {
    formWidget(this)->resize(std::max(0, v), GetClientHeight());
    applyFixedSize();
}
void TForm::SetClientHeight(int v) {
    formWidget(this)->resize(GetClientWidth(), std::max(0, v));
    applyFixedSize();
}
void TForm::SetBorderStyle(TFormBorderStyle v) {
    borderStyle_ = v;
    QWidget* w = formWidget(this);
    Qt::WindowFlags flags = Qt::Window;
    if (v == bsSingle)
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint;
    const bool shown = w->isVisible();
    w->setWindowFlags(flags);
    if (shown) w->show();
    applyFixedSize();
}
void TForm::applyFixedSize() {
    QWidget* w = formWidget(this);
    if (borderStyle_ == bsSingle) {
        w->setFixedSize(w->size());
    } else {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}
bool TForm::GetVisible() const { return formWidget(this)->isVisible(); }
void TForm::SetVisible(bool v) {
    if (v) Show();
    else Hide();
}
void TForm::SetColor(TColor c) {
    TControl::SetColor(c);
    QWidget* w = formWidget(this);
    QPalette pal = w->palette();
    const TColor rgb = ColorToRGB(c);
    pal.setColor(QPalette::Window, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    w->setPalette(pal);
}

void TForm::SetModalResult(TModalResult v) {
    modalResult_ = v;
    if (modal_ && v != mrNone) {
        auto it = modalLoops.find(this);
        if (it != modalLoops.end()) quitLoop(it->second);
    }
}

void TForm::Show() {
    QWidget* w = formWidget(this);
    w->show();
    // A window opens with the focus on the first control of its tab order
    // (Qt's own chain follows creation); later it keeps the control last focused.
    if (!w->focusWidget()) {
        TControl* first = nullptr;
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (c->GetTabOrder() < 0 || !Access::takesFocus(c) || !c->GetEnabled() || !c->GetVisible()) continue;
            if (!first || c->GetTabOrder() < first->GetTabOrder()) first = c;
        }
        if (QWidget* fw = Access::widget(first)) fw->setFocus(Qt::TabFocusReason);
    }
    // Platforms without a window stack (offscreen, minimal) print a warning
    // for every raise.
    const QString platforma = QGuiApplication::platformName();
    if (platforma != QLatin1String("offscreen") && platforma != QLatin1String("minimal")) {
        w->raise();
        w->activateWindow();
    }
}

void TForm::Hide() { formWidget(this)->hide(); }

void TForm::hidden() {
    auto it = modalLoops.find(this);
    if (it != modalLoops.end()) quitLoop(it->second);
}

TModalResult TForm::ShowModal() {
    QWidget* w = formWidget(this);
    if (w->isVisible() || modal_) throw Exception("Cannot make a visible window modal");
    modalResult_ = mrNone;
    modal_ = true;
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoops[this] = &loop;
    loops.push_back(&loop);
    Show();
    if (w->isVisible() && modalResult_ == mrNone && !Application->terminated_) loop.exec();
    loops.erase(std::find(loops.begin(), loops.end(), &loop));
    modalLoops.erase(this);
    modal_ = false;
    if (w->isVisible()) Hide();
    w->setWindowModality(Qt::NonModal);
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

void TForm::Close() { formWidget(this)->close(); }

void TForm::closeRequested() {
    if (modal_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
    } else if (Application->mainForm_ == this) {
        Application->Terminate();
    }
}

void TForm::Post(std::function<void()> f) { Application->Post(this, std::move(f)); }

// ---- application ----------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    if (platformGone) AbandonComponents();
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::Initialize() { ensureApplication(); }

void TApplication::formCreated(TForm* form) {
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    ensureApplication();
    if (terminated_) return;
    if (mainForm_) mainForm_->Show();
    QEventLoop loop;
    loops.push_back(&loop);
    while (!terminated_) loop.exec();
    loops.erase(std::find(loops.begin(), loops.end(), &loop));
    static const bool registered = std::atexit(freeWindowsAtExit) == 0;
    (void)registered;
}

void TApplication::Terminate() {
    terminated_ = true;
    for (QEventLoop* l : loops) quitLoop(l);
}

void TApplication::ProcessMessages() {
    ensureApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::SetTitle(std::string v) { title_ = std::move(v); }

void TApplication::ShowException(const Exception& E) {
    ensureApplication();
    QMessageBox box(QMessageBox::Critical, qs(title_), qs(boxMessage(E)), QMessageBox::Ok);
    // A file name with tags in it is shown as it is, not as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TApplication::HandleException(TObject* Sender) {
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    auto report = [&](const Exception& e) {
        if (OnException) {
            try {
                OnException(Sender, e);
            } catch (...) {
                // A failing hook must not take the loop down.
            }
        } else {
            ShowException(e);
        }
    };
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        report(e);
    } catch (const std::exception& e) {
        report(Exception(e.what()));
    } catch (...) {
        report(Exception(std::string()));
    }
}

void TApplication::Post(TComponent* context, std::function<void()> f) {
    if (!f) return;
    PostState& s = posts();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.closed) return;
    std::uint64_t serial = 0;
    if (context) {
        auto it = s.live.find(context);
        if (it == s.live.end()) return;  // destroyed already
        serial = it->second;
    }
    s.waiting.push_back({context, serial, std::move(f)});
    if (s.receiver) wakeLocked(s);  // otherwise once the application exists
}

static TApplication theApplication;
TApplication* Application = &theApplication;
