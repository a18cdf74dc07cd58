// Lifetime: an object loaded from a file goes after its seconds of scaled time, no sooner, and
// not at all while time stands still.
#include <gtest/gtest.h>

#include "platform/core/lifetime.h"
#include "tests/platform/core/scene_files.h"
#include "tests/platform/core/test_components.h"

namespace ls::test {
namespace {

class LifetimeTest : public ::testing::Test {
 protected:
  void Load(float seconds) {
    folder.Scene("Flash", R"({"name": "Flash", "objects": [
      {"name": "Flash", "components": [{"type": "Lifetime", "seconds": )" +
                              std::to_string(seconds) + R"(}],
       "children": [{"name": "Glow"}]}]})");
    t.engine.assets.root = folder.Root();
    std::string error;
    ASSERT_TRUE(t.engine.LoadSceneNow("Flash", &error)) << error;
  }
  bool Alive() { return t.engine.FindByPath("/Flash") != nullptr; }
  AssetFolder folder;
  TestEngine t;
};

struct Case {
  const char* name;
  float seconds;
  float timeScale;
  int framesToGo;  // frames of 1/60 s after which the object is gone
};

TEST_F(LifetimeTest, TheObjectGoesAfterItsSecondsOfScaledTime) {
  const Case cases[] = {
      {"one second at full speed", 1, 1, 60},
      {"slow motion stretches it", 1, 0.5f, 120},
      {"fast time shortens it", 0.25f, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.seconds);
    t.engine.time.timeScale = c.timeScale;
    t.Frames(c.framesToGo - 1);
    EXPECT_TRUE(Alive());
    t.Frames(1);
    EXPECT_FALSE(Alive());
    EXPECT_EQ(t.engine.FindByPath("/Flash/Glow"), nullptr);
  }
}

TEST_F(LifetimeTest, NoTimePassesAtTimeScaleZero) {
  Load(0.5f);
  t.Frames(10);
  t.engine.time.timeScale = 0;
  t.Frames(600);
  EXPECT_TRUE(Alive());
  t.engine.time.timeScale = 1;
  t.Frames(19);
  EXPECT_TRUE(Alive());
  t.Frames(1);
  EXPECT_FALSE(Alive());
}

}  // namespace
}  // namespace ls::test
