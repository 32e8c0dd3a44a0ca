// Inside the toolkit: the Qt widgets behind the controls. Included only by the
// toolkit's own sources and its test helpers.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"

class QEventLoop;
class QPlainTextEdit;

namespace toolkit_detail {

struct ControlNative {
    QPointer<QWidget> widget;
};

// Creates the platform's application object once (main thread).
void ensureApplication();

// The message of the standard error box for E.
std::string boxMessage(const Exception& E);

// The event loops the toolkit runs (Run, ShowModal); Terminate ends them all.
extern std::vector<QEventLoop*> loops;

QString qs(const std::string& utf8);
std::string str(const QString& s);

// What a memo shows: its document, or the rows of a big text in sight.
QString memoShownText(const TMemo* m);
// The document view a memo types into.
QPlainTextEdit* memoEditor(const TMemo* m);

// The control a widget (or its nearest ancestor) stands for.
TControl* controlOf(QWidget* w);

struct Access {
    static QWidget* widget(const TControl* c) { return c && c->native_ ? c->native_->widget.data() : nullptr; }
    static void resetApplication();
    static void setMainForm(TForm* f) { Application->mainForm_ = f; }
    static void setCapture(TControl* c) { Mouse->capture_ = c; }
    // Brings the memos in a control (a form: all of its memos) up to their text now.
    static void flushMemos(TControl* c) {
        if (auto* m = dynamic_cast<TMemo*>(c)) m->flush();
        if (auto* w = dynamic_cast<TWinControl*>(c))
            for (int i = 0; i < w->ControlCount(); ++i) flushMemos(w->Controls(i));
    }
    static void formCloseRequested(TForm* f) { f->closeRequested(); }
    static void formHidden(TForm* f) { f->hidden(); }
    static bool takesFocus(const TControl* c) { return c->takesFocus(); }
};

// Runs f inside the application's guard without wrapping it in std::function.
template <class F>
void guarded(TObject* sender, F&& f) {
    try {
        f();
    } catch (...) {
        Application->HandleException(sender);
    }
}

}  // namespace toolkit_detail
