#pragma once
// Where frames go: a desktop window, or (headless) a software renderer drawing on a surface
// in memory with SDL's dummy video driver, so no display is needed. Both modes draw through
// the same SDL_Renderer, so everything above this class is the same code.

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/core/result.h"
#include "platform/core/texture.h"
#include "platform/render/canvas.h"

namespace platform::render {

struct DisplayOptions {
    bool headless = false;
    // Window size (desktop) or surface size (headless), in pixels.
    int width = 1920;
    int height = 1080;
    std::string title = "Skins";
    bool vsync = true;  // desktop only
};

// True when the environment names an X11 or Wayland display.
bool display_available();

// The class (X11) and application id (Wayland) of the windows opened after this call, by which
// a desktop matches a running window to its menu entry. Without it the video driver uses the
// executable's name; a value the user set in the environment wins.
void name_windows(const std::string& window_class, const std::string& app_id);

class Display {
public:
    static Result<std::unique_ptr<Display>> open(const DisplayOptions& options);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    bool headless() const { return window_ == nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    // The headless output's pixels (ARGB8888), which the renderer draws on; nullptr with a window.
    SDL_Surface* surface() const { return surface_; }

    // The canvas mapping for the output as large as it is now (a window may be resized).
    CanvasTransform transform() const;
    // The same mapping in the window's own coordinates, which mouse events use (they differ
    // from the output's pixels on a high-density screen).
    CanvasTransform input_transform() const;

    // Starts a frame: clears the whole output to `clear` (bars included).
    void begin_frame(SDL_Color clear = SDL_Color{0, 0, 0, 255});
    // The window's icon (desktop; nothing headless).
    Status set_icon(const Texture& picture);
    // Shows the frame (desktop); headless frames stay on the surface until the next one.
    void present();

    // The output as it is now, as RGBA rows.
    Result<Texture> capture() const;
    // Writes the output as a PNG file; the folder is created when missing.
    Status save_png(const std::string& path) const;

private:
    Display() = default;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target
    SDL_Renderer* renderer_ = nullptr;
    bool video_ = false;
};

// PNG files to and from RGBA pictures (screenshots, tests).
Status write_png(const Texture& picture, const std::string& path);
Result<Texture> read_png(const std::string& path);

}  // namespace platform::render
