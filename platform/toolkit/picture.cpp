/*
 * Paints shapes and text into an in-memory image and encodes it as PNG. The constructor sets up
 * the Qt application object before it creates the image, so the text calls can rely on one being
 * there. Each drawing call opens its own short-lived painter, so only pixels carry over from call
 * to call: later shapes cover earlier ones, and a pixel read or PNG shows what has been drawn so
 * far. Drawing and measuring text share one font helper, so widths match.
 */
#include "platform/toolkit/picture.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

#include <clocale>
#include <string>

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // A program without windows has no use for the platform's chatter; only
    // what would end it is shown.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

// Fonts and text need an application object; a program without windows gets
// one on the offscreen platform the first time it draws.
void needApplication() {
    // A program that already has an application object keeps its message handler and locale
    // untouched.
    if (QCoreApplication::instance()) return;
    // Static because Qt refers to argc and argv for as long as the application object lives.
    static int argc = 3;
    static char name[] = "picture", opt[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, opt, platform, nullptr};
    qInstallMessageHandler(quiet);
    // Qt switches the process to the user's locale; the program's own number
    // formatting must not change under it.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    new QGuiApplication(argc, argv);  // lives until the program ends
    // The name was copied into a string because a later setlocale call may overwrite the returned
    // buffer.
    std::setlocale(LC_ALL, locale.c_str());
}

QColor colour(TRgb c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

QFont font(int pixelSize, bool bold) {
    QFont f("Liberation Sans");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace

struct TPicture::Impl {
    QImage image;
};

TPicture::TPicture(int width, int height, TRgb background) : impl_(new Impl) {
    needApplication();
    impl_->image = QImage(width, height, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels.
    impl_->image.fill(colour(background));
}

TPicture::~TPicture() { delete impl_; }

int TPicture::Width() const { return impl_->image.width(); }
int TPicture::Height() const { return impl_->image.height(); }

void TPicture::FillRect(int x, int y, int w, int h, TRgb c) {
    QPainter p(&impl_->image);
    p.fillRect(x, y, w, h, colour(c));
}

void TPicture::FrameRect(int x, int y, int w, int h, TRgb c) {
    if (w <= 0 || h <= 0) return;
    QPainter p(&impl_->image);
    p.setPen(QPen(colour(c), 1));
    // Qt's outline covers one pixel more than the given size each way: x = 10, w = 5 paints
    // columns 10 to 14.
    p.drawRect(x, y, w - 1, h - 1);
}

void TPicture::Line(double x1, double y1, double x2, double y2, TRgb c, double width, bool dashed) {
    QPainter p(&impl_->image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour(c), width);
    if (dashed) pen.setStyle(Qt::DashLine);
    // The default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TPicture::Polyline(const std::vector<std::pair<double, double>>& points, TRgb c, double width) {
    if (points.size() < 2) return;
    QPainterPath path(QPointF(points[0].first, points[0].second));
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].first, points[i].second);
    QPainter p(&impl_->image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour(c), width);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawPath(path);
}

void TPicture::Text(double x, double y, const std::string& text, int pixelSize, TRgb c, TAlign align, bool bold,
                    bool vertical) {
    QPainter p(&impl_->image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize, bold));
    p.setPen(colour(c));
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const QFontMetricsF m(p.font());
    const double w = m.horizontalAdvance(s);
    // Offset from x to the text's left edge: for a width of 40, 0, -20 or -40.
    double left = align == alLeft ? 0.0 : align == alCenter ? -w / 2 : -w;
    if (vertical) {
        p.translate(x, y);
        p.rotate(-90);
        left = -w / 2;
        // Qt places text by its baseline: ascent 12 and descent 4 put it 4 below the centre, so
        // the text spans 8 either way. Vertical text ignores align.
        p.drawText(QPointF(left, (m.ascent() - m.descent()) / 2), s);
    } else {
        p.drawText(QPointF(x + left, y + (m.ascent() - m.descent()) / 2), s);
    }
}

int TPicture::TextWidth(const std::string& text, int pixelSize, bool bold) const {
    const QFontMetricsF m(font(pixelSize, bold));
    // Rounds up: 40.2 gives 41, while 40.0 stays 40.
    return static_cast<int>(m.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size()))) + 0.999);
}

// The mask drops the alpha byte, so white compares equal to 0xFFFFFF.
TRgb TPicture::PixelAt(int x, int y) const { return impl_->image.pixel(x, y) & 0xFFFFFF; }

std::string TPicture::Png() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    impl_->image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
