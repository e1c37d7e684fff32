// The sdl driver: the framebuffer shown in an SDL2 window, scaled by a whole factor when the
// desktop has room, presented and pumped only when the session asks (on its timer, at key
// polls and event waits), never per pixel.
//
// Owns the window, renderer and texture. Input goes to the kit's event queue: keys as ASCII or
// GR_EXTENDED_KEY + scan code (kit_internal.h), mouse positions in framebuffer pixels; closing the
// window is Escape.
// Opening reports SDL's reason on failure; nothing else fails.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/kit/kit_internal.h"

namespace {

const char *const WINDOW_TITLE = "zobe";

struct Sdl_State {
    bool video_started = false;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0;
    int buttons = 0;
    int mouse_x = 0, mouse_y = 0;  // framebuffer pixel of the last mouse event
    std::vector<unsigned char> rgb;
};
Sdl_State sdl;

int whole_scale(int width, int height)
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0)
        return 1;
    int sx = (r.w * 9 / 10) / std::max(width, 1), sy = (r.h * 9 / 10) / std::max(height, 1);
    return std::max(1, std::min(sx, sy));
}

void destroy_window()
{
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer)
        SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window)
        SDL_DestroyWindow(sdl.window);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
}

void close_window();

int open_window(int width, int height, std::string *reason)
{
    if (sdl.window && sdl.width == width && sdl.height == height) {
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
        return KIT_OK;
    }
    destroy_window();
    if (!sdl.video_started) {
        // the console layer keeps its own handling of Ctrl-C and friends
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Only the display the environment names is tried (SDL_VIDEODRIVER still wins): probing
        // the others when it is unreachable only prints their complaints.
        const char *x11 = SDL_getenv("DISPLAY");
        const char *wayland = SDL_getenv("WAYLAND_DISPLAY");
        const bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
        if (has_x11 != has_wayland)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, has_x11 ? "x11" : "wayland");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *reason = SDL_GetError();
            SDL_Quit();  // what a failed start took (its D-Bus connection) goes back
            return KIT_CANNOT_OPEN;
        }
        sdl.video_started = true;
        // SDL falls back to windowless drivers when the display is unreachable; a window
        // nobody can see would wait for input forever, so that counts as failure unless the
        // user chose the driver
        const char *driver = SDL_GetCurrentVideoDriver();
        std::string name = driver ? driver : "";
        if (!SDL_getenv("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy")) {
            *reason = "no display reachable (SDL video driver " + name + ")";
            close_window();
            return KIT_CANNOT_OPEN;
        }
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    int scale = whole_scale(width, height);
    sdl.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width * scale, height * scale, SDL_WINDOW_SHOWN);
    if (sdl.window)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (sdl.window && !sdl.renderer)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer) {
        SDL_RenderSetLogicalSize(sdl.renderer, width, height);
        SDL_RenderSetIntegerScale(sdl.renderer, SDL_TRUE);
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB24,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    if (!sdl.texture) {
        *reason = SDL_GetError();
        destroy_window();
        return KIT_CANNOT_OPEN;
    }
    sdl.width = width;
    sdl.height = height;
    SDL_StartTextInput();
    return KIT_OK;
}

void hide_window()
{
    if (sdl.window)
        SDL_HideWindow(sdl.window);
}

void close_window()
{
    destroy_window();
    if (sdl.video_started)
        SDL_Quit();  // the kit is the only SDL user
    sdl.video_started = false;
}

void present()
{
    if (!sdl.texture)
        return;
    Convert_Screen_To_Rgb(&sdl.rgb);
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.rgb.data(), sdl.width * 3);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

// Keys that arrive as key presses rather than text: their DOS codes, or -1.
int special_key(const SDL_Keysym &k)
{
    switch (k.sym) {
    case SDLK_ESCAPE: return KIT_KEY_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KIT_KEY_ENTER;
    case SDLK_BACKSPACE: return KIT_KEY_BACKSPACE;
    case SDLK_TAB: return KIT_KEY_TAB;
    case SDLK_HOME: return GR_EXTENDED_KEY + KIT_SCAN_HOME;
    case SDLK_UP: return GR_EXTENDED_KEY + KIT_SCAN_UP;
    case SDLK_PAGEUP: return GR_EXTENDED_KEY + KIT_SCAN_PAGE_UP;
    case SDLK_LEFT: return GR_EXTENDED_KEY + KIT_SCAN_LEFT;
    case SDLK_RIGHT: return GR_EXTENDED_KEY + KIT_SCAN_RIGHT;
    case SDLK_END: return GR_EXTENDED_KEY + KIT_SCAN_END;
    case SDLK_DOWN: return GR_EXTENDED_KEY + KIT_SCAN_DOWN;
    case SDLK_PAGEDOWN: return GR_EXTENDED_KEY + KIT_SCAN_PAGE_DOWN;
    case SDLK_INSERT: return GR_EXTENDED_KEY + KIT_SCAN_INSERT;
    case SDLK_DELETE: return GR_EXTENDED_KEY + KIT_SCAN_DELETE;
    default: break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10)
        return GR_EXTENDED_KEY + KIT_SCAN_F1 + (k.sym - SDLK_F1);
    if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z)
        return KIT_KEY_CTRL_A + (k.sym - SDLK_a);
    return -1;
}

int keyboard_state(Uint16 mod)
{
    return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 4 : 0) | ((mod & KMOD_ALT) ? 8 : 0);
}

void push_key(int code, int kbstat)
{
    GrMouseEvent ev = GrMouseEvent();
    ev.flags = GR_EV_KEY;
    ev.key = code;
    ev.kbstat = kbstat;
    ev.buttons = sdl.buttons;
    ev.x = sdl.mouse_x;
    ev.y = sdl.mouse_y;
    Push_Kit_Event(ev);
}

void push_mouse(int flags, int x, int y)
{
    GrMouseEvent ev = GrMouseEvent();
    ev.flags = flags;
    // the renderer's logical size has already mapped window pixels to framebuffer pixels
    ev.x = sdl.mouse_x = std::min(std::max(x, 0), sdl.width - 1);
    ev.y = sdl.mouse_y = std::min(std::max(y, 0), sdl.height - 1);
    ev.buttons = sdl.buttons;
    ev.kbstat = keyboard_state(SDL_GetModState());
    Push_Kit_Event(ev);
}

void handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT: push_key(KIT_KEY_ESCAPE, 0); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            push_key(KIT_KEY_ESCAPE, 0);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            kit_screen.unpresented = true;
        break;
    case SDL_KEYDOWN: {
        int code = special_key(e.key.keysym);
        if (code >= 0)
            push_key(code, keyboard_state(e.key.keysym.mod));
        break;
    }
    case SDL_TEXTINPUT:
        for (const char *p = e.text.text; *p; ++p)
            if ((unsigned char)*p < 128)
                push_key((unsigned char)*p, keyboard_state(SDL_GetModState()));
        break;
    case SDL_MOUSEMOTION: push_mouse(GR_EV_MOTION, e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int bit, flag;
        if (e.button.button == SDL_BUTTON_LEFT) {
            bit = GR_BUTTON_LEFT;
            flag = down ? GR_EV_LEFT_DOWN : GR_EV_LEFT_UP;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            bit = GR_BUTTON_RIGHT;
            flag = down ? GR_EV_RIGHT_DOWN : GR_EV_RIGHT_UP;
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
            bit = GR_BUTTON_MIDDLE;
            flag = down ? GR_EV_MIDDLE_DOWN : GR_EV_MIDDLE_UP;
        } else
            break;
        sdl.buttons = down ? (sdl.buttons | bit) : (sdl.buttons & ~bit);
        push_mouse(flag, e.button.x, e.button.y);
        break;
    }
    default: break;
    }
}

void pump()
{
    if (!sdl.video_started)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
}

void wait_for_input(int ms)
{
    if (!sdl.video_started)
        return;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms))
        handle(e);
    pump();
}

}  // namespace

const Kit_Backend kit_sdl_backend = {
    "sdl", open_window, hide_window, close_window, present, pump, wait_for_input,
};
