// Test support for the plot routines: a plotter device that records what the drawing layer hands
// it (plot coordinates unrounded, texts with the point they stand at, alignments, colours), to
// read the exact numbers of a drawing beside the screen's pixels.
//
// Header only. Register with start_recording (the hard copy goes on beside the screen, whose pie
// slices are then drawn round); stop_recording empties the plotter slot again, as it starts.
#ifndef ZOBE_TESTS_GFX_RECORDER_H
#define ZOBE_TESTS_GFX_RECORDER_H

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/draw_state.h"

namespace zobe_test {

struct Recorded {
    std::string what;  // "move", "line", "rect", "pie", "text", "align", "colour"
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    std::string text;
};

inline std::vector<Recorded> &recorded()
{
    static std::vector<Recorded> calls;
    return calls;
}

// The last point a move or line went to, in plot coordinates.
inline float &recorded_x()
{
    static float x = 0;
    return x;
}
inline float &recorded_y()
{
    static float y = 0;
    return y;
}

inline void record_call(const char *what, float a = 0, float b = 0, float c = 0, float d = 0,
                        float e = 0, const std::string &text = "")
{
    recorded().push_back(Recorded{what, a, b, c, d, e, text});
}

inline void record_step(const char *what, const Device_Step *s)
{
    if (s->relative) {
        recorded_x() += s->x_plot;
        recorded_y() += s->y_plot;
    } else {
        recorded_x() = s->x_plot;
        recorded_y() = s->y_plot;
    }
    record_call(what, recorded_x(), recorded_y());
}

inline Draw_Device make_recorder()
{
    Draw_Device d{};
    d.name = "recorder";
    d.set_colour = [](int c) { record_call("colour", (float)c); };
    d.set_text_align = [](int h, int v) { record_call("align", (float)h, (float)v); };
    d.move = [](const Device_Step *s) { record_step("move", s); };
    d.line = [](const Device_Step *s) { record_step("line", s); };
    d.fill_rect = [](float x0, float y0, float x1, float y1) {
        record_call("rect", x0, y0, x1, y1);
    };
    d.pie = [](float x, float y, float start, float end, float radius, float) {
        record_call("pie", x, y, start, end, radius);
    };
    d.text = [](const char *t) { record_call("text", recorded_x(), recorded_y(), 0, 0, 0, t); };
    return d;
}

inline const Draw_Device &recorder_device()
{
    static const Draw_Device d = make_recorder();
    return d;
}

inline void start_recording()
{
    recorded().clear();
    Register_Plot_Device(&recorder_device());
    Enable_Hardcopy();
}

inline void stop_recording()
{
    drawing_state.hardcopy_on = 0;
    Register_Plot_Device(nullptr);
}

// The recorded calls of one kind.
inline std::vector<Recorded> recorded_of(const std::string &what)
{
    std::vector<Recorded> out;
    for (const Recorded &r : recorded())
        if (r.what == what)
            out.push_back(r);
    return out;
}

}  // namespace zobe_test

#endif
