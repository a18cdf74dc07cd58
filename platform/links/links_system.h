#pragma once
// Launch links in the engine. The runner adds it once, listening for hand-overs only in
// windowed runs, so parallel headless runs stay isolated:
//   auto* links = engine.AddSystem(std::make_unique<ls::LinksSystem>(dataDir, !headless));
//   links->links.Deliver(url);  // --link and the script's "link" action
// A second windowed `lockshot --link URL` calls LinkSocketServer::HandOver(dataDir, url) first.
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/links/launch_links.h"

namespace ls {

class LinksSystem : public EngineSystem {
 public:
  LinksSystem(const std::string& dataDir, bool listenForHandOver) {
    if (listenForHandOver) server_ = std::make_unique<LinkSocketServer>(dataDir);
  }

  LaunchLinks links;

  void OnFrameBegin() override {
    if (!server_) return;
    for (const std::string& url : server_->Poll()) links.Deliver(url);
  }

 private:
  std::unique_ptr<LinkSocketServer> server_;
};

}  // namespace ls
