// The hard-copy bridge: the drawing layer's plotter device over the hard-copy device's drawing
// operations, and the opening, fitting, paging and ending of a hard copy.
//
// Owns `hardcopy_device`, whether the file the open hard copy was drawn into has been closed,
// and the destination put aside while Open_Graphics lays out its windows (offsets and switches
// are the layer's, pens and page the hard-copy device's). Nothing fails beyond what the file
// operations and Open_Hardcopy return.
#include "graphics/hardcopy/hardcopy.h"

#include "graphics/draw_state.h"
#include "graphics/hardcopy/hpgl_output.h"
#include "graphics/hardcopy/plotter.h"
#include "graphics/hardcopy/plotter_ops.h"
#include "graphics/screen_text.h"

namespace {

// The open hard copy's file was closed or replaced by another: its ending belongs to that file
// and must not reach the next one, which begins with its own header.
bool hardcopy_file_closed = false;

// The destination put aside while Open_Graphics lays out its windows (hold).
int held_destination = PLOTTER_SERIAL;

// Ends the open hard copy with its commands sent nowhere (a destination that is no channel):
// its state ends as End_Hardcopy ends it.
void end_hardcopy_unsent()
{
    const int destination = Get_Plotter_Destination();
    Set_Plotter_Destination(-1);
    End_Hardcopy();
    Set_Plotter_Destination(destination);
}

float shift_x(float x)
{
    return x + (float)drawing_state.hardcopy_dx;
}
float shift_y(float y)
{
    return y + (float)drawing_state.hardcopy_dy;
}

void begin(int)
{
    Fit_Hardcopy_To_Device();
}

void end()
{
    Set_Plotter_Pen(0);
}

void set_viewport(int x0, int y0, int x1, int y1)
{
    const Drawing_State &s = drawing_state;
    if (!s.hardcopy_clip)
        return;
    // The layer has stored the offsets: the viewport's rows run from dy up to dy + (y1 - y0).
    const float left = (float)x0, right = (float)x1;
    const float bottom = (float)s.hardcopy_dy, top = (float)((double)s.hardcopy_dy + y1 - y0);
    if (Is_Plotter_Postscript() || Is_Hpgl2_Printer()) {
        Set_Plotter_Clip(left, bottom, right, top);
        return;
    }
    // The HP-GL plotter clips in plotter units: the page's share of its window.
    int w = 0, h = 0;
    Get_Device_Size(&w, &h);
    if (w == 0 || h == 0)
        return;  // no device size to take shares of
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    Get_Plotter_Window(&xmin, &ymin, &xmax, &ymax);
    auto plotter_x = [&](float x) {
        return (float)Round_To_Int(xmin + (xmax - xmin) * x / (float)w);
    };
    auto plotter_y = [&](float y) {
        return (float)Round_To_Int(ymin + (ymax - ymin) * y / (float)h);
    };
    Set_Plotter_Clip(plotter_x(left), plotter_y(bottom), plotter_x(right), plotter_y(top));
}

void set_fill_style(int pattern, int colour)
{
    if (pattern >= 0)
        Set_Plotter_Fill(pattern, colour);
}

void set_text_style(int font, int direction, int, int hardcopy_size)
{
    Set_Plotter_Char_Style(font, direction, hardcopy_size / 11 + 1);
}

void move(const Device_Step *step)
{
    if (step->relative)
        Move_Plotter_Pen_Rel(step->x_plot, step->y_plot);
    else
        Move_Plotter_Pen(shift_x(step->x_plot), shift_y(step->y_plot));
}

void line(const Device_Step *step)
{
    if (step->from_current) {
        const float y0_plot = (float)((double)drawing_state.viewport_height - step->y0_px);
        Move_Plotter_Pen(shift_x((float)step->x0_px), shift_y(y0_plot));
    }
    if (step->relative)
        Draw_Plotter_Line_Rel(step->x_plot, step->y_plot);
    else
        Draw_Plotter_Line(shift_x(step->x_plot), shift_y(step->y_plot));
}

void fill_rect(float x0, float y0, float x1, float y1)
{
    Fill_Plotter_Rect(shift_x(x0), shift_y(y0), shift_x(x1), shift_y(y1));
    Draw_Plotter_Rect(shift_x(x0), shift_y(y0), shift_x(x1), shift_y(y1));
}

void draw_rect(float x0, float y0, float x1, float y1)
{
    Draw_Plotter_Rect(shift_x(x0), shift_y(y0), shift_x(x1), shift_y(y1));
}

void pie(float x, float y, float start, float end, float radius, float)
{
    Fill_Plotter_Wedge(shift_x(x), shift_y(y), radius, Round_To_Int(start),
                       Round_To_Int(end - start));
}

void text(const char *t)
{
    Draw_Plotter_Label(t);
}

// The layout is sent to the serial line, which sends nothing.
void hold(int held)
{
    if (held) {
        held_destination = Get_Plotter_Destination();
        Set_Plotter_Destination(PLOTTER_SERIAL);
    } else {
        Set_Plotter_Destination(held_destination);
    }
}

}  // namespace

const Draw_Device hardcopy_device = {
    "hardcopy",               // name
    begin,                    // begin
    end,                      // end
    Get_Plotter_Page_Size,    // get_size
    set_viewport,             // set_viewport
    Set_Plotter_Pen,          // set_colour
    Get_Plotter_Pen,          // get_colour
    Set_Plotter_Line_Style,   // set_line_style
    set_fill_style,           // set_fill_style
    Get_Plotter_Fill,         // get_fill_style
    Set_Plotter_Label_Align,  // set_text_align
    set_text_style,           // set_text_style
    move,                     // move
    line,                     // line
    fill_rect,                // fill_rect
    draw_rect,                // draw_rect
    nullptr,                  // fill_polygon: screen only
    pie,                      // pie
    text,                     // text
    nullptr,                  // clear: screen only
    hold,                     // hold
};

int Open_Hardcopy(int port, int type, float fx1, float fy1, float fx2, float fy2, int rotate)
{
    Drawing_State &s = drawing_state;
    // A page with no size would take no page fit, and nothing drawn would land on it.
    if (!Is_Page_Area_Usable(type == HARDCOPY_POSTSCRIPT, fx1, fy1, fx2, fy2)) {
        // A file that holds no hard copy yet would be closed as a success with nothing in
        // it: it is not to replace the old one. One that holds an earlier page keeps it.
        if (!s.hardcopy_open || hardcopy_file_closed)
            Spoil_Plotter_File();
        return HARDCOPY_NO_PAGE_AREA;
    }
    Register_Plot_Device(&hardcopy_device);
    // The hard copy before is ended in its own back end, also before a printer starts; into
    // its own file only.
    if (s.hardcopy_open) {
        if (hardcopy_file_closed)
            end_hardcopy_unsent();
        else
            End_Hardcopy();
    }
    hardcopy_file_closed = false;
    if (type == HARDCOPY_HPGL2_PRINTER) {
        Begin_Hpgl2_Printer(port);
        type = HARDCOPY_HPGL;
    }
    s.hardcopy_open = 1;
    Reset_Plotter();
    Begin_Plotter(port, type, fx1, fy1, fx2, fy2, rotate);
    if (type == HARDCOPY_HPGL)
        Handshake_Plotter(1);
    if (!s.hardcopy_seen) {
        // The first hard copy is switched on by Open_Graphics, whose Init_Graphics fits it.
        s.hardcopy_seen = 1;
        return RESULT_OK;
    }
    Fit_Hardcopy_To_Device();
    // On before the text style starts again, so the page gets it as the screen does.
    Enable_Hardcopy();
    Set_Text_Align(0, 1);
    Set_Text_Style(0, 0, 10, 10);
    return RESULT_OK;
}

void End_Hardcopy()
{
    Disable_Hardcopy();
    if (Is_Hpgl2_Printer())
        End_Hpgl2_Printer();
    Restore_Plotter_State();
}

int Open_Hardcopy_File(const char *path, int destination)
{
    hardcopy_file_closed = drawing_state.hardcopy_open != 0;
    return Open_Plotter_File(path, destination);
}

int Close_Hardcopy_File()
{
    hardcopy_file_closed = drawing_state.hardcopy_open != 0;
    return Close_Plotter_File();
}

void Eject_Hardcopy_Page()
{
    if (drawing_state.hardcopy_on)
        End_Plotter_Page();
    if (Is_Hpgl2_Printer())
        Eject_Hpgl2_Page();
}

void Fit_Hardcopy_To_Device()
{
    int w = 0, h = 0;
    Get_Device_Size(&w, &h);
    Set_Plotter_Scale(0, 0, w, h);
}
