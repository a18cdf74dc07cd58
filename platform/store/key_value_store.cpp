#include "platform/store/key_value_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/core/log.h"

namespace ls {
namespace {

namespace fs = std::filesystem;

// Another process may hold the write lock for the length of one tiny transaction; waiting up to
// this long (and then retrying the statement a few times) makes a clash invisible to the game.
constexpr int kBusyTimeoutMs = 2000;
constexpr int kAttempts = 4;
constexpr const char* kMemoryPath = ":memory:";

// The seq column keeps the order of first insertion: an upsert leaves a row's seq alone, and a
// new row always gets one above every existing row. `value` has no declared type, so SQLite
// keeps each value's own type (integer, real or text) and never converts it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries("
    "seq INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, value)";

bool IsBusy(int code) {
  code &= 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Binding with SQLITE_STATIC is safe because every statement runs to completion within the call
// that bound it; a null pointer would bind SQL NULL, so empty views get a real empty string.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                           static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
               : std::string();
}

// Steps until the statement is done or fails for good; busy results are retried.
int StepToEnd(sqlite3_stmt* statement) {
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    do {
      rc = sqlite3_step(statement);
    } while (rc == SQLITE_ROW);
    sqlite3_reset(statement);
    if (!IsBusy(rc)) break;
  }
  return rc;
}

// Steps to the first row (SQLITE_ROW), or to the end (SQLITE_DONE) when there is none.
int StepToRow(sqlite3_stmt* statement) {
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    rc = sqlite3_step(statement);
    if (!IsBusy(rc)) break;
    sqlite3_reset(statement);
  }
  return rc;
}

// Resets a read statement on every way out, so no read transaction outlives the call (an open
// one would keep other processes' checkpoints from finishing).
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Serialises opening (and moving aside) across processes, so two games started at once on a
// corrupt store never move aside the fresh file that the other one just created.
class OpenLock {
 public:
  explicit OpenLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~OpenLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_;
};

// Renames the store (and its write-ahead log) to the first free store.sqlite.corrupt-N. Returns
// the new name, or "" with `problem` set.
std::string MoveAside(const std::string& path, std::string* problem) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".corrupt-" + std::to_string(n);
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(path, aside, ec);
    if (ec) {
      *problem = ec.message();
      return "";
    }
    if (fs::exists(path + "-wal", ec)) fs::rename(path + "-wal", aside + "-wal", ec);
    fs::remove(path + "-shm", ec);
    return aside;
  }
  *problem = "too many store.sqlite.corrupt-N files";
  return "";
}

// The shortest decimal that reads back as the same float, so the dump shows 0.1 where the
// double of the float would print 0.10000000149011612.
double DumpedFloat(float value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double shortest = static_cast<double>(value);
  std::from_chars(text, end, shortest);
  return shortest;
}

}  // namespace

struct KeyValueStore::Statements {
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* removeAll = nullptr;
  sqlite3_stmt* list = nullptr;

  ~Statements() {
    for (sqlite3_stmt* s : {get, set, remove, removeAll, list}) sqlite3_finalize(s);
  }

  bool Prepare(sqlite3* db) {
    const std::array<std::pair<sqlite3_stmt**, const char*>, 5> sql = {{
        {&get, "SELECT value FROM entries WHERE key = ?1"},
        {&set,
         "INSERT INTO entries(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&remove, "DELETE FROM entries WHERE key = ?1"},
        {&removeAll, "DELETE FROM entries"},
        {&list, "SELECT key, value FROM entries ORDER BY seq"},
    }};
    for (auto [statement, text] : sql) {
      if (sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
          SQLITE_OK) {
        return false;
      }
    }
    return true;
  }
};

// What a key holds, as SQLite typed it: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_NULL (a
// NaN float, which SQLite cannot keep), SQLITE_BLOB (only from foreign writers), or 0 for absent.
struct KeyValueStore::Stored {
  int type = 0;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
};

KeyValueStore::KeyValueStore(sqlite3* db, std::string path, std::unique_ptr<Statements> statements)
    : db_(db), path_(std::move(path)), statements_(std::move(statements)) {}

KeyValueStore::~KeyValueStore() {
  statements_.reset();
  sqlite3_close_v2(db_);
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenFile(const std::string& path,
                                                       std::string* problem, bool* busy) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto statements = std::make_unique<Statements>();
  auto fail = [&](const std::string& detail) -> std::unique_ptr<KeyValueStore> {
    int code = db ? sqlite3_errcode(db) : rc;
    *busy = IsBusy(code);
    *problem = detail.empty() ? std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) : detail;
    statements.reset();
    sqlite3_close_v2(db);
    return nullptr;
  };
  if (rc != SQLITE_OK) return fail("");
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // WAL with synchronous NORMAL: a commit is one append to the log without an fsync, which
  // survives the process being killed (though not the power going) and keeps writes in the
  // microseconds.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("");
  }
  {
    // A damaged page deep in the file only shows when it is read; checking the whole (small)
    // store once here turns that into a clean start instead of failing writes later.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
      return fail("");
    }
    rc = StepToRow(check);
    std::string verdict = rc == SQLITE_ROW ? ColumnText(check, 0) : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return fail("");
    // The verdict starts with a "*** in database main ***" line; the problem is on the last.
    if (verdict != "ok") return fail("damaged (" + verdict.substr(verdict.rfind('\n') + 1) + ")");
  }
  // A file of another program fails here (no such column, no unique key).
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
      !statements->Prepare(db)) {
    return fail("not a key-value store (" + std::string(sqlite3_errmsg(db)) + ")");
  }
  return std::unique_ptr<KeyValueStore>(
      new KeyValueStore(db, path == kMemoryPath ? "" : path, std::move(statements)));
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() {
  std::string problem;
  bool busy = false;
  std::unique_ptr<KeyValueStore> store = OpenFile(kMemoryPath, &problem, &busy);
  assert(store && "an in-memory SQLite database always opens");
  return store;
}

std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::string& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (!fs::is_directory(dataDir, ec)) {
    Log::Error("Key-value store: cannot create the data dir " + dataDir +
               "; progress is kept in memory only");
    return OpenInMemory();
  }
  const std::string path = (fs::path(dataDir) / kFileName).string();
  OpenLock lock(path + ".lock");

  std::string problem;
  bool busy = false;
  std::unique_ptr<KeyValueStore> store;
  for (int attempt = 0; attempt < kAttempts && !store; ++attempt) {
    store = OpenFile(path, &problem, &busy);
    if (!busy) break;
  }
  if (store) return store;
  if (busy) {
    // Moving aside a file that another process is busy with would lose good data.
    Log::Error(path + ": " + problem + "; progress is kept in memory only");
    return OpenInMemory();
  }

  std::string moveProblem;
  std::string aside = MoveAside(path, &moveProblem);
  if (aside.empty()) {
    Log::Error(path + ": " + problem + "; cannot move it aside (" + moveProblem +
               "); progress is kept in memory only");
    return OpenInMemory();
  }
  Log::Warning(path + ": " + problem + "; moved it aside to " + aside +
               " and started an empty store");
  store = OpenFile(path, &problem, &busy);
  if (store) return store;
  Log::Error(path + ": " + problem + "; progress is kept in memory only");
  return OpenInMemory();
}

bool KeyValueStore::Run(sqlite3_stmt* statement, std::string_view key, const char* what) {
  int rc = StepToEnd(statement);
  sqlite3_clear_bindings(statement);
  if (rc == SQLITE_DONE) return true;
  Log::Error((path_.empty() ? std::string("Key-value store") : path_) + ": cannot " + what +
             (key.empty() ? std::string() : " key '" + std::string(key) + "'") + ": " +
             sqlite3_errmsg(db_));
  return false;
}

bool KeyValueStore::SetInt(std::string_view key, int32_t value) {
  std::lock_guard lock(mutex_);
  BindText(statements_->set, 1, key);
  sqlite3_bind_int64(statements_->set, 2, value);
  return Run(statements_->set, key, "store");
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
  std::lock_guard lock(mutex_);
  BindText(statements_->set, 1, key);
  sqlite3_bind_double(statements_->set, 2, static_cast<double>(value));
  return Run(statements_->set, key, "store");
}

bool KeyValueStore::SetText(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  BindText(statements_->set, 1, key);
  BindText(statements_->set, 2, value);
  return Run(statements_->set, key, "store");
}

bool KeyValueStore::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  BindText(statements_->remove, 1, key);
  return Run(statements_->remove, key, "delete");
}

bool KeyValueStore::DeleteAll() {
  std::lock_guard lock(mutex_);
  return Run(statements_->removeAll, "", "delete all keys");
}

KeyValueStore::Stored KeyValueStore::Lookup(std::string_view key) const {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* get = statements_->get;
  ResetOnExit reset{get};
  BindText(get, 1, key);
  Stored stored;
  int rc = StepToRow(get);
  if (rc == SQLITE_ROW) {
    stored.type = sqlite3_column_type(get, 0);
    if (stored.type == SQLITE_INTEGER) stored.integer = sqlite3_column_int64(get, 0);
    if (stored.type == SQLITE_FLOAT) stored.real = sqlite3_column_double(get, 0);
    if (stored.type == SQLITE_TEXT) stored.text = ColumnText(get, 0);
  } else if (rc != SQLITE_DONE) {
    Log::Error((path_.empty() ? std::string("Key-value store") : path_) + ": cannot read key '" +
               std::string(key) + "': " + sqlite3_errmsg(db_));
  }
  return stored;
}

int32_t KeyValueStore::GetInt(std::string_view key, int32_t def) const {
  Stored stored = Lookup(key);
  // Only a foreign writer can leave a 64-bit value; it is not ours to truncate.
  if (stored.type != SQLITE_INTEGER || stored.integer < std::numeric_limits<int32_t>::min() ||
      stored.integer > std::numeric_limits<int32_t>::max()) {
    return def;
  }
  return static_cast<int32_t>(stored.integer);
}

float KeyValueStore::GetFloat(std::string_view key, float def) const {
  Stored stored = Lookup(key);
  return stored.type == SQLITE_FLOAT ? static_cast<float>(stored.real) : def;
}

std::string KeyValueStore::GetText(std::string_view key, std::string_view def) const {
  Stored stored = Lookup(key);
  return stored.type == SQLITE_TEXT ? stored.text : std::string(def);
}

bool KeyValueStore::HasKey(std::string_view key) const {
  return Lookup(key).type != 0;
}

nlohmann::ordered_json KeyValueStore::ToJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  sqlite3_stmt* list = statements_->list;
  ResetOnExit reset{list};
  int rc = StepToRow(list);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(list)) {
    std::string key = ColumnText(list, 0);
    switch (sqlite3_column_type(list, 1)) {
      case SQLITE_INTEGER:
        out[key] = {{"int", sqlite3_column_int64(list, 1)}};
        break;
      case SQLITE_FLOAT:
        out[key] = {{"float", DumpedFloat(static_cast<float>(sqlite3_column_double(list, 1)))}};
        break;
      case SQLITE_TEXT:
        out[key] = {{"text", ColumnText(list, 1)}};
        break;
      case SQLITE_NULL:
        out[key] = {{"float", nullptr}};
        break;
      default:
        break;
    }
  }
  if (rc != SQLITE_DONE) {
    Log::Error((path_.empty() ? std::string("Key-value store") : path_) +
               ": cannot list the keys: " + sqlite3_errmsg(db_));
  }
  return out;
}

std::string KeyValueStore::ApplyAssignment(std::string_view assignment) {
  // The earliest "=int:", "=float:" or "=text:" ends the key, so a text value may itself contain
  // any of them.
  size_t split = std::string_view::npos;
  std::string_view kind;
  for (std::string_view candidate : {"int", "float", "text"}) {
    std::string marker = "=" + std::string(candidate) + ":";
    size_t at = assignment.find(marker);
    if (at < split) {
      split = at;
      kind = candidate;
    }
  }
  const std::string quoted = "'" + std::string(assignment) + "'";
  if (split == std::string_view::npos) {
    return "store value " + quoted + ": expected KEY=int:N, KEY=float:X or KEY=text:TEXT";
  }
  std::string_view key = assignment.substr(0, split);
  std::string_view value = assignment.substr(split + kind.size() + 2);
  if (key.empty()) return "store value " + quoted + ": the key is empty";
  if (kind == "text") return SetText(key, value) ? "" : "store value " + quoted + ": not stored";

  const char* end = value.data() + value.size();
  if (kind == "int") {
    int32_t number = 0;
    auto [at, ec] = std::from_chars(value.data(), end, number);
    if (value.empty() || ec != std::errc() || at != end) {
      return "store value " + quoted + ": '" + std::string(value) + "' is not a 32-bit integer";
    }
    return SetInt(key, number) ? "" : "store value " + quoted + ": not stored";
  }
  float number = 0.0f;
  auto [at, ec] = std::from_chars(value.data(), end, number);
  if (value.empty() || ec != std::errc() || at != end || !std::isfinite(number)) {
    return "store value " + quoted + ": '" + std::string(value) + "' is not a finite number";
  }
  return SetFloat(key, number) ? "" : "store value " + quoted + ": not stored";
}

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "lockshot").string();
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return (fs::path(home) / ".local" / "share" / "lockshot").string();
  std::error_code ec;
  return (fs::current_path(ec) / ".lockshot").string();
}

}  // namespace ls
