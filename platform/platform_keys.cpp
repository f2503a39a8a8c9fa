// SDL key codes to Windows virtual-key codes.
#include "platform/platform_internal.h"

// Turns an SDL key code into a virtual-key code, first by offset for runs that are consecutive in
// both numberings, then one by one. Left and right modifiers share one code, as do both Enter
// keys, so callers cannot tell them apart. PlatformTranslateEvent drops a key event that gets 0
// here.
int32_t PlatformVirtualKey(SDL_Keycode key) {
    // SDL's letter codes are lower-case ASCII, virtual-key codes upper-case: SDLK_c is 2 past
    // SDLK_a and gives 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VD_VK_F1 + (key - SDLK_F1);
    // SDL puts keypad 0 after keypad 9, so it is outside this run and has its own case below.
    // Keypad 3 gives VD_VK_NUMPAD0 + 1 + 2.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VD_VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VD_VK_BACK;
    case SDLK_TAB: return VD_VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VD_VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VD_VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VD_VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VD_VK_MENU;
    case SDLK_PAUSE: return VD_VK_PAUSE;
    case SDLK_ESCAPE: return VD_VK_ESCAPE;
    case SDLK_SPACE: return VD_VK_SPACE;
    case SDLK_PAGEUP: return VD_VK_PRIOR;
    case SDLK_PAGEDOWN: return VD_VK_NEXT;
    case SDLK_END: return VD_VK_END;
    case SDLK_HOME: return VD_VK_HOME;
    case SDLK_LEFT: return VD_VK_LEFT;
    case SDLK_UP: return VD_VK_UP;
    case SDLK_RIGHT: return VD_VK_RIGHT;
    case SDLK_DOWN: return VD_VK_DOWN;
    case SDLK_INSERT: return VD_VK_INSERT;
    case SDLK_DELETE: return VD_VK_DELETE;
    case SDLK_KP_0: return VD_VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VD_VK_MULTIPLY;
    case SDLK_KP_PLUS: return VD_VK_ADD;
    case SDLK_KP_MINUS: return VD_VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VD_VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VD_VK_DIVIDE;
    // These punctuation codes follow the US keyboard layout.
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    // Caps Lock and F13, for example, end here.
    default: return 0;
    }
}
