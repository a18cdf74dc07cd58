#pragma once
// Runs the test score server (build/bin/score_server, found through LOCKSHOT_BIN) as a child
// process (from LOCKSHOT_BIN, else the test program's own folder) on a free loopback port, with a
// fresh self-signed certificate for 127.0.0.1 and localhost. Header-only so any test binary can
// include it.
//
//   ls::test::ScoreServer server({.fault = "500"});
//   ASSERT_TRUE(server.Ok()) << server.Problem();
//   client.caBundle = server.CaFile();
//   client.Send({.method = "POST", .url = server.SubmitUrl(), ...});
//   server.Received();  // what arrived: method, path, contentType, apiKey, body
//
// The server is killed when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace ls::test {

namespace score_server_detail {

// Runs a program with stdout and stderr going to `output`; its exit status, or -1.
inline int RunProgram(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace score_server_detail

// Writes DIR/STEM.pem and DIR/STEM.key: a self-signed certificate for 127.0.0.1 and localhost.
// Empty on success, else what went wrong.
inline std::string MakeSelfSignedCertificate(const std::string& dir, const std::string& stem) {
  const std::string cert = dir + "/" + stem + ".pem";
  const std::string key = dir + "/" + stem + ".key";
  const std::string output = dir + "/" + stem + ".openssl.txt";
  const int status = score_server_detail::RunProgram({"openssl",
                                                      "req",
                                                      "-x509",
                                                      "-newkey",
                                                      "ec",
                                                      "-pkeyopt",
                                                      "ec_paramgen_curve:prime256v1",
                                                      "-nodes",
                                                      "-keyout",
                                                      key,
                                                      "-out",
                                                      cert,
                                                      "-days",
                                                      "2",
                                                      "-subj",
                                                      "/CN=127.0.0.1",
                                                      "-addext",
                                                      "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                                      "-addext",
                                                      "basicConstraints=critical,CA:TRUE"},
                                                     output);
  if (status != 0)
    return "openssl req failed (" + std::to_string(status) +
           "): " + score_server_detail::ReadFile(output);
  return "";
}

struct ScoreServerOptions {
  // "", "500", "404", "html502", "slow", "close", "oversized", "301", "302", "307", "308", "loop",
  // "cut-headers", "echo-key" (see tools/score_server/score_server.cpp)
  std::string fault;
  std::string apiKey = "test-api-key";
  double delaySeconds = 3;  // for "slow"
  long long bodyBytes = 0;  // for "oversized" (0 keeps the server's 2 MiB) and "echo-key"
};

class ScoreServer {
 public:
  explicit ScoreServer(ScoreServerOptions options = {}) : options_(std::move(options)) { Start(); }
  ~ScoreServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  bool Ok() const { return port_ > 0; }
  const std::string& Problem() const { return problem_; }
  int Port() const { return port_; }
  const std::string& ApiKey() const { return options_.apiKey; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string SubmitUrl() const { return BaseUrl() + "/papi/v1/submit_result"; }
  // The certificate to trust: give it to the client as its CA bundle.
  std::string CaFile() const { return dir_ + "/server.pem"; }
  const std::string& Dir() const { return dir_; }

  // Every request the server has answered (not filled in close mode), oldest first.
  std::vector<nlohmann::json> Received() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ + "/requests.jsonl");
    for (std::string line; std::getline(in, line);)
      out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }

 private:
  void Start() {
    // Test programs are built into the same bin folder, so their own folder is the fallback.
    const char* bin = std::getenv("LOCKSHOT_BIN");
    std::error_code noPath;
    const std::string server =
        (bin && *bin ? std::filesystem::path(bin)
                     : std::filesystem::read_symlink("/proc/self/exe", noPath).parent_path()) /
        "score_server";
    if (access(server.c_str(), X_OK) != 0) {
      problem_ = server + " is missing (is LOCKSHOT_BIN set and score_server built?)";
      return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lockshot-score-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      problem_ = "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    problem_ = MakeSelfSignedCertificate(dir_, "server");
    if (!problem_.empty()) return;

    std::vector<std::string> args = {server,
                                     "--port",
                                     "0",
                                     "--cert",
                                     CaFile(),
                                     "--key",
                                     dir_ + "/server.key",
                                     "--api-key",
                                     options_.apiKey,
                                     "--requests",
                                     dir_ + "/requests.jsonl"};
    if (!options_.fault.empty()) args.insert(args.end(), {"--fault", options_.fault});
    args.insert(args.end(), {"--delay", std::to_string(options_.delaySeconds)});
    if (options_.bodyBytes > 0)
      args.insert(args.end(), {"--body-bytes", std::to_string(options_.bodyBytes)});
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      problem_ = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    const int spawned = posix_spawn(&pid_, server.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    out_ = pipeEnds[0];
    if (spawned != 0) {
      pid_ = -1;
      problem_ = "cannot start " + server;
      return;
    }
    ReadPort(server);
  }

  // Waits (at most 10 s of real time: a child process starting, not game time) for the one line.
  void ReadPort(const std::string& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        problem_ = server + " did not say which port it listens on";
        return;
      }
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        problem_ = server + " ended before listening (see its messages above)";
        return;
      }
      line.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
      problem_ = server + " said \"" + line + "\" instead of its port";
      return;
    }
    port_ = std::atoi(line.c_str() + prefix.size());
    if (port_ <= 0) problem_ = server + " gave a bad port: " + line;
  }

  ScoreServerOptions options_;
  std::string dir_;
  std::string problem_;
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

}  // namespace ls::test
