// Offscreen GL ES 3 through EGL without any window system: Mesa's surfaceless platform, which
// works on machines without a display (CI). The renderer draws into its own framebuffers, so the
// context needs no surface at all.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "platform/render/graphics_context.h"

namespace ls {
namespace {

std::string EglErrorText(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

// The display is initialised once per process and never terminated: eglTerminate would pull
// it from under every other context of the process (tests open several renderers in turn).
EGLDisplay SurfacelessDisplay(std::string* error) {
  static EGLDisplay display = EGL_NO_DISPLAY;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::string ext = extensions ? extensions : "";
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (getPlatformDisplay && ext.find("EGL_MESA_platform_surfaceless") != std::string::npos)
      d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Without the surfaceless platform, the default display may still give a context.
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY) {
      failure = "no EGL display";
    } else if (!eglInitialize(d, &major, &minor)) {
      failure = EglErrorText("eglInitialize");
    } else {
      display = d;
    }
  }
  if (display == EGL_NO_DISPLAY && error) *error = "offscreen rendering unavailable: " + failure;
  return display;
}

class EglOffscreenContext : public GraphicsContext {
 public:
  ~EglOffscreenContext() override {
    if (context_ != EGL_NO_CONTEXT) {
      if (eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
  }

  bool Open(std::string* error) {
    display_ = SurfacelessDisplay(error);
    if (display_ == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(error, "eglBindAPI");
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display_, wanted, &config, 1, &count);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                 EGL_NONE};
    // Mesa hands out a config-less context when no config matches a surface-less request.
    context_ = eglCreateContext(display_, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                attributes);
    if (context_ == EGL_NO_CONTEXT) return Fail(error, "eglCreateContext (OpenGL ES 3.0)");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      return Fail(error, "eglMakeCurrent without a surface");
    return true;
  }

  bool IsWindow() const override { return false; }
  void MakeCurrent() override {
    if (eglGetCurrentContext() != context_)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  }

 private:
  static bool Fail(std::string* error, const char* what) {
    if (error) *error = "offscreen rendering unavailable: " + EglErrorText(what);
    return false;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<GraphicsContext> CreateEglOffscreenContext(std::string* error) {
  auto context = std::make_unique<EglOffscreenContext>();
  if (!context->Open(error)) return nullptr;
  return context;
}

}  // namespace ls
