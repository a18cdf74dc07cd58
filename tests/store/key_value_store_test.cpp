/*
 * Checks that a KeyValueStore gives back typed values from memory, from disk and after other
 * processes have written them, and that it still opens when its file or folder is unusable. The
 * single-process tests mostly walk tables of cases, with a new store for each case. The log is
 * shared by the whole process, so the fixture clears it before each test, and the tests read its
 * lines to tell a quiet open from one that complained. The last tests fork children that open the
 * store themselves and talk to the parent through pipes; once they have ended, the parent opens
 * the same file and checks what it holds.
 */
#include "platform/store/key_value_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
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

// Owns a uniquely named folder for as long as it lives. mkdtemp fills in the X characters in
// place, so the pattern has to be a writable string. Removal takes an error_code because an
// exception must not leave the destructor.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lockshot-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

std::vector<std::string> LinesOf(LogLevel level) {
  std::vector<std::string> out;
  for (const LogLine& line : Log::Lines()) {
    if (line.level == level) out.push_back(line.text);
  }
  return out;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file when this
// returns. Whatever the file held before is dropped.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, which the callers' comparisons then
// reject.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What each Get reads back for one key, with defaults that differ from any stored value so that
// "read the default" cannot pass by accident.
struct Expect {
  // At most one member is set in each case, because a value reads back only through the getter of
  // its own type: a stored int gives GetFloat the default, not a conversion.
  std::optional<int32_t> integer;
  std::optional<float> real;
  std::optional<std::string> text;
};
constexpr int32_t kIntDefault = -77;
constexpr float kFloatDefault = -7.5f;
const std::string kTextDefault = "default";

struct ValueCase {
  const char* name;
  std::function<void(KeyValueStore&)> write;
  std::string key;
  Expect expect;  // an empty member means "reads as the default"
  bool present;
};

// The s suffix on the byte strings keeps their embedded zero byte; as a plain char pointer "a\0b"
// would end after the a.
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
         // The second write replaces the type along with the value, so GetInt must fall back to
         // its default instead of finding the old 1.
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

// value_or turns an empty member into the default passed to the getter, so the same lines serve
// present and absent keys. For the case "int" the three reads must give 3, -7.5 and "default".
void CheckReads(const KeyValueStore& store, const ValueCase& c, const std::string& when) {
  SCOPED_TRACE(std::string(c.name) + " " + when);
  EXPECT_EQ(store.HasKey(c.key), c.present);
  EXPECT_EQ(store.GetInt(c.key, kIntDefault), c.expect.integer.value_or(kIntDefault));
  EXPECT_EQ(store.GetFloat(c.key, kFloatDefault), c.expect.real.value_or(kFloatDefault));
  EXPECT_EQ(store.GetText(c.key, kTextDefault), c.expect.text.value_or(kTextDefault));
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::Clear(); }
  TempDir dir;
};

TEST_F(KeyValueStoreTest, ValuesReadBackInMemoryOnDiskAndAfterReopening) {
  for (const ValueCase& c : ValueCases()) {
    auto memory = KeyValueStore::OpenInMemory();
    c.write(*memory);
    CheckReads(*memory, c, "in memory");

    TempDir caseDir;
    {
      // The block closes this store before the next one opens, so the later reads come from the
      // file and not from anything the first object still held.
      auto store = KeyValueStore::Open(caseDir.Path());
      c.write(*store);
      CheckReads(*store, c, "on disk");
    }
    auto reopened = KeyValueStore::Open(caseDir.Path());
    CheckReads(*reopened, c, "after reopening");
  }
  // None of the opens, on an empty folder or an existing file, may log a line.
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
  // An empty store gives an empty object, not a JSON null.
  EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());

  store->SetInt("levelNumber", 3);
  store->SetText("CurrentLevel", "Level 2");
  store->SetFloat("3543d232ee23", 4.25f);
  store->SetInt("gone", 1);
  store->SetInt("levelNumber", 4);  // an update keeps its place
  store->DeleteKey("gone");
  store->SetInt("e31yd", 1);
  store->SetText("gone", "back");  // a key that returns goes to the end
  // Widened to a double, 0.1f would print as 0.10000000149011612; the dump below expects the short
  // 0.1.
  store->SetFloat("tenth", 0.1f);

  EXPECT_EQ(store->ToJson().dump(),
            R"({"levelNumber":{"int":4},"CurrentLevel":{"text":"Level 2"},)"
            R"("3543d232ee23":{"float":4.25},"e31yd":{"int":1},"gone":{"text":"back"},)"
            R"("tenth":{"float":0.1}})");
  // Closes the store first, so the order checked next has to come from the file.
  store.reset();
  EXPECT_EQ(KeyValueStore::Open(dir.Path())->ToJson().begin().key(), "levelNumber");
}

TEST_F(KeyValueStoreTest, OpenCreatesMissingFolders) {
  std::string nested = dir.File("a/b/c");
  auto store = KeyValueStore::Open(nested);
  EXPECT_TRUE(store->SetInt("k", 1));
  EXPECT_EQ(store->Path(), nested + "/store.sqlite");
  EXPECT_TRUE(fs::exists(nested + "/store.sqlite"));
}

TEST_F(KeyValueStoreTest, UnusableDataDirFallsBackToMemory) {
  WriteFile(dir.File("file"), "x");
  auto store = KeyValueStore::Open(dir.File("file"));  // a file where the folder should be
  // An empty path is how a store held only in memory shows itself. Writes still succeed there, so
  // the return value of SetInt does not reveal the fallback.
  EXPECT_EQ(store->Path(), "");
  EXPECT_TRUE(store->SetInt("k", 2));
  EXPECT_EQ(store->GetInt("k"), 2);
  // An ASSERT, since the next line indexes the first element.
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
           // Closed at the end of this block, before its file is read and rewritten. The 300
           // values of 200 characters come to 60,000 bytes, well over the 12,288 that the damage
           // below needs.
           auto store = KeyValueStore::Open(d.Path());
           for (int i = 0; i < 300; ++i)
             store->SetText("key" + std::to_string(i), std::string(200, 'v'));
         }
         std::string bytes = ReadFile(d.File("store.sqlite"));
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Overwrites offsets 4104 to 12,287. The first 4096 bytes, with SQLite's file header,
         // stay intact, so the file still looks like a database and the damage shows only when
         // later content is read.
         for (size_t i = 4096 + 8; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
         WriteFile(d.File("store.sqlite"), bytes);
       }},
      {"another program's database",
       [](const TempDir& d) {
         // This is a sound SQLite file whose only table is foreign to the store, so it has to be
         // told apart by its contents, not by an SQLite error.
         sqlite3* db = nullptr;
         sqlite3_open(d.File("store.sqlite").c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE entries(name TEXT, score INTEGER)", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
      {"a folder in the way",
       [](const TempDir& d) { fs::create_directory(d.File("store.sqlite")); }},
  };
}

TEST_F(KeyValueStoreTest, BadStoreIsMovedAsideAndAnEmptyOneStarts) {
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    c.make(caseDir);
    const std::string aside = caseDir.File("store.sqlite.corrupt-1");
    // Building the bad file may open a store of its own, so its log lines are dropped before the
    // counting starts.
    Log::Clear();
    {
      auto store = KeyValueStore::Open(caseDir.Path());
      // The new store takes the usual path, so this is recovery on disk and not the fallback to
      // memory.
      EXPECT_EQ(store->Path(), caseDir.File("store.sqlite"));
      EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());
      EXPECT_TRUE(store->SetInt("levelNumber", 2));
    }
    std::vector<std::string> warnings = LinesOf(LogLevel::Warning);
    // Moving a bad file aside counts as one warning and no error, unlike an unusable folder, which
    // logs an error.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(aside), std::string::npos) << warnings[0];
    EXPECT_TRUE(LinesOf(LogLevel::Error).empty());
    EXPECT_TRUE(fs::exists(aside));

    // The fresh store is a good one: it keeps its value and opens without complaint.
    Log::Clear();
    EXPECT_EQ(KeyValueStore::Open(caseDir.Path())->GetInt("levelNumber"), 2);
    EXPECT_TRUE(Log::Lines().empty());
  }
}

TEST_F(KeyValueStoreTest, SecondBadStoreDoesNotOverwriteTheFirst) {
  WriteFile(dir.File("store.sqlite"), std::string(4096, 'a'));
  // The returned store is a temporary, closed at the end of the statement, so the next line can
  // replace the fresh file it left. With corrupt-1 taken, the second bad file must become
  // corrupt-2.
  KeyValueStore::Open(dir.Path());
  WriteFile(dir.File("store.sqlite"), std::string(4096, 'b'));
  KeyValueStore::Open(dir.Path());
  EXPECT_EQ(ReadFile(dir.File("store.sqlite.corrupt-1")), std::string(4096, 'a'));
  EXPECT_EQ(ReadFile(dir.File("store.sqlite.corrupt-2")), std::string(4096, 'b'));
}

TEST_F(KeyValueStoreTest, AssignmentsFromTheCommandLine) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
    nlohmann::ordered_json stored;  // as ToJson writes the key's value
  };
  // In "t=text:a=int:3" the key is t, and in "a=b=int:3" it is a=b, so the split is at neither the
  // last "=" nor simply the first, but at the first one followed by a type and a colon. 2147483648
  // is one above the int32 maximum and must be refused, not wrapped. An empty key is refused here
  // although SetInt accepts one.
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
    std::string problem = store->ApplyAssignment(c.text);
    EXPECT_EQ(problem.empty(), c.ok) << problem;
    // A refusal has to quote the whole assignment and leave the store empty.
    if (!c.ok) {
      EXPECT_NE(problem.find(c.text), std::string::npos) << problem;
      EXPECT_EQ(store->ToJson(), nlohmann::ordered_json::object());
    } else {
      EXPECT_EQ(store->ToJson()[c.key], c.stored);
    }
  }
}

TEST(DefaultDataDirTest, FollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may overwrite the text getenv pointed to. From here on oldXdg only tells
  // whether the variable was set, so that an unset one is unset again and not left empty.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(DefaultDataDir(), "/x/data/lockshot");
  // A relative path does not count, so the folder under HOME is used instead.
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(DefaultDataDir(), std::string(std::getenv("HOME")) + "/.local/share/lockshot");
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
    // A pipe may hand over fewer bytes than asked for, hence the loop. An interrupted read is
    // tried again; end of file or another error leaves the short count for the caller to notice.
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The value the crash test writes under key i, cycling through the three types.
void WriteNumbered(KeyValueStore& store, int32_t i) {
  // CheckNumbered has to mirror this mapping. Key 7, for example, has remainder 1 and holds the
  // float 7.25.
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

// The numbers written are 0 or more, so the default of -1 cannot pass for a stored value, and a
// lost key fails the comparison.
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

TEST_F(KeyValueStoreTest, EveryAcknowledgedWriteSurvivesSigkill) {
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With its own read end closed, the child's next write to the pipe cannot succeed once the
    // parent is gone, which ends the loop early.
    close(acks[0]);
    Log::SetEcho(false);
    auto store = KeyValueStore::Open(dir.Path());
    // Bounded, in case the parent dies before it kills us.
    for (int32_t i = 0; i < 1000000; ++i) {
      WriteNumbered(*store, i);
      // Sent only after the store call has returned, so a number in the pipe stands for a finished
      // write. Four bytes go into a pipe whole, so a kill cannot leave half a number.
      if (write(acks[1], &i, sizeof i) != sizeof i) break;
    }
    // _exit skips destructors; a normal exit from the test would remove the folder the parent is
    // about to read, and would carry on running tests in the child.
    _exit(0);
  }
  // While the parent held a write end, the draining loop below would never see end of file.
  close(acks[1]);

  // Kill the writer somewhere in the middle of its stream of writes.
  constexpr int32_t kKillAfter = 300;
  int32_t last = -1;
  for (int32_t n = 0; n < kKillAfter; ++n) {
    ASSERT_EQ(ReadFully(acks[0], &last, sizeof last), sizeof last);
  }
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so that no further write or acknowledgement can follow.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Acknowledgements already in the pipe count too.
  for (int32_t next; ReadFully(acks[0], &next, sizeof next) == sizeof next;) last = next;
  close(acks[0]);

  auto store = KeyValueStore::Open(dir.Path());
  // An unfinished write must not make the store look bad: opening it logs nothing.
  EXPECT_TRUE(Log::Lines().empty());
  ASSERT_GE(last, kKillAfter - 1);
  // The child may have finished one more write without acknowledging it, so keys after last are
  // left unchecked.
  for (int32_t i = 0; i <= last; ++i) CheckNumbered(*store, i);
}

TEST_F(KeyValueStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kKeysEach = 400;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child gives up its copy of the write end; one left open would keep the start signal
      // from ever coming.
      close(start[1]);
      char go;
      // Both open the fresh store at the same moment, then write side by side.
      ReadFully(start[0], &go, 1);
      auto store = KeyValueStore::Open(dir.Path());
      // An empty path means the store fell back to memory, where every write would succeed without
      // reaching the shared file.
      int failures = store->Path().empty() ? 1 : 0;
      for (int i = 0; i < kKeysEach; ++i) {
        failures += !store->SetInt("w" + std::to_string(writer) + "_" + std::to_string(i), i);
        failures += !store->SetText("shared", "writer " + std::to_string(writer));
      }
      // An exit status keeps only 8 bits, so 256 failures would look like 0; the cap prevents
      // that.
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
  // 2 writers with 400 keys each, plus the one shared key, make 801.
  EXPECT_EQ(all.size(), static_cast<size_t>(kWriters * kKeysEach + 1));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kKeysEach; ++i) {
      EXPECT_EQ(store->GetInt("w" + std::to_string(writer) + "_" + std::to_string(i), -1), i);
    }
  }
  // Either writer may have come last, so only the beginning of the text is certain. rfind with
  // position 0 is a prefix test.
  EXPECT_EQ(store->GetText("shared").rfind("writer ", 0), 0u);
  store.reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("store.sqlite").c_str(), &db), SQLITE_OK);
  std::string verdict;
  // The callback runs once for each row and appends it. A sound database gives the single row
  // "ok"; reported problems, or a query that fails and leaves verdict empty, do not match.
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
      },
      &verdict, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(verdict, "ok");
}

}  // namespace
}  // namespace ls
