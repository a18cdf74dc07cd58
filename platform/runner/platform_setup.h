#pragma once
// Puts the platform modules together for one run: registers their component types, installs
// their engine systems in dump order, and offers the runner what the script needs of them.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/runner/runner.h"

namespace ls {

class KeyValueStore;

class Platform {
 public:
  Platform();
  ~Platform();
  std::optional<Vec2> UiCentre(SceneObject& object);
  void DeliverLink(const std::string& url);
  // The window gains or loses focus in this frame, as if the platform had said so.
  void PostFocus(bool focused);
  // Written when this frame is drawn, in its render phase.
  void RequestScreenshot(const std::string& path);
  bool CloseRequested() const;
  // Called in the input phase of the frame in which the window is closed.
  void OnClose(std::function<void()> closed);

  // The engine and the systems of it that the runner asks for while it runs; set by
  // InstallPlatform.
  struct InstalledSystems;
  std::unique_ptr<InstalledSystems> systems;
};

void RegisterPlatformComponents();
// Installs every system the platform offers, before the first scene: the one place that does,
// for the runner and for the tests' engine alike.
bool InstallPlatform(Engine& engine, const RunOptions& options, Platform& platform,
                     std::string& error);
// The state dump: engine header, store, log, the systems' keys, objects.
Json BuildDump(const Engine& engine, const KeyValueStore& store);

// For a windowed start with --link: true when a running instance took the links.
bool HandOverLinks(const RunOptions& options);

}  // namespace ls
