// ZOBE_A's arrangement screen: layout, palette and every drawing of the graphics screen.
//
// Owns the screen's texts; reads arrange_state and draws only through the graphics library.
#include "programs/arrange/arrange_screen.h"

#include "graphics/curves.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/topomap.h"
#include "graphics/windows.h"
#include "programs/arrange/arrange_state.h"
#include "programs/arrange/templates.h"
#include "programs/common/about_panel.h"
#include "programs/common/maps_window.h"
#include "programs/common/model_palette.h"

namespace {

const char RUNS_BAR_TEXT[] = "Runs done";
const char ABOUT_VERSION[] = "Model map arrangement module              V1.0 ";
const char ABOUT_CREDITS[] = "One common order for the model maps of a study";

// Window numbers shared by Define_Window_Frac and every Select_Window and Set_Margins call below,
// so a change here must stay the same in each.
enum { WINDOW_TEMPLATES = 1, WINDOW_RUNS_BAR = 4, WINDOW_ABOUT = 6 };
enum {
    COLOUR_PLOT = 0,
    COLOUR_FILL = 2,
    COLOUR_DONE = 3,
    COLOUR_BORDER = 4,
    COLOUR_TODO = 10,
    COLOUR_TEXT = 15
};
const int SOLID = 1;
const float MAP_VALUE_STEP = 0.05f;

// One bar from the bottom of the run bar's plot area.
void draw_run_bar(float height, int colour)
{
    // A single bar at x 0; with the run bar's world set to 0 ... 1, height is the filled fraction
    // of the plot area.
    float x = 0.0f;
    Select_Window(WINDOW_RUNS_BAR);
    Plot_Bars(&x, &height, 1, 1.0f, colour, SOLID, 0, 1);
}

void draw_run_bar_window()
{
    Select_Window(WINDOW_RUNS_BAR);
    Fill_Viewport(COLOUR_FILL);
    Set_Background(COLOUR_FILL);
    Draw_Window_Border(COLOUR_BORDER);
    // The margins are set before the world, so the 0 ... 1 world spans only the plot area inside
    // them.
    Set_Margins(WINDOW_RUNS_BAR, 0.2f, 0.1f, 0.2f, 0.1f);
    Set_Window_World(0, 0, 1, 1);
    Set_Colour(COLOUR_TEXT);
    Draw_Text_At_Window(500, 950, RUNS_BAR_TEXT, 1, 1);
}

}  // namespace

void Init_Arrange_Screen(int n_colours)
{
    Open_Graphics(18, "*.fon", 0);
    Load_Palette(Model_Palette, n_colours);
    Define_Window_Frac(0, 0, 0.695f, 0.795f, WINDOW_TEMPLATES);
    Define_Window_Frac(0.7f, 0, 1, 1, WINDOW_RUNS_BAR);
    Define_Window_Frac(0, 0.8f, 0.695f, 1, WINDOW_ABOUT);
    Draw_Maps_Window(WINDOW_TEMPLATES, arrange_state.list_name.c_str());
    draw_run_bar_window();
    Draw_About_Panel(WINDOW_ABOUT, ABOUT_VERSION, ABOUT_CREDITS);
}

void Draw_Run_Bar_Background()
{
    // Full height in COLOUR_TODO clears the bar; the COLOUR_DONE bars of Draw_Run_Progress are
    // drawn over it.
    draw_run_bar(1.0f, COLOUR_TODO);
}

void Draw_Run_Progress(int failed_starts)
{
    // The bar reaches full height when failed_starts is TEMPLATE_FAILED_STARTS - 1; failed_starts
    // 0 draws 1 / TEMPLATE_FAILED_STARTS.
    draw_run_bar((float)(failed_starts + 1) / (float)TEMPLATE_FAILED_STARTS, COLOUR_DONE);
}

void Draw_Template_Row(const float *templates, int n)
{
    const int nmax = arrange_state.nmax;
    const int ch = arrange_state.montage.channels;
    const float w = 0.9f / (float)nmax;
    Select_Window(WINDOW_TEMPLATES);
    for (int k = 0; k < n; ++k) {
        // Row n and column k each get a cell of width w less 0.02, as fractions of the window:
        // with nmax 4 (w 0.225), n 3 and k 1, the margins are 0.285, 0.285, 0.51 and 0.51.
        Set_Margins(WINDOW_TEMPLATES, k * w + 0.06f, (n - 2) * w + 0.06f,
                    (nmax - k - 1) * w + 0.06f, (nmax - n + 1) * w + 0.06f);
        Draw_Map_In_Window(templates + (size_t)k * ch, arrange_state.montage, MAP_VALUE_STEP,
                           COLOUR_PLOT, Model_Palette);
    }
}

void End_Arrange_Screen()
{
    // The screen is left up before it closes, so the last templates drawn can still be seen.
    Wait_To_Look_At_Screen(1);
    Close_Graphics();
}
