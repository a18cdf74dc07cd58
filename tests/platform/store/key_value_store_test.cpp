/*
 * Exercises a SQLite-backed key-value store through what callers read back, what remains on disk
 * and what is logged. The usual pattern is to open a store on a temporary folder, write, close it
 * and open it again, so that the second store shows what was really saved. The log is shared by
 * the whole process: the fixture clears it before a test, and tests that prepare files through the
 * store clear it again before the step they judge. The later tests damage the file, block access
 * to it, or fork children that are killed or write side by side.
 */
#include "platform/store/key_value_store.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace ls {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each instance, deleted with everything in it on destruction. A store
// opened on it should be closed first, which holds for locals declared after it, as they are
// destroyed in reverse order.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lockshot-store-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a modifiable
    // string and not a literal.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code, remove_all reports a failed deletion there instead of throwing out of
    // the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Returns copies of the texts in log order, so the result stays valid after the log is cleared.
std::vector<std::string> LinesOf(LogLevel level) {
  std::vector<std::string> out;
  for (const LogLine& line : Log::Lines()) {
    if (line.level == level) out.push_back(line.text);
  }
  return out;
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed by the end of
// the statement and the next open sees all the bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What each Get reads back for one key, with defaults that differ from any stored value so that
// "read the default" cannot pass by accident.
struct Expect {
  std::optional<int32_t> integer;
  std::optional<float> real;
  std::optional<std::string> text;
};
constexpr int32_t kIntDefault = -77;
constexpr float kFloatDefault = -7.5f;
const std::string kTextDefault = "default";

// One row of the table: `write` runs on a fresh store, then `key` is read through all three
// getters. At most one member of `expect` is set, since a key holds one value of one type.
struct ValueCase {
  const char* name;
  std::function<void(KeyValueStore&)> write;
  std::string key;
  Expect expect;  // an empty member means "reads as the default"
  // Kept apart from `expect`, because HasKey must say true for values that look like nothing, such
  // as the empty text.
  bool present;
};

// The byte-string case needs the s suffix: as a plain literal it would be taken as a C string and
// end at its zero byte, after "a".
std::vector<ValueCase> ValueCases() {
  using namespace std::string_literals;
  return {
      {"int",
       [](KeyValueStore& s) { s.SetInt("levelNumber", 3); },
       "levelNumber",
       {3, {}, {}},
       true},
      {"int extremes low",
       [](KeyValueStore& s) { s.SetInt("k", std::numeric_limits<int32_t>::min()); },
       "k",
       {std::numeric_limits<int32_t>::min(), {}, {}},
       true},
      {"int extremes high",
       [](KeyValueStore& s) { s.SetInt("k", std::numeric_limits<int32_t>::max()); },
       "k",
       {std::numeric_limits<int32_t>::max(), {}, {}},
       true},
      {"float",
       [](KeyValueStore& s) { s.SetFloat("3543d232ee23", 4.25f); },
       "3543d232ee23",
       {{}, 4.25f, {}},
       true},
      // A float that a double prints with many digits must still come back bit for bit.
      {"float not exact in decimal",
       [](KeyValueStore& s) { s.SetFloat("k", 0.1f); },
       "k",
       {{}, 0.1f, {}},
       true},
      {"integral float stays a float",
       [](KeyValueStore& s) { s.SetFloat("k", 2.0f); },
       "k",
       {{}, 2.0f, {}},
       true},
      {"text",
       [](KeyValueStore& s) { s.SetText("CurrentLevel", "Level 2"); },
       "CurrentLevel",
       {{}, {}, "Level 2"},
       true},
      {"digits as text are not an int",
       [](KeyValueStore& s) { s.SetText("k", "7"); },
       "k",
       {{}, {}, "7"},
       true},
      {"empty text is present",
       [](KeyValueStore& s) { s.SetText("k", ""); },
       "k",
       {{}, {}, ""},
       true},
      {"bytes of any kind",
       [](KeyValueStore& s) { s.SetText("k", "a\0b\xff\xc3\xa9"s); },
       "k",
       {{}, {}, "a\0b\xff\xc3\xa9"s},
       true},
      {"empty key", [](KeyValueStore& s) { s.SetInt("", 5); }, "", {5, {}, {}}, true},
      {"absent", [](KeyValueStore&) {}, "missing", {}, false},
      {"last write decides the type",
       [](KeyValueStore& s) {
         // The second write replaces the int and its type, so GetInt must then give the default
         // and not the old 1.
         s.SetInt("k", 1);
         s.SetText("k", "one");
       },
       "k",
       {{}, {}, "one"},
       true},
      {"deleted",
       [](KeyValueStore& s) {
         s.SetInt("k", 1);
         s.DeleteKey("k");
       },
       "k",
       {},
       false},
      {"delete all",
       [](KeyValueStore& s) {
         s.SetInt("k", 1);
         s.SetText("j", "x");
         s.DeleteAll();
       },
       "k",
       {},
       false},
  };
}

// Calls every getter, whatever type is stored, and expects the default from those that do not
// match. For the text "7", GetText gives "7", while GetInt gives -77 and GetFloat -7.5: nothing is
// converted.
void CheckReads(const KeyValueStore& store, const ValueCase& c, const std::string& when) {
  SCOPED_TRACE(std::string(c.name) + " " + when);
  EXPECT_EQ(store.HasKey(c.key), c.present);
  EXPECT_EQ(store.GetInt(c.key, kIntDefault), c.expect.integer.value_or(kIntDefault));
  EXPECT_EQ(store.GetFloat(c.key, kFloatDefault), c.expect.real.value_or(kFloatDefault));
  EXPECT_EQ(store.GetText(c.key, kTextDefault), c.expect.text.value_or(kTextDefault));
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  // The log's lines outlive a test, so those of an earlier one would spoil the counts made here.
  void SetUp() override { Log::Clear(); }
  // GoogleTest builds a new fixture for each test, so each starts with an empty folder. As a
  // member it is removed only after the test body's own stores are closed.
  TempDir dir;
};

TEST_F(KeyValueStoreTest, ValuesReadBackInMemoryOnDiskAndAfterReopening) {
  for (const ValueCase& c : ValueCases()) {
    auto memory = KeyValueStore::OpenInMemory();
    c.write(*memory);
    CheckReads(*memory, c, "in memory");

    // Many rows use the key "k", so a shared folder would let one row's value show up in the next.
    TempDir caseDir;
    {
      // The inner block closes this store before the next open, so the third check reads the file
      // and not a live connection.
      auto store = KeyValueStore::Open(caseDir.Path());
      c.write(*store);
      CheckReads(*store, c, "on disk");
    }
    auto reopened = KeyValueStore::Open(caseDir.Path());
    CheckReads(*reopened, c, "after reopening");
  }
  // Ordinary use, including reads of absent keys and of the wrong type, must not log anything.
  EXPECT_TRUE(Log::Lines().empty());
}

TEST_F(KeyValueStoreTest, DefaultsApplyWhenNoneIsGiven) {
  auto store = KeyValueStore::OpenInMemory();
  EXPECT_EQ(store->GetInt("e31yd"), 0);
  EXPECT_EQ(store->GetFloat("3543d232ee23"), 0.0f);
  EXPECT_EQ(store->GetText("CurrentLevel"), "");
}

TEST_F(KeyValueStoreTest, JsonKeepsOrderOfFirstInsertion) {
  auto store = KeyValueStore::Open(dir.Path());
  // An empty store gives an empty object, not null.
  EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());

  store->SetInt("levelNumber", 3);
  store->SetText("CurrentLevel", "Level 2");
  store->SetFloat("3543d232ee23", 4.25f);
  store->SetInt("gone", 1);
  // "levelNumber" stays first with its new value, while "gone", deleted and written again after
  // "e31yd", lands behind it. Replacing a row by deleting and inserting it would break the first
  // of these.
  store->SetInt("levelNumber", 4);  // an update keeps its place
  store->DeleteKey("gone");
  store->SetInt("e31yd", 1);
  store->SetText("gone", "back");  // a key that returns goes to the end
  store->SetFloat("tenth", 0.1f);

  // The last entry must read 0.1. Widened to a double, the float 0.1f would print as
  // 0.10000000149011612, so the shortest form that fits a float is wanted.
  EXPECT_EQ(store->ToJson().dump(),
            R"({"levelNumber":{"int":4},"CurrentLevel":{"text":"Level 2"},)"
            R"("3543d232ee23":{"float":4.25},"e31yd":{"int":1},"gone":{"text":"back"},)"
            R"("tenth":{"float":0.1}})");
  store.reset();
  // Opened anew, the order can only come from the file.
  EXPECT_EQ(KeyValueStore::Open(dir.Path())->ToJson().begin().key(), "levelNumber");
}

TEST_F(KeyValueStoreTest, OpenCreatesMissingFolders) {
  std::string nested = dir.File("a/b/c");
  auto store = KeyValueStore::Open(nested);
  EXPECT_TRUE(store->SetInt("k", 1));
  // The path is compared as text, so the folder must be used as it was given, followed by the
  // file's fixed name.
  EXPECT_EQ(store->Path(), nested + "/store.sqlite");
  EXPECT_TRUE(fs::exists(nested + "/store.sqlite"));
}

TEST_F(KeyValueStoreTest, UnusableDataDirFallsBackToMemory) {
  WriteFile(dir.File("file"), "x");
  auto store = KeyValueStore::Open(dir.File("file"));  // a file where the folder should be
  // An empty path is how a store tells that it has no file behind it. Writes still succeed and
  // read back, so callers need no special case.
  EXPECT_EQ(store->Path(), "");
  EXPECT_TRUE(store->SetInt("k", 2));
  EXPECT_EQ(store->GetInt("k"), 2);
  // Asserted, because the next line takes the first element.
  ASSERT_EQ(LinesOf(LogLevel::Error).size(), 1u);
  EXPECT_NE(LinesOf(LogLevel::Error)[0].find(dir.File("file")), std::string::npos);
}

// Each builds a bad store.sqlite in the given folder.
struct CorruptCase {
  const char* name;
  std::function<void(const TempDir&)> make;
};

std::vector<CorruptCase> CorruptCases() {
  return {
      {"not a database",
       [](const TempDir& d) { WriteFile(d.File("store.sqlite"), std::string(8192, 'x')); }},
      {"damaged page",
       [](const TempDir& d) {
         {
           // The block closes the store before the bytes are read back, so that the main file is
           // complete.
           auto store = KeyValueStore::Open(d.Path());
           for (int i = 0; i < 300; ++i)
             store->SetText("key" + std::to_string(i), std::string(200, 'v'));
         }
         std::string bytes = ReadFile(d.File("store.sqlite"));
         // Makes sure that the range overwritten next exists. 300 values of 200 bytes come to
         // 60000 bytes, well over the 12288 needed. A failed ASSERT leaves only this function, not
         // the test that called it.
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Overwrites bytes 4104 to 12287. The first 4096 stay, SQLite's header among them, so the
         // file still starts like a database and the damage shows only further in.
         for (size_t i = 4096 + 8; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
         WriteFile(d.File("store.sqlite"), bytes);
       }},
      {"another program's database",
       [](const TempDir& d) {
         // A sound database with somebody else's table: opening it succeeds, so it must be
         // recognised by its contents.
         sqlite3* db = nullptr;
         sqlite3_open(d.File("store.sqlite").c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE entries(name TEXT, score INTEGER)", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
  };
}

// Each bad file must end up under a new name with one warning that gives that name, while a
// working, empty store takes its place at the usual path.
TEST_F(KeyValueStoreTest, BadStoreIsMovedAsideAndAnEmptyOneStarts) {
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    c.make(caseDir);
    const std::string aside = caseDir.File("store.sqlite.corrupt-1");
    // Cleared after the bad file is made, since making one of them opens a store too.
    Log::Clear();
    {
      auto store = KeyValueStore::Open(caseDir.Path());
      EXPECT_EQ(store->Path(), caseDir.File("store.sqlite"));
      EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());
      EXPECT_TRUE(store->SetInt("levelNumber", 2));
    }
    std::vector<std::string> warnings = LinesOf(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(aside), std::string::npos) << warnings[0];
    // Recovering counts as a warning and not as an error, because the store goes on saving.
    EXPECT_TRUE(LinesOf(LogLevel::Error).empty());
    EXPECT_TRUE(fs::exists(aside));

    // The fresh store is a good one: it keeps its value and opens without complaint.
    Log::Clear();
    EXPECT_EQ(KeyValueStore::Open(caseDir.Path())->GetInt("levelNumber"), 2);
    EXPECT_TRUE(Log::Lines().empty());
  }
}

// The number at the end must move on when a name is taken; otherwise the second rescue would
// destroy the first.
TEST_F(KeyValueStoreTest, SecondBadStoreDoesNotOverwriteTheFirst) {
  WriteFile(dir.File("store.sqlite"), std::string(4096, 'a'));
  // The returned store is dropped at once, so it is closed before its new file is overwritten with
  // the next bad one.
  KeyValueStore::Open(dir.Path());
  WriteFile(dir.File("store.sqlite"), std::string(4096, 'b'));
  KeyValueStore::Open(dir.Path());
  EXPECT_EQ(ReadFile(dir.File("store.sqlite.corrupt-1")), std::string(4096, 'a'));
  EXPECT_EQ(ReadFile(dir.File("store.sqlite.corrupt-2")), std::string(4096, 'b'));
}

// ---- Files that are fine but cannot be written (or read): nothing is moved aside.

// A read-only bind mount of `dir` in this process's own mount namespace, so nothing outside the
// test sees it; false when the system does not allow one (then the test opens read-only).
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::string& dir) : dir_(dir) {
    // Being static, this runs once per process and its answer is kept: the process stays in its
    // own namespace afterwards. Marking all mounts private keeps what is mounted here from
    // spreading back to the rest of the system.
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // The folder is mounted onto itself, which gives it mount flags of its own without moving its
    // contents.
    mounted_ = ownNamespace && mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // Linux ignores the read-only flag on the first bind call, so a second call, a remount, has to
    // set it. If that fails, the writable mount is taken off again and the instance reports that
    // it is not mounted.
    if (mounted_ &&
        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      umount2(dir.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
  ~ReadOnlyMount() {
    // A lazy unmount works even while files in the folder are open. It must happen before the
    // folder is deleted, which a read-only mount would prevent.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Another connection inside a write transaction for as long as it lives.
class HeldWriteLock {
 public:
  explicit HeldWriteLock(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and so
    // would block nobody.
    held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~HeldWriteLock() { Release(); }
  void Release() {
    // Makes a second call do nothing, so the destructor may follow an explicit release.
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
  bool Held() const { return held_; }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

// The saved run that every condition starts from.
void SaveRun(const std::string& dir) {
  // The store is closed on return, so the caller can then block, lock or remount a file that
  // nobody has open.
  auto store = KeyValueStore::Open(dir);
  store->SetInt("levelNumber", 3);
  store->SetInt("grwh33", 1500);
}

// Three conditions that stop writing but leave the file readable. In each the saved values must be
// read, changes must work in memory with one warning, and the file must not be treated as corrupt.
// They differ in the end: a lock can go away during the run, the other two last until a restart.
TEST_F(KeyValueStoreTest, StoreThatCannotBeWrittenIsReadAndWritesStayInMemory) {
  struct Case {
    const char* name;
    // Sets the condition up in the data dir; what it returns undoes it when reset.
    std::function<std::shared_ptr<void>(const TempDir&, KeyValueStore::Access&)> make;
    bool passes;  // the condition goes away while the game runs (a lock), not at a restart
  };
  const Case cases[] = {
      {"a folder where the write-ahead log belongs",
       [](const TempDir& d, KeyValueStore::Access&) -> std::shared_ptr<void> {
         // SQLite needs a file of this name for its log and cannot create one where a folder
         // stands. Nothing is returned to undo it; the folder is removed further down.
         fs::create_directory(d.File("store.sqlite-wal"));
         return nullptr;
       },
       false},
      {"a read-only data dir",
       [](const TempDir& d, KeyValueStore::Access& access) -> std::shared_ptr<void> {
         auto mount = std::make_shared<ReadOnlyMount>(d.Path());
         // Where mounting is not permitted, the store is asked for read-only access instead, which
         // must lead to the same results.
         if (!mount->Mounted()) access = KeyValueStore::Access::ReadOnly;
         // A shared_ptr<void> still runs the destructor of the type it was made with, so resetting
         // it takes the mount off.
         return mount;
       },
       false},
      {"the write lock held by another process",
       [](const TempDir& d, KeyValueStore::Access&) -> std::shared_ptr<void> {
         auto lock = std::make_shared<HeldWriteLock>(d.File("store.sqlite"));
         EXPECT_TRUE(lock->Held());
         return lock;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    SaveRun(caseDir.Path());
    KeyValueStore::Access access = KeyValueStore::Access::ReadWrite;
    // Made after the run is saved and before the store is opened, so the store meets the condition
    // from its first moment.
    std::shared_ptr<void> condition = c.make(caseDir, access);
    Log::Clear();
    auto store = KeyValueStore::Open(caseDir.Path(), access);
    EXPECT_EQ(store->Path(), caseDir.File("store.sqlite"));
    EXPECT_EQ(store->GetInt("levelNumber"), 3) << "the saved values are read";
    // Writes 1600, 1700 and 1800, so that a warning given for each write would show up in the
    // count below.
    for (int32_t score = 1600; score <= 1800; score += 100)
      EXPECT_TRUE(store->SetInt("grwh33", score));
    EXPECT_TRUE(store->SetText("CurrentLevel", "Level 2"));
    EXPECT_TRUE(store->DeleteKey("levelNumber"));
    EXPECT_EQ(store->GetInt("grwh33"), 1800);
    EXPECT_EQ(store->GetText("CurrentLevel"), "Level 2");
    EXPECT_FALSE(store->HasKey("levelNumber"));
    // The kept changes appear merged with the saved values: the deleted "levelNumber" is gone, the
    // score has its last value and the new key comes at the end.
    EXPECT_EQ(store->ToJson().dump(),
              R"({"grwh33":{"int":1800},"CurrentLevel":{"text":"Level 2"}})");
    EXPECT_EQ(LinesOf(LogLevel::Warning).size(), 1u) << "one warning, not one per write";
    EXPECT_TRUE(LinesOf(LogLevel::Error).empty());
    EXPECT_FALSE(fs::exists(caseDir.File("store.sqlite.corrupt-1")));

    if (c.passes) {
      // Once the lock is free, the next write saves what was kept, in order.
      EXPECT_FALSE(store->IsReadOnly());
      condition.reset();
      // This one write must also carry over the earlier ones, including the deletion. The second
      // store, opened while the first is still in use, sees them all.
      EXPECT_TRUE(store->SetInt("grwh33", 1900));
      EXPECT_EQ(KeyValueStore::Open(caseDir.Path())->ToJson().dump(),
                R"({"grwh33":{"int":1900},"CurrentLevel":{"text":"Level 2"}})");
      EXPECT_EQ(LinesOf(LogLevel::Warning).size(), 1u);
    } else {
      EXPECT_TRUE(store->IsReadOnly());
      store.reset();
      // The store is closed first, then the condition is undone, and only then is the folder
      // removed, which a read-only mount would refuse.
      condition.reset();
      // Removes the folder that stood in for the log. Where there is none, remove just returns
      // false.
      fs::remove(caseDir.File("store.sqlite-wal"));
      // The file was never touched: it opens as it was saved, without complaint.
      Log::Clear();
      EXPECT_EQ(KeyValueStore::Open(caseDir.Path())->ToJson().dump(),
                R"({"levelNumber":{"int":3},"grwh33":{"int":1500}})");
      EXPECT_TRUE(Log::Lines().empty());
    }
  }
}

// Runs `check` in a child process that cannot read files it does not own (when the tests run as
// root it drops to nobody, as root reads every file); what it returns is the child's problem.
std::string RunUnprivileged(const std::function<std::string()>& check) {
  // Carries the child's finding back as text. A failed GoogleTest check in the child would be
  // recorded only in the child's copy of the test state.
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(report[0]);
    std::string problem;
    // The group goes first, because once the user id has been given up the process may no longer
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) problem = "setuid failed";
    if (problem.empty()) {
      Log::SetEcho(false);
      problem = check();
    }
    if (write(report[1], problem.data(), problem.size()) < 0) _exit(2);
    // _exit skips the destructors and exit handlers copied from the parent; otherwise the child
    // could delete the parent's temporary folder.
    _exit(0);
  }
  // The parent must close its own copy of the write end, or the read loop below would not see the
  // end when the child exits.
  close(report[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, n);
  close(report[0]);
  // Collects the finished child so that it does not stay behind as a zombie.
  waitpid(child, nullptr, 0);
  return problem;
}

// A file that cannot be read may still be good, so it must not be renamed like a corrupt one. The
// store falls back to memory and logs one error that names the file.
TEST_F(KeyValueStoreTest, StoreThatCannotBeReadIsLeftWhereItIs) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
  };
  const Case cases[] = {
      {"a file the player may not read",
       [](const TempDir& d) {
         SaveRun(d.Path());
         chmod(d.File("store.sqlite").c_str(), 0);
       }},
      {"a folder in place of the file",
       [](const TempDir& d) { fs::create_directory(d.File("store.sqlite")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    c.make(caseDir);
    // The unprivileged child may write in the folder, so moving the file aside would work.
    chmod(caseDir.Path().c_str(), 0777);
    // Asking for the type needs no right to read the file itself, so this works with its mode at
    // 0. It tells a plain file from a folder, and must be the same afterwards.
    const auto before = fs::status(caseDir.File("store.sqlite")).type();
    // The lambda runs in the child, so it returns the first problem as text instead of using
    // EXPECT; an empty text means that all went well.
    EXPECT_EQ(RunUnprivileged([&]() -> std::string {
                Log::Clear();
                auto store = KeyValueStore::Open(caseDir.Path());
                if (!store->Path().empty()) return "opened the file: " + store->Path();
                if (!store->SetInt("k", 2) || store->GetInt("k") != 2) return "no memory store";
                if (LinesOf(LogLevel::Error).size() != 1 || !LinesOf(LogLevel::Warning).empty())
                  return "not one error: " + std::to_string(Log::Lines().size()) + " lines";
                if (LinesOf(LogLevel::Error)[0].find("store.sqlite") == std::string::npos)
                  return "the error does not name the file: " + LinesOf(LogLevel::Error)[0];
                return "";
              }),
              "");
    EXPECT_EQ(fs::status(caseDir.File("store.sqlite")).type(), before);
    EXPECT_FALSE(fs::exists(caseDir.File("store.sqlite.corrupt-1")));
  }
}

TEST_F(KeyValueStoreTest, AssignmentsFromTheCommandLine) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
    nlohmann::ordered_json stored;  // as ToJson writes the key's value
  };
  // The rows with two equals signs fix where the key ends: at the first one followed by a type and
  // a colon. "a=b=int:3" thus has the key "a=b", and "t=text:a=int:3" stores the text "a=int:3"
  // under "t". The int rows sit on both sides of the range: -2147483648 fits, 2147483648 is one
  // too many.
  const Case cases[] = {
      {"levelNumber=int:7", true, "levelNumber", {{"int", 7}}},
      {"n=int:-2147483648", true, "n", {{"int", -2147483648LL}}},
      {"f=float:0.5", true, "f", {{"float", 0.5}}},
      {"CurrentLevel=text:Level 2", true, "CurrentLevel", {{"text", "Level 2"}}},
      {"t=text:", true, "t", {{"text", ""}}},
      {"t=text:a=int:3", true, "t", {{"text", "a=int:3"}}},
      {"a=b=int:3", true, "a=b", {{"int", 3}}},
      {"n=int:2147483648", false, "n", nullptr},
      {"n=int:7x", false, "n", nullptr},
      {"n=int:", false, "n", nullptr},
      {"f=float:fast", false, "f", nullptr},
      {"f=float:inf", false, "f", nullptr},
      {"n=7", false, "n", nullptr},
      {"n=bool:1", false, "n", nullptr},
      {"=int:3", false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto store = KeyValueStore::OpenInMemory();
    // Returns the problem as text, empty on success.
    std::string problem = store->ApplyAssignment(c.text);
    EXPECT_EQ(problem.empty(), c.ok) << problem;
    if (!c.ok) {
      EXPECT_NE(problem.find(c.text), std::string::npos) << problem;
      // A refused assignment must leave nothing behind, not even a key with a default value.
      EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());
    } else {
      EXPECT_EQ(store->ToJson()[c.key], c.stored);
    }
  }
}

TEST(DefaultDataDirTest, FollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied, because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(DefaultDataDir(), "/x/data/lockshot");
  // The XDG rules demand an absolute path, so a relative one is ignored and the default under HOME
  // applies. The test needs HOME to be set.
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(DefaultDataDir(), std::string(std::getenv("HOME")) + "/.local/share/lockshot");
  // The old pointer is used only to tell whether the variable was set: one that was unset must be
  // unset again, not left empty.
  if (oldXdg) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// ---- Several processes. The parent never holds a connection across fork(): SQLite's locks are
// per process, so a child must open the store itself.

// Reads exactly `size` bytes unless the other end closes first; returns the count read.
size_t ReadFully(int fd, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    // A signal that interrupts the read is no end of data, so it tries again. A return of 0 means
    // that the other end is closed, and any other error ends the loop too.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The value the crash test writes under key i, cycling through the three types.
void WriteNumbered(KeyValueStore& store, int32_t i) {
  // The remainder by 3 picks the type: key6 holds the int 6, key7 the float 7.25 and key8 the text
  // "text 8". The quarter is exact in a float for the numbers used here, all below one million, so
  // it can be compared for equality.
  std::string key = "key" + std::to_string(i);
  switch (i % 3) {
    case 0:
      store.SetInt(key, i);
      break;
    case 1:
      store.SetFloat(key, static_cast<float>(i) + 0.25f);
      break;
    default:
      store.SetText(key, "text " + std::to_string(i));
      break;
  }
}

// Must mirror WriteNumbered. The defaults of -1 and the empty text cannot match an expected value,
// so a lost key fails the check.
void CheckNumbered(const KeyValueStore& store, int32_t i) {
  std::string key = "key" + std::to_string(i);
  switch (i % 3) {
    case 0:
      EXPECT_EQ(store.GetInt(key, -1), i) << key;
      break;
    case 1:
      EXPECT_EQ(store.GetFloat(key, -1), static_cast<float>(i) + 0.25f) << key;
      break;
    default:
      EXPECT_EQ(store.GetText(key), "text " + std::to_string(i)) << key;
      break;
  }
}

// A child writes numbered keys and reports each number through a pipe once its write has returned.
// After the kill, every number that reached the pipe must be found in the store.
TEST_F(KeyValueStoreTest, EveryAcknowledgedWriteSurvivesSigkill) {
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With its copy of the read end closed, the child's next report fails if the parent is gone,
    // which ends the child.
    close(acks[0]);
    Log::SetEcho(false);
    auto store = KeyValueStore::Open(dir.Path());
    // Bounded, in case the parent dies before it kills us.
    for (int32_t i = 0; i < 1000000; ++i) {
      WriteNumbered(*store, i);
      // The order matters: reported before the write, a number could reach the parent while its
      // value was not yet saved.
      if (write(acks[1], &i, sizeof i) != sizeof i) break;
    }
    _exit(0);
  }
  // Otherwise the parent would hold the pipe open itself, and the loop that drains it would wait
  // for ever.
  close(acks[1]);

  // Kill the writer somewhere in the middle of its stream of writes.
  constexpr int32_t kKillAfter = 300;
  int32_t last = -1;
  for (int32_t n = 0; n < kKillAfter; ++n) {
    ASSERT_EQ(ReadFully(acks[0], &last, sizeof last), sizeof last);
  }
  // SIGKILL cannot be caught, so the store gets no chance to close or flush anything.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Acknowledgements already in the pipe count too.
  for (int32_t next; ReadFully(acks[0], &next, sizeof next) == sizeof next;) last = next;
  close(acks[0]);

  auto store = KeyValueStore::Open(dir.Path());
  EXPECT_TRUE(Log::Lines().empty());
  // 300 reports, counted from 0, make the last number at least 299.
  ASSERT_GE(last, kKillAfter - 1);
  // The write after `last` may or may not have been saved when the child died, so it is not
  // checked.
  for (int32_t i = 0; i <= last; ++i) CheckNumbered(*store, i);
}

// Each writer has 400 keys of its own and both keep overwriting "shared", so the test covers
// separate rows as well as a contested one.
TEST_F(KeyValueStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kKeysEach = 400;
  // Used as a starting gate: no byte is sent, and the children wait until the write end is closed
  // everywhere.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A child that kept its own copy of the write end would wait on itself.
      close(start[1]);
      char go;
      // Both open the fresh store at the same moment, then write side by side.
      ReadFully(start[0], &go, 1);
      auto store = KeyValueStore::Open(dir.Path());
      // An empty path means that the store fell back to memory, where its writes would succeed
      // without reaching the other process, so it counts as a failure.
      int failures = store->Path().empty() ? 1 : 0;
      for (int i = 0; i < kKeysEach; ++i) {
        failures += !store->SetInt("w" + std::to_string(writer) + "_" + std::to_string(i), i);
        failures += !store->SetText("shared", "writer " + std::to_string(writer));
      }
      // An exit status keeps only eight bits, so 256 failures would look like none; the count is
      // capped at 100.
      _exit(failures > 100 ? 100 : failures);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // releases both writers together
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "failed writes: " << WEXITSTATUS(status);
  }

  auto store = KeyValueStore::Open(dir.Path());
  nlohmann::ordered_json all = store->ToJson();
  // Two writers with 400 keys each and the one shared key make 801.
  EXPECT_EQ(all.size(), static_cast<size_t>(kWriters * kKeysEach + 1));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kKeysEach; ++i) {
      EXPECT_EQ(store->GetInt("w" + std::to_string(writer) + "_" + std::to_string(i), -1), i);
    }
  }
  // Either writer may be the last, so only the start of the text is checked. With position 0,
  // rfind looks for a match at the very beginning and nowhere else.
  EXPECT_EQ(store->GetText("shared").rfind("writer ", 0), 0u);
  store.reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("store.sqlite").c_str(), &db), SQLITE_OK);
  std::string verdict;
  // SQLite answers with the single row "ok" for a sound file and with a row per problem otherwise.
  // The rows are appended, so a failure shows them all.
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        // Any other value would make SQLite stop the query.
        return 0;
      },
      &verdict, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(verdict, "ok");
}

}  // namespace
}  // namespace ls
