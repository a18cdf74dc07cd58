// The shipped HUD through build/bin/lockshot: a lock's crosshair marker is drawn over the view
// while aiming, and under the pause overlay once the game is paused.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/renderer.h"
#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

// Pixels of the marker's own red in a square round a screen point (y up from the bottom).
int MarkerRedAround(const Image& image, double x, double y, int half) {
  int count = 0;
  const int cx = static_cast<int>(x), cy = image.height - 1 - static_cast<int>(y);
  for (int row = std::max(0, cy - half); row <= std::min(image.height - 1, cy + half); ++row)
    for (int col = std::max(0, cx - half); col <= std::min(image.width - 1, cx + half); ++col) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(row) * image.width + col) * 4];
      if (p[0] > 200 && p[1] < 90 && p[2] < 90) ++count;
    }
  return count;
}

TEST(MarkerOrderRun, ALocksMarkerGoesUnderThePauseOverlay) {
  TempDir dir;
  dir.Write("script.json", R"([
    {"at": 3.3, "tap": "/Enemy(Clone)/Hips/Spine/Chest"},
    {"at": 3.45, "dump": ")" + dir / "aiming.json" +
                               R"("},
    {"at": 3.45, "screenshot": ")" +
                               dir / "aiming.png" +
                               R"("},
    {"at": 3.5, "key": "Escape"},
    {"at": 3.7, "screenshot": ")" +
                               dir / "paused.png" +
                               R"("},
    {"at": 3.8, "quit": true}])");
  RunResult r =
      RunLockshot("--headless --scene 'Level 2' --seed 3 --data-dir " + Quote(dir / "data") +
                  " --input " + Quote(dir / "script.json") +
                  " --set '/GameManager#GameManager.EnemiesToSpawn=[\"template:Enemy\"]'");
  ASSERT_EQ(r.status, 0) << r.output;

  const Json dump = ReadJson(dir / "aiming.json");
  const Json* marker = FindObject(dump, "/HUD/cross(Clone)");
  ASSERT_NE(marker, nullptr) << "the tap locked nothing";
  const double x = (*marker)["position"][0], y = (*marker)["position"][1];
  Image aiming, paused;
  std::string why;
  ASSERT_TRUE(LoadImage(dir / "aiming.png", aiming, &why)) << why;
  ASSERT_TRUE(LoadImage(dir / "paused.png", paused, &why)) << why;
  EXPECT_GT(MarkerRedAround(aiming, x, y, 40), 20) << "no marker drawn at " << x << ", " << y;
  EXPECT_EQ(MarkerRedAround(paused, x, y, 40), 0) << "the marker shows over the pause overlay";
}

}  // namespace
}  // namespace ls::test
