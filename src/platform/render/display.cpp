/*
 * Opens an SDL output, frames the drawing done on it, and turns its pixels into pictures and PNG
 * files. Display::open builds either a window with a renderer or a memory surface with a software
 * renderer; afterwards a null window_ tells the other methods that the output is headless. A frame
 * runs from begin_frame, through the callers' drawing on the renderer, to present. save_png passes
 * what capture reads to write_png, which, like read_png, also works without a Display.
 */
#include "platform/render/display.h"

#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform::render {

namespace {

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

bool display_available() { return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"); }

void name_windows(const std::string& window_class, const std::string& app_id) {
    // The video drivers read these when they start.
    if (!window_class.empty()) setenv("SDL_VIDEO_X11_WMCLASS", window_class.c_str(), 0);
    // The final 0 makes setenv leave an existing variable as it is.
    if (!app_id.empty()) setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 0);
}

Result<std::unique_ptr<Display>> Display::open(const DisplayOptions& options) {
    if (options.width <= 0 || options.height <= 0) return make_error("display size must be positive");
    // From here d owns whatever gets created, so each error return below lets the destructor free
    // just the parts that exist. The constructor is private, which rules out make_unique.
    std::unique_ptr<Display> d(new Display());
    if (options.headless) {
        // The dummy driver needs no display; the software renderer draws on our surface.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return make_error(sdl_error("SDL video"));
    // SDL counts subsystem starts; the flag makes the destructor give back a start only if this
    // one succeeded.
    d->video_ = true;
    if (options.headless) {
        d->surface_ = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32,
                                                     SDL_PIXELFORMAT_ARGB8888);
        if (d->surface_ == nullptr) return make_error(sdl_error("headless surface"));
        d->renderer_ = SDL_CreateSoftwareRenderer(d->surface_);
        if (d->renderer_ == nullptr) return make_error(sdl_error("software renderer"));
    } else {
        d->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.width, options.height,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (d->window_ == nullptr) return make_error(sdl_error("window"));
        Uint32 flags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        d->renderer_ = SDL_CreateRenderer(d->window_, -1, flags);
        // Falls back to drawing on the CPU where no accelerated renderer can be made; vsync is not
        // requested then.
        if (d->renderer_ == nullptr) d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_SOFTWARE);
        if (d->renderer_ == nullptr) return make_error(sdl_error("renderer"));
    }
    // SDL's default for fills and lines ignores alpha; with blending, a half-transparent colour
    // mixes with what is below it. Textures carry their own blend mode.
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    return d;
}

// The renderer goes before the surface or window it draws on, and the video subsystem goes last.
// The checks allow for a Display that open gave up on halfway.
Display::~Display() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

CanvasTransform Display::transform() const {
    int w = 0, h = 0;
    // If the size cannot be read, the canvas size stands in, which gives scale 1 and no bars.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) {
        w = static_cast<int>(kCanvasWidth);
        h = static_cast<int>(kCanvasHeight);
    }
    return CanvasTransform(w, h);
}

CanvasTransform Display::input_transform() const {
    // Without a window there are no separate window coordinates, so the output's mapping serves.
    // On a double-density screen a 960x540 window has a 1920x1080 output: the scale is 0.5 here
    // and 1 in transform().
    if (window_ == nullptr) return transform();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return CanvasTransform(w, h);
}

Status Display::set_icon(const Texture& picture) {
    if (window_ == nullptr) return ok_status();
    // SDL reads height rows of width * 4 bytes and cannot tell how long the buffer is. A 32x32
    // icon must have exactly 4096 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return make_error("icon: the picture has no pixels");
    }
    // SDL copies the pixels; the cast drops the const it does not declare.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.width,
                                                        picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) return make_error(sdl_error("icon surface"));
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
    return ok_status();
}

void Display::begin_frame(SDL_Color clear) {
    // Removes a clip left over from the previous frame, which would cut off the new frame's
    // drawing.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void Display::present() {
    if (window_ != nullptr) {
        SDL_RenderPresent(renderer_);
    } else {
        // SDL queues drawing commands; the flush carries them out, so the surface holds the
        // finished frame.
        SDL_RenderFlush(renderer_);
    }
}

// With a window, call it before present(): SDL does not promise that the back buffer keeps its
// content after that.
Result<Texture> Display::capture() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return make_error(sdl_error("output size"));
    Texture t;
    t.width = w;
    t.height = h;
    t.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    // The clip rectangle would limit the read; the whole output is wanted.
    SDL_Rect clip;
    // The clip and whether it was enabled are saved, so a capture in mid-frame does not disturb
    // the drawing that follows.
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, t.rgba.data(), w * 4);
    // Restored before rc is checked, so a failed read leaves the clip as it was too.
    if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
    if (rc != 0) return make_error(sdl_error("read pixels"));
    return t;
}

Status Display::save_png(const std::string& path) const {
    auto picture = capture();
    if (!picture) return make_error(picture.error());
    return write_png(*picture, path);
}

Status write_png(const Texture& picture, const std::string& path) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return make_error("png: the picture has no pixels");
    }
    std::filesystem::path p(path);
    // A bare file name has no parent, and an empty path cannot be created as a folder.
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return make_error("png: cannot create " + p.parent_path().string() + ": " + ec.message());
    }
    // SDL only reads from the pixels here; the cast drops the const it does not declare.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()),
                                                        picture.width, picture.height, 32, picture.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) return make_error(sdl_error("png surface"));
    int rc = IMG_SavePNG(s, path.c_str());
    // Frees only the surface; the pixels still belong to picture.
    SDL_FreeSurface(s);
    if (rc != 0) return make_error("png: cannot write " + path + ": " + IMG_GetError());
    return ok_status();
}

Result<Texture> read_png(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return make_error("png: cannot read " + path + ": " + IMG_GetError());
    // Whatever the PNG holds, palette or plain RGB, becomes four bytes per pixel in R, G, B, A
    // order, the layout of Texture.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) return make_error(sdl_error("png convert"));
    Texture t;
    t.width = rgba->w;
    t.height = rgba->h;
    t.rgba.resize(static_cast<std::size_t>(t.width) * t.height * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because SDL may pad its rows: pitch can be more than width * 4, while the
    // Texture's rows follow each other without gaps.
    for (int y = 0; y < t.height; ++y) {
        std::memcpy(t.rgba.data() + static_cast<std::size_t>(y) * t.width * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(t.width) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return t;
}

}  // namespace platform::render
