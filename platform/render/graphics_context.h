#pragma once
// Internal to the render module: where GL draws. A window shows the frame; an offscreen context
// only has the renderer's own framebuffers.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace ls {

class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;
  virtual bool IsWindow() const = 0;
  virtual void MakeCurrent() = 0;
  // The window's drawable size; offscreen contexts have none and keep the renderer's.
  virtual bool DrawableSize(int& width, int& height) const {
    (void)width;
    (void)height;
    return false;
  }
  virtual void Swap() {}
  // The window's face for its events; null for an offscreen context.
  virtual Window* AsWindow() { return nullptr; }
};

std::unique_ptr<GraphicsContext> CreateSdlWindowContext(const RendererOptions& options,
                                                        std::string* error);
std::unique_ptr<GraphicsContext> CreateEglOffscreenContext(std::string* error);

// Called before the GL driver is loaded; see leak_check.cpp.
void NoteGraphicsDriverLoaded();

}  // namespace ls
