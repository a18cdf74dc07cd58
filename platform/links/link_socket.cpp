// The hand-over socket. A second instance connects, writes the link and a newline, and waits
// for "ok" so it knows the running instance took the link before it exits.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/links/launch_links.h"

namespace ls {

namespace {

constexpr int kBacklog = 8;
constexpr size_t kMaxConnections = 16;
constexpr int kHandOverTimeoutSeconds = 2;
// A client that connects and never finishes is dropped after this many polls (frames): two
// seconds at 60 frames a second, when a real one has given up waiting for its answer anyway.
constexpr int kMaxPollsPerConnection = 120;

std::string Hex(uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
  return s;
}

// FNV-1a: stable across runs and builds, unlike std::hash.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Errno() {
  return std::strerror(errno);
}

void SendAll(int fd, const std::string& text) {
  // MSG_NOSIGNAL: a peer that has gone away must not kill us with SIGPIPE.
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

std::string LinkSocketServer::SocketPathFor(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::path data =
      std::filesystem::weakly_canonical(std::filesystem::absolute(dataDir, ec), ec);
  const std::string name =
      "lockshot-links-" + Hex(Fnv1a(data.lexically_normal().string())) + ".sock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && std::filesystem::is_directory(runtime, ec))
    return (std::filesystem::path(runtime) / name).string();
  return (data / name).string();
}

LinkSocketServer::LinkSocketServer(const std::string& dataDir) : path_(SocketPathFor(dataDir)) {
  sockaddr_un addr;
  if (!FillAddress(path_, addr)) {
    Log::Warning("launch links from other instances disabled: socket path too long: " + path_);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);

  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      Log::Warning("launch links from other instances disabled: not a socket: " + path_);
      return;
    }
    if (HandOver(dataDir, "")) {
      Log::Info("another instance receives launch links for this data dir");
      return;
    }
    ::unlink(path_.c_str());  // left behind by an instance that did not end cleanly
  }

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log::Warning("launch links from other instances disabled: socket: " + Errno());
    return;
  }
  // The file gets its mode at bind time; the umask closes the window before the chmod.
  mode_t old = ::umask(0077);
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
    Log::Warning("launch links from other instances disabled: " + path_ + ": " + Errno());
    if (bound == 0) ::unlink(path_.c_str());
    ::close(fd);
    return;
  }
  if (::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  listenFd_ = fd;
}

LinkSocketServer::~LinkSocketServer() {
  for (Connection& c : connections_) Close(c);
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  // Only our own file: a newer instance may have replaced it.
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

std::vector<std::string> LinkSocketServer::Poll(int waitMilliseconds) {
  std::vector<std::string> links;
  if (listenFd_ < 0) return links;
  if (waitMilliseconds > 0) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    for (const Connection& c : connections_) fds.push_back({c.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), waitMilliseconds);
  }
  Accept(links);
  for (size_t i = 0; i < connections_.size();) {
    if (Read(connections_[i], links)) {
      Close(connections_[i]);
      connections_.erase(connections_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return links;
}

void LinkSocketServer::Accept(std::vector<std::string>& links) {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: nobody else is waiting
    // The file mode already keeps others out; the peer check makes sure of it.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
      Log::Warning("refused a launch link from another user");
      ::close(fd);
      continue;
    }
    // A real instance writes its link as soon as it connects, so it is usually served here,
    // whatever else is waiting.
    Connection c{fd, {}, 0};
    if (Read(c, links)) {
      Close(c);
      continue;
    }
    // Connections that sit idle must not keep the next instance out: the one that has waited
    // longest makes room.
    if (connections_.size() >= kMaxConnections) {
      auto oldest = std::max_element(
          connections_.begin(), connections_.end(),
          [](const Connection& a, const Connection& b) { return a.polls < b.polls; });
      Close(*oldest);
      connections_.erase(oldest);
    }
    connections_.push_back(std::move(c));
  }
}

bool LinkSocketServer::Read(Connection& c, std::vector<std::string>& links) {
  char buffer[1024];
  for (;;) {
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // EAGAIN: the rest comes later
    bool ended = n == 0;
    c.received.append(buffer, static_cast<size_t>(n));
    const size_t newline = c.received.find('\n');
    const size_t length = newline == std::string::npos ? c.received.size() : newline;
    if (length > kMaxLinkBytes) {
      Log::Warning("refused a handed-over launch link longer than " +
                   std::to_string(kMaxLinkBytes) + " bytes");
      SendAll(c.fd, "refused\n");
      return true;
    }
    if (newline != std::string::npos || ended) {
      std::string url = c.received.substr(0, length);
      // An empty message is how a starting instance asks whether anyone listens.
      if (!url.empty()) links.push_back(std::move(url));
      SendAll(c.fd, "ok\n");
      return true;
    }
  }
  return ++c.polls > kMaxPollsPerConnection;
}

void LinkSocketServer::Close(Connection& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
}

bool LinkSocketServer::HandOver(const std::string& dataDir, const std::string& url) {
  if (url.size() > kMaxLinkBytes || url.find('\n') != std::string::npos) {
    Log::Warning("launch link not handed over: longer than " + std::to_string(kMaxLinkBytes) +
                 " bytes or several lines");
    return false;
  }
  sockaddr_un addr;
  if (!FillAddress(SocketPathFor(dataDir), addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Bounded: a running instance that is stuck must not hang the one starting up.
  timeval timeout{kHandOverTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool taken = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    SendAll(fd, url + "\n");
    char reply[16] = {};
    size_t got = 0;
    while (got < sizeof reply - 1) {
      ssize_t n = ::recv(fd, reply + got, sizeof reply - 1 - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (std::memchr(reply, '\n', got)) break;
    }
    taken = std::strncmp(reply, "ok\n", 3) == 0;
  }
  ::close(fd);
  return taken;
}

}  // namespace ls
