// The kit's rasteriser: pixels, dashed lines, boxes, solid and pattern fills of boxes,
// polygons, ellipses and pie slices, clearing and the 8 x 14 text, all into the framebuffer
// of palette indices and all clipped to the clip box.
//
// Owns no state beyond kit_screen's pixels and clip box. Lines are computed in closed form
// per pixel step, so an end point far outside costs nothing and the visible pixels are the
// same as for the unclipped line. A colour that is not below the colour count is not drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/kit/fonts.h"
#include "graphics/kit/kit_internal.h"

namespace {

inline bool colour_ok(int c)
{
    return c >= 0 && c < kit_screen.colours;
}

inline void put(int x, int y, int c)
{
    if (x < kit_screen.clip_x0 || x > kit_screen.clip_x1 || y < kit_screen.clip_y0 ||
        y > kit_screen.clip_y1 || !colour_ok(c))
        return;
    kit_screen.pixels[(size_t)y * kit_screen.width + x] = (unsigned char)c;
    kit_screen.changed = kit_screen.unpresented = true;
}

// The colour of a pattern at a screen pixel: tiled from the screen origin; -1 for none.
inline int pattern_colour(const GrPattern *p, int x, int y)
{
    int h = std::min(p->height, 8);
    if (h <= 0)
        return -1;
    int row = ((y % h) + h) % h;
    return (p->rows[row] & (0x80 >> (x & 7))) ? p->fg : p->bg;
}

// A solid colour or a pattern, so that every area routine serves both kinds of fill.
struct Paint {
    int colour;
    const GrPattern *pattern;
    int at(int x, int y) const { return pattern ? pattern_colour(pattern, x, y) : colour; }
};

// A horizontal run x0 ... x1 (x0 <= x1) in row y, clipped.
void span(int x0, int x1, int y, const Paint &paint)
{
    if (y < kit_screen.clip_y0 || y > kit_screen.clip_y1)
        return;
    x0 = std::max(x0, kit_screen.clip_x0);
    x1 = std::min(x1, kit_screen.clip_x1);
    if (x0 > x1)
        return;
    if (!paint.pattern) {
        if (!colour_ok(paint.colour))
            return;
        std::memset(&kit_screen.pixels[(size_t)y * kit_screen.width + x0], paint.colour,
                    (size_t)(x1 - x0 + 1));
        kit_screen.changed = kit_screen.unpresented = true;
        return;
    }
    for (int x = x0; x <= x1; ++x)
        put(x, y, paint.at(x, y));
}

void fill_box(int x0, int y0, int x1, int y1, const Paint &paint)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, kit_screen.clip_y0);
    y1 = std::min(y1, kit_screen.clip_y1);
    for (int y = y0; y <= y1; ++y)
        span(x0, x1, y, paint);
}

// Whether step i of a line is drawn under the dash pattern (restarting at the line's start).
struct Dash {
    int count = 0;
    int period = 0;
    const unsigned char *runs = nullptr;
    bool on(int64_t i) const
    {
        if (period <= 0)
            return true;
        int pos = (int)(i % period);
        for (int k = 0; k < count; ++k) {
            if (pos < runs[k])
                return k % 2 == 0;
            pos -= runs[k];
        }
        return false;
    }
};

// The line through (x0, y0) and (x1, y1): along its major axis step i = 0 ... n puts the
// minor coordinate at the nearest pixel of i * minor / n (halves away from the start), the
// end points exact. Only the steps inside the clip box's extent along the major axis are
// visited.
void line(int x0, int y0, int x1, int y1, const Paint &paint, const Dash &dash)
{
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool x_major = adx >= ady;
    int64_t n = x_major ? adx : ady, m = x_major ? ady : adx;
    int64_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    int sa = x_major ? sx : sy, sb = x_major ? sy : sx;
    int64_t lo = x_major ? kit_screen.clip_x0 : kit_screen.clip_y0;
    int64_t hi = x_major ? kit_screen.clip_x1 : kit_screen.clip_y1;
    int64_t first, last;
    if (sa > 0) {
        first = lo - a0;
        last = hi - a0;
    } else {
        first = a0 - hi;
        last = a0 - lo;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n);
    for (int64_t i = first; i <= last; ++i) {
        if (!dash.on(i))
            continue;
        int64_t minor = n == 0 ? 0 : (int64_t)(((__int128)2 * i * m + n) / ((__int128)2 * n));
        int64_t a = a0 + sa * i, b = b0 + sb * minor;
        int64_t x = x_major ? a : b, y = x_major ? b : a;
        if (y < kit_screen.clip_y0 || y > kit_screen.clip_y1 || x < kit_screen.clip_x0 ||
            x > kit_screen.clip_x1)
            continue;
        put((int)x, (int)y, paint.at((int)x, (int)y));
    }
}

void solid_line(int x0, int y0, int x1, int y1, const Paint &paint)
{
    line(x0, y0, x1, y1, paint, Dash());
}

// Even-odd scanline fill sampled at the pixel centres of each row, plus the outline, so the
// pixels of the edges belong to the polygon as well.
void polygon(int n, const int points[][2], const Paint &paint)
{
    if (n <= 0 || !points)
        return;
    if (n == 1) {
        put(points[0][0], points[0][1], paint.at(points[0][0], points[0][1]));
        return;
    }
    int64_t ymin = points[0][1], ymax = points[0][1];
    for (int i = 1; i < n; ++i) {
        ymin = std::min<int64_t>(ymin, points[i][1]);
        ymax = std::max<int64_t>(ymax, points[i][1]);
    }
    ymin = std::max<int64_t>(ymin, kit_screen.clip_y0);
    ymax = std::min<int64_t>(ymax, kit_screen.clip_y1);
    std::vector<double> xs;
    for (int64_t y = ymin; y <= ymax; ++y) {
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const int *p = points[i], *q = points[(i + 1) % n];
            double ya = p[1], yb = q[1];
            if (ya == yb)
                continue;
            // half-open in y so a vertex shared by two edges counts once
            if (!((y >= ya && y < yb) || (y >= yb && y < ya)))
                continue;
            xs.push_back(p[0] + (y - ya) * ((double)q[0] - p[0]) / (yb - ya));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            double a = std::ceil(xs[k]), b = std::floor(xs[k + 1]);
            a = std::max(a, (double)kit_screen.clip_x0);
            b = std::min(b, (double)kit_screen.clip_x1);
            if (a <= b)
                span((int)a, (int)b, (int)y, paint);
        }
    }
    for (int i = 0; i < n; ++i) {
        const int *p = points[i], *q = points[(i + 1) % n];
        solid_line(p[0], p[1], q[0], q[1], paint);
    }
}

// Half width of the ellipse in row dy: the largest dx with (dx/rx)^2 + (dy/ry)^2 <= 1.
int64_t half_width(int64_t rx, int64_t ry, int64_t dy)
{
    if (ry == 0)
        return rx;
    double t = 1.0 - ((double)dy * dy) / ((double)ry * ry);
    if (t <= 0)
        return 0;
    return (int64_t)std::floor(rx * std::sqrt(t) + 1e-9);
}

// Calls row(y, a, b) for every row y of the filled ellipse inside the clip box, a ... b being
// the row's columns inside it (none when a > b).
template <typename Row>
void for_each_ellipse_row(int xc, int yc, int64_t arx, int64_t ary, Row row)
{
    int64_t y0 = std::max<int64_t>((int64_t)yc - ary, kit_screen.clip_y0);
    int64_t y1 = std::min<int64_t>((int64_t)yc + ary, kit_screen.clip_y1);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t w = half_width(arx, ary, y - yc);
        int64_t a = std::max<int64_t>((int64_t)xc - w, kit_screen.clip_x0);
        int64_t b = std::min<int64_t>((int64_t)xc + w, kit_screen.clip_x1);
        row(y, a, b);
    }
}

void ellipse(int xc, int yc, int rx, int ry, const Paint &paint)
{
    int64_t arx = std::llabs((int64_t)rx), ary = std::llabs((int64_t)ry);
    for_each_ellipse_row(xc, yc, arx, ary, [&](int64_t y, int64_t a, int64_t b) {
        if (a <= b)
            span((int)a, (int)b, (int)y, paint);
    });
}

const double TENTHS_PER_RADIAN = 1800.0 / 3.14159265358979323846;

// Angle of (dx, dy_up) in tenths of a degree, 0 ... 3600.
double angle_tenths(double dx, double dy_up)
{
    double a = std::atan2(dy_up, dx) * TENTHS_PER_RADIAN;
    return a < 0 ? a + 3600.0 : a;
}

// A sector (style 2) or segment (other styles) of the filled ellipse from start to end,
// counter-clockwise on the screen, angles in tenths of a degree.
void ellipse_arc(int xc, int yc, int rx, int ry, int start, int end, int style, const Paint &paint)
{
    int64_t arx = std::llabs((int64_t)rx), ary = std::llabs((int64_t)ry);
    int64_t sweep = (int64_t)end - start;
    if (sweep >= 3600 || sweep <= -3600) {
        ellipse(xc, yc, rx, ry, paint);
        return;
    }
    double s = (double)(((int64_t)start % 3600 + 3600) % 3600);
    double span_t = (double)((sweep % 3600 + 3600) % 3600);
    double ex = arx * std::cos((s + span_t) / TENTHS_PER_RADIAN);
    double ey = ary * std::sin((s + span_t) / TENTHS_PER_RADIAN);
    double sx = arx * std::cos(s / TENTHS_PER_RADIAN), sy = ary * std::sin(s / TENTHS_PER_RADIAN);
    if (span_t == 0) {
        // no area: the closing edge from the centre to the arc
        solid_line(xc, yc, xc + (int)std::lround(sx), yc - (int)std::lround(sy), paint);
        return;
    }
    // chord test: the side of the chord from start point to end point where the arc lies
    double mid = (s + span_t / 2) / TENTHS_PER_RADIAN;
    double mx = arx * std::cos(mid), my = ary * std::sin(mid);
    double cx = ex - sx, cy = ey - sy;
    double arc_side = cx * (my - sy) - cy * (mx - sx);
    const double eps = 1e-7;
    for_each_ellipse_row(xc, yc, arx, ary, [&](int64_t y, int64_t a, int64_t b) {
        for (int64_t x = a; x <= b; ++x) {
            double dx = (double)(x - xc), dy = (double)(yc - y);
            bool inside;
            if (style == GR_ARC_STYLE_CLOSE_CENTER) {
                if (dx == 0 && dy == 0)
                    inside = true;
                else {
                    double rel = angle_tenths(dx, dy) - s;
                    if (rel < -eps)
                        rel += 3600.0;
                    inside = rel <= span_t + eps || rel >= 3600.0 - eps;
                }
            } else {
                double side = cx * (dy - sy) - cy * (dx - sx);
                inside = arc_side >= 0 ? side >= -eps : side <= eps;
            }
            if (inside)
                put((int)x, (int)y, paint.at((int)x, (int)y));
        }
    });
}

// The start of every drawing call: it counts towards servicing the window, and the first one
// opens the kit.
void begin_drawing()
{
    Tick_Kit();
    Ensure_Kit();
}

// A missing pattern, or one without rows, paints nothing.
bool pattern_usable(const GrPattern *pattern)
{
    return pattern && pattern->height > 0;
}

}  // namespace

void GrPlot(int x, int y, int c)
{
    begin_drawing();
    put(x, y, c);
}

int GrPixel(int x, int y)
{
    Ensure_Kit();
    if (x < 0 || y < 0 || x >= kit_screen.width || y >= kit_screen.height)
        return 0;
    return kit_screen.pixels[(size_t)y * kit_screen.width + x];
}

void GrLine(int x0, int y0, int x1, int y1, int c)
{
    begin_drawing();
    solid_line(x0, y0, x1, y1, Paint{c, nullptr});
}

void GrCustomLine(int x0, int y0, int x1, int y1, const GrLineOption *option)
{
    begin_drawing();
    if (!option)
        return;
    Dash dash;
    dash.count = std::min(std::max(option->dash_count, 0), (int)GR_MAX_DASHES);
    dash.runs = option->dashes;
    for (int k = 0; k < dash.count; ++k)
        dash.period += option->dashes[k];
    line(x0, y0, x1, y1, Paint{option->colour, nullptr}, dash);
}

void GrBox(int x0, int y0, int x1, int y1, int c)
{
    begin_drawing();
    Paint paint{c, nullptr};
    fill_box(x0, y0, x1, y0, paint);
    fill_box(x0, y1, x1, y1, paint);
    fill_box(x0, y0, x0, y1, paint);
    fill_box(x1, y0, x1, y1, paint);
}

void GrFilledBox(int x0, int y0, int x1, int y1, int c)
{
    begin_drawing();
    fill_box(x0, y0, x1, y1, Paint{c, nullptr});
}

void GrPatternFilledBox(int x0, int y0, int x1, int y1, const GrPattern *pattern)
{
    begin_drawing();
    if (!pattern_usable(pattern))
        return;
    fill_box(x0, y0, x1, y1, Paint{0, pattern});
}

void GrFilledPolygon(int n, const int points[][2], int c)
{
    begin_drawing();
    polygon(n, points, Paint{c, nullptr});
}

void GrPatternFilledPolygon(int n, const int points[][2], const GrPattern *pattern)
{
    begin_drawing();
    if (!pattern_usable(pattern))
        return;
    polygon(n, points, Paint{0, pattern});
}

void GrFilledEllipse(int xc, int yc, int rx, int ry, int c)
{
    begin_drawing();
    ellipse(xc, yc, rx, ry, Paint{c, nullptr});
}

void GrFilledEllipseArc(int xc, int yc, int rx, int ry, int start, int end, int style, int c)
{
    begin_drawing();
    ellipse_arc(xc, yc, rx, ry, start, end, style, Paint{c, nullptr});
}

void GrPatternFilledEllipseArc(int xc, int yc, int rx, int ry, int start, int end, int style,
                               const GrPattern *pattern)
{
    begin_drawing();
    if (!pattern_usable(pattern))
        return;
    ellipse_arc(xc, yc, rx, ry, start, end, style, Paint{0, pattern});
}

void GrClearContext(int c)
{
    begin_drawing();
    fill_box(kit_screen.clip_x0, kit_screen.clip_y0, kit_screen.clip_x1, kit_screen.clip_y1,
             Paint{c, nullptr});
}

void GrClearScreen(int c)
{
    Ensure_Kit();
    if (!colour_ok(c))
        return;
    std::fill(kit_screen.pixels.begin(), kit_screen.pixels.end(), (unsigned char)c);
    kit_screen.changed = kit_screen.unpresented = true;
}

// ---- text ----------------------------------------------------------------------------------

namespace {
const GrFont default_font = {
    {"pc8x14", 0, 8, 14, 0, 256},
    kit_font_8x14,
};
}  // namespace

const GrFont *GrDefaultFont()
{
    return &default_font;
}

void GrTextXY(int x, int y, const char *text, int fg, int bg)
{
    begin_drawing();
    const GrFont *f = &default_font;
    if (!text || y > kit_screen.clip_y1 || (int64_t)y + f->h.height <= kit_screen.clip_y0)
        return;
    for (size_t i = 0; text[i]; ++i) {
        int64_t cx = (int64_t)x + (int64_t)i * f->h.width;
        if (cx > kit_screen.clip_x1)
            break;
        if (cx + f->h.width <= kit_screen.clip_x0)
            continue;
        unsigned code = (unsigned char)text[i];
        const unsigned char *glyph = f->bitmaps + code * f->h.height;
        for (int r = 0; r < f->h.height; ++r)
            for (int k = 0; k < f->h.width; ++k)
                put((int)cx + k, y + r, (glyph[r] & (0x80 >> k)) ? fg : bg);
    }
}

int GrFontStringWidth(const GrFont *font, const char *text, int length, int)
{
    if (!font || !text || length <= 0)
        return 0;
    return length * font->h.width;
}

int GrFontStringHeight(const GrFont *font, const char *, int, int)
{
    return font ? font->h.height : 0;
}
