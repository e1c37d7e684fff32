// The hard-copy device's state, its output channel (file and serial line), the number format of
// commands and the page size.
//
// Owns `plot_device`, the output file and the pause hook. The file is one CR LF text stream
// written as a replacement (core/textfile.h): the target changes only when the file is closed
// and every write reached it, so a failure, a refused hard copy or an exit before the close
// leaves the old file as it was. Nothing here ends the program.
#include "graphics/hardcopy/plotter.h"

#include <cmath>
#include <cstdio>

#include "core/system.h"
#include "core/textfile.h"
#include "graphics/hardcopy/serial_line.h"

Plot_Device plot_device;

namespace {

const char CTRL_Z = 26;
// The page in user units before the area's fractions: PostScript points, HP-GL screen units.
const float PS_PAGE_WIDTH = 612.0f, PS_PAGE_HEIGHT = 792.0f;
const float HPGL_PAGE_WIDTH = 640.0f, HPGL_PAGE_HEIGHT = 483.0f;

Replacement plot_file;          // stream nullptr while no file is open
bool plot_file_spoilt = false;  // the hard copy in it was refused: the close abandons it

void (*pause_hook)(int ms) = nullptr;

bool sends_to_file(int destination)
{
    return destination == PLOTTER_FILE || destination == PLOTTER_BOTH;
}

bool sends_to_serial(int destination)
{
    return destination == PLOTTER_SERIAL || destination == PLOTTER_BOTH;
}

// Ends the open file with its Ctrl-Z and puts it in place of the target: RESULT_OK when every
// write reached it. A spoilt file is abandoned, the target as it was.
int finish_file()
{
    if (!plot_file.stream)
        return RESULT_CANNOT_WRITE;
    if (plot_file_spoilt) {
        plot_file_spoilt = false;
        Abandon_Replacement(&plot_file);
        plot_file.stream = nullptr;
        return RESULT_CANNOT_WRITE;
    }
    std::fputc(CTRL_Z, plot_file.stream);
    const int committed = Commit_Replacement(&plot_file);
    plot_file.stream = nullptr;
    return committed;
}

// A page side rounded down; the fractions come from the caller, so a side that is not finite
// counts as none and one beyond the number limit as the limit.
int page_units(float side)
{
    if (!std::isfinite(side))
        return 0;
    if (side > PLOT_NUMBER_LIMIT)
        side = PLOT_NUMBER_LIMIT;
    if (side < -PLOT_NUMBER_LIMIT)
        side = -PLOT_NUMBER_LIMIT;
    return (int)std::floor(side);
}

}  // namespace

void Reset_Plotter()
{
    Plot_Device &d = plot_device;
    Plot_Device fresh;
    fresh.hpgl2_printer = d.hpgl2_printer;
    fresh.destination = d.destination;
    fresh.command_buffer.swap(d.command_buffer);
    fresh.file_name.swap(d.file_name);
    if (fresh.hpgl2_printer) {
        const float window[4] = {0, HPGL2_PRINTER_X, 0, HPGL2_PRINTER_Y};
        for (int i = 0; i < 4; ++i)
            fresh.plot_window[i] = fresh.hard_limits[i] = window[i];
    }
    d = fresh;
}

int Open_Plotter_File(const char *path, int destination)
{
    // A file still open is finished first, so it is complete and nothing leaks.
    finish_file();
    plot_device.destination = destination;
    plot_device.file_name = path ? path : "";
    plot_file_spoilt = false;
    if (!path || Open_Replacement(&plot_file, path) != RESULT_OK)
        plot_file.stream = nullptr;
    return plot_file.stream ? RESULT_OK : RESULT_CANNOT_OPEN;
}

void Spoil_Plotter_File()
{
    if (plot_file.stream)
        plot_file_spoilt = true;
}

int Close_Plotter_File()
{
    plot_device.destination = PLOTTER_SERIAL;
    return finish_file();
}

int Is_Plotter_File_Open()
{
    return plot_file.stream ? 1 : 0;
}

void Send_Plotter_Command(const std::string &text)
{
    const Plot_Device &d = plot_device;
    if (sends_to_file(d.destination) && plot_file.stream) {
        std::fwrite(text.data(), 1, text.size(), plot_file.stream);
        if (d.postscript)
            std::fputc('\n', plot_file.stream);
    }
    if (sends_to_serial(d.destination)) {
        int status = 0;
        if (d.postscript)
            Send_Com_Line(d.port, text, &status);
        else
            Send_Com(d.port, text, &status);
    }
    if (d.echo) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
}

int Get_Plotter_Destination()
{
    return plot_device.destination;
}

void Set_Plotter_Destination(int destination)
{
    plot_device.destination = destination;
}

int Get_Plotter_Port()
{
    return plot_device.port;
}

void Set_Plotter_Port(int port)
{
    plot_device.port = port;
}

void Set_Plotter_Postscript(int postscript)
{
    plot_device.postscript = postscript;
    plot_device.max_pen = postscript ? PS_MAX_PEN : HPGL_MAX_PEN;
}

void Set_Plotter_Max_Pen(int pen)
{
    plot_device.max_pen = pen;
}

void Enable_Plotter_Echo()
{
    plot_device.echo = 1;
}

void Disable_Plotter_Echo()
{
    plot_device.echo = 0;
}

int Is_Plotter_Postscript()
{
    return plot_device.postscript;
}

int Get_Plotter_Pen()
{
    return plot_device.current_pen;
}

void Get_Plotter_Fill(int *type, int *pen)
{
    *type = plot_device.fill_type;
    *pen = plot_device.fill_pen;
}

void Get_Plotter_Window(float *xmin, float *ymin, float *xmax, float *ymax)
{
    const float *w = plot_device.plot_window;
    *xmin = w[0];
    *xmax = w[1];
    *ymin = w[2];
    *ymax = w[3];
}

void Get_Hpgl_Window(float *xmin, float *ymin, float *xmax, float *ymax)
{
    if (!plot_device.postscript)
        Get_Plotter_Window(xmin, ymin, xmax, ymax);
}

void Get_Plotter_Page_Size(int *width, int *height)
{
    const Plot_Device &d = plot_device;
    const float page_w = d.postscript ? PS_PAGE_WIDTH : HPGL_PAGE_WIDTH;
    const float page_h = d.postscript ? PS_PAGE_HEIGHT : HPGL_PAGE_HEIGHT;
    float w = page_w * d.scale_x, h = page_h * d.scale_y;
    if (d.rotated) {
        const float t = w;
        w = h;
        h = t;
    }
    *width = page_units(w);
    *height = page_units(h);
}

int Is_Page_Area_Usable(int postscript, float fx1, float fy1, float fx2, float fy2)
{
    const float fractions[4] = {fx1, fy1, fx2, fy2};
    if (!Are_Plot_Numbers_Finite(fractions, 4))
        return 0;
    // The sides as Get_Plotter_Page_Size takes them; a turned page exchanges them, which
    // changes neither.
    const float page_w = postscript ? PS_PAGE_WIDTH : HPGL_PAGE_WIDTH;
    const float page_h = postscript ? PS_PAGE_HEIGHT : HPGL_PAGE_HEIGHT;
    return page_units(page_w * (fx2 - fx1)) != 0 && page_units(page_h * (fy2 - fy1)) != 0 ? 1 : 0;
}

std::string Format_Command_Number(float value)
{
    double v = value;
    if (std::isnan(v))
        v = 0;
    if (v > PLOT_NUMBER_LIMIT)
        v = PLOT_NUMBER_LIMIT;
    if (v < -PLOT_NUMBER_LIMIT)
        v = -PLOT_NUMBER_LIMIT;
    const int precision = v - std::floor(v) < 0.00001 ? 0 : 2;
    char text[32];
    std::snprintf(text, sizeof text, "%*.*f", 1, precision, v);
    return text;
}

int Are_Plot_Numbers_Finite(const float *values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return 0;
    return 1;
}

void Set_Plotter_Pause(void (*pause)(int ms))
{
    pause_hook = pause;
}

void Pause_Plotter(int ms)
{
    if (pause_hook)
        pause_hook(ms);
    else
        Pause_Ms(ms);
}
