#pragma once
// Runs build/bin/lockshot as a child process and collects its exit status and output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace ls::test {

struct RunResult {
  int status = -1;
  std::string output;  // standard error and output together
};

inline std::string LockshotBinary() {
  const char* bin = std::getenv("LOCKSHOT_BIN");
  return std::string(bin && *bin ? bin : LOCKSHOT_TEST_BIN) + "/lockshot";
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// With a time limit, a run that hangs is killed and fails its test rather than the suite's limit.
inline RunResult RunLockshot(const std::string& args, int timeLimitSeconds = 0) {
  RunResult r;
  std::string cmd = Quote(LockshotBinary()) + " " + args + " 2>&1";
  if (timeLimitSeconds > 0) cmd = "timeout -s KILL " + std::to_string(timeLimitSeconds) + " " + cmd;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline nlohmann::ordered_json ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::ordered_json::parse(s.str(), nullptr, false);
}

// Look-ups in a state dump: an object by its path, a component's entry on it (type, fields and
// state), and that component's fields; null when not there.
inline const nlohmann::ordered_json* FindObject(const nlohmann::ordered_json& dump,
                                                const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

inline const nlohmann::ordered_json* FindEntry(const nlohmann::ordered_json& dump,
                                               const std::string& path, const std::string& type) {
  if (const auto* o = FindObject(dump, path))
    for (const auto& c : (*o)["components"])
      if (c["type"] == type) return &c;
  return nullptr;
}

inline const nlohmann::ordered_json* FindComponent(const nlohmann::ordered_json& dump,
                                                   const std::string& path,
                                                   const std::string& type) {
  const auto* c = FindEntry(dump, path, type);
  return c ? &(*c)["fields"] : nullptr;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    static int n = 0;
    path = std::filesystem::temp_directory_path() /
           ("lockshot-run-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // A folder of this name left by an earlier process that had the same id is stale.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name) << text;
  }
};

}  // namespace ls::test
