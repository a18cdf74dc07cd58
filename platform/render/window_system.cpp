/*
 * Drains the window's events once a frame, feeds them to the engine's input, then acts on F11,
 * resizes, focus changes and the quit request. Focus changes queued in postedFocus_ reach the same
 * listeners, after the window's own. Focus and quit listeners draw their ids from one shared
 * counter.
 */
#include <algorithm>

#include "platform/render/render.h"

namespace ls {

// GetWindow() is asked anew each frame, not once here; a null window only skips the reading of
// events.
WindowSystem::WindowSystem(Engine& engine, RenderSystem& render)
    : engine_(engine),
      window_([&renderer = render.GetRenderer()] { return renderer.GetWindow(); }) {}

WindowSystem::WindowSystem(Engine& engine, Window& window)
    : engine_(engine), window_([&window] { return &window; }) {}

void WindowSystem::OnFrameBegin() {
  Window* window = window_();
  events_.clear();
  if (window) ReadWindow(*window);
  std::vector<bool> posted;
  // Swapped out before the calls, so a change queued by a listener waits for the next frame
  // instead of altering the vector being walked.
  posted.swap(postedFocus_);
  for (bool focused : posted) TellFocus(focused);
}

void WindowSystem::TellFocus(bool focused) {
  // Copied: a listener may remove itself.
  auto listeners = focusListeners_;
  for (auto& [id, l] : listeners) l(focused);
}

void WindowSystem::ReadWindow(Window& window) {
  window.PollEvents(events_);
  input_.Feed(events_, engine_.input);
  for (const WindowEvent& e : events_) {
    switch (e.kind) {
      case WindowEvent::Kind::Key:
        if (e.key == Key::F11) window.ToggleFullscreen();
        break;
      case WindowEvent::Kind::Resized:
        // A size with a zero side is ignored: after 1280x720, an event of 0x0 leaves 1280x720 in
        // place.
        if (e.width > 0 && e.height > 0) {
          engine_.screen.width = e.width;
          engine_.screen.height = e.height;
        }
        break;
      case WindowEvent::Kind::FocusLost:
      case WindowEvent::Kind::FocusGained:
        TellFocus(e.kind == WindowEvent::Kind::FocusGained);
        break;
      case WindowEvent::Kind::Quit:
        if (!quitRequested_) {
          // Set before the calls; a second Quit event tells nobody again.
          quitRequested_ = true;
          auto listeners = quitListeners_;
          for (auto& [id, l] : listeners) l();
        }
        break;
      default:
        break;
    }
  }
}

int WindowSystem::AddFocusListener(std::function<void(bool)> listener) {
  focusListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void WindowSystem::RemoveFocusListener(int id) {
  std::erase_if(focusListeners_, [id](const auto& p) { return p.first == id; });
}

int WindowSystem::AddQuitListener(std::function<void()> listener) {
  quitListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void WindowSystem::RemoveQuitListener(int id) {
  std::erase_if(quitListeners_, [id](const auto& p) { return p.first == id; });
}

}  // namespace ls
