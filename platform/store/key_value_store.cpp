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
// this long makes such a clash invisible to the game. One held far longer (a game that hangs in
// a transaction, a shell with BEGIN EXCLUSIVE) costs one frame this much once: the write is then
// kept in memory, and while writes are kept the file is only tried without waiting.
constexpr int kBusyTimeoutMs = 200;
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

bool IsCorrupt(int code) {
  code &= 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The name as an SQLite URI, for the open flags that only a URI can carry.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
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

// Steps until the statement is done or fails; the busy timeout is the only wait, so a write
// never blocks longer than that.
int StepToEnd(sqlite3_stmt* statement) {
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_step(statement);
  } while (rc == SQLITE_ROW);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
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

// One write as the file would take it; kept in memory while the file refuses writes.
struct KeyValueStore::Change {
  enum class Kind { Set, Delete, DeleteAll };
  Kind kind = Kind::Set;
  std::string key;
  Stored value;  // for Set
};

namespace {

// How ToJson writes one value; null for a type only foreign writers leave (a blob).
nlohmann::ordered_json StoredJson(int type, int64_t integer, double real, const std::string& text) {
  switch (type) {
    case SQLITE_INTEGER:
      return {{"int", integer}};
    case SQLITE_FLOAT:
      return {{"float", DumpedFloat(static_cast<float>(real))}};
    case SQLITE_TEXT:
      return {{"text", text}};
    case SQLITE_NULL:
      return {{"float", nullptr}};
    default:
      return nullptr;
  }
}

}  // namespace

KeyValueStore::KeyValueStore(sqlite3* db, std::string path, std::unique_ptr<Statements> statements)
    : db_(db), path_(std::move(path)), statements_(std::move(statements)) {}

KeyValueStore::~KeyValueStore() {
  if (!kept_.empty() && !readOnly_ && !SaveKept(kBusyTimeoutMs)) {
    Log::Warning(path_ + ": " + std::to_string(kept_.size()) +
                 " changes kept in memory could not be saved: " + sqlite3_errmsg(db_));
  }
  statements_.reset();
  sqlite3_close_v2(db_);
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenFile(const std::string& path, Mode mode,
                                                       std::string* problem, Failure* failure) {
  sqlite3* db = nullptr;
  // Immutable skips the write-ahead log and every lock: the last way to read a file whose log
  // cannot be opened. Changes still in such a log (after a crash) are not seen.
  const std::string name = mode == Mode::ReadWrite  ? path
                           : mode == Mode::ReadOnly ? FileUri(path, "mode=ro")
                                                    : FileUri(path, "mode=ro&immutable=1");
  const int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                             : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) |
                    SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path == kMemoryPath ? kMemoryPath : name.c_str(), &db, flags, nullptr);
  auto statements = std::make_unique<Statements>();
  // `kind` None means "judge by SQLite's error code".
  auto fail = [&](const std::string& detail,
                  Failure kind = Failure::None) -> std::unique_ptr<KeyValueStore> {
    const int code = db ? sqlite3_errcode(db) : rc;
    *failure = kind != Failure::None ? kind
               : IsBusy(code)        ? Failure::Busy
               : IsCorrupt(code)     ? Failure::Corrupt
                                     : Failure::Unusable;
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
  if (mode == Mode::ReadWrite &&
      (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
       sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)) {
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
    if (verdict != "ok")
      return fail("damaged (" + verdict.substr(verdict.rfind('\n') + 1) + ")", Failure::Corrupt);
  }
  // A file of another program fails here (no such column, no unique key): not ours to use, so
  // it goes aside like a corrupt one. Anything but a plain SQL error is about the file instead.
  if (mode == Mode::ReadWrite && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("");
  if (!statements->Prepare(db)) {
    const bool foreign = (sqlite3_errcode(db) & 0xff) == SQLITE_ERROR;
    return fail("not a key-value store (" + std::string(sqlite3_errmsg(db)) + ")",
                foreign ? Failure::Corrupt : Failure::None);
  }
  std::unique_ptr<KeyValueStore> store(
      new KeyValueStore(db, path == kMemoryPath ? "" : path, std::move(statements)));
  // SQLite quietly opens a file it may not write for reading only.
  store->readOnly_ = mode != Mode::ReadWrite || sqlite3_db_readonly(db, "main") == 1;
  *failure = Failure::None;
  return store;
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() {
  std::string problem;
  Failure failure = Failure::None;
  std::unique_ptr<KeyValueStore> store = OpenFile(kMemoryPath, Mode::ReadWrite, &problem, &failure);
  assert(store && "an in-memory SQLite database always opens");
  return store;
}

std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::string& dataDir, Access access) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (!fs::is_directory(dataDir, ec)) {
    Log::Error("Key-value store: cannot create the data dir " + dataDir +
               "; progress is kept in memory only");
    return OpenInMemory();
  }
  const std::string path = (fs::path(dataDir) / kFileName).string();
  OpenLock lock(path + ".lock");

  std::string problem = "opened for reading only";
  Failure failure = Failure::None;
  std::unique_ptr<KeyValueStore> store;
  if (access == Access::ReadWrite) {
    for (int attempt = 0; attempt < kAttempts && !store; ++attempt) {
      store = OpenFile(path, Mode::ReadWrite, &problem, &failure);
      if (failure != Failure::Busy) break;
    }
    if (store && !store->readOnly_) return store;
    if (store) problem = "the file is read-only";
    store.reset();
  }

  if (failure == Failure::Corrupt) {
    std::string moveProblem;
    std::string aside = MoveAside(path, &moveProblem);
    if (aside.empty()) {
      Log::Error(path + ": " + problem + "; cannot move it aside (" + moveProblem +
                 "); progress is kept in memory only");
      return OpenInMemory();
    }
    Log::Warning(path + ": " + problem + "; moved it aside to " + aside +
                 " and started an empty store");
    store = OpenFile(path, Mode::ReadWrite, &problem, &failure);
    if (store) return store;
    Log::Error(path + ": " + problem + "; progress is kept in memory only");
    return OpenInMemory();
  }

  // Not corrupt, only not writable (or not even readable): what is saved stays where it is, and
  // the game plays on with it.
  for (Mode mode : {Mode::ReadOnly, Mode::Immutable}) {
    // Without locks, a file another process is writing could be read half-written.
    if (mode == Mode::Immutable && failure == Failure::Busy) break;
    std::string readProblem;
    Failure readFailure = Failure::None;
    store = OpenFile(path, mode, &readProblem, &readFailure);
    if (store) {
      Log::Warning(path + ": " +
                   (access == Access::ReadOnly ? problem : "cannot be written (" + problem + ")") +
                   "; reading the saved values, changes are kept in memory only");
      return store;
    }
  }
  Log::Error(path + ": cannot be read (" + problem +
             "); left as it is, progress is kept in memory only");
  return OpenInMemory();
}

int KeyValueStore::Apply(const Change& change) {
  switch (change.kind) {
    case Change::Kind::Set: {
      sqlite3_stmt* set = statements_->set;
      BindText(set, 1, change.key);
      const Stored& v = change.value;
      if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(set, 2, v.integer);
      if (v.type == SQLITE_FLOAT) sqlite3_bind_double(set, 2, v.real);
      if (v.type == SQLITE_TEXT) BindText(set, 2, v.text);
      if (v.type == SQLITE_NULL) sqlite3_bind_null(set, 2);
      return StepToEnd(set);
    }
    case Change::Kind::Delete:
      BindText(statements_->remove, 1, change.key);
      return StepToEnd(statements_->remove);
    case Change::Kind::DeleteAll:
      return StepToEnd(statements_->removeAll);
  }
  return SQLITE_MISUSE;
}

// Saves the kept changes in one transaction, waiting at most `waitMs` for the write lock.
bool KeyValueStore::SaveKept(int waitMs) {
  sqlite3_busy_timeout(db_, waitMs);
  bool saved = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (size_t i = 0; saved && i < kept_.size(); ++i) saved = Apply(kept_[i]) == SQLITE_DONE;
  saved = saved && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!saved && !sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!saved) return false;
  Log::Info(path_ + ": the file takes writes again; saved " + std::to_string(kept_.size()) +
            " changes kept in memory");
  kept_.clear();
  keptIndex_.clear();
  keptClearsAll_ = false;
  warnedKept_ = false;
  return true;
}

// Keeps as few changes as give the same file in the end, so a long session on a read-only store
// holds one change per key rather than one per write.
void KeyValueStore::Keep(Change change) {
  if (change.kind == Change::Kind::DeleteAll) {
    kept_.clear();
    keptIndex_.clear();
    keptClearsAll_ = true;
    kept_.push_back(std::move(change));
    return;
  }
  auto it = keptIndex_.find(change.key);
  // An update keeps the key's place and a delete ends it, wherever the last change stands; only
  // a key set again after a delete moves to the end.
  if (it != keptIndex_.end() &&
      (change.kind == Change::Kind::Delete || kept_[it->second].kind == Change::Kind::Set)) {
    kept_[it->second] = std::move(change);
    return;
  }
  keptIndex_[change.key] = kept_.size();
  kept_.push_back(std::move(change));
}

bool KeyValueStore::Write(Change change) {
  std::lock_guard lock(mutex_);
  if (readOnly_) {
    Keep(std::move(change));
    return true;
  }
  if (kept_.empty()) {
    const int rc = Apply(change);
    if (rc == SQLITE_DONE) return true;
    if (!warnedKept_) {
      warnedKept_ = true;
      Log::Warning((path_.empty() ? std::string("Key-value store") : path_) +
                   ": cannot write key '" + change.key + "' (" + sqlite3_errmsg(db_) +
                   "); changes are kept in memory until the file takes writes again");
    }
    Keep(std::move(change));
    return true;
  }
  // Earlier kept changes go out ahead of this one, in order; without waiting, so a lock that
  // stays held costs nothing more.
  Keep(std::move(change));
  SaveKept(0);
  return true;
}

bool KeyValueStore::SetInt(std::string_view key, int32_t value) {
  return Write({Change::Kind::Set, std::string(key), {SQLITE_INTEGER, value, 0.0, {}}});
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
  // SQLite stores a NaN as NULL; a kept one must read back the same way.
  const int type = std::isnan(value) ? SQLITE_NULL : SQLITE_FLOAT;
  return Write({Change::Kind::Set, std::string(key), {type, 0, static_cast<double>(value), {}}});
}

bool KeyValueStore::SetText(std::string_view key, std::string_view value) {
  return Write({Change::Kind::Set, std::string(key), {SQLITE_TEXT, 0, 0.0, std::string(value)}});
}

bool KeyValueStore::DeleteKey(std::string_view key) {
  return Write({Change::Kind::Delete, std::string(key), {}});
}

bool KeyValueStore::DeleteAll() {
  return Write({Change::Kind::DeleteAll, {}, {}});
}

KeyValueStore::Stored KeyValueStore::Lookup(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (!kept_.empty()) {
    auto it = keptIndex_.find(std::string(key));
    if (it != keptIndex_.end()) {
      const Change& change = kept_[it->second];
      return change.kind == Change::Kind::Set ? change.value : Stored{};
    }
    if (keptClearsAll_) return Stored{};
  }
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
    // Only the column's own type is read: asking for another converts the value.
    const int type = sqlite3_column_type(list, 1);
    nlohmann::ordered_json value =
        StoredJson(type, type == SQLITE_INTEGER ? sqlite3_column_int64(list, 1) : 0,
                   type == SQLITE_FLOAT ? sqlite3_column_double(list, 1) : 0.0,
                   type == SQLITE_TEXT ? ColumnText(list, 1) : std::string());
    if (!value.is_null()) out[ColumnText(list, 0)] = std::move(value);
  }
  if (rc != SQLITE_DONE) {
    Log::Error((path_.empty() ? std::string("Key-value store") : path_) +
               ": cannot list the keys: " + sqlite3_errmsg(db_));
  }
  // Kept changes in the order made, as the file would have taken them: an update keeps its
  // place, a new or returning key goes to the end.
  for (const Change& change : kept_) {
    if (change.kind == Change::Kind::DeleteAll) {
      out = nlohmann::ordered_json::object();
    } else if (change.kind == Change::Kind::Delete) {
      out.erase(change.key);
    } else {
      const Stored& v = change.value;
      out[change.key] = StoredJson(v.type, v.integer, v.real, v.text);
    }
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
