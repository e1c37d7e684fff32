// The about panel of the screens of ZOBE_M and ZOBE_A.
#include "programs/common/about_panel.h"

#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"

namespace {

const char ABOUT_TITLE_LINE[] = "          Microstate analysis suite";  // room for the title word
const char ABOUT_TITLE_WORD[] = "ZOBE";
// Model_Palette's cells.
enum { COLOUR_FILL = 2, COLOUR_BORDER = 4, COLOUR_TEXT = 15 };

}  // namespace

void Draw_About_Panel(int window, const char *version, const char *credits)
{
    Select_Window(window);
    Fill_Viewport(COLOUR_FILL);
    Set_Background(COLOUR_FILL);
    Draw_Window_Border(COLOUR_BORDER);
    Set_Colour(COLOUR_TEXT);
    Draw_Text_At_Window(50, 750, ABOUT_TITLE_LINE, 0, 0);
    Set_Text_Style(1, 0, 16, 16);
    Draw_Text_At_Window(50, 750, ABOUT_TITLE_WORD, 0, 0);
    Set_Text_Style(1, 0, 8, 8);
    Draw_Text_At_Window(50, 730, version, 0, 2);
    Draw_Text_At_Window(50, 450, credits, 0, 0);
}
