// The game's window: SDL2 with an OpenGL ES 3.0 context and vsync, resizable, F11 for full
// screen. Its events come out as WindowEvents; turning them into touches is WindowInput's job.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/render/graphics_context.h"

namespace ls {
namespace {

// One object plays both parts: the GraphicsContext that the renderer draws through and the Window
// that events are read from. Open must have succeeded before the other methods are used, since
// they pass window_ to SDL unchecked.
class SdlWindowContext : public GraphicsContext, public Window {
 public:
  // Releases in the reverse order of Open. Each step has its own check, because Open may have
  // stopped halfway.
  ~SdlWindowContext() override {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    // Only our subsystem: audio may have SDL open too.
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The order matters: hints before the video subsystem starts, GL attributes before the window is
  // created, the window before its context. On failure it returns false and leaves whatever was
  // already opened to the destructor.
  bool Open(const RendererOptions& options, std::string* error) {
    // SDL otherwise turns every touch into a mouse click as well (and clicks into touches), and
    // a tap would arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // GL ES through EGL on X11 too, so the same libGLESv2 entry points serve both targets.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, "SDL video");
    // Noted at once, so that a failure further down still shuts the subsystem down again.
    videoStarted_ = true;
    // Without a display SDL falls back to drivers that show nothing; a run that wants a window
    // must hear that there is none.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The message is built here rather than by Fail because SDL itself succeeded and has no error
    // text to add.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      if (error)
        *error =
            std::string("cannot open the window: no display (SDL video driver ") + driver + ")";
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // we draw the scene into our own buffers
    // With high density allowed, the requested size is in window points and the drawable may have
    // more pixels: 1280x720 at a scale of 2 gives 2560x1440.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!window_) return Fail(error, "SDL window");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return Fail(error, "OpenGL ES 3.0 context");
    SDL_GL_MakeCurrent(window_, context_);
    // A driver that refuses vsync does not stop the window from opening; the interval then falls
    // back to 0.
    if (options.vsync && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    return true;
  }

  bool IsWindow() const override { return true; }
  void MakeCurrent() override {
    // Switching contexts can be costly, so nothing happens when ours is already current.
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }
  bool DrawableSize(int& width, int& height) const override {
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return true;
  }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  // The pointer is this same object and is not owned by the caller, so it dies with the context.
  Window* AsWindow() override { return this; }
  void ToggleFullscreen() override {
    // The desktop flag contains the plain fullscreen bit, so the test is true for either kind of
    // full screen.
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Empties SDL's queue in one go; events that Translate has no use for are dropped here for good.
  void PollEvents(std::vector<WindowEvent>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, out);
  }

 private:
  // Returns false in every case so that callers can fail in a single return statement. It must be
  // called right after the failing SDL call, before another one replaces the error text.
  static bool Fail(std::string* error, const char* what) {
    if (error) *error = std::string("cannot open the window: ") + what + ": " + SDL_GetError();
    return false;
  }

  // Window points to drawable pixels, origin bottom-left.
  Vec2 ToPixels(int x, int y) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // In an 800x600 window with a 1600x1200 drawable both scales are 2, so the point (100, 50)
    // becomes (200, 1100). A size of zero falls back to a scale of 1 instead of dividing by it.
    float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy};
  }

  // SDL gives finger positions as fractions of the window from its top-left corner: (0.25, 0.25)
  // on a 1600x1200 drawable becomes (400, 900).
  Vec2 FingerPixels(float nx, float ny) const {
    int dw = 1, dh = 1;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    return {nx * static_cast<float>(dw), (1.0f - ny) * static_cast<float>(dh)};
  }

  // Adds at most one event to the list. Cases that break reach the push_back at the end; cases
  // that return drop the event.
  void Translate(const SDL_Event& e, std::vector<WindowEvent>& out) {
    WindowEvent w;
    switch (e.type) {
      case SDL_QUIT:
        w.kind = WindowEvent::Kind::Quit;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            // SDL may also send SDL_QUIT when the last window closes, so a reader can see Quit
            // twice.
            w.kind = WindowEvent::Kind::Quit;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
            w.kind = WindowEvent::Kind::FocusLost;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            w.kind = WindowEvent::Kind::FocusGained;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            w.kind = WindowEvent::Kind::Resized;
            // The size in the event itself is in window points, so the pixel size is asked for
            // separately.
            SDL_GL_GetDrawableSize(window_, &w.width, &w.height);
            break;
          default:
            return;
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        w.kind = WindowEvent::Kind::FocusLost;
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        w.kind = WindowEvent::Kind::FocusGained;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches that SDL copies into mouse events anyway would arrive twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
        w.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::MouseDown
                                               : WindowEvent::Kind::MouseUp;
        w.position = ToPixels(e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        w.kind = WindowEvent::Kind::MouseMove;
        w.position = ToPixels(e.motion.x, e.motion.y);
        // The earlier point goes through the same conversion, so the delta gets the scale and the
        // upward y as well: a move of 3 right and 2 down at a scale of 2 gives (6, -4).
        Vec2 before = ToPixels(e.motion.x - e.motion.xrel, e.motion.y - e.motion.yrel);
        w.delta = w.position - before;
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        w.kind = e.type == SDL_FINGERDOWN ? WindowEvent::Kind::FingerDown
                 : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                          : WindowEvent::Kind::FingerMove;
        w.finger = static_cast<int64_t>(e.tfinger.fingerId);
        w.position = FingerPixels(e.tfinger.x, e.tfinger.y);
        break;
      case SDL_KEYDOWN: {
        // A key held down counts once; the system's auto-repeat is ignored.
        if (e.key.repeat) return;
        // Matches the symbol the keyboard layout produces, not the physical place of the key.
        switch (e.key.keysym.sym) {
          case SDLK_r:
            w.key = Key::R;
            break;
          case SDLK_SPACE:
            w.key = Key::Space;
            break;
          case SDLK_ESCAPE:
            w.key = Key::Escape;
            break;
          case SDLK_p:
            w.key = Key::P;
            break;
          case SDLK_F11:
            w.key = Key::F11;
            break;
          case SDLK_AC_BACK:
            w.key = Key::Back;
            break;
          default:
            return;
        }
        w.kind = WindowEvent::Kind::Key;
        break;
      }
      default:
        return;
    }
    out.push_back(w);
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool videoStarted_ = false;
};

}  // namespace

std::unique_ptr<GraphicsContext> CreateSdlWindowContext(const RendererOptions& options,
                                                        std::string* error) {
  auto context = std::make_unique<SdlWindowContext>();
  // When Open fails, the unique_ptr destroys the half-opened context on the way out, which closes
  // whatever it had opened.
  if (!context->Open(options, error)) return nullptr;
  return context;
}

}  // namespace ls
