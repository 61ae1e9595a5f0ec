#include "platform/system/clipboard.h"

#include <SDL.h>

namespace platform::system {

Status SdlClipboard::set_text(std::string_view text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return make_error("clipboard: no display");
    // SDL takes a C string: text after a NUL byte could not reach the clipboard anyway.
    std::string copy(text.substr(0, text.find('\0')));
    if (SDL_SetClipboardText(copy.c_str()) != 0) return make_error(std::string("clipboard: ") + SDL_GetError());
    return ok_status();
}

Result<std::string> SdlClipboard::text() const {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return make_error("clipboard: no display");
    char* t = SDL_GetClipboardText();
    if (!t) return make_error(std::string("clipboard: ") + SDL_GetError());
    std::string out(t);
    SDL_free(t);
    return out;
}

}  // namespace platform::system
