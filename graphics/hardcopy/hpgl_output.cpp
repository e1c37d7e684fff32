// The HP-GL back end: command assembly, initialisation and limits query, page window, pens,
// character style, labels, fills, the serial handshake and the HP-GL/2 printer sequences.
//
// Owns the fill table. Keeps its fields of `plot_device`. Texts are assembled in std::string;
// a reply is parsed only as far as its fields go. Nothing fails.
#include "graphics/hardcopy/hpgl_output.h"

#include <cmath>
#include <cstdlib>

#include "graphics/hardcopy/plotter.h"
#include "graphics/hardcopy/serial_line.h"

namespace {

// ETX ends the text of an LB command. Draw_Hpgl_Label therefore strips it from labels so that no
// label can end early.
const char ETX = 3;
const char *const ESC = "\033";

// The HP-GL fill of each fill type: HP-GL type and angle (type 11 has none of HP-GL's types).
struct Hpgl_Fill {
    int type;
    int angle;
};
// Indexed by fill type. Set_Hpgl_Fill sends FT with the HP-GL type, a fixed 4 and the angle, so
// type 7 gives FT with 4, 4 and 45.
const Hpgl_Fill fill_table[FILL_TYPES] = {
    {0, 0},   {1, 0},  {3, 0},  {3, 45}, {3, 45}, {3, 135},
    {3, 135}, {4, 45}, {4, 45}, {4, 45}, {4, 45}, {0, 0},
};

void send(const std::string &text)
{
    Send_Plotter_Command(text);
}

// "mnemonic n;" with an integer.
void send_int_command(const char *mnemonic, int n)
{
    send(std::string(mnemonic) + " " + std::to_string(n) + ";");
}

// Ranges are stored as {x1, x2, y1, y2}: first 0 gives the x span and first 2 the y span.
float span(const float range[4], int first)
{
    return range[first + 1] - range[first];
}

}  // namespace

// Writes the mnemonic, a blank, the numbers separated by commas, then ";". IP with four numbers
// becomes "IP a,b,c,d;".
void Send_Hpgl_Command(const char *mnemonic, std::initializer_list<float> numbers)
{
    std::string text = std::string(mnemonic) + " ";
    bool first = true;
    for (float v : numbers) {
        if (!first)
            text += ',';
        text += Format_Command_Number(v);
        first = false;
    }
    text += ';';
    send(text);
}

void Hpgl_Pen_Up()
{
    // pen_up mirrors the plotter pen, so a run of calls sends a single PU.
    if (plot_device.pen_up == 0)
        send("PU;");
    plot_device.pen_up = 1;
}

void Hpgl_Pen_Down()
{
    if (plot_device.pen_up == 1)
        send("PD;");
    plot_device.pen_up = 0;
}

void Select_Hpgl_Pen(int pen)
{
    Hpgl_Pen_Up();
    send_int_command("SP", pen);
}

void Init_Hpgl_Plotter(float fx1, float fy1, float fx2, float fy2, int rotate)
{
    send("IN;");
    // RO is sent before OH, so the limits queried are those of the turned page.
    if (rotate)
        Send_Hpgl_Command("RO", {90});
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Query_Hpgl_Limits(&x1, &y1, &x2, &y2);
    float *limits = plot_device.hard_limits;
    // The limits are stored as x1, x2, y1, y2, the order that span reads.
    limits[0] = x1;
    limits[1] = x2;
    limits[2] = y1;
    limits[3] = y2;
    Set_Hpgl_Page_Window(fx1, fy1, fx2, fy2);
}

void Query_Hpgl_Limits(float *x1, float *y1, float *x2, float *y2)
{
    Plot_Device &d = plot_device;
    send("OH;");
    d.command_buffer.clear();
    // The reply is awaited only when the serial line is a destination and no HP-GL/2 printer is
    // active. Otherwise the buffer stays empty and the old window is used.
    if (d.destination != PLOTTER_FILE && d.hpgl2_printer == 0) {
        Pause_Plotter(HPGL_QUERY_WAIT_MS);
        int status = 0;
        Receive_Com(d.port, &d.command_buffer, &status);
    }
    float values[4];
    // Exactly four numbers are needed. Anything else falls back to plot_window, with its axes
    // swapped on a turned page.
    if (!d.command_buffer.empty() && Parse_Reply_Numbers(d.command_buffer, ',', values, 4) == 4) {
        *x1 = values[0];
        *y1 = values[1];
        *x2 = values[2];
        *y2 = values[3];
    } else {
        const float *w = d.plot_window;
        *x1 = w[0];
        *x2 = w[1];
        *y1 = w[2];
        *y2 = w[3];
        if (d.rotated) {
            *x1 = w[2];
            *x2 = w[3];
            *y1 = w[0];
            *y2 = w[1];
        }
    }
    // The window is pulled 5 units inside the limits on every side. Init_Hpgl_Plotter then
    // replaces it through Set_Hpgl_Page_Window.
    d.plot_window[0] = *x1 + 5;
    d.plot_window[1] = *x2 - 5;
    d.plot_window[2] = *y1 + 5;
    d.plot_window[3] = *y2 - 5;
}

void Set_Hpgl_P1P2(float x1, float y1, float x2, float y2)
{
    float *w = plot_device.plot_window;
    w[0] = std::floor(x1);
    w[1] = std::floor(x2);
    w[2] = std::floor(y1);
    w[3] = std::floor(y2);
    Send_Hpgl_Command("IP", {x1, y1, x2, y2});
}

void Set_Hpgl_Page_Window(float fx1, float fy1, float fx2, float fy2)
{
    const float *limits = plot_device.hard_limits;
    const float w = span(limits, 0), h = span(limits, 2);
    // Worked example with limits spanning 10000 by 7000 and fractions 0.1, 0.2, 0.9, 0.8: this
    // sends IP with 1000, 1400, 9000 and 5600.
    Set_Hpgl_P1P2(std::trunc(fx1 * w), std::trunc(fy1 * h), std::trunc(fx2 * w),
                  std::trunc(fy2 * h));
}

void Handshake_Plotter(int mode)
{
    const int port = plot_device.port;
    const std::string esc = ESC;
    if (mode == 1) {
        Set_Com_Flow(port, 2);
        // 17 and 19 are the ASCII codes of XON and XOFF.
        Set_Com_Xon_Xoff(port, 17, 19);
        send(esc + ".I100;;17:" + esc + ".N;19:");
    } else {
        Set_Com_Flow(port, 1);
        Set_Com_Param(port, 48);
        send(esc + ".@:" + esc + ".H:");
        send(esc + ".I:" + esc + ".M:");
        send(esc + ".N:");
    }
}

int Query_Hpgl_Error()
{
    Plot_Device &d = plot_device;
    int status = 0;
    // OE goes out through Send_Com_Line on plot_device.port rather than Send_Plotter_Command, and
    // the reply is read from the same port.
    Send_Com_Line(d.port, "OE;", &status);
    d.command_buffer.clear();
    Receive_Com(d.port, &d.command_buffer, &status);
    if (d.command_buffer.empty())
        return 0;
    // strtol takes the leading digits, and a reply with none gives 0. Values beyond the int range
    // also give 0.
    const long value = std::strtol(d.command_buffer.c_str(), nullptr, 10);
    return value > 2147483647L || value < -2147483647L ? 0 : (int)value;
}

void Set_Hpgl_Velocity(int velocity)
{
    send_int_command("VS", velocity);
}

int Parse_Reply_Numbers(const std::string &text, char separator, float *values, int max)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size() && count < max) {
        const size_t end = text.find(separator, start);
        // With npos, substr takes the rest of the text. "10,20,,30" yields 2 values because
        // parsing stops at the empty field. "1,2," also yields 2, since start then reaches the
        // end.
        const std::string field = text.substr(start, end == std::string::npos ? end : end - start);
        // An empty field is no number: the reply ends there.
        if (field.empty())
            break;
        values[count++] = std::strtof(field.c_str(), nullptr);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return count;
}

void Set_Hpgl_Char_Style(int font, int direction, int size)
{
    Plot_Device &d = plot_device;
    const float limits_w = span(d.hard_limits, 0), limits_h = span(d.hard_limits, 2);
    // Limits without a span give no share: P1/P2 count as spanning them whole.
    const float share_w = limits_w != 0 ? span(d.plot_window, 0) / limits_w : 1.0f;
    const float share_h = limits_h != 0 ? span(d.plot_window, 2) / limits_h : 1.0f;
    const float width = share_w * 0.15f * (float)size;
    const float height = share_h * 0.2f * (float)size;
    // Offset_Hpgl_Label reads this to decide which alignment runs along the text.
    d.label_vertical = direction;
    if (direction == 0)
        Send_Hpgl_Command("DI", {1, 0});
    else
        Send_Hpgl_Command("DI", {0, 1});
    Send_Hpgl_Command("SI", {width, height});
    send_int_command("CS", font);
}

void Offset_Hpgl_Label(const std::string &text)
{
    const Plot_Device &d = plot_device;
    // CP moves in character spaces and lines. Centring "AB" horizontally gives length 3 and -1.5
    // spaces.
    const float length = (float)text.size() + 1;  // the leading blank counts
    float spaces = 0, lines = 0;
    const int across = d.label_vertical ? d.v_align : d.h_align;
    if (across == 1)
        spaces = -length / 2;
    else if (across == 2)
        spaces = -length;
    if (d.label_vertical == 0)
        lines = d.v_align == 1 ? -0.25f : d.v_align == 2 ? -1.0f : 0.0f;
    else
        lines = d.h_align == 1 ? -0.25f : d.h_align == 2 ? 0.0f : -1.0f;
    Send_Hpgl_Command("CP", {spaces, lines});
}

void Draw_Hpgl_Label(const std::string &text)
{
    std::string clean;
    for (char c : text)
        if (c != ETX)
            clean += c;
    Offset_Hpgl_Label(clean);
    send("LB " + clean + ETX + ";");
}

void Set_Hpgl_Fill(int type)
{
    // Type 0 and out-of-range types send nothing, so the previous fill type stays.
    if (type < 1 || type >= FILL_TYPES)
        return;
    const Hpgl_Fill &f = fill_table[type];
    Send_Hpgl_Command("FT", {(float)f.type, 4, (float)f.angle});
}

void Begin_Hpgl2_Printer(int port)
{
    Set_Plotter_Postscript(0);
    plot_device.port = port;
    const std::string esc = ESC;
    // Each escape and its parameter text go out through separate Send_Plotter_Command calls.
    send(esc + "E");
    send(esc + "&");
    send("l2A");
    send(esc + "&");
    send("l1O");
    send(esc + "*");
    send("c7560x5760Y");
    send(esc + "*");
    send("p0x0Y");
    send(esc + "*");
    send("c0T");
    send(esc + "%");
    send("1B");
    // The flag is set only after the sequences are sent. Query_Hpgl_Limits then skips waiting for
    // a reply.
    plot_device.hpgl2_printer = 1;
}

void End_Hpgl2_Printer()
{
    const std::string esc = ESC;
    send(esc + "%");
    send("0A");
    send(esc + "E");
    // Clearing the flag lets Query_Hpgl_Limits wait for replies again.
    plot_device.hpgl2_printer = 0;
}

void Eject_Hpgl2_Page()
{
    const std::string esc = ESC;
    send(esc + "%");
    send("0A");
    send(esc + "&");
    send("l0H");
    // Unlike End_Hpgl2_Printer, this leaves hpgl2_printer set, so the printer stays active for the
    // next page.
    send(esc + "%");
    send("0B");
}

int Is_Hpgl2_Printer()
{
    return plot_device.hpgl2_printer;
}
