// The event queue: posted events first, then device events from SDL
// translated into the engine's typed events.
#include <algorithm>
#include <deque>

#include "platform/platform_internal.h"


namespace {

// A wheel event gives one event per notch, so the handler sees each
// notch's direction. A burst beyond this many notches in one event is cut:
// no real wheel turns that far between two polls, and a bogus count must
// not flood the queue.
constexpr int MAX_WHEEL_NOTCHES = 32;

// Events waiting for the next poll, all for the window of sPostedFor (its
// serial); a window that has gone since takes its events with it.
std::deque<PlatformEvent> sPosted;
uint32_t sPostedFor = 0;
Uint32 sInjectedButtons = 0;  // SDL button mask held by injected presses

void DropPostedOfClosedWindow() {
    const PlatformWindow* open = PlatformOpenedWindow();
    const uint32_t serial = open ? open->serial : 0;
    if (serial == sPostedFor) return;
    sPosted.clear();
    sPostedFor = serial;
}

int32_t ButtonFlags(Uint32 sdlState) {
    int32_t flags = 0;
    if (sdlState & SDL_BUTTON_LMASK) flags |= VD_BUTTON_LEFT;
    if (sdlState & SDL_BUTTON_RMASK) flags |= VD_BUTTON_RIGHT;
    return flags;
}

// Events of a window that is not (or no longer) open are dropped.
int Emit(PlatformEvent* out, int maxOut, int count, const PlatformWindow* window,
         const PlatformEvent& event) {
    if (!window || count >= maxOut) return count;
    out[count] = event;
    return count + 1;
}

PlatformEvent Event(PlatformEventType type) {
    PlatformEvent event{};
    event.type = type;
    return event;
}

int PushSdl(SDL_Event& event) { return SDL_PushEvent(&event) == 1 ? 1 : 0; }

}  // namespace

int PlatformTranslateEvent(const SDL_Event& event, PlatformEvent* out, int maxOut) {
    switch (event.type) {
    case SDL_QUIT:
        // Interrupt or session end: close the window like its close box.
        return Emit(out, maxOut, 0, PlatformOpenedWindow(), Event(EVENT_CLOSE));
    case SDL_WINDOWEVENT: {
        const PlatformWindow* window = PlatformWindowFromSdlId(event.window.windowID);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            PlatformEvent resize = Event(EVENT_RESIZE);
            resize.x = event.window.data1;
            resize.y = event.window.data2;
            return Emit(out, maxOut, 0, window, resize);
        }
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            return Emit(out, maxOut, 0, window, Event(EVENT_CLOSE));
        return 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        PlatformEvent key = Event(event.type == SDL_KEYDOWN ? EVENT_KEY_DOWN : EVENT_KEY_UP);
        key.key = PlatformVirtualKey(event.key.keysym.sym);
        if (key.key == 0) return 0;
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.key.windowID), key);
    }
    case SDL_MOUSEMOTION: {
        PlatformEvent move = Event(EVENT_MOUSE_MOVE);
        move.x = event.motion.x;
        move.y = event.motion.y;
        move.buttons = ButtonFlags(event.motion.state);
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.motion.windowID), move);
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        PlatformEvent button =
            Event(event.type == SDL_MOUSEBUTTONDOWN ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP);
        if (event.button.button == SDL_BUTTON_LEFT) button.key = VD_BUTTON_LEFT;
        else if (event.button.button == SDL_BUTTON_RIGHT) button.key = VD_BUTTON_RIGHT;
        else return 0;
        button.x = event.button.x;
        button.y = event.button.y;
        button.buttons = ButtonFlags(SDL_GetMouseState(nullptr, nullptr) | sInjectedButtons);
        return Emit(out, maxOut, 0, PlatformWindowFromSdlId(event.button.windowID), button);
    }
    case SDL_MOUSEWHEEL: {
        int64_t steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return 0;
        PlatformEvent notch = Event(EVENT_WHEEL);
        notch.wheel = steps > 0 ? 1 : -1;  // away from the user is positive
        notch.buttons = ButtonFlags(SDL_GetMouseState(&notch.x, &notch.y) | sInjectedButtons);
        const int notches = static_cast<int>(std::min<int64_t>(steps > 0 ? steps : -steps,
                                                               MAX_WHEEL_NOTCHES));
        const PlatformWindow* window = PlatformWindowFromSdlId(event.wheel.windowID);
        int count = 0;
        for (int i = 0; i < notches; ++i) count = Emit(out, maxOut, count, window, notch);
        return count;
    }
    default:
        return 0;
    }
}

int PlatformPollEvent(PlatformEvent* event) {
    if (!event) return 0;
    DropPostedOfClosedWindow();
    if (!sPosted.empty()) {
        *event = sPosted.front();
        sPosted.pop_front();
        return 1;
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
    // Peek the queue directly: SDL_PollEvent stops at its end-of-poll
    // marker and would report an empty queue while events still wait.
    SDL_PumpEvents();
    SDL_Event sdl;
    while (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        PlatformEvent translated[MAX_WHEEL_NOTCHES];
        const int count = PlatformTranslateEvent(sdl, translated, MAX_WHEEL_NOTCHES);
        if (count > 0) {
            for (int i = 1; i < count; ++i) sPosted.push_back(translated[i]);
            *event = translated[0];
            return 1;
        }
    }
    return 0;
}

int PlatformPostEvent(const PlatformEvent* event) {
    if (!event || !PlatformOpenedWindow()) return 0;
    DropPostedOfClosedWindow();
    sPosted.push_back(*event);
    return 1;
}


int PlatformInjectKey(PlatformWindow* window, const char* keyName, int down) {
    if (!PlatformIsOpen(window) || !keyName) return 0;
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
    if (!PlatformIsOpen(window)) return 0;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window->sdl);
    event.motion.state = sInjectedButtons;
    event.motion.x = x;
    event.motion.y = y;
    return PushSdl(event);
}

int PlatformInjectMouseButton(PlatformWindow* window, int button, int down, int x, int y) {
    if (!PlatformIsOpen(window) || (button != VD_BUTTON_LEFT && button != VD_BUTTON_RIGHT))
        return 0;
    const Uint8 sdlButton = button == VD_BUTTON_LEFT ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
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
    if (!PlatformIsOpen(window)) return 0;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(window->sdl);
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return PushSdl(event);
}

int PlatformInjectClose(PlatformWindow* window) {
    if (!PlatformIsOpen(window)) return 0;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window->sdl);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return PushSdl(event);
}
