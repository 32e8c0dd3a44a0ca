// A picture drawn in memory and encoded as PNG, for programs without windows
// (plots and heat maps of the command line). The interface is Qt-free;
// underneath, Qt paints it on its offscreen platform, so no display is
// needed. Use it from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A colour as 0xRRGGBB (not the windows' TColor, which is 0x00BBGGRR).
using TRgb = std::uint32_t;

class TPicture {
public:
    enum TAlign { alLeft, alCenter, alRight };

    TPicture(int width, int height, TRgb background = 0xFFFFFF);
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    int Width() const;
    int Height() const;

    void FillRect(int x, int y, int w, int h, TRgb colour);
    // The outline of the rectangle, one pixel wide, inside it.
    void FrameRect(int x, int y, int w, int h, TRgb colour);
    void Line(double x1, double y1, double x2, double y2, TRgb colour, double width = 1.0, bool dashed = false);
    void Polyline(const std::vector<std::pair<double, double>>& points, TRgb colour, double width = 1.0);
    // UTF-8 text in a sans-serif font of the given pixel height, centred
    // vertically on y and placed by align around x; vertical text reads
    // from bottom to top and is centred on (x, y) along its length.
    void Text(double x, double y, const std::string& text, int pixelSize, TRgb colour, TAlign align = alLeft,
              bool bold = false, bool vertical = false);
    int TextWidth(const std::string& text, int pixelSize, bool bold = false) const;
    TRgb PixelAt(int x, int y) const;

    // The picture as the bytes of a PNG file.
    std::string Png() const;

private:
    struct Impl;
    Impl* impl_;
};
