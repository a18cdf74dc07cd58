#pragma once
// Launch links: "lockshot://play?vorthamelname=Ann" handed to the game by the command line, by
// the automation script, or by a second windowed instance through a local socket. Listeners get
// the link parsed; the query stays escaped exactly as written, because the game reads its
// values in that form.
//
//   LaunchLinkListener onLink([](const LaunchUri& uri) { ... uri.query ... });
//   if (auto* s = engine.GetSystem<LinksSystem>()) onLink.Register(s->links);
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/event_channel.h"

namespace ls {

struct LaunchUri {
  std::string url;     // the link as received
  std::string scheme;  // lower case
  std::string host;
  std::string path;   // "/" when the link has none
  std::string query;  // escaped, as written, without the "?" that starts it; "" when none
  bool operator==(const LaunchUri&) const = default;
};

// Empty, with a warning naming the link and the problem, when the link cannot be parsed.
std::optional<LaunchUri> ParseLaunchUri(const std::string& url);

class LaunchLinks;

// A registration on the link-received event; it removes itself when destroyed.
class LaunchLinkListener : public EventListener<LaunchUri> {
 public:
  using EventListener::EventListener;
  // Links that arrived while nobody listened are delivered to this listener at once.
  void Register(LaunchLinks& links);
};

class LaunchLinks {
 public:
  // Parses the link and calls every listener in registration order. With no listener (a
  // --link given before the game registers its own), the link is held for the next listener.
  void Deliver(const std::string& url);
  size_t HeldCount() const { return held_.size(); }
  // Sees every link as it comes in, before it is parsed: the runner records the run's input.
  std::function<void(const std::string&)> watcher;
  size_t ListenerCount() const { return channel_.ListenerCount(); }

 private:
  friend class LaunchLinkListener;
  EventChannel<LaunchUri> channel_;
  std::vector<LaunchUri> held_;
};

// The receiving end of the hand-over: a Unix socket that only this user can open, named after
// the data dir so instances with different data dirs never meet. Poll it once per frame.
class LinkSocketServer {
 public:
  static constexpr size_t kMaxLinkBytes = 4096;

  // Listens at once; Listening() is false, after a warning, when it cannot (or when another
  // instance already listens for this data dir, which then keeps receiving the links).
  explicit LinkSocketServer(const std::string& dataDir);
  ~LinkSocketServer();
  LinkSocketServer(const LinkSocketServer&) = delete;
  LinkSocketServer& operator=(const LinkSocketServer&) = delete;

  bool Listening() const { return listenFd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Accepts waiting instances and reads what they sent, never blocking unless the caller asks
  // to wait up to `waitMilliseconds` for something to happen. Returns the complete links.
  std::vector<std::string> Poll(int waitMilliseconds = 0);

  // Where the socket of this data dir lives: $XDG_RUNTIME_DIR when set, else the data dir.
  static std::string SocketPathFor(const std::string& dataDir);
  // Sends the link to the instance listening for this data dir. False when none listens or it
  // did not take the link; the caller then starts normally.
  static bool HandOver(const std::string& dataDir, const std::string& url);

 private:
  struct Connection {
    int fd = -1;
    std::string received;
    int polls = 0;
  };
  // Serves at once what new connections already sent; makes room for the rest.
  void Accept(std::vector<std::string>& links);
  // True when the connection is finished (link read, refused or gone).
  bool Read(Connection& c, std::vector<std::string>& links);
  void Close(Connection& c);

  std::string path_;
  int listenFd_ = -1;
  unsigned long long inode_ = 0;  // of the socket file this server made
  std::vector<Connection> connections_;
};

}  // namespace ls
