// The model-map window of the screens of ZOBE_M and ZOBE_A.
#include "programs/common/maps_window.h"

#include <string>

#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/windows.h"

namespace {

const char MAPS_WINDOW_TITLE[] = "Prototype Maps: %s";
// Model_Palette's cells.
enum { COLOUR_PLOT = 0, COLOUR_FILL = 2, COLOUR_BORDER = 4, COLOUR_TEXT = 15 };
const float MARGIN = 0.05f;

}  // namespace

void Draw_Maps_Window(int window, const char *list_name)
{
    Select_Window(window);
    Set_Background(COLOUR_FILL);
    Fill_Viewport(COLOUR_FILL);
    // The margins are set before the plot area is filled and stay 0.05 all round, as the header
    // promises, for the caller's rows of maps.
    Set_Margins(window, MARGIN, MARGIN, MARGIN, MARGIN);
    Fill_Plot_Area(COLOUR_PLOT);
    Draw_Window_Border(COLOUR_BORDER);
    std::string title(MAPS_WINDOW_TITLE);
    // The list name is spliced in where "%s" stands instead of being passed through a format, so
    // any percent signs in the name are shown as they are.
    title.replace(title.find("%s"), 2, list_name);
    Set_Colour(COLOUR_TEXT);
    Draw_Window_Title(title.c_str());
}
