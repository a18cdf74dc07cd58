// A stand-in for the competition platform's score server, for tests and local play: HTTPS on a
// loopback port, the submit route with the platform's answer shapes, and fault modes that make
// it misbehave the ways a real server does.
//
//   score_server --cert CERT.pem --key KEY.pem --api-key KEY [--port 0] [--fault MODE]
//                [--delay SECONDS] [--body-bytes N] [--requests FILE]
//
// Prints "listening on PORT" once the port is bound. Fault modes: 500, 404, html502, slow
// (answers after --delay seconds), close (drops every connection without an answer),
// oversized (a success answer of --body-bytes bytes, 2 MiB by default), 301, 302, 307 and 308
// (the submit route moved to /papi/v2/submit_result, which would accept the score), loop (a 302
// from the submit route to itself), cut-headers (a 200 whose headers stop in the middle of a
// line, then the connection closes), echo-key (a 403 whose error description quotes the API key
// it was sent, at byte --body-bytes of the answer when that is given). --requests FILE gets
// one JSON line per request received, so a test can check what the game sent. Two more routes
// serve tests of the client: GET /bytes/N (a success answer of N bytes) and /moved (a 307 to
// the submit route).
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

struct Options {
  int port = 0;
  std::string host = "127.0.0.1";
  std::string cert;
  std::string key;
  std::string apiKey;
  std::string fault;
  double delaySeconds = 5;
  std::size_t bodyBytes = std::size_t{2} << 20;
  bool bodyBytesGiven = false;
  std::string requestsFile;
};

const char* const kSubmitPath = "/papi/v1/submit_result";
// Where the redirect modes send the submit route; it accepts scores like the submit route.
const char* const kMovedSubmitPath = "/papi/v2/submit_result";

// The platform's failure shape, spacing included, as the game's fixed failure text copies it.
std::string FailureAnswer(const std::string& code, const std::string& description) {
  return "{\"status\": \"failed\",\"description\":\"Score not "
         "submitted\",\"error\":{\"errorCode\": " +
         Json(code).dump() + ",\"errorDescription\": " + Json(description).dump() + "}}";
}

// A success answer padded to exactly `bytes` bytes (or the smallest one when that is less).
std::string PaddedAnswer(std::size_t bytes) {
  const std::string head = "{\"status\":\"success\",\"description\":\"";
  const std::string tail = "\",\"highScore\":false}";
  const std::size_t fixed = head.size() + tail.size();
  return head + std::string(bytes > fixed ? bytes - fixed : 0, 'x') + tail;
}

// Best score per game and player; the first score of a player is a high score.
class ScoreBook {
 public:
  bool Submit(const std::string& game, const std::string& user, long long score) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = best_.try_emplace(game + '\n' + user, score);
    if (inserted) return true;
    if (score <= it->second) return false;
    it->second = score;
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, long long> best_;
};

class RequestLog {
 public:
  explicit RequestLog(const std::string& path) {
    if (!path.empty()) out_.open(path, std::ios::app);
  }
  void Write(const httplib::Request& request) {
    if (!out_.is_open()) return;
    Json line;
    line["method"] = request.method;
    line["path"] = request.path;
    line["contentType"] = request.get_header_value("Content-Type");
    line["apiKey"] = request.get_header_value("X-Api-Key");
    line["body"] = request.body;
    std::lock_guard lock(mutex_);
    out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

// Why a submit body is refused, or nothing when it has exactly the four string members.
std::optional<std::string> CheckBody(const Json& body, long long& score) {
  if (!body.is_object()) return "the body is not a JSON object";
  static const char* const kMembers[] = {"game_id", "username", "score", "secondaryScore"};
  if (body.size() != 4) return "the body must have exactly 4 members";
  for (const char* name : kMembers) {
    auto it = body.find(name);
    if (it == body.end()) return std::string("missing member ") + name;
    if (!it->is_string()) return std::string("member ") + name + " is not a string";
  }
  const std::string text = body["score"].get<std::string>();
  char* end = nullptr;
  score = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return "score is not an integer";
  return std::nullopt;
}

void Submit(const Options& options, ScoreBook& book, const httplib::Request& request,
            httplib::Response& response) {
  const std::string json = "application/json";
  if (options.fault == "500") {
    response.status = 500;
    response.set_content(FailureAnswer("E500", "Internal server error"), json);
    return;
  }
  if (options.fault == "404") {
    response.status = 404;
    response.set_content(FailureAnswer("E404", "No such competition"), json);
    return;
  }
  if (options.fault == "html502") {
    response.status = 502;
    response.set_content(
        "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1>"
        "</body></html>\n",
        "text/html");
    return;
  }
  if (options.fault == "oversized") {
    response.set_content(PaddedAnswer(options.bodyBytes), json);
    return;
  }
  if (options.fault == "301" || options.fault == "302" || options.fault == "307" ||
      options.fault == "308" || options.fault == "loop") {
    const bool loop = options.fault == "loop";
    response.set_redirect(loop ? kSubmitPath : kMovedSubmitPath,
                          loop ? 302 : std::stoi(options.fault));
    return;
  }
  if (options.fault == "echo-key") {
    // Careless servers quote the credential they refuse; the client must not pass it on.
    const std::string head =
        "{\"status\": \"failed\",\"description\":\"Score not submitted\",\"error\":{\"errorCode\": "
        "\"E403\",\"errorDescription\": \"key ";
    const std::string quoted = Json(request.get_header_value("X-Api-Key")).dump();
    const std::size_t keyAt = options.bodyBytesGiven ? options.bodyBytes : 0;
    response.status = 403;
    response.set_content(head + std::string(keyAt > head.size() ? keyAt - head.size() : 0, '.') +
                             quoted.substr(1, quoted.size() - 2) + " is not allowed here\"}}",
                         json);
    return;
  }
  if (options.fault == "slow")
    std::this_thread::sleep_for(std::chrono::duration<double>(options.delaySeconds));

  if (request.get_header_value("X-Api-Key") != options.apiKey) {
    response.status = 401;
    response.set_content(FailureAnswer("E401", "Invalid API key"), json);
    return;
  }
  const Json body = Json::parse(request.body, nullptr, false);
  long long score = 0;
  if (auto problem = CheckBody(body, score)) {
    response.status = 400;
    response.set_content(FailureAnswer("E400", *problem), json);
    return;
  }
  const bool high =
      book.Submit(body["game_id"].get<std::string>(), body["username"].get<std::string>(), score);
  Json answer;
  answer["status"] = "success";
  answer["description"] = "Score submitted";
  answer["highScore"] = high;
  response.set_content(answer.dump(), json);
}

// The close and cut-headers modes need the TLS session but broken HTTP, which cpp-httplib cannot
// send: every connection is accepted, its request read, `answer` (nothing at all for close) sent
// and the socket shut.
int RunRawServer(const Options& options, const std::string& answer) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_chain_file(context, options.cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, options.key.c_str(), SSL_FILETYPE_PEM) != 1) {
    std::cerr << "score_server: cannot load " << options.cert << " / " << options.key << "\n";
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  inet_pton(AF_INET, options.host.c_str(), &address.sin_addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    std::cerr << "score_server: cannot listen on " << options.host << ":" << options.port << "\n";
    return 2;
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::cout << "listening on " << ntohs(address.sin_port) << std::endl;
  for (;;) {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) continue;
    timeval timeout{2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) == 1) {
      std::string received;
      char buffer[4096];
      while (received.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
      }
      if (!answer.empty()) SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    }
    SSL_free(ssl);
    close(connection);
  }
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "score_server: " << flag << " needs a value\n";
      return false;
    }
    const std::string value = argv[++i];
    char* end = nullptr;
    if (flag == "--port") {
      options.port = static_cast<int>(std::strtol(value.c_str(), &end, 10));
    } else if (flag == "--host") {
      options.host = value;
    } else if (flag == "--cert") {
      options.cert = value;
    } else if (flag == "--key") {
      options.key = value;
    } else if (flag == "--api-key") {
      options.apiKey = value;
    } else if (flag == "--fault") {
      options.fault = value;
    } else if (flag == "--delay") {
      options.delaySeconds = std::strtod(value.c_str(), &end);
    } else if (flag == "--body-bytes") {
      options.bodyBytes = std::strtoull(value.c_str(), &end, 10);
      options.bodyBytesGiven = true;
    } else if (flag == "--requests") {
      options.requestsFile = value;
    } else {
      std::cerr << "score_server: unknown flag " << flag << "\n";
      return false;
    }
    if (end && *end != '\0') {
      std::cerr << "score_server: " << flag << " wants a number, not \"" << value << "\"\n";
      return false;
    }
  }
  static const char* const kFaults[] = {"",      "500",       "404",         "html502", "slow",
                                        "close", "oversized", "301",         "302",     "307",
                                        "308",   "loop",      "cut-headers", "echo-key"};
  bool known = false;
  for (const char* f : kFaults) known = known || options.fault == f;
  if (!known) {
    std::cerr << "score_server: unknown fault mode \"" << options.fault << "\"\n";
    return false;
  }
  if (options.cert.empty() || options.key.empty()) {
    std::cerr << "score_server: --cert and --key are required\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A test that crashes never gets to stop its server; the server goes with it, or it would hold
  // the test runner's output open for ever.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return 1;
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.fault == "close") return RunRawServer(options, "");
  // Cut where a real proxy dropping the connection could: inside a header line, with no blank
  // line after the headers and no body.
  if (options.fault == "cut-headers")
    return RunRawServer(options, "HTTP/1.1 200 OK\r\nContent-Type: application/js");
  RequestLog log(options.requestsFile);

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid()) {
    std::cerr << "score_server: cannot load " << options.cert << " / " << options.key << "\n";
    return 2;
  }
  ScoreBook book;
  // Each route writes its request before answering (a logger would run after the answer, the
  // pre-routing hook before the body is read), so a client holding its answer finds its request.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  auto logged = [&log](Handler handler) {
    return [&log, handler](const httplib::Request& request, httplib::Response& response) {
      log.Write(request);
      handler(request, response);
    };
  };
  server.Post(kSubmitPath,
              logged([&](const httplib::Request& request, httplib::Response& response) {
                Submit(options, book, request, response);
              }));
  // The redirect modes' target accepts a score like a fault-free submit route, so a client
  // that followed a redirect would show it as a second request and a success.
  Options accepting = options;
  accepting.fault.clear();
  server.Post(kMovedSubmitPath,
              logged([&](const httplib::Request& request, httplib::Response& response) {
                Submit(accepting, book, request, response);
              }));
  // Answers of any size on demand, for checking how much of an answer the client keeps.
  server.Get(R"(/bytes/(\d+))",
             logged([](const httplib::Request& request, httplib::Response& response) {
               response.set_content(
                   PaddedAnswer(std::strtoull(request.matches[1].str().c_str(), nullptr, 10)),
                   "application/json");
             }));
  // A redirect to the submit route, for checking that a client does not resend a POST there.
  auto moved = logged([](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(kSubmitPath, 307);
  });
  server.Get("/moved", moved);
  server.Post("/moved", moved);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "score_server: cannot listen on " << options.host << ":" << options.port << "\n";
    return 2;
  }
  std::cout << "listening on " << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
