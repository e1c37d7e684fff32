// The hard-copy device's drawing operations, each choosing its back end's commands.
//
// Owns nothing: keeps the pen, fill, style, page and current-point fields of `plot_device`.
// Operations with coordinates that are not finite return at the top; nothing fails.
#include "graphics/hardcopy/plotter_ops.h"

#include <cmath>
#include <initializer_list>

#include "graphics/hardcopy/eps_output.h"
#include "graphics/hardcopy/hpgl_output.h"
#include "graphics/hardcopy/plotter.h"

namespace {

// Any nonzero postscript field counts as PostScript, since Set_Plotter_Postscript stores the
// caller's value as given.
bool postscript()
{
    return plot_device.postscript != 0;
}

// One infinity or not-a-number among the braced values is enough to make the calling operation
// send nothing and change nothing.
bool finite(std::initializer_list<float> values)
{
    return Are_Plot_Numbers_Finite(values.begin(), (int)values.size()) != 0;
}

// A fill in the fill pen, sent between switching to it and back to the pen in force.
template <class Op>
void with_fill_pen(Op fill)
{
    // The pen in force is read before the switch so it can be put back afterwards; on HP-GL a fill
    // pen equal to it sends no SP at all.
    const int pen = plot_device.current_pen;
    Set_Plotter_Pen(plot_device.fill_pen);
    fill();
    Set_Plotter_Pen(pen);
}

}  // namespace

void Begin_Plotter(int port, int ps, float fx1, float fy1, float fx2, float fy2, int rotate)
{
    Plot_Device &d = plot_device;
    d.port = port;
    // Set first, so max_pen matches the back end (15 or 6) for every later pen choice.
    Set_Plotter_Postscript(ps);
    // The scales are the area's sides as page fractions: fx1 0.1 and fx2 0.9 give scale_x 0.8; a
    // turned page exchanges them below.
    d.scale_x = fx2 - fx1;
    d.scale_y = fy2 - fy1;
    // Stored in the order fx1, fx2, fy1, fy2, unlike the argument order.
    d.page_area[0] = fx1;
    d.page_area[1] = fx2;
    d.page_area[2] = fy1;
    d.page_area[3] = fy2;
    d.rotated = rotate;
    if (rotate) {
        const float t = d.scale_x;
        d.scale_x = d.scale_y;
        d.scale_y = t;
    }
    if (ps)
        Begin_Ps_Page(fx1, fy1, rotate);
    else
        Init_Hpgl_Plotter(fx1, fy1, fx2, fy2, rotate);
}

void Set_Plotter_Scale(int x1, int y1, int x2, int y2)
{
    // A range of no width or height has no scale.
    if (x2 == x1 || y2 == y1)
        return;
    if (!postscript()) {
        Send_Hpgl_Command("SC", {(float)x1, (float)x2, (float)y1, (float)y2});
        return;
    }
    const bool turned = plot_device.rotated == 1;
    // Only rotated equal to 1 exchanges the page sides here; x 0 ... 1000 on an unturned page
    // gives an x scale of 612 / 1000 = 0.612.
    const float page_w = turned ? 792.0f : 612.0f, page_h = turned ? 612.0f : 792.0f;
    // The spans are taken in double, so a range as wide as the int type cannot overflow.
    Ps_Scale(page_w / (float)((double)x2 - x1), page_h / (float)((double)y2 - y1));
    // The scaled state is saved so that Set_Plotter_Clip's restore comes back to it, scale
    // included.
    Ps_Gsave();
}

void Set_Plotter_Pen(int pen)
{
    Plot_Device &d = plot_device;
    // Clamping comes before the comparison, so pen 9 on HP-GL is compared and stored as 6.
    if (pen > d.max_pen)
        pen = d.max_pen;
    // PostScript sends the gray even for the same pen, which Set_Plotter_Clip needs after its
    // restore; HP-GL sends SP only on a change.
    if (postscript())
        Ps_Setgray(pen);
    else if (pen != d.current_pen)
        Select_Hpgl_Pen(pen);
    d.current_pen = pen;
}

void Move_Plotter_Pen(float x, float y)
{
    if (!finite({x, y}))
        return;
    // On PostScript a move only records the point; the next line, label or shape starts its own
    // path from it.
    if (postscript()) {
        plot_device.ps_x = x;
        plot_device.ps_y = y;
        return;
    }
    // Lifting first makes PA a move; Hpgl_Pen_Up sends PU only when the pen is down.
    Hpgl_Pen_Up();
    Send_Hpgl_Command("PA", {x, y});
}

void Draw_Plotter_Line(float x, float y)
{
    if (!finite({x, y}))
        return;
    Plot_Device &d = plot_device;
    if (postscript()) {
        // Each segment is its own path from the stored point, stroked at once.
        Ps_Newpath();
        Ps_Moveto(d.ps_x, d.ps_y);
        d.ps_x = x;
        d.ps_y = y;
        Ps_Lineto(x, y);
        Ps_Stroke();
        return;
    }
    Hpgl_Pen_Down();
    Send_Hpgl_Command("PA", {x, y});
    // The pen is left up after every line, so the next move sends no PU.
    Hpgl_Pen_Up();
}

void Move_Plotter_Pen_Rel(float dx, float dy)
{
    if (!finite({dx, dy}))
        return;
    if (postscript()) {
        plot_device.ps_x += dx;
        plot_device.ps_y += dy;
        return;
    }
    Hpgl_Pen_Up();
    Send_Hpgl_Command("PR", {dx, dy});
}

void Draw_Plotter_Line_Rel(float dx, float dy)
{
    if (!finite({dx, dy}))
        return;
    Plot_Device &d = plot_device;
    if (postscript()) {
        Ps_Newpath();
        Ps_Moveto(d.ps_x, d.ps_y);
        Ps_Rlineto(dx, dy);
        Ps_Stroke();
        // The point advances only after the stroke, since Rlineto is relative to the Moveto just
        // sent.
        d.ps_x += dx;
        d.ps_y += dy;
        return;
    }
    Hpgl_Pen_Down();
    Send_Hpgl_Command("PR", {dx, dy});
    Hpgl_Pen_Up();
}

void Set_Plotter_Line_Style(int type, int width)
{
    Plot_Device &d = plot_device;
    if (postscript()) {
        Ps_Setdash(type);
        Ps_Setlinewidth((float)width);
    } else if (type == 0) {
        Send_Plotter_Command("LT;");
    } else {
        Send_Hpgl_Command("LT", {(float)type, 2});
    }
    // Kept for both back ends so Set_Plotter_Clip can send the dash again; HP-GL sends no width.
    d.line_type = type;
    d.line_width = width;
}

void Set_Plotter_Label_Align(int horizontal, int vertical)
{
    // Only stored; no command is sent.
    plot_device.h_align = horizontal;
    plot_device.v_align = vertical;
}

void Set_Plotter_Char_Style(int font, int direction, int size)
{
    Plot_Device &d = plot_device;
    if (!postscript()) {
        Set_Hpgl_Char_Style(font, direction, size);
        return;
    }
    d.font = font;
    d.text_direction = direction;
    // Scaled by the area's x side: size 10 with scale_x 0.8 gives 8.
    d.char_size = (float)size * d.scale_x;
}

void Offset_Plotter_Label(const std::string &text)
{
    if (postscript())
        Offset_Ps_Label(text);
    else
        Offset_Hpgl_Label(text);
}

void Draw_Plotter_Label(const std::string &text)
{
    if (postscript()) {
        // A label at a point that is not finite would write it into the page.
        if (finite({plot_device.ps_x, plot_device.ps_y}))
            Draw_Ps_Label(text);
        return;
    }
    Draw_Hpgl_Label(text);
}

void Set_Plotter_Clip(float x1, float y1, float x2, float y2)
{
    if (!finite({x1, y1, x2, y2}))
        return;
    Plot_Device &d = plot_device;
    if (!postscript()) {
        // HP-GL's window is in plotter units, each corner rounded down.
        Send_Hpgl_Command("IW", {std::floor(x1), std::floor(y1), std::floor(x2), std::floor(y2)});
        return;
    }
    d.ps_x = x1;
    d.ps_y = y1;
    // The window replaces the one before: back to the state saved before it, and save again.
    Ps_Grestore();
    Ps_Gsave();
    Ps_Rect_Path(x1, y1, x2, y2);
    Ps_Clip();
    // The restore dropped the dash, width and gray: set them again.
    Set_Plotter_Line_Style(d.line_type, 1);
    Set_Plotter_Pen(d.current_pen);
}

void Draw_Plotter_Rect(float x1, float y1, float x2, float y2)
{
    if (!finite({x1, y1, x2, y2}))
        return;
    if (!postscript()) {
        // The pen goes up to the first corner, and EA edges the rectangle to the opposite one.
        Move_Plotter_Pen(x1, y1);
        Send_Hpgl_Command("EA", {x2, y2});
        return;
    }
    plot_device.ps_x = x1;
    plot_device.ps_y = y1;
    Ps_Rect_Path(x1, y1, x2, y2);
    Ps_Stroke();
}

void Fill_Plotter_Rect(float x1, float y1, float x2, float y2)
{
    const Plot_Device &d = plot_device;
    // Fill type 0 means no fill: nothing is sent.
    if (d.fill_type == 0 || !finite({x1, y1, x2, y2}))
        return;
    if (!postscript()) {
        Move_Plotter_Pen(x1, y1);
        with_fill_pen([&]() { Send_Hpgl_Command("RA", {x2, y2}); });
        return;
    }
    // The path and gray stay inside a save, so the state outside it is unchanged.
    Ps_Gsave();
    Ps_Rect_Path(x1, y1, x2, y2);
    Ps_Setgray(d.fill_pen);
    if (d.fill_type == 1)
        Ps_Fill();  // hatch types fill nothing on PostScript
    Ps_Setgray(d.current_pen);
    Ps_Grestore();
}

void Draw_Plotter_Wedge(float x, float y, float radius, int start, int sweep, int filled)
{
    if (!finite({x, y, radius}))
        return;
    Plot_Device &d = plot_device;
    if (!postscript()) {
        Move_Plotter_Pen(x, y);
        // The last number, 5, is the chord angle in degrees of the arc.
        Send_Hpgl_Command("EW", {radius, (float)start, (float)sweep, 5});
        return;
    }
    Ps_Gsave();
    d.ps_x = x;
    d.ps_y = y;
    Ps_Newpath();
    Ps_Moveto(x, y);
    // The arc ends at start plus sweep, summed in double: start 30, sweep 60 ends at 90.
    Ps_Arc(x, y, radius, (float)start, (float)((double)start + sweep));
    Ps_Closepath();
    // filled 0 outlines the wedge; any other value paints it only for solid fill type 1.
    if (filled == 0)
        Ps_Stroke();
    else if (d.fill_type == 1)
        Ps_Fill();
    Ps_Grestore();
}

void Fill_Plotter_Wedge(float x, float y, float radius, int start, int sweep)
{
    if (!finite({x, y, radius}))
        return;
    // The outline comes first in the pen in force; on PostScript the fill call is made even for
    // fill type 0, and then paints nothing.
    Draw_Plotter_Wedge(x, y, radius, start, sweep, 0);
    if (postscript()) {
        with_fill_pen([&]() { Draw_Plotter_Wedge(x, y, radius, start, sweep, 1); });
        return;
    }
    if (plot_device.fill_type == 0)
        return;
    Move_Plotter_Pen(x, y);
    with_fill_pen([&]() { Send_Hpgl_Command("WG", {radius, (float)start, (float)sweep, 5}); });
}

void Set_Plotter_Fill(int type, int pen)
{
    Plot_Device &d = plot_device;
    // A negative type keeps the fill pen as well.
    if (type < 0)
        return;
    d.fill_pen = pen;
    // A type beyond the table has no fill to send: it fills nothing, as on the screen.
    d.fill_type = type < FILL_TYPES ? type : 0;
    // Type 0 leaves the last FT in force, but both fill operations send nothing while fill_type is
    // 0.
    if (!postscript() && d.fill_type > 0)
        Set_Hpgl_Fill(d.fill_type);
}

void End_Plotter_Page()
{
    if (!postscript())
        return;
    // showpage is wrapped in a save and restore so the page's graphics state stays in force after
    // it.
    Ps_Gsave();
    Ps_Showpage();
    Ps_Grestore();
}

void Restore_Plotter_State()
{
    // Each Ps_Grestore must lower gsave_depth, or this loop never ends.
    while (plot_device.gsave_depth > 0)
        Ps_Grestore();
}
