// The kit's event queue: what the window's input brings (backend_sdl pushes it), taken by the
// event wait (event_wait.cpp) and by the console's key poll, and the mouse position of the last
// event.
//
// Owns the queue record below. Nothing fails: a full queue drops its oldest event, and a run
// of motions keeps only the latest.
#include <deque>

#include "graphics/kit/kit_internal.h"

namespace {

enum { MAX_QUEUED_EVENTS = 1024 };

struct Kit_Event_Queue {
    std::deque<GrMouseEvent> queue;
    int mouse_x = 0, mouse_y = 0;
};
Kit_Event_Queue events;

}  // namespace

void Clear_Kit_Events()
{
    events.queue.clear();
}

void Reset_Kit_Events()
{
    events.queue.clear();
    events.mouse_x = events.mouse_y = 0;
}

int Take_Kit_Key()
{
    for (auto it = events.queue.begin(); it != events.queue.end(); ++it) {
        if (it->flags & GR_EV_KEY) {
            int key = it->key;
            events.queue.erase(it);
            return key;
        }
    }
    return KIT_KEY_ABSENT;
}

int Pop_Kit_Event(GrMouseEvent *event)
{
    if (events.queue.empty())
        return 0;
    *event = events.queue.front();
    events.queue.pop_front();
    return 1;
}

void Get_Kit_Mouse(int *x, int *y)
{
    *x = events.mouse_x;
    *y = events.mouse_y;
}

void Set_Kit_Mouse(int x, int y)
{
    events.mouse_x = x;
    events.mouse_y = y;
}

void Push_Kit_Event(const GrMouseEvent &event)
{
    GrMouseEvent ev = event;
    ev.time = Get_Kit_Time_Ms();
    events.mouse_x = ev.x;
    events.mouse_y = ev.y;
    // consecutive motions collapse into the latest one
    if (ev.flags == GR_EV_MOTION && !events.queue.empty() &&
        events.queue.back().flags == GR_EV_MOTION) {
        events.queue.back() = ev;
        return;
    }
    if (events.queue.size() >= MAX_QUEUED_EVENTS)
        events.queue.pop_front();
    events.queue.push_back(ev);
}
