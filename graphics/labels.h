// Number labels: the plotting library's one number-to-text routine, and labels with their
// longer tick marks beside the ticks of the current window's axes (linear axes every n ticks
// from the crossing, logarithmic axes at the decade boundaries, caller's category texts).
//
// Owns `x_label_text` and `y_label_text` (LABEL_TEXT_SIZE characters each, the last number
// label of each axis). Draws through the drawing layer in the current window's whole-window
// world. Label k lies at start + k * spacing, formed in double precision.
// Failure: nothing is reported. Labels outside the plot area are skipped with their ticks; a
// spacing that is not positive or too fine (axes.h, MAX_AXIS_MARKS) draws no labels; a text
// longer than LABEL_TEXT_SIZE - 1 characters first loses decimals, then takes the "%g" form.
#ifndef ZOBE_GRAPHICS_LABELS_H
#define ZOBE_GRAPHICS_LABELS_H

enum { LABEL_TEXT_SIZE = 32, CATEGORY_LABEL_SIZE = 80 };

extern char x_label_text[LABEL_TEXT_SIZE];
extern char y_label_text[LABEL_TEXT_SIZE];

// The label text of value into text, which holds LABEL_TEXT_SIZE characters. lo and hi are the
// ends of the range shown and step the distance that sets the decimals; a nonzero log_form
// bases magnitude and decimals on the value alone. Ranges reaching a million or a billion
// count in "M" or "B".
void Format_Tick_Label(float value, float lo, float hi, float step, int log_form, char *text);

// Text at an x-axis position with a tick twice as long as a plain one; nothing outside the
// plot area. above nonzero: tick up, text above.
void Draw_X_Tick_Label(float x, float y, const char *text, int above);
// The same at a y-axis position; right nonzero: tick and text to the right.
void Draw_Y_Tick_Label(float x, float y, const char *text, int right);
void Draw_X_Value_Label(float x, float y, float value, int log_form, int above);
void Draw_Y_Value_Label(float x, float y, float value, int log_form, int right);

void Draw_Lin_X_Labels(int ticks_per_label, int above);
void Draw_Lin_Y_Labels(int ticks_per_label, int right);
void Draw_Log_X_Labels(int above);
void Draw_Log_Y_Labels(int right);
// Entry points: set the world and alignment of their side, leave the alignment at (0, 1).
void Draw_X_Number_Labels(int ticks_per_label, int above);
void Draw_Y_Number_Labels(int ticks_per_label, int right);
// count category texts of CATEGORY_LABEL_SIZE-character slots, one every ticks_per_label ticks
// from the plot area's lower edge.
void Draw_X_Text_Labels(int ticks_per_label, const char labels[][CATEGORY_LABEL_SIZE], int count,
                        int above);
void Draw_Y_Text_Labels(int ticks_per_label, const char labels[][CATEGORY_LABEL_SIZE], int count,
                        int right);

#endif
