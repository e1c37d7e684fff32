// Flowing legends of the current window: labelled samples of colours and line styles, fill
// patterns or marker symbols, in rows across the whole window, and the legend of a set of level
// values (the contour legend, contours.h, is one).
//
// They draw through the drawing layer (marker samples on the screen only). Owns nothing. Labels
// come in slots of LEGEND_LABEL_SIZE characters (read up to the slot's end when a text fills it).
// Positions are on the 0 ... 1000 scale of the current viewport, in cells of 8 pixels of the
// window's outer rectangle; items start a new row, 2 cells lower, when the next would end
// beyond 980.
// Failure: a count below 1, or a window less than 8 pixels wide or high (no cell fits), draws
// nothing. The level legend's label block that cannot be had prints "OUT OF MEMORY\n" on
// standard output and ends the program with status 1.
#ifndef ZOBE_GRAPHICS_LEGENDS_H
#define ZOBE_GRAPHICS_LEGENDS_H

enum { LEGEND_LABEL_SIZE = 80 };

// Legend kinds: line samples in dash style styles[i], filled boxes in fill pattern styles[i],
// and from LEGEND_MARKERS on the marker symbol of type kind - LEGEND_MARKERS (curves.h).
enum { LEGEND_LINES = 0, LEGEND_BOXES = 1, LEGEND_MARKERS = 2 };

// n items, each a sample in colours[i] and its label. colours and styles hold n entries. Ends
// with the window's outer world over the current viewport, text alignment (0, 1), and the colour
// (and for lines the dash style) of the last item.
void Draw_Legend(const char labels[][LEGEND_LABEL_SIZE], const int *colours, const int *styles,
                 int n, int kind);
// Draw_Legend with the n levels as labels, each formatted by Format_Tick_Label against the
// range of all n levels.
void Draw_Level_Legend(const float *levels, const int *colours, const int *styles, int n, int kind);

#endif
