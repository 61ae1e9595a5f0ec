// The floor of the start figures: a bare SDL program that opens the game's window (or, with
// --headless, the game's 1920x1080 software output) and presents one frame, writing
// "first-frame\n" to the descriptor SKINS_START_MARKS_FD names, as the game does.
// With --png FILE it draws one frame headless, with the game's font opened at the sizes the
// game draws with and a line in each of its scripts on it, and writes it as a PNG: the floor
// of the game's memory figure.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool headless = false;
    const char* png = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) headless = true;
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
    }
    if (png != nullptr) headless = true;
    if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (headless) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
    } else {
        window = SDL_CreateWindow("Skins", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (window != nullptr && renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (const char* fd = std::getenv("SKINS_START_MARKS_FD")) {
        int n = std::atoi(fd);
        if (n > 2) (void)!write(n, "first-frame\n", 12);
    }
    int rc = 0;
    if (png != nullptr) {
        if (TTF_Init() != 0) return 1;
        const SDL_Color white{255, 255, 255, 255};
        int y = 0;
        for (int size : {20, 24, 28, 36, 48}) {
            TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", size);
            if (font == nullptr) return 1;
            for (const char* line : {"Inventory $ 1,234.50", "Инвентарь 1 234,50 RUB"}) {
                SDL_Surface* text = TTF_RenderUTF8_Blended(font, line, white);
                if (text == nullptr) return 1;
                SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, text);
                SDL_Rect at{0, y, text->w, text->h};
                SDL_RenderCopy(renderer, t, nullptr, &at);
                y += text->h;
                SDL_DestroyTexture(t);
                SDL_FreeSurface(text);
            }
            TTF_CloseFont(font);
        }
        SDL_RenderPresent(renderer);
        if (IMG_SavePNG(surface, png) != 0) rc = 1;
        TTF_Quit();
    }
    SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return rc;
}
