// TMemo over Qt: a document view for ordinary texts, and a view of its own
// for big ones that draws only the lines in sight.
#include <QAbstractScrollArea>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "platform/toolkit/native.h"

using namespace toolkit_detail;

namespace {
// A line longer than this is shown cut: laying out a line of megabytes
// would stall the window for minutes. The text itself is kept whole.
constexpr std::size_t k_shownLine = 4096;
// Up to this size the memo shows its text as a document (selectable, and
// editable unless read-only); a bigger text is drawn line by line, only the
// lines in sight, and takes no typing: a document of a million lines takes
// seconds and gigabytes to lay out.
constexpr std::size_t k_documentBytes = std::size_t(2) << 20;
constexpr int k_documentLines = 20000;

// How the widget shows the text: CR LF, and a lone CR or LF, break lines.
// lineSoFar is the length of the shown line the text continues.
QString displayText(const std::string& text, std::size_t from, std::size_t lineSoFar, bool& cut) {
    std::string out;
    out.reserve(std::min(text.size() - from, std::size_t(1) << 20));
    std::size_t line = lineSoFar;  // characters of the current line
    bool showing = true;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            out += '\n';
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line = 0;
            showing = true;
        } else if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) {
            if (showing) out += ch;  // the rest of a character begun
        } else if (line < k_shownLine) {
            out += ch;
            ++line;
            showing = true;
        } else {
            showing = false;
            if (line == k_shownLine) {
                out += "\u2026";
                cut = true;
                ++line;
            }
        }
    }
    return QString::fromUtf8(out.data(), static_cast<int>(out.size()));
}

// Length of the last line of a text as displayText counts it.
std::size_t lastLineLength(const std::string& text) {
    const std::size_t brk = text.find_last_of("\r\n");
    const std::size_t start = brk == std::string::npos ? 0 : brk + 1;
    std::size_t n = 0;
    for (std::size_t i = start; i < text.size() && n <= k_shownLine; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// One line as the lines view draws it: cut like displayText cuts it.
QString shownLine(std::string_view line) {
    std::size_t chars = 0, i = 0;
    for (; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (chars == k_shownLine) break;
        ++chars;
    }
    QString s = QString::fromUtf8(line.data(), static_cast<int>(i));
    if (i < line.size()) s += QChar(0x2026);
    return s;
}

// A big text, drawn from the memo's lines: only the rows in sight, one row a
// line, as the document view would show them without wrapping.
class LinesView : public QAbstractScrollArea {
public:
    explicit LinesView(const TStrings* lines) : lines_(lines) {
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(true);
        viewport()->setBackgroundRole(QPalette::Base);
        verticalScrollBar()->setSingleStep(1);
    }
    // The rows in sight now, as shown.
    QStringList Visible() const {
        QStringList rows;
        const int first = verticalScrollBar()->value();
        for (int r = 0; r < rowsInSight() && first + r < lines_->Count(); ++r)
            rows << shownLine(lines_->LineView(first + r));
        return rows;
    }
    void Refresh() {
        QScrollBar* bar = verticalScrollBar();
        const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
        bar->setRange(0, std::max(0, lines_->Count() - std::max(1, rowsInSight() - 1)));
        bar->setPageStep(std::max(1, rowsInSight() - 1));
        if (atEnd) bar->setValue(bar->maximum());  // a view that followed the end goes on following it
        viewport()->update();
    }
    void Top() { verticalScrollBar()->setValue(0); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        const QFontMetricsF fm(font());
        const int first = verticalScrollBar()->value();
        for (int r = 0; r < rowsInSight() + 1 && first + r < lines_->Count(); ++r)
            p.drawText(QPointF(k_margin, k_margin + r * rowHeight() + fm.ascent()),
                       shownLine(lines_->LineView(first + r)));
    }
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        Refresh();
    }
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    static constexpr int k_margin = 4;  // the document view's margin
    // The document view's row: the line spacing rounded up.
    int rowHeight() const { return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()))); }
    int rowsInSight() const { return std::max(1, (viewport()->height() - k_margin) / rowHeight()); }
    const TStrings* lines_;
};

// The memo's widget: the document view or, for a big text, the lines view.
class MemoWidget : public QWidget {
public:
    explicit MemoWidget(const TStrings* lines) : edit(new QPlainTextEdit), view(new LinesView(lines)) {
        auto* stack = new QStackedLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(edit);
        stack->addWidget(view);
        setFocusProxy(edit);
    }
    void showLines(bool lines) {
        static_cast<QStackedLayout*>(layout())->setCurrentIndex(lines ? 1 : 0);
        setFocusProxy(lines ? nullptr : edit);
    }
    QPlainTextEdit* const edit;
    LinesView* const view;
};

MemoWidget* memoWidget(const TMemo* m) { return static_cast<MemoWidget*>(Access::widget(m)); }
}  // namespace

namespace toolkit_detail {
QString memoShownText(const TMemo* m) {
    MemoWidget* w = memoWidget(m);
    if (!w) return QString();
    if (w->layout() && static_cast<QStackedLayout*>(w->layout())->currentIndex() == 1)
        return w->view->Visible().join('\n');
    return w->edit->toPlainText();
}
QPlainTextEdit* memoEditor(const TMemo* m) {
    MemoWidget* w = memoWidget(m);
    return w ? w->edit : nullptr;
}
}  // namespace toolkit_detail

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), Lines(new TStrings), lines_(Lines) {
    auto* m = new MemoWidget(Lines);
    m->resize(185, 89);
    attachNative(new ControlNative{m});
    SetTabStop(true);
    applyView();
    Lines->OnChange = [this] { changedLater(); };
    QObject::connect(m->edit, &QPlainTextEdit::textChanged, [this] {
        if (!refreshing_) userEdited();
    });
}

TMemo::~TMemo() {
    Lines->OnChange = nullptr;
    *alive_ = false;
}

std::string TMemo::GetCaption() const { return Lines->Text(); }
void TMemo::SetCaption(std::string v) { Lines->SetText(v); }

void TMemo::Clear() { Lines->Clear(); }

void TMemo::SetReadOnly(bool v) {
    readOnly_ = v;
    applyReadOnly();
}
// A text shown cut or line by line takes no typing: writing the view back would lose the rest.
void TMemo::applyReadOnly() { memoWidget(this)->edit->setReadOnly(readOnly_ || cut_ || lines_view_); }
void TMemo::SetScrollBars(TScrollStyle v) {
    scrollBars_ = v;
    applyView();
}
void TMemo::SetWordWrap(bool v) {
    wordWrap_ = v;
    applyView();
}
void TMemo::applyView() {
    MemoWidget* w = memoWidget(this);
    w->edit->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const bool v = scrollBars_ == ssVertical;
    for (QAbstractScrollArea* a :
         {static_cast<QAbstractScrollArea*>(w->edit), static_cast<QAbstractScrollArea*>(w->view)}) {
        a->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// The widget follows the text once per event, however many changes the
// handler made, and at most once a frame: a memo that grows by a line every
// millisecond (the error list while training) is not drawn a thousand times
// a second.
void TMemo::changedLater() {
    if (refreshPending_) return;
    refreshPending_ = true;
    auto run = [this, alive = alive_] {
        if (*alive && refreshPending_) refresh();
    };
    const auto since = std::chrono::steady_clock::now() - shownAt_;
    const auto frame = std::chrono::milliseconds(k_frameMs);
    if (since >= frame) QMetaObject::invokeMethod(memoWidget(this), run, Qt::QueuedConnection);
    else
        QTimer::singleShot(
            std::chrono::duration_cast<std::chrono::milliseconds>(frame - since) + std::chrono::milliseconds(1),
            memoWidget(this), run);
}

void TMemo::flush() {
    if (refreshPending_) refresh();
}

void TMemo::refresh() {
    refreshPending_ = false;
    shownAt_ = std::chrono::steady_clock::now();
    MemoWidget* w = memoWidget(this);
    if (!w || Lines->Version() == shownVersion_) return;
    const std::string& text = Lines->Text();
    const bool big = text.size() > k_documentBytes || Lines->Count() > k_documentLines;
    refreshing_ = true;
    if (big) {
        if (!lines_view_) {
            w->edit->clear();  // the document's memory goes
            w->view->Top();
            w->showLines(true);
            lines_view_ = true;
        }
        cut_ = false;
        w->view->Refresh();
    } else {
        const bool wasLines = lines_view_;
        if (lines_view_) {
            w->showLines(false);
            lines_view_ = false;
        }
        bool cut = false;
        if (!wasLines && shownSize_ > 0 && text.size() > shownSize_ && !shownEndsWithCr_ &&
            Lines->Unchanged() >= shownSize_) {
            // Adding at the end (reports, the error list) costs only the new part.
            cut = cut_;
            QTextCursor cursor(w->edit->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(displayText(text, shownSize_, shownLastLine_, cut));
        } else {
            w->edit->setPlainText(displayText(text, 0, 0, cut));
        }
        cut_ = cut;
        shownLastLine_ = lastLineLength(text);
    }
    shownSize_ = text.size();
    shownEndsWithCr_ = !text.empty() && text.back() == '\r';
    Lines->Shown();
    shownVersion_ = Lines->Version();
    applyReadOnly();
    refreshing_ = false;
}

void TMemo::userEdited() {
    const QString shown = memoWidget(this)->edit->toPlainText();
    std::string text;
    const std::string utf8 = str(shown);
    text.reserve(utf8.size() + utf8.size() / 16);
    for (char ch : utf8) {
        if (ch == '\n') text += "\r\n";
        else text += ch;
    }
    Lines->SetText(text);
    // The widget already shows it.
    shownSize_ = text.size();
    shownEndsWithCr_ = !text.empty() && text.back() == '\r';
    shownLastLine_ = lastLineLength(text);
    Lines->Shown();
    shownVersion_ = Lines->Version();
    if (OnChange) guarded(this, [this] { OnChange(this); });
}
