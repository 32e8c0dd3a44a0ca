// Components, fonts and the controls over Qt widgets (the memo in memo.cpp).
//
// Linux only: TTimer ticks from a kernel timerfd (sys/timerfd.h), the one
// piece of the toolkit that needs Linux; the rest is Qt and POSIX.
#include <sys/timerfd.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/toolkit/native.h"

using namespace toolkit_detail;

namespace toolkit_detail {
// Both are defined in application.cpp, where they maintain the table of live components that
// Application->Post consults before it runs a call.
void registerComponent(const TComponent* c);
void unregisterComponent(const TComponent* c);

// The length is passed along, so a zero byte inside the text does not cut it short.
QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
std::string str(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// attachNative stores the control's address in the widget under this name, controlOf reads it
// back, and ~TControl clears it.
static const char* const k_controlProperty = "wbControl";

// Climbs from the widget towards its window and returns the first control found, so an arrow
// button inside an up-down resolves to the TUpDown. A null widget, or a chain without the
// property, gives nullptr.
TControl* controlOf(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(k_controlProperty);
        if (v.isValid()) return static_cast<TControl*>(v.value<void*>());
    }
    return nullptr;
}
}  // namespace toolkit_detail

namespace {

// A TColor keeps red in the lowest byte and blue in the third: 0x0000FF comes out as QColor(255,
// 0, 0).
QColor qcolor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Limits a value to the signed 16-bit range: 40000 becomes 32767.
int clampShort(int v) { return std::clamp(v, -32768, 32767); }

// The cell-like widgets: painted by the toolkit, mouse handled by its router.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(TPanel* panel) : panel_(panel) {
        // Without tracking, Qt reports moves only while a button is down, and the router could not
        // deliver OnMouseMove for a plain hover.
        setMouseTracking(true);
        // Qt no longer clears the background first, so paintEvent must cover the whole rectangle
        // itself; its fillRect does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), qcolor(panel_->GetColor()));
        if (panel_->GetBevelOuter() == bvRaised && width() > 1 && height() > 1) {
            p.setPen(Qt::white);
            p.drawLine(0, 0, width() - 1, 0);
            p.drawLine(0, 0, 0, height() - 1);
            // Drawn after the white edges, so the grey wins the two corners they share, bottom
            // left and top right.
            p.setPen(QColor(160, 160, 160));
            p.drawLine(0, height() - 1, width() - 1, height() - 1);
            p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        }
        const std::string caption = panel_->GetCaption();
        if (!caption.empty()) {
            p.setPen(qcolor(panel_->Font->GetColor()));
            p.drawText(rect(), Qt::AlignCenter, qs(caption));
        }
    }

private:
    // Not owned. The widget outlives the control until its delayed deletion, but ~TControl hides
    // it first, and a hidden widget gets no paint events.
    TPanel* panel_;
};

// Two arrow buttons stacked, the upper one steps up.
class UpDownWidget : public QWidget {
public:
    explicit UpDownWidget(TUpDown* owner) {
        up_ = new QToolButton(this);
        down_ = new QToolButton(this);
        up_->setArrowType(Qt::UpArrow);
        down_->setArrowType(Qt::DownArrow);
        up_->setObjectName("up");
        down_->setObjectName("down");
        for (QToolButton* b : {up_, down_}) {
            // Holding an arrow down repeats the clicked signal, and each repeat goes through
            // ArrowClick, with its OnChanging check.
            b->setAutoRepeat(true);
            // Clicking an arrow leaves the focus where it was, for example in the edit beside it.
            b->setFocusPolicy(Qt::NoFocus);
            b->setIconSize(QSize(6, 6));
        }
        // These connections hold a bare owner pointer. ~TControl disconnects the child objects of
        // its widget as well, so a late click cannot reach a freed owner.
        QObject::connect(up_, &QToolButton::clicked, [owner] { owner->ArrowClick(btNext); });
        QObject::connect(down_, &QToolButton::clicked, [owner] { owner->ArrowClick(btPrev); });
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        // The lower button takes the odd pixel: a height of 21 splits into 10 and 11, leaving no
        // gap.
        const int h = height() / 2;
        up_->setGeometry(0, 0, width(), h);
        down_->setGeometry(0, h, width(), height() - h);
    }

    QToolButton* up_;
    QToolButton* down_;
};

QFont qfont(const TFont& f) {
    QFont q(qs(f.GetName()));
    q.setStyleHint(QFont::SansSerif);
    // The sign of the height is ignored, so -11 and 11 both give 11 pixels. Qt rejects a pixel
    // size of zero, hence the minimum of 1.
    q.setPixelSize(std::max(1, std::abs(f.GetHeight())));
    return q;
}

}  // namespace

// ---- colours --------------------------------------------------------------

TColor ColorToRGB(TColor color) {
    // A top byte of 0xFF marks a system colour, whose index is in the low byte. Any other value is
    // a literal colour and just loses its top byte: 0x02FF0000 gives 0xFF0000.
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) != 0xFF000000u) return color & 0xFFFFFF;
    switch (color & 0xFF) {
    case 0x08: return 0x000000;  // window text
    case 0x0F: return 0xF0F0F0;  // button face
    default: return 0xF0F0F0;
    }
}

// ---- component ------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    // This also works for the static Application object, because the table is created on first
    // use. Each registration gets a new serial number, so a component built at a reused address is
    // not mistaken for the old one.
    registerComponent(this);
    if (owner_) owner_->insertComponent(this);
}

TComponent::~TComponent() {
    // Comes before the children are destroyed, so calls posted for this component from then on are
    // dropped. ~TForm has done it already for a form, and erasing a second time does nothing.
    unregisterComponent(this);
    DestroyComponents();
    if (owner_) owner_->removeComponent(this);
}

// Frees the newest component first. Each one leaves the list and loses its owner before the
// delete, so its destructor does not call removeComponent on the list being emptied. The list is
// looked at afresh on each round because a destructor may change it.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
}

// Lets go of the components without freeing them. ~TApplication uses it when platformExit has
// already run and their destructors could no longer use the platform.
void TComponent::AbandonComponents() {
    for (TComponent* c : components_) c->owner_ = nullptr;
    components_.clear();
}

void TComponent::insertComponent(TComponent* c) { components_.push_back(c); }

void TComponent::removeComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
}

// ---- font -----------------------------------------------------------------

TFont::TFont() = default;

void TFont::SetName(std::string name) {
    // An equal name must not reach OnChange: in a control's font that would set fontSet_ and stop
    // it following its parent.
    if (name == name_) return;
    name_ = std::move(name);
    changed();
}
void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    changed();
}
int TFont::GetSize() const {
    // points at 96 dpi, rounded as the platform does (-11 px = 8 pt)
    return static_cast<int>(std::lround(-height_ * 72.0 / 96.0));
}
// The inverse of GetSize: 8 points give 10.67, rounded to 11 and stored as -11, which GetSize
// reads back as 8.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }
void TFont::Assign(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    // Notifies once for both values, even when nothing differs. Assigning to a control's font
    // therefore counts as giving it a font of its own, unless OnChange is switched off around the
    // call.
    changed();
}
void TFont::changed() {
    if (OnChange) OnChange();
}

// ---- control --------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), Font(new TFont), font_(Font) {
    // Qt needs its application object before the first widget, and the derived constructors create
    // their widgets right after this one.
    ensureApplication();
    // Any change that arrives here makes the font the control's own. Fonts handed down by a parent
    // are assigned with OnChange removed, so they do not set fontSet_.
    font_->OnChange = [this] {
        fontSet_ = true;
        applyFont();
    };
}

TControl::~TControl() {
    // The mouse router sends moves to whichever control holds the capture, so a control being
    // freed must give it up.
    if (Mouse->GetCapture() == this) Access::setCapture(nullptr);
    if (parent_) parent_->removeControl(this);
    if (native_) {
        if (QWidget* w = native_->widget.data()) {
            // The widget lives on until the event loop deletes it; with the property cleared,
            // controlOf can no longer return this control for it.
            w->setProperty(k_controlProperty, QVariant());
            // The signal handlers capture the control's address. They are cut here, and below for
            // inner objects such as the up-down's arrow buttons.
            w->disconnect();
            for (QObject* child : w->findChildren<QObject*>()) child->disconnect();
            w->hide();
            // A widget may be in the middle of delivering the event whose
            // handler frees its control: let the event loop delete it.
            w->deleteLater();
        }
        delete native_;
    }
}

// Called by the derived constructor once its widget exists. Takes ownership of native, which
// ~TControl deletes, and applies the font because earlier font settings had no widget to act on.
void TControl::attachNative(ControlNative* native) {
    native_ = native;
    QWidget* w = native_->widget.data();
    // The address is stored as a TControl pointer converted to void*, and controlOf must convert
    // it back to exactly that type.
    w->setProperty(k_controlProperty, QVariant::fromValue<void*>(this));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    applyFont();
}

static QWidget* widgetOf(const TControl* c) { return Access::widget(c); }

// Position and size live in the widget alone, so a control without one reports 0 for each.
int TControl::GetLeft() const { return widgetOf(this) ? widgetOf(this)->x() : 0; }
int TControl::GetTop() const { return widgetOf(this) ? widgetOf(this)->y() : 0; }
int TControl::GetWidth() const { return widgetOf(this) ? widgetOf(this)->width() : 0; }
int TControl::GetHeight() const { return widgetOf(this) ? widgetOf(this)->height() : 0; }
void TControl::SetLeft(int v) { SetBounds(v, GetTop(), GetWidth(), GetHeight()); }
void TControl::SetTop(int v) { SetBounds(GetLeft(), v, GetWidth(), GetHeight()); }
void TControl::SetWidth(int v) { SetBounds(GetLeft(), GetTop(), v, GetHeight()); }
void TControl::SetHeight(int v) { SetBounds(GetLeft(), GetTop(), GetWidth(), v); }
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (QWidget* w = widgetOf(this)) w->setGeometry(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
}

std::string TControl::GetCaption() const { return std::string(); }
void TControl::SetCaption(std::string) {}

void TControl::SetHint(std::string v) {
    hint_ = std::move(v);
    applyHint();
}
// showHint_ has three states: negative follows the parent, 0 is off and 1 is on. The question
// climbs until a control has its own setting, and ends in false at the top.
bool TControl::GetShowHint() const {
    if (showHint_ >= 0) return showHint_ != 0;
    return parent_ ? parent_->GetShowHint() : false;
}
void TControl::SetShowHint(bool v) {
    showHint_ = v ? 1 : 0;
    applyHint();
}
void TControl::applyHint() {
    if (QWidget* w = widgetOf(this)) w->setToolTip(GetShowHint() ? qs(hint_) : QString());
    // Children that follow this setting need their tooltips refreshed too. A child with its own
    // setting is skipped together with everything below it, since lookups from there stop at that
    // child.
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (TControl* c : wc->controls_)
            if (c->showHint_ < 0) c->applyHint();
}

// The control's own flag, not whether its parent is enabled too.
bool TControl::GetEnabled() const {
    QWidget* w = widgetOf(this);
    // Qt sets this attribute when the widget itself is disabled, whereas isEnabled would also be
    // false under a disabled parent.
    return !w || !w->testAttribute(Qt::WA_ForceDisabled);
}
void TControl::SetEnabled(bool v) {
    if (QWidget* w = widgetOf(this)) w->setEnabled(v);
}
bool TControl::GetVisible() const { return visible_; }
void TControl::SetVisible(bool v) {
    visible_ = v;
    // A Qt widget without a parent would open as a window of its own, so the wish is kept in
    // visible_ and SetParent carries it out later.
    if (QWidget* w = widgetOf(this)) w->setVisible(v && parent_ != nullptr);
}

void TControl::SetParent(TWinControl* p) {
    if (p == parent_) return;
    if (parent_) parent_->removeControl(this);
    parent_ = p;
    QWidget* w = widgetOf(this);
    if (w) {
        // Qt's setParent moves the widget to the origin and hides it, so the geometry is saved and
        // restored here, and the visibility is set again at the end.
        const QRect g = w->geometry();
        w->setParent(p ? widgetOf(p) : nullptr);
        w->setGeometry(g);
    }
    // Follows the widget's move, because insertControl may link it into Qt's tab chain, which
    // works only between widgets of the same window.
    if (parent_) parent_->insertControl(this);
    if (!fontSet_ && parent_) {
        // follows the parent's font until it is given its own
        auto keep = font_->OnChange;
        // With the handler in place, Assign would mark the inherited font as the control's own and
        // end the inheritance.
        font_->OnChange = nullptr;
        font_->Assign(*parent_->Font);
        font_->OnChange = keep;
    }
    // Needed because the assignment above was silent; it also passes the font on to the children
    // that still follow.
    applyFont();
    applyHint();
    if (w) w->setVisible(visible_ && parent_ != nullptr);
}

TColor TControl::GetColor() const { return color_; }
void TControl::SetColor(TColor c) { color_ = c; }

void TControl::SetTabOrder(int v) {
    // Without siblings there is nothing to arrange. For a windowed control, insertControl replaces
    // this number when a parent is set.
    if (!parent_) {
        tabOrder_ = v;
        return;
    }
    auto& list = parent_->controls_;
    std::vector<TControl*> tabs;
    for (TControl* c : list)
        if (c->tabOrder_ >= 0) tabs.push_back(c);
    // The control is lifted out of the sorted list, put back at the wanted place, and all are
    // renumbered from 0. With A=0, B=1, C=2, setting C to 0 gives C=0, A=1, B=2; a value past the
    // end means last.
    std::stable_sort(tabs.begin(), tabs.end(), [](TControl* a, TControl* b) { return a->tabOrder_ < b->tabOrder_; });
    tabs.erase(std::find(tabs.begin(), tabs.end(), this));
    const int at = std::clamp(v, 0, static_cast<int>(tabs.size()));
    tabs.insert(tabs.begin() + at, this);
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i]->tabOrder_ = static_cast<int>(i);
    parent_->updateTabChain();
}

void TControl::Repaint() {
    // Paints before returning, while Invalidate only schedules a paint and lets Qt merge several
    // requests into one.
    if (QWidget* w = widgetOf(this)) w->repaint();
}
void TControl::Invalidate() {
    if (QWidget* w = widgetOf(this)) w->update();
}

void TControl::applyFont() {
    if (QWidget* w = widgetOf(this)) {
        w->setFont(qfont(*font_));
        // Starting from the current palette keeps the background colour. Three text roles are set
        // because labels, edits and buttons each draw with a different one.
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, qcolor(font_->GetColor()));
        pal.setColor(QPalette::Text, qcolor(font_->GetColor()));
        pal.setColor(QPalette::ButtonText, qcolor(font_->GetColor()));
        w->setPalette(pal);
        // A new font changes the size of the text, and a label is kept as large as its text.
        if (auto* label = dynamic_cast<TLabel*>(this)) label->fit();
    }
    if (auto* wc = dynamic_cast<TWinControl*>(this)) {
        for (TControl* c : wc->controls_) {
            // A child with its own font is left alone along with its subtree. The others get a
            // silent copy, so they go on following, and the recursion takes it further down.
            if (c->fontSet_) continue;
            auto keep = c->font_->OnChange;
            c->font_->OnChange = nullptr;
            c->font_->Assign(*font_);
            c->font_->OnChange = keep;
            c->applyFont();
        }
    }
}

// ---- windowed control -----------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Owned children go first, while this control is still whole.
    DestroyComponents();
    // What remains here belongs to other owners and survives; clearing parent_ keeps their
    // destructors from calling removeControl on this freed object.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
}

void TWinControl::SetTabStop(bool v) {
    tabStop_ = v;
    // StrongFocus accepts focus by Tab and by click, NoFocus by neither.
    if (QWidget* w = widgetOf(this)) w->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

bool TWinControl::Focused() const {
    QWidget* w = widgetOf(this);
    return w && w->hasFocus();
}

void TWinControl::insertControl(TControl* c) {
    controls_.push_back(c);
    // Labels and forms are not numbered. Any other newcomer goes to the end: beside controls
    // numbered 0 and 1 it gets 2.
    if (dynamic_cast<TWinControl*>(c) && !dynamic_cast<TForm*>(c)) {
        int n = 0;
        TControl* last = nullptr;
        for (TControl* o : controls_)
            if (o != c && o->tabOrder_ >= 0) {
                ++n;
                // Controls that take no focus still count in the numbering but are passed over
                // when looking for the predecessor in Qt's chain.
                if (o->takesFocus() && (!last || o->tabOrder_ > last->tabOrder_)) last = o;
            }
        c->tabOrder_ = n;
        // Qt's chain follows creation; keep it in entry order for stops only.
        if (last && c->takesFocus() && widgetOf(last) && widgetOf(c)) QWidget::setTabOrder(widgetOf(last), widgetOf(c));
    }
}

void TWinControl::removeControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    controls_.erase(it);
    // Closes the gap, so the numbers stay consecutive: removing 1 from 0, 1, 2 turns 2 into 1. The
    // removed control goes back to -1, meaning no place in the order.
    if (c->tabOrder_ >= 0) {
        for (TControl* o : controls_)
            if (o->tabOrder_ > c->tabOrder_) --o->tabOrder_;
        c->tabOrder_ = -1;
    }
}

void TWinControl::updateTabChain() {
    std::vector<TControl*> tabs;
    for (TControl* c : controls_)
        if (c->tabOrder_ >= 0 && c->takesFocus() && widgetOf(c)) tabs.push_back(c);
    std::sort(tabs.begin(), tabs.end(), [](TControl* a, TControl* b) { return a->tabOrder_ < b->tabOrder_; });
    // Qt links only two widgets per call, so the chain is built pair by pair from the front; each
    // link starts from a widget already in place.
    for (std::size_t i = 1; i < tabs.size(); ++i) QWidget::setTabOrder(widgetOf(tabs[i - 1]), widgetOf(tabs[i]));
}

// ---- button ---------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    auto* b = new QPushButton;
    b->setAutoDefault(false);
    b->resize(75, 25);
    attachNative(new ControlNative{b});
    // Must follow attachNative, since SetTabStop sets the focus policy on the widget and would
    // find none before.
    SetTabStop(true);
    QObject::connect(b, &QPushButton::clicked, [this] { Click(); });
}
std::string TButton::GetCaption() const { return str(static_cast<QPushButton*>(widgetOf(this))->text()); }
void TButton::SetCaption(std::string v) { static_cast<QPushButton*>(widgetOf(this))->setText(qs(v)); }
void TButton::Click() {
    guarded(this, [this] {
        if (ModalResult != mrNone) {
            // The nearest enclosing form gets the result before OnClick runs, so the handler finds
            // it already set.
            for (TControl* c = this; c; c = c->GetParent())
                if (auto* f = dynamic_cast<TForm*>(c)) {
                    f->ModalResult = ModalResult;
                    break;
                }
        }
        if (OnClick) OnClick(this);
    });
}

// ---- label ----------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    auto* l = new QLabel;
    // Text that looks like markup is shown as typed instead of being interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setMouseTracking(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With no margins or indent the text starts exactly at the control's corner, and the size hint
    // used by fit leaves no border around it.
    l->setContentsMargins(0, 0, 0, 0);
    l->setMargin(0);
    l->setIndent(0);
    attachNative(new ControlNative{l});
}
std::string TLabel::GetCaption() const { return str(static_cast<QLabel*>(widgetOf(this))->text()); }
void TLabel::SetCaption(std::string v) {
    static_cast<QLabel*>(widgetOf(this))->setText(qs(v));
    fit();
}
void TLabel::SetColor(TColor c) {
    TControl::SetColor(c);
    if (QWidget* w = widgetOf(this)) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, qcolor(c));
        w->setPalette(pal);
    }
}
// Runs after each caption or font change, so a size set by hand lasts only until the next one.
void TLabel::fit() {
    if (auto* l = static_cast<QLabel*>(widgetOf(this))) l->resize(l->sizeHint());
}

// ---- edit -----------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
    auto* e = new QLineEdit;
    e->resize(121, 21);
    attachNative(new ControlNative{e});
    SetTabStop(true);
    // Qt sends textChanged for typing and for setText alike, so OnChange also runs when the
    // program assigns a different text.
    QObject::connect(e, &QLineEdit::textChanged, [this] {
        if (OnChange) guarded(this, [this] { OnChange(this); });
    });
}
std::string TEdit::GetCaption() const { return str(static_cast<QLineEdit*>(widgetOf(this))->text()); }
void TEdit::SetCaption(std::string v) {
    auto* e = static_cast<QLineEdit*>(widgetOf(this));
    e->setText(qs(v));
    // setText leaves the cursor at the end, which would scroll a long text out of view at its
    // start.
    e->setCursorPosition(0);
}
bool TEdit::GetReadOnly() const { return static_cast<QLineEdit*>(widgetOf(this))->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { static_cast<QLineEdit*>(widgetOf(this))->setReadOnly(v); }

// ---- up-down --------------------------------------------------------------

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
    auto* u = new UpDownWidget(this);
    u->resize(15, 21);
    attachNative(new ControlNative{u});
    SetTabStop(true);
}

// Neither limit adjusts the current position; it is brought into range by the next SetPosition or
// arrow click.
void TUpDown::SetMin(int v) { min_ = clampShort(v); }
void TUpDown::SetMax(int v) { max_ = clampShort(v); }
void TUpDown::SetPosition(int v) {
    // The limits may be given in reverse: Min 10 and Max 0 accept positions from 0 to 10, and 50
    // becomes 10.
    const int lo = std::min(min_, max_), hi = std::max(min_, max_);
    position_ = std::clamp(clampShort(v), lo, hi);
    showInAssociate();
}
void TUpDown::SetAssociate(TWinControl* edit) {
    associate_ = edit;
    showInAssociate();
}
// The link goes one way, from the position to the text. What is typed into the associate is not
// read back here.
void TUpDown::showInAssociate() {
    if (associate_) associate_->Text = IntToStr(position_);
}

void TUpDown::ArrowClick(TUDBtnType button) {
    bool allow = true;
    // Cleared only after OnChanging has returned normally. If the handler throws, it stays true
    // and the click has no effect, just as when the handler sets allow to false.
    bool failed = true;
    guarded(this, [&] {
        if (OnChanging) OnChanging(this, allow);
        failed = false;
    });
    if (failed || !allow) return;
    // With reversed limits the arrows do not move the position, though SetPosition still can.
    if (max_ >= min_) {
        const long step = button == btNext ? 1 : -1;
        position_ = static_cast<int>(std::clamp<long>(position_ + step, min_, max_));
    }
    // Written even when the position stayed at a limit, so a text typed over it is replaced by the
    // number.
    showInAssociate();
}

// ---- scroll bar -----------------------------------------------------------

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
    auto* s = new QScrollBar(Qt::Horizontal);
    s->resize(121, 17);
    attachNative(new ControlNative{s});
    SetTabStop(true);
    applyRange();
    // valueChanged also comes from SetPosition, and from applyRange when a new range pushes the
    // value to a different place.
    QObject::connect(s, &QScrollBar::valueChanged, [this] {
        if (OnChange) guarded(this, [this] { OnChange(this); });
    });
}
static QScrollBar* scrollOf(const TScrollBar* s) { return static_cast<QScrollBar*>(widgetOf(s)); }
void TScrollBar::SetKind(TScrollBarKind v) {
    kind_ = v;
    scrollOf(this)->setOrientation(v == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}
void TScrollBar::SetMin(int v) {
    min_ = v;
    applyRange();
}
void TScrollBar::SetMax(int v) {
    max_ = v;
    applyRange();
}
int TScrollBar::GetPosition() const { return scrollOf(this)->value(); }
void TScrollBar::SetPosition(int v) { scrollOf(this)->setValue(v); }
void TScrollBar::SetPageSize(int v) {
    pageSize_ = std::max(0, v);
    applyRange();
}
void TScrollBar::applyRange() {
    QScrollBar* s = scrollOf(this);
    // The position is the start of the visible page, so it stops one page short of the end: 0 to
    // 99 with a page of 10 ends at 90, with a page of 0 or 1 at 99. A page larger than the range
    // leaves min_ as the only position.
    const int top = std::max(min_, max_ - std::max(pageSize_ - 1, 0));
    s->setRange(min_, top);
    s->setSingleStep(1);
    s->setPageStep(std::max(pageSize_, 1));
}

// ---- check box ------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    auto* c = new QCheckBox;
    c->resize(97, 17);
    attachNative(new ControlNative{c});
    SetTabStop(true);
    // toggled follows the state, not the mouse: SetChecked with a different value runs OnClick
    // too, with the same value it does not.
    QObject::connect(c, &QCheckBox::toggled, [this] {
        if (OnClick) guarded(this, [this] { OnClick(this); });
    });
}
std::string TCheckBox::GetCaption() const { return str(static_cast<QCheckBox*>(widgetOf(this))->text()); }
void TCheckBox::SetCaption(std::string v) { static_cast<QCheckBox*>(widgetOf(this))->setText(qs(v)); }
bool TCheckBox::GetChecked() const { return static_cast<QCheckBox*>(widgetOf(this))->isChecked(); }
void TCheckBox::SetChecked(bool v) { static_cast<QCheckBox*>(widgetOf(this))->setChecked(v); }

// ---- panel ----------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
    auto* p = new PanelWidget(this);
    p->resize(185, 41);
    attachNative(new ControlNative{p});
    SetColor(clBtnFace);
}
void TPanel::SetCaption(std::string v) {
    // The caption is kept in the control and drawn by PanelWidget::paintEvent, so a change shows
    // only after a new paint.
    caption_ = std::move(v);
    Invalidate();
}
void TPanel::SetColor(TColor c) {
    if (c == GetColor()) return;
    TControl::SetColor(c);
    Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut v) {
    bevelOuter_ = v;
    Invalidate();
}

// ---- timer ----------------------------------------------------------------

// The timer ticks from a periodic timerfd: the kernel keeps the phase, so a
// 1 ms timer really ticks every millisecond (a QTimer of 1 ms drifts to about
// 1.07 ms). Ticks missed while a handler runs are not caught up, as with the
// message timers the programs were written for.
struct TTimer::Native {
    int fd = -1;
    QPointer<QSocketNotifier> notifier;
    // armed and armedInterval record what the kernel was last told; update compares against them
    // to avoid restarting a period.
    bool armed = false;
    int armedInterval = 0;
    // Ticks under way (a modal loop inside a tick can nest another one).
    int ticking = 0;
    // Cleared by the destructor, so a tick that frees its own timer ends safely.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void arm(int ms) {
        // All zeros disarm the timerfd, which is what an ms of 0 leaves here.
        itimerspec period{};
        if (ms > 0) {
            // Split because the nanosecond field must stay below one second: 1500 ms becomes 1 s
            // and 500000000 ns. The first tick comes one full period after arming.
            period.it_value.tv_sec = ms / 1000;
            period.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
            period.it_interval = period.it_value;
        }
        if (fd >= 0) timerfd_settime(fd, 0, &period, nullptr);
        armed = ms > 0;
        armedInterval = ms;
    }
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), native_(new Native) {
    ensureApplication();
    // The monotonic clock ignores changes to the system time. A non-blocking descriptor makes a
    // read without a pending tick fail at once instead of stalling the UI thread.
    native_->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (native_->fd < 0) throw Exception("Cannot create a timer: " + std::string(std::strerror(errno)));
    auto* n = new QSocketNotifier(native_->fd, QSocketNotifier::Read);
    native_->notifier = n;
    QObject::connect(n, &QSocketNotifier::activated, [this, alive = native_->alive] {
        std::uint64_t expirations = 0;
        // Reading resets the count, without which the notifier would fire again immediately. The
        // count itself is not used: five periods that pass during a handler lead to a single tick.
        if (read(native_->fd, &expirations, sizeof expirations) != sizeof expirations) return;
        // A timer switched off inside its own tick keeps running underneath
        // until the tick ends; a tick that arrives meanwhile is not this one's.
        if (!enabled_) return;
        ++native_->ticking;
        if (OnTimer) guarded(this, [this] { OnTimer(this); });
        // The handler may have freed the timer, so no member can be touched before this check. The
        // flag is readable because the lambda holds its own share of it.
        if (!*alive) return;
        --native_->ticking;
        // Only the outermost tick applies the changes made to Enabled and Interval while handlers
        // ran.
        if (native_->ticking == 0) update();
    });
    update();
}

TTimer::~TTimer() {
    *native_->alive = false;
    if (QSocketNotifier* n = native_->notifier.data()) {
        // The notifier is switched off before the descriptor is closed below, so the event loop
        // never watches a closed or reused number.
        n->setEnabled(false);
        n->disconnect();
        n->deleteLater();  // it may be delivering the tick that frees it
    }
    if (native_->fd >= 0) close(native_->fd);
}

void TTimer::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    update();
}
void TTimer::SetInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    update();
}

// A handler that switches its timer off for the work of a tick and on again
// at the end (so ticks never overlap) must not push every later tick back by
// the tick's own work: changes made inside a tick are applied when it ends,
// and a timer that is on again with the same interval keeps its phase.
void TTimer::update() {
    Native& n = *native_;
    // The new settings are already in enabled_ and interval_; the end of the tick calls update
    // again.
    if (n.ticking > 0) return;
    const bool run = enabled_ && interval_ > 0;
    // A 100 ms timer whose handler works for 30 ms, switching off and on again, still ticks at 200
    // ms. Arming it anew at 130 ms would move that tick to 230 ms.
    if (run && n.armed && n.armedInterval == interval_) return;
    n.arm(run ? interval_ : 0);
}
