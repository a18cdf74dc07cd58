// The score server's answer as the upload reads it: a server on the loopback interface answers
// the real upload (curl, the score service's routine) with the input, and the submission screen
// reads what the service hands on (success, failure, the 500 that offers a retry) and shows it:
// its texts laid out and rasterised. The first byte of the input picks the status; the rest is
// the body.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/fuzz_world.h"
#include "game/score_service/submit_score_ui.h"
#include "game/score_service/web_manager.h"
#include "platform/http/http_system.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kApiKey = "fuzz-api-key";
constexpr int kStatuses[] = {200, 500, 403, 404, 201, 302, 502, 204};

// Answers every request on 127.0.0.1 with the answer of the current input, one connection at a
// time, and closes the connection after it.
class Answerer {
 public:
  Answerer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      __builtin_trap();  // the machine, not the input
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Answerer() {
    stop_ = true;
    thread_.join();
    close(listenFd_);
  }
  int Port() const { return port_; }
  void Set(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ReadRequest(fd);
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = "HTTP/1.1 " + std::to_string(status_) + " Answer\r\nContent-Type: " +
                 "application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                 "\r\nConnection: close\r\n\r\n" + body_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  // The head and as much of the body as its length says, so curl is never cut off mid-send.
  static void ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    while (request.size() < wanted) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
      const size_t head = request.find("\r\n\r\n");
      if (head != std::string::npos && wanted == std::string::npos) {
        const size_t at = request.find("Content-Length: ");
        const size_t length = at < head ? std::stoul(request.substr(at + 16)) : 0;
        wanted = head + 4 + length;
      }
    }
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Answerer answerer;
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzScore.json",
                                           R"({"name": "FuzzScore", "objects": [
          {"name": "WebManager", "components": [{"type": "WebManager",
            "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
            "ScorePostFailResponse": "event:ScorePostFailResponse",
            "isSandbox": true, "sandboxID": "fuzz-api-key", "sandboxGameID": 12,
            "PlayerID": "Ann", "sandboxPostURL": "http://127.0.0.1:)" +
                                               std::to_string(answerer.Port()) +
                                               R"(/papi/v1/submit_result"}]},
          {"name": "Screen", "template": "SubmitScoreScreen"}]})");
    return true;
  }();
  (void)written;
  if (size == 0) return 0;
  answerer.Set(kStatuses[data[0] % std::size(kStatuses)],
               std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzScore")) __builtin_trap();
  auto* web = lockshot::WebManager::Instance(game.engine);
  web->Initialize();
  web->PrimaryScoreInt = 1500;
  auto* screen = game.engine.FindFirstActive<lockshot::SubmitScoreUI>();
  if (!screen) __builtin_trap();
  screen->Initialize("1500");
  // Frames until the request went out and its answer is in; the fuzzer's time-out catches an
  // upload that never ends.
  auto& http = game.engine.Require<ls::HttpSystem>().client;
  do {
    http.WaitForActivity(20);
    game.Frames(1);
  } while (http.ToJson().empty() || http.ActiveCount() > 0);
  game.Frames(2);

  auto& ui = game.engine.Require<ls::UiSystem>();
  ui.LayoutAll();
  for (const auto& text : {screen->firstLineMessage, screen->secondLineMessage}) {
    ls::TextElement* element = text.Get();
    if (!element) continue;
    // A server that quotes the key back must not put it on the screen.
    if (element->text.find(kApiKey) != std::string::npos) __builtin_trap();
    ui.TextImage(*element);
  }
  return 0;
}
