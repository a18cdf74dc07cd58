// Reaching a system: an optional one reads as none when it is not installed; a required one
// that is missing stops the program with a line naming it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/engine.h"

namespace ls::test {
namespace {

class ScoreBoard : public EngineSystem {};
class RadioTower : public EngineSystem {};

TEST(EngineSystemsTest, OptionalSystemsReadAsNoneAndRequiredOnesAreTheInstalledOne) {
  Engine engine;
  EXPECT_EQ(engine.GetSystem<ScoreBoard>(), nullptr);
  ScoreBoard* board = engine.AddSystem(std::make_unique<ScoreBoard>());
  EXPECT_EQ(engine.GetSystem<ScoreBoard>(), board);
  EXPECT_EQ(&engine.Require<ScoreBoard>(), board);
  EXPECT_EQ(engine.GetSystem<RadioTower>(), nullptr) << "asking for a system installs none";
}

TEST(EngineSystemsDeathTest, AMissingRequiredSystemStopsWithItsName) {
  Engine engine;
  engine.AddSystem(std::make_unique<ScoreBoard>());
  EXPECT_DEATH(engine.Require<RadioTower>(),
               "ls::test::.*RadioTower is required but not installed");
}

}  // namespace
}  // namespace ls::test
