// The graphics screen: starting and ending the graphics mode, switching to graphics with the
// page-layout presets of windows 0 ... 10, back to text, and text placed at window positions,
// world points and the fixed label places.
//
// Owns `pie_aspect`. Reports nothing; a mode that cannot be set ends the program in the kit.
// The screen's own services pass the programs' calls on to the kit unchanged.
// Every label operation leaves the text alignment at (0, 1).
#include "graphics/screen.h"

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"

float pie_aspect = 0.0f;

namespace {

constexpr float DEFAULT_MARGIN = 0.166f;

// A page-layout preset: corners as fractions of the screen (y from the top) and the margins
// in the argument order of Set_Margins (left, top, right, bottom).
struct Preset {
    float x0, y0, x1, y1;
    float left, top, right, bottom;
};

const Preset PRESETS[PRESET_WINDOWS] = {
    {0.1f, 0.1f, 0.9f, 0.9f, 0.17f, 0.12f, 0.05f, 0.12f},        // 0 centre
    {0.1f, 0.1f, 0.9f, 0.9f, 0.17f, 0.12f, 0.05f, 0.12f},        // 1 centre
    {0.01f, 0.01f, 0.99f, 0.99f, 0.17f, 0.12f, 0.05f, 0.12f},    // 2 full screen
    {0.01f, 0.01f, 0.99f, 0.49f, 0.17f, 0.14f, 0.05f, 0.17f},    // 3 upper half
    {0.01f, 0.501f, 0.99f, 0.99f, 0.17f, 0.14f, 0.05f, 0.17f},   // 4 lower half
    {0.01f, 0.01f, 0.49f, 0.99f, 0.21f, 0.14f, 0.06f, 0.14f},    // 5 left half
    {0.501f, 0.01f, 0.99f, 0.99f, 0.21f, 0.14f, 0.06f, 0.14f},   // 6 right half
    {0.001f, 0.01f, 0.49f, 0.49f, 0.21f, 0.18f, 0.06f, 0.18f},   // 7 upper left quarter
    {0.501f, 0.01f, 0.99f, 0.49f, 0.21f, 0.18f, 0.06f, 0.18f},   // 8 upper right quarter
    {0.01f, 0.501f, 0.49f, 0.99f, 0.21f, 0.18f, 0.06f, 0.18f},   // 9 lower left quarter
    {0.501f, 0.501f, 0.99f, 0.99f, 0.21f, 0.18f, 0.06f, 0.18f},  // 10 lower right quarter
};

// The presets are defined in groups, each group's margins set after its definitions, so every
// outer world is derived with the default margins (as the next range setting will redo).
const int PRESET_GROUPS[][2] = {{0, 2}, {3, 4}, {5, 6}, {7, 10}};

// Place and alignment of each label kind on the 0 ... 1000 window scale.
struct Label_Place {
    float x, y;
    int horizontal, vertical, direction;
};
const Label_Place LABEL_PLACES[] = {
    {500.0f, 15.0f, 1, 0, 0},   // x title below
    {35.0f, 500.0f, 1, 1, 1},   // y title left
    {500.0f, 980.0f, 1, 2, 0},  // window title
    {500.0f, 900.0f, 1, 0, 0},  // x title above
    {960.0f, 500.0f, 1, 1, 1},  // y title right
};
const int LABEL_KINDS = static_cast<int>(sizeof LABEL_PLACES / sizeof LABEL_PLACES[0]);

// The plotter while it draws, else nullptr.
const Draw_Device *plotter_on()
{
    return drawing_state.hardcopy_on ? Get_Plot_Device() : nullptr;
}

// Holds the registered plotter's output (held 1) or lets it go again (0), whatever the
// switches hold.
void hold_plotter(int held)
{
    const Draw_Device *plotter = Get_Plot_Device();
    if (plotter && plotter->hold)
        plotter->hold(held);
}

}  // namespace

void Init_Graphics(int mode, const char *)
{
    Drawing_State &s = drawing_state;
    // The mode is the kit's, not a drawing: it is set even while only a hard copy is drawn.
    Get_Screen_Device()->begin(mode);
    s.viewport_width = GrMaxX();
    s.viewport_height = GrMaxY();
    s.fill_bitmap = GrPattern{0, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 0};
    s.font_header = GrDefaultFont()->h;
    const Draw_Device *plotter = plotter_on();
    if (plotter && plotter->begin)
        plotter->begin(mode);
    Set_Text_Align(0, 1);
    Set_Text_Style(0, 0, 10, 10);
}

void Close_Graphics_Device()
{
    Get_Screen_Device()->end();
    const Draw_Device *plotter = plotter_on();
    if (plotter && plotter->end)
        plotter->end();
}

void Open_Graphics(int mode, const char *font_spec, int output)
{
    const bool hardcopy_was_on = Is_Hardcopy_On() != 0;
    switch (output) {
    case 0:
        Enable_Screen();
        if (hardcopy_was_on)
            Disable_Hardcopy();
        break;
    case 1:
        Disable_Screen();
        Enable_Hardcopy();
        break;
    case 2:
        Enable_Screen();
        Enable_Hardcopy();
        break;
    default: break;
    }
    for (Window_Record &w : window_table)
        for (float &m : w.margin)
            m = DEFAULT_MARGIN;
    Init_Graphics(mode, font_spec);
    // The set-up below is not meant for a hard copy that was already running.
    if (hardcopy_was_on)
        Disable_Hardcopy();

    int width = 0, height = 0;
    Get_Device_Size(&width, &height);
    pie_aspect = (Is_Screen_On() == 1 && width > 0)
                     ? static_cast<float>(height) * 1.5f / static_cast<float>(width)
                     : 1.0f;
    // The page layout below is the screen's set-up: none of it reaches the plotter's page.
    hold_plotter(1);

    for (Window_Record &w : window_table) {
        w.clickable = 0;
        for (int32_t &id : w.region_id)
            id = -1;
    }
    for (const auto &group : PRESET_GROUPS) {
        for (int i = group[0]; i <= group[1]; ++i)
            Define_Window_Frac(PRESETS[i].x0, PRESETS[i].y0, PRESETS[i].x1, PRESETS[i].y1, i);
        for (int i = group[0]; i <= group[1]; ++i)
            Set_Margins(i, PRESETS[i].left, PRESETS[i].top, PRESETS[i].right, PRESETS[i].bottom);
    }
    // Window 10, defined last, is current.
    Set_Window_World(0.0f, 0.0f, 100.0f, 100.0f);

    hold_plotter(0);
    if (hardcopy_was_on)
        Enable_Hardcopy();
}

void Close_Graphics()
{
    Close_Graphics_Device();
    if (Is_Hardcopy_On())
        Disable_Hardcopy();
}

void Enable_Click(int window)
{
    if (Is_Window_Number(window))
        window_table[window].clickable = 1;
}

int Get_Output_Mode()
{
    return 0;
}

void Draw_Text_At_Window(float x, float y, const char *text, int horizontal, int vertical)
{
    Set_World(0.0f, 0.0f, 1000.0f, 1000.0f);
    Set_Text_Align(horizontal, vertical);
    Move_To_World(x, y);
    Draw_Text(text);
    Apply_Window_World();
    Set_Text_Align(0, 1);
}

void Draw_Text_At_World(float x, float y, const char *text, int horizontal, int vertical)
{
    const Window_Record &w = Get_Current_Window();
    float range[4] = {w.inner_world[0], w.inner_world[1], w.inner_world[2], w.inner_world[3]};
    if (w.x_log) {
        range[0] = Compute_Safe_Log10(range[0]);
        range[2] = Compute_Safe_Log10(range[2]);
        x = Compute_Safe_Log10(x);
    }
    if (w.y_log) {
        range[1] = Compute_Safe_Log10(range[1]);
        range[3] = Compute_Safe_Log10(range[3]);
        y = Compute_Safe_Log10(y);
    }
    Select_Inner_Viewport(current_window);
    Set_World(range[0], range[1], range[2], range[3]);
    Set_Text_Align(horizontal, vertical);
    Move_To_World(x, y);
    Draw_Text(text);
    Set_Text_Align(0, 1);
    Select_Outer_Window(current_window);
}

void Draw_Window_Label(const char *text, int kind)
{
    if (kind < 0 || kind >= LABEL_KINDS)
        return;
    int font = 0, direction = 0, size = 0, hardcopy_size = 0;
    Get_Text_Style(&font, &direction, &size, &hardcopy_size);
    const Label_Place &place = LABEL_PLACES[kind];
    Set_Text_Style(font, place.direction, size, hardcopy_size);
    Draw_Text_At_Window(place.x, place.y, text, place.horizontal, place.vertical);
    Set_Text_Style(font, direction, size, hardcopy_size);
}

void Draw_X_Title(const char *text, int top)
{
    Draw_Window_Label(text, top != 0 ? LABEL_X_ABOVE : LABEL_X_BELOW);
}

void Draw_Y_Title(const char *text, int right)
{
    Draw_Window_Label(text, right != 0 ? LABEL_Y_RIGHT : LABEL_Y_LEFT);
}

void Draw_Window_Title(const char *text)
{
    Draw_Window_Label(text, LABEL_TITLE);
}

void Switch_To_Graphics_Mode()
{
    GrSetMode(GR_default_graphics);
}

void Switch_To_Text_Mode()
{
    GrSetMode(GR_default_text);
}

int Get_Screen_Max_X()
{
    return GrMaxX();
}

int Get_Screen_Max_Y()
{
    return GrMaxY();
}

void Reset_Screen_Clip()
{
    GrResetClipBox();
}

int Is_Screen_In_Window()
{
    return Is_Screen_Shown();
}

int Wait_To_Look_At_Screen(int ring)
{
    return Wait_For_Look(ring);
}

void Snapshot_Changed_Screen()
{
    Take_Kit_Snapshot(0);
}

Screen_Event Wait_For_Screen_Event()
{
    GrMouseEvent event;
    GrMouseGetEventT(GR_EV_ANY, &event, -1);
    Screen_Event e;
    e.is_key = (event.flags & GR_EV_KEY) ? 1 : 0;
    e.key = event.key;
    e.x_px = event.x;
    e.y_px = event.y;
    e.button_down = (event.flags & GR_EV_BUTTON_DOWN) ? 1 : 0;
    return e;
}
