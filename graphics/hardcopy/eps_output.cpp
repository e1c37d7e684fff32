// The PostScript back end: EPS header and page set-up, operator lines, labels and hatching.
//
// Keeps `gsave_depth`, `ps_x`/`ps_y` (read), `line_type` and `line_width` of `plot_device`.
// Texts are assembled in std::string, numbers through Format_Command_Number. Nothing fails.
#include "graphics/hardcopy/eps_output.h"

#include <cmath>
#include <cstdio>

#include "graphics/hardcopy/plotter.h"
#include "graphics/hardcopy/serial_line.h"

namespace {

const char *const HEADER_FIRST = "%!PS-Adobe-2.0 EPSF-2.0";
const char *const HEADER_BOX = "%%BoundingBox: 0 0 ";
const char *const HEADER_TITLE = "%%Title: ";
const char *const HEADER_CREATOR = "%%Creator: Ilmar-Varen";
const char *const HEADER_DATE = "%%CreationDate: Today";
const char *const PRINTER_QUERY = "#20";

constexpr float PAGE_W = 612.0f, PAGE_H = 792.0f;  // 8.5 x 11 inches of 72 points
constexpr float INCH = 72.0f;

void send(const char *line)
{
    Send_Plotter_Command(line);
}

// "%*.*f" at width 5, precision 0: a BoundingBox number.
std::string box_number(float v)
{
    // Widened to double so snprintf receives the double that %f expects. NaN and infinities become
    // 0 and values beyond PLOT_NUMBER_LIMIT saturate, so the BoundingBox line always carries a
    // number.
    double d = v;
    if (!std::isfinite(d))
        d = 0;
    if (d > PLOT_NUMBER_LIMIT)
        d = PLOT_NUMBER_LIMIT;
    if (d < -PLOT_NUMBER_LIMIT)
        d = -PLOT_NUMBER_LIMIT;
    char text[32];
    // The width of 5 pads with leading blanks, and these blanks also separate the second number
    // from the first. %.0f rounds, so 551.8 and 634.6 give "  552  635".
    std::snprintf(text, sizeof text, "%*.*f", 5, 0, d);
    return text;
}

// The file name without control characters, which would end or break the comment line.
std::string title_text(const std::string &name)
{
    std::string out;
    // Each byte is read as unsigned char, so bytes above 127 pass the test instead of turning
    // negative and being dropped. Only 0 to 31 and 127 are removed.
    for (unsigned char c : name)
        if (c >= 32 && c != 127)
            out += (char)c;
    return out;
}

float larger(float a, float b)
{
    return a > b ? a : b;
}

}  // namespace

// Writes the numbers in order, each through Format_Command_Number with a blank after it, then the
// operator. An empty list sends the operator alone, as in "rotate" with no angle.
void Send_Ps_Operator(const char *op, std::initializer_list<float> numbers)
{
    std::string line;
    for (float v : numbers) {
        line += Format_Command_Number(v);
        line += ' ';
    }
    line += op;
    Send_Plotter_Command(line);
}

void Write_Ps_Header()
{
    const Plot_Device &d = plot_device;
    // Only a destination that includes the file gets the header lines. A hard copy sent to the
    // serial line alone starts directly with Begin_Ps_Page's set-up.
    if (d.destination != PLOTTER_FILE && d.destination != PLOTTER_BOTH)
        return;
    const float fx1 = d.page_area[0], fx2 = d.page_area[1];
    const float fy1 = d.page_area[2], fy2 = d.page_area[3];
    // The upper right corner of the drawing area as the page set-up places it. Upright: fx2 of
    // the width, fy2 of the height. Turned (translate 0 792, rotate -90): the area's y fractions
    // run along the page width and its x fractions down from the top of the page.
    float right = fx2 * INCH * 8.5f, top = fy2 * INCH * 11.0f;
    // Worked example with page_area {0.1, 0.9, 0.2, 0.8}. Upright, right is 0.9 * 612 = 550.8 and
    // top is 0.8 * 792 = 633.6. Turned, right is 0.8 * 612 = 489.6 and top is 792 - 0.1 * 792 =
    // 712.8.
    if (d.rotated == 1) {
        right = larger(fy1, fy2) * PAGE_W;
        top = PAGE_H - (fx1 < fx2 ? fx1 : fx2) * PAGE_H;
    }
    send(HEADER_FIRST);
    // One point is added to each corner coordinate before box_number formats it. The upright
    // example thus gives "0 0   552  635".
    Send_Plotter_Command(std::string(HEADER_BOX) + box_number(right + 1) + box_number(top + 1));
    Send_Plotter_Command(std::string(HEADER_TITLE) + title_text(d.file_name));
    send(HEADER_CREATOR);
    send(HEADER_DATE);
}

void Begin_Ps_Page(float fx1, float fy1, int landscape)
{
    Plot_Device &d = plot_device;
    Write_Ps_Header();
    // The outer gsave wraps the page placement. The inner one at the end saves the placed state
    // with a solid dash and width 1, so a later grestore returns to these defaults without undoing
    // the placement.
    Ps_Gsave();
    // Only exactly 1 turns the page. After translate 0 792 and rotate -90, the new x axis points
    // down the page and y points right, so fx1 moves down by fx1 * 792 and fy1 right by fy1 * 612.
    // For that reason the scale factors are swapped.
    if (landscape == 1) {
        Ps_Translate(0, PAGE_H);
        Ps_Rotate(-90);
        Ps_Translate(fx1 * 11.0f * INCH, fy1 * 8.5f * INCH);
        Ps_Scale(d.scale_y, d.scale_x);
    } else {
        Ps_Translate(fx1 * 8.5f * INCH, fy1 * 11.0f * INCH);
        Ps_Scale(d.scale_x, d.scale_y);
    }
    Ps_Setdash(0);
    Ps_Setlinewidth(1);
    // These record the dash and width just sent, keeping plot_device in step with the PostScript
    // state.
    d.line_type = 0;
    d.line_width = 1;
    Ps_Gsave();
}

const char *Get_Ps_Dash_Pattern(int type)
{
    switch (type) {
    case 1: return "[1 3] 0";
    case 2: return "[1 2 4 2] 0";
    case 3: return "[6 2] 0";
    case 4: return "[1 1] 0";
    case 5: return "[2 2] 0";
    case 6: return "[4 4] 0";
    default: return "[] 0";
    }
}

const char *Get_Ps_Font_Name(int font)
{
    switch (font) {
    case 1: return "Helvetica";
    case 2: return "Times-Roman";
    case 3: return "Symbol";
    default: return "Courier";
    }
}

std::string Escape_Ps_Text(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // Only the three characters are escaped; every other byte, control bytes included, passes
    // unchanged. For example, a(b) becomes a\(b\).
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

void Offset_Ps_Label(const std::string &text)
{
    const Plot_Device &d = plot_device;
    // Both moves are fractions of the scalefont size that Draw_Ps_Label sets. With char_size 10
    // and font_factor 1.5, v_align 1 moves down 6 and v_align 2 moves down 15.
    if (d.v_align == 1)
        Ps_Rmoveto(0, -(d.font_factor / 2.5f) * d.char_size);
    else if (d.v_align == 2)
        Ps_Rmoveto(0, -d.font_factor * d.char_size);
    // Other alignments send nothing, so no number is left on the operand stack.
    if (d.h_align == 1) {
        // stringwidth leaves the width x and y on the operand stack. The shift line must come
        // right after it, because it pops y, negates x (halved for centring) and moves left by
        // that amount.
        Ps_Stringwidth(text);
        Ps_Shift_Left_Half();
    } else if (d.h_align == 2) {
        Ps_Stringwidth(text);
        Ps_Shift_Left_Full();
    }
}

void Draw_Ps_Label(const std::string &text)
{
    const Plot_Device &d = plot_device;
    Ps_Gsave();
    Ps_Findfont(Get_Ps_Font_Name(d.font));
    Ps_Scalefont(d.char_size * d.font_factor);
    Ps_Setfont();
    Ps_Moveto(d.ps_x, d.ps_y);
    // translate and rotate leave the current point where moveto put it on the page. The rmoveto
    // offsets and show that follow then run along the turned axes, so the alignment follows the
    // text direction.
    if (d.text_direction == 1) {
        Ps_Translate(d.ps_x, d.ps_y);
        Ps_Rotate(90);
    }
    Offset_Ps_Label(text);
    Ps_Show(text);
    Ps_Grestore();
}

void Ps_Rect_Path(float x1, float y1, float x2, float y2)
{
    // The rectangle is only built as a path. Painting it with stroke, fill or clip, or using it
    // otherwise, is left to the caller.
    Ps_Newpath();
    Ps_Moveto(x1, y1);
    Ps_Lineto(x1, y2);
    Ps_Lineto(x2, y2);
    Ps_Lineto(x2, y1);
    Ps_Closepath();
}

void Hatch_Ps_Area(float x1, float y1, float x2, float y2, int type, int pen)
{
    const float corners[4] = {x1, y1, x2, y2};
    const float dx = x2 - x1, dy = y2 - y1;
    // Line counts come from the sizes: a size that is not a drawable number draws nothing.
    if (!Are_Plot_Numbers_Finite(corners, 4) || std::fabs(dx) > PLOT_NUMBER_LIMIT ||
        std::fabs(dy) > PLOT_NUMBER_LIMIT)
        return;
    // t is about 0.7071, so each slanted line ends dx * t above its start.
    const float t = std::cos(0.785375f);
    Ps_Setgray(pen);
    Ps_Setdash(0);
    // Ps_Setlinewidth divides by 5, so types 4 and 5 draw at width 1 and the others at 0.2.
    Ps_Setlinewidth(type == 4 || type == 5 ? 5 : 1);
    auto line = [](float ax, float ay, float bx, float by) {
        Ps_Moveto(ax, ay);
        Ps_Lineto(bx, by);
    };
    auto horizontal = [&]() {
        // There are n + 1 lines, 4 apart, starting 4 above y1. With dy = 10, n is 2 and the lines
        // lie at y1 + 4, y1 + 8 and y1 + 12.
        const int n = (int)std::floor(dy / 4);
        for (int i = 0; i <= n; ++i)
            line(x1, y1 + 4.0f * (i + 1), x2, y1 + 4.0f * (i + 1));
    };
    auto slanted = [&](bool rising) {
        // The starts step by 6 from y1 - dx + 6. With dx = 12 and dy = 6, n is 3 and the starts
        // are y1 - 6, y1, y1 + 6 and y1 + 12.
        const int n = (int)std::floor((dx + dy) / 6);
        for (int i = 0; i <= n; ++i) {
            const float y = y1 - dx + 6.0f * (i + 1);
            if (rising)
                line(x1, y, x2, y + dx * t);
            else
                line(x2, y, x1, y + dx * t);
        }
    };
    switch (type) {
    // Type 1 fills whatever path is current; none is built here.
    case 1: Ps_Fill(); break;
    case 2: horizontal(); break;
    case 3:
    case 4: slanted(true); break;
    case 5:
    case 6: slanted(false); break;
    case 7: {
        horizontal();
        const int n = (int)std::floor(dx / 4);
        for (int i = 0; i <= n; ++i)
            line(x1 + 4.0f * (i + 1), y1, x1 + 4.0f * (i + 1), y2);
        break;
    }
    case 8:
        slanted(true);
        slanted(false);
        break;
    case 9: {
        // Dash type 5 with one line per unit of dy. Every other line starts 2 units further right,
        // so neighbouring rows of dashes are offset.
        Ps_Setdash(5);
        const int n = (int)std::floor(dy);
        for (int i = 0; i <= n; ++i)
            line(i % 2 == 0 ? x1 : x1 + 2, y1 + i + 1, x2, y1 + i + 1);
        break;
    }
    default: break;
    }
}

void Query_Ps_Printer(std::string *reply)
{
    // The reply is read from serial port 0, whatever port plot_device holds.
    send(PRINTER_QUERY);
    int status = 0;
    Receive_Com(0, reply, &status);
}

void Ps_Newpath()
{
    send("newpath");
}
void Ps_Moveto(float x, float y)
{
    Send_Ps_Operator("moveto", {x, y});
}
void Ps_Lineto(float x, float y)
{
    Send_Ps_Operator("lineto", {x, y});
}
void Ps_Rmoveto(float dx, float dy)
{
    Send_Ps_Operator("rmoveto", {dx, dy});
}
void Ps_Rlineto(float dx, float dy)
{
    Send_Ps_Operator("rlineto", {dx, dy});
}
void Ps_Arc(float x, float y, float r, float a1, float a2)
{
    Send_Ps_Operator("arc", {x, y, r, a1, a2});
}
void Ps_Closepath()
{
    send("closepath");
}
void Ps_Stroke()
{
    send("stroke");
}
void Ps_Fill()
{
    send("fill");
}
void Ps_Clip()
{
    send("clip");
}
void Ps_Initclip()
{
    send("initclip");
}
void Ps_Gsave()
{
    send("gsave");
    // The count lets Ps_Grestore refuse a grestore that has no matching gsave.
    ++plot_device.gsave_depth;
}
void Ps_Grestore()
{
    if (plot_device.gsave_depth <= 0)
        return;
    send("grestore");
    --plot_device.gsave_depth;
}
void Ps_Translate(float x, float y)
{
    Send_Ps_Operator("translate", {x, y});
}
void Ps_Scale(float sx, float sy)
{
    Send_Ps_Operator("scale", {sx, sy});
}
void Ps_Rotate(float a)
{
    Send_Ps_Operator("rotate", {a});
}
void Ps_Setlinewidth(float width)
{
    // Widths are given in fifths: 1 writes 0.2 and 5 writes 1.
    Send_Ps_Operator("setlinewidth", {width / 5.0f});
}
void Ps_Setdash(int type)
{
    Send_Plotter_Command(std::string(Get_Ps_Dash_Pattern(type)) + " setdash");
}
void Ps_Setgray(int pen)
{
    // Pen 0 gives 1 (white), pen 15 gives 0 (black), and pen 7 gives 8/15, about 0.53.
    Send_Ps_Operator("setgray", {(15.0f - (float)pen) / 15.0f});
}
void Ps_Findfont(const char *name)
{
    Send_Plotter_Command(std::string("/") + name + " findfont");
}
void Ps_Scalefont(float size)
{
    Send_Ps_Operator("scalefont", {size});
}
void Ps_Setfont()
{
    send("setfont");
}
void Ps_Stringwidth(const std::string &text)
{
    Send_Plotter_Command("(" + Escape_Ps_Text(text) + ")stringwidth");
}
void Ps_Shift_Left_Half()
{
    // This pops the stringwidth y, halves and negates the x, and moves by it.
    send("pop 2 div neg 0 rmoveto");
}
void Ps_Shift_Left_Full()
{
    send("pop neg 0 rmoveto");
}
void Ps_Show(const std::string &text)
{
    Send_Plotter_Command("(" + Escape_Ps_Text(text) + ") show");
}
void Ps_Showpage()
{
    send("showpage");
}
void Ps_Initgraphics()
{
    send("initgraphics");
}
