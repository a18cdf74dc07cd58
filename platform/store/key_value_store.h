#pragma once
// The engine's persistent key-value store: 32-bit integers, floats and texts by key, in one SQLite
// file per data dir. Every write is a transaction of its own, so a value survives a crash of the
// process as soon as the call returns; several processes may share one data dir.
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ls {

class KeyValueStore {
 public:
  static constexpr const char* kFileName = "store.sqlite";

  enum class Access { ReadWrite, ReadOnly };

  // Opens (creating the folder and the file when missing) `dataDir`/store.sqlite. Only a corrupt
  // file (or another program's database) is renamed to store.sqlite.corrupt-N with a warning,
  // and an empty store takes its place. A file that can be read but not written (a read-only
  // data dir, a folder where its write-ahead log belongs) is opened for reading with one
  // warning: reads see the saved values, writes are kept in memory. Never returns null: a file
  // that cannot be read at all is left where it is, the error is logged and the store lives in
  // memory only, so the game still runs. ReadOnly opens for reading whatever the file allows.
  static std::unique_ptr<KeyValueStore> Open(const std::string& dataDir,
                                             Access access = Access::ReadWrite);
  static std::unique_ptr<KeyValueStore> OpenInMemory();

  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // An absent key, or one that holds a value of another type, reads as `def`.
  int32_t GetInt(std::string_view key, int32_t def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetText(std::string_view key, std::string_view def = "") const;
  bool HasKey(std::string_view key) const;

  // A write replaces the key's value and type but keeps its place in ToJson's order. A write the
  // file refuses (read-only, or locked by another process past a short wait) is kept in memory,
  // with one warning until the file takes writes again: later writes first save the kept ones,
  // and so does closing. Returns false (after logging why) when the value could not be kept.
  bool SetInt(std::string_view key, int32_t value);
  bool SetFloat(std::string_view key, float value);
  bool SetText(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  // {"levelNumber": {"int": 3}, "CurrentLevel": {"text": "Level 2"}, "k": {"float": 4.25}} in the
  // order the keys were first written (a deleted key that comes back goes to the end).
  nlohmann::ordered_json ToJson() const;

  // Applies one command-line seed, `KEY=int:7`, `KEY=float:0.5` or `KEY=text:Level 2`. Returns ""
  // when stored, otherwise the problem in one line.
  std::string ApplyAssignment(std::string_view assignment);

  // The file behind the store, "" when it lives in memory.
  const std::string& Path() const { return path_; }
  // True when the file is only read: every write stays in memory.
  bool IsReadOnly() const { return readOnly_; }

 private:
  struct Statements;
  struct Stored;
  struct Change;
  enum class Failure { None, Busy, Corrupt, Unusable };
  enum class Mode { ReadWrite, ReadOnly, Immutable };
  KeyValueStore(sqlite3* db, std::string path, std::unique_ptr<Statements> statements);
  static std::unique_ptr<KeyValueStore> OpenFile(const std::string& path, Mode mode,
                                                 std::string* problem, Failure* failure);
  bool Write(Change change);
  void Keep(Change change);
  int Apply(const Change& change);
  bool SaveKept(int waitMs);
  Stored Lookup(std::string_view key) const;

  sqlite3* db_ = nullptr;
  std::string path_;
  std::unique_ptr<Statements> statements_;
  bool readOnly_ = false;
  // Writes the file refused, oldest first, with the place of each key's latest one. A DeleteAll
  // among them hides every file key not written after it.
  std::vector<Change> kept_;
  std::unordered_map<std::string, size_t> keptIndex_;
  bool keptClearsAll_ = false;
  bool warnedKept_ = false;
  mutable std::mutex mutex_;
};

// $XDG_DATA_HOME/lockshot, or ~/.local/share/lockshot when that is not set.
std::string DefaultDataDir();

}  // namespace ls
