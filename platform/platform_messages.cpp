// The message queue: posted messages first, then device events from SDL
// translated into window messages with Windows numbering and packing.
#include <algorithm>
#include <deque>

#include "platform/platform_internal.h"


namespace {

// A wheel event gives one message per notch, as Windows does, so the
// window procedure sees each notch's direction. A burst beyond this many
// notches in one event is cut: no real wheel turns that far between two
// polls, and a bogus count must not flood the queue.
constexpr int MAX_WHEEL_NOTCHES = 32;

std::deque<PlatformMessage> sPosted;
Uint32 sInjectedButtons = 0;  // SDL button mask held by injected presses

uintptr_t ButtonFlags(Uint32 sdlState) {
    uintptr_t flags = 0;
    if (sdlState & SDL_BUTTON_LMASK) flags |= VD_MK_LBUTTON;
    if (sdlState & SDL_BUTTON_RMASK) flags |= VD_MK_RBUTTON;
    return flags;
}

int Emit(PlatformMessage* out, int maxOut, int count, PlatformWindow* window, uint32_t message,
         uintptr_t wParam, intptr_t lParam) {
    if (!window || count >= maxOut) return count;
    out[count] = {window, message, wParam, lParam};
    return count + 1;
}

int PushSdl(SDL_Event& event) { return SDL_PushEvent(&event) == 1 ? 1 : 0; }

}  // namespace

int PlatformTranslateEvent(const SDL_Event& event, PlatformMessage* out, int maxOut) {
    switch (event.type) {
    case SDL_QUIT:
        // Interrupt or session end: close the newest window like its close box.
        return Emit(out, maxOut, 0, PlatformNewestWindow(), VD_WM_CLOSE, 0, 0);
    case SDL_WINDOWEVENT: {
        PlatformWindow* window = PlatformWindowFromSdlId(event.window.windowID);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            return Emit(out, maxOut, 0, window, VD_WM_SIZE, 0,
                        PlatformMakeLParam(event.window.data1, event.window.data2));
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            return Emit(out, maxOut, 0, window, VD_WM_CLOSE, 0, 0);
        return 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int32_t vk = PlatformVirtualKey(event.key.keysym.sym);
        if (vk == 0) return 0;
        // Repeat count 1, scan code in bits 16-23, previous state in bit 30,
        // transition state in bit 31.
        intptr_t lParam = 1 | ((event.key.keysym.scancode & 0xFF) << 16);
        if (event.type == SDL_KEYUP) lParam |= (intptr_t{1} << 30) | (intptr_t{1} << 31);
        else if (event.key.repeat) lParam |= intptr_t{1} << 30;
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.key.windowID),
                    event.type == SDL_KEYDOWN ? VD_WM_KEYDOWN : VD_WM_KEYUP, static_cast<uintptr_t>(vk),
                    lParam);
    }
    case SDL_MOUSEMOTION:
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.motion.windowID), VD_WM_MOUSEMOVE,
                    ButtonFlags(event.motion.state),
                    PlatformMakeLParam(event.motion.x, event.motion.y));
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message;
        if (event.button.button == SDL_BUTTON_LEFT) message = down ? VD_WM_LBUTTONDOWN : VD_WM_LBUTTONUP;
        else if (event.button.button == SDL_BUTTON_RIGHT) message = down ? VD_WM_RBUTTONDOWN : VD_WM_RBUTTONUP;
        else return 0;
        const Uint32 state = SDL_GetMouseState(nullptr, nullptr) | sInjectedButtons;
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.button.windowID), message,
                    ButtonFlags(state), PlatformMakeLParam(event.button.x, event.button.y));
    }
    case SDL_MOUSEWHEEL: {
        int64_t steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return 0;
        // Positive: rotated away from the user, as on Windows.
        const int delta = steps > 0 ? VD_WHEEL_DELTA : -VD_WHEEL_DELTA;
        const int notches = static_cast<int>(std::min<int64_t>(steps > 0 ? steps : -steps,
                                                               MAX_WHEEL_NOTCHES));
        int x = 0, y = 0;
        const Uint32 state = SDL_GetGlobalMouseState(&x, &y) | sInjectedButtons;
        const uintptr_t wParam =
            (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | ButtonFlags(state);
        PlatformWindow* window = PlatformWindowFromSdlId(event.wheel.windowID);
        int count = 0;
        for (int i = 0; i < notches; ++i)
            count = Emit(out, maxOut, count, window, VD_WM_MOUSEWHEEL, wParam,
                         PlatformMakeLParam(x, y));
        return count;
    }
    default:
        return 0;
    }
}

int PlatformPeekMessage(PlatformMessage* message) {
    if (!message) return 0;
    if (!sPosted.empty()) {
        *message = sPosted.front();
        sPosted.pop_front();
        return 1;
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
    // Peek the queue directly: SDL_PollEvent stops at its end-of-poll
    // marker and would report an empty queue while events still wait.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        PlatformMessage translated[MAX_WHEEL_NOTCHES];
        const int count = PlatformTranslateEvent(event, translated, MAX_WHEEL_NOTCHES);
        if (count > 0) {
            for (int i = 1; i < count; ++i) sPosted.push_back(translated[i]);
            *message = translated[0];
            return 1;
        }
    }
    return 0;
}

intptr_t PlatformDispatchMessage(const PlatformMessage* message) {
    if (!message || !PlatformWindowIsLive(message->window)) return 0;
    return message->window->proc(message->window, message->message, message->wParam,
                                 message->lParam);
}

intptr_t PlatformDefWindowProc(PlatformWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

int PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    if (!PlatformWindowIsLive(window)) return 0;
    sPosted.push_back({window, message, wParam, lParam});
    return 1;
}

void PlatformPostQuitMessage(int exitCode) {
    sPosted.push_back({nullptr, VD_WM_QUIT, static_cast<uintptr_t>(exitCode), 0});
}

void PlatformForgetWindowMessages(PlatformWindow* window) {
    for (auto it = sPosted.begin(); it != sPosted.end();) {
        it = it->window == window ? sPosted.erase(it) : it + 1;
    }
}

int PlatformInjectKey(PlatformWindow* window, const char* keyName, int down) {
    if (!PlatformWindowIsLive(window) || !keyName) return 0;
    const SDL_Keycode key = SDL_GetKeyFromName(keyName);
    if (key == SDLK_UNKNOWN) return 0;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(window->sdl);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return PushSdl(event);
}

int PlatformInjectMouseMove(PlatformWindow* window, int x, int y) {
    if (!PlatformWindowIsLive(window)) return 0;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window->sdl);
    event.motion.state = sInjectedButtons;
    event.motion.x = x;
    event.motion.y = y;
    return PushSdl(event);
}

int PlatformInjectMouseButton(PlatformWindow* window, int button, int down, int x, int y) {
    if (!PlatformWindowIsLive(window) || (button != 1 && button != 2)) return 0;
    const Uint8 sdlButton = button == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    if (down) sInjectedButtons |= SDL_BUTTON(sdlButton);
    else sInjectedButtons &= ~SDL_BUTTON(sdlButton);
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window->sdl);
    event.button.button = sdlButton;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return PushSdl(event);
}

int PlatformInjectMouseWheel(PlatformWindow* window, int steps) {
    if (!PlatformWindowIsLive(window)) return 0;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(window->sdl);
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return PushSdl(event);
}

int PlatformInjectClose(PlatformWindow* window) {
    if (!PlatformWindowIsLive(window)) return 0;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window->sdl);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return PushSdl(event);
}
