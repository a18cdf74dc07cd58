/*
 * Checks how a newly started instance passes its launch link to the one already running, over a
 * Unix socket whose path depends on the data directory. The server side does its work inside Poll,
 * so a test must keep polling for a client to get its answer. HandOver is the client side and
 * reports whether the link was taken. Tests that need a real second process fork one and read that
 * result from its exit code.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/core/log.h"
#include "platform/links/launch_links.h"

namespace ls {
namespace {

namespace fs = std::filesystem;

// Each test gets its own runtime dir and data dirs, so runs in parallel never meet.
class LinkSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates parallel runs and the counter separates tests within one process.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("lockshot-links-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_ / "run");
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // separate flag tells a variable that was unset from one that was set but empty, so TearDown
    // can restore either.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    hadRuntime_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override {
    if (hadRuntime_)
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    Log::SetEcho(true);
    fs::remove_all(root_);
  }
  // Gives a path and doesn't create the directory.
  std::string DataDir(const std::string& name) { return (root_ / name).string(); }

  // Polls until `count` links arrived or the bounded number of rounds ran out.
  static std::vector<std::string> PollFor(LinkSocketServer& server, size_t count) {
    std::vector<std::string> got;
    for (int round = 0; round < 300 && got.size() < count; ++round)
      for (std::string& l : server.Poll(10)) got.push_back(std::move(l));
    return got;
  }

  fs::path root_;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(LinkSocketTest, SecondProcessHandsItsLinkToTheRunningOne) {
  LinkSocketServer server(DataDir("data"));
  ASSERT_TRUE(server.Listening());
  struct stat st;
  // lstat doesn't follow links, so the mode is that of the socket file itself. It must be open to
  // its owner alone.
  ASSERT_EQ(::lstat(server.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string url = "lockshot://play?vorthamelname=Ann%20Lee";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must end here with _exit. Running on into the test would reach TearDown and delete
  // the directories the parent is still using.
  if (child == 0) _exit(LinkSocketServer::HandOver(DataDir("data"), url) ? 0 : 1);

  // Polling comes before waitpid because the child's result depends on the server's answer;
  // waiting first would leave it without one.
  std::vector<std::string> got = PollFor(server, 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second instance should see its link taken";
  EXPECT_EQ(got, (std::vector<std::string>{url}));
}

TEST_F(LinkSocketTest, NobodyListeningMeansNoHandOver) {
  EXPECT_FALSE(LinkSocketServer::HandOver(DataDir("alone"), "lockshot://play?x=1"));
  // Another data dir's instance is not ours to hand links to.
  LinkSocketServer other(DataDir("other"));
  ASSERT_TRUE(other.Listening());
  // Different data directories must give different socket paths, or the hand-over below would
  // reach the wrong instance.
  EXPECT_NE(LinkSocketServer::SocketPathFor(DataDir("alone")), other.Path());
  EXPECT_FALSE(LinkSocketServer::HandOver(DataDir("alone"), "lockshot://play?x=1"));
  EXPECT_TRUE(other.Poll().empty());
}

TEST_F(LinkSocketTest, OversizedMessagesAreRefused) {
  LinkSocketServer server(DataDir("data"));
  ASSERT_TRUE(server.Listening());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(addr.sun_path, server.Path().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The 18 characters of the prefix put this just that far over the limit.
  std::string huge = "lockshot://play?x=" + std::string(LinkSocketServer::kMaxLinkBytes, 'a');
  ASSERT_EQ(::send(fd, huge.data(), huge.size(), 0), static_cast<ssize_t>(huge.size()));

  std::vector<std::string> got;
  char reply[16] = {};
  // This thread plays both ends, so it polls the server and then looks for the reply without
  // blocking; a blocking recv would stop the server from being polled. Reading one byte less than
  // the buffer keeps the reply a terminated string.
  for (int round = 0; round < 300; ++round) {
    for (std::string& l : server.Poll(10)) got.push_back(std::move(l));
    if (::recv(fd, reply, sizeof reply - 1, MSG_DONTWAIT) > 0) break;
  }
  EXPECT_TRUE(got.empty());
  EXPECT_STREQ(reply, "refused\n");
  ::close(fd);
  ASSERT_FALSE(Log::Lines().empty());
  EXPECT_NE(Log::Lines().back().text.find("longer than"), std::string::npos);

  // The sending side refuses to try, so the caller starts normally.
  EXPECT_FALSE(LinkSocketServer::HandOver(DataDir("data"), huge));
}

// Before, the table of 16 connections stayed full until the idle ones timed out (ten seconds of
// frames), and every instance starting meanwhile was turned away.
TEST_F(LinkSocketTest, IdleConnectionsNeverKeepARealHandOverOut) {
  struct Case {
    const char* name;
    int idle;
    const char* sent;  // what each idle client wrote before falling silent
  };
  const Case cases[] = {
      {"16 silent", 16, ""},
      {"40 silent", 40, ""},
      {"16 with half a link", 16, "lockshot://play?x="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = DataDir(c.name);
    LinkSocketServer server(data);
    ASSERT_TRUE(server.Listening());
    // The sockets stay open until the hand-over is finished, so they compete with it for the
    // server's connections.
    std::vector<int> idle;
    for (int i = 0; i < c.idle; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, server.Path().c_str(), sizeof addr.sun_path - 1);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ::send(fd, c.sent, std::strlen(c.sent), 0);
      idle.push_back(fd);
      EXPECT_TRUE(server.Poll().empty());  // a frame of the running instance
    }
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(server.Poll().empty());

    const std::string url = "lockshot://play?vorthamelname=Ann";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(LinkSocketServer::HandOver(data, url) ? 0 : 1);
    std::vector<std::string> got = PollFor(server, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A link that arrived isn't enough: the child must also have been told so, or it would start
    // as a second instance.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second instance should see its link taken";
    EXPECT_EQ(got, (std::vector<std::string>{url}));
    for (int fd : idle) ::close(fd);
  }
}

TEST_F(LinkSocketTest, LeftoverSocketIsReplacedButALiveOneIsKept) {
  const std::string path = LinkSocketServer::SocketPathFor(DataDir("data"));
  {
    // What a crashed instance leaves behind: a socket file nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // bind creates the socket file and close doesn't remove it. Without a listen call, connecting
    // to it is refused, which is how a leftover can be told from a live server.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  LinkSocketServer first(DataDir("data"));
  ASSERT_TRUE(first.Listening());

  // The first instance keeps answering (as its frame loop would) while a second one starts.
  std::atomic<bool> done{false};
  // The round limit ends the thread even if the flag is never set. Until the join below the test
  // uses EXPECT, not ASSERT: an early return would destroy a joinable thread and terminate the
  // process.
  std::thread frames([&] {
    for (int round = 0; round < 300 && !done; ++round) first.Poll(10);
  });
  {
    // The scope ends before the hand-over below, which therefore also shows that destroying the
    // losing instance leaves the first one's socket in place.
    LinkSocketServer second(DataDir("data"));
    EXPECT_FALSE(second.Listening());
  }
  EXPECT_TRUE(LinkSocketServer::HandOver(DataDir("data"), "lockshot://play?still=first"));
  // The thread uses both the flag and the first server, so it has to be joined before they go out
  // of scope.
  done = true;
  frames.join();
}

}  // namespace
}  // namespace ls
