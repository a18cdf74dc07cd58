#pragma once
// Tiny scenes rendered offscreen and judged by pixel statistics: llvmpipe's output differs a
// little between processors, so nothing here compares bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/camera.h"
#include "platform/render/render.h"

namespace ls::testing {

struct Rgb {
  float r = 0, g = 0, b = 0;
  float Brightness() const { return (r + g + b) / 3; }
};

// Mean colour (0-255) of a rectangle given in fractions of the image, top-left origin.
inline Rgb Mean(const Image& image, float x0, float y0, float x1, float y1) {
  int ax = static_cast<int>(x0 * static_cast<float>(image.width));
  int ay = static_cast<int>(y0 * static_cast<float>(image.height));
  int bx = std::max(ax + 1, static_cast<int>(x1 * static_cast<float>(image.width)));
  int by = std::max(ay + 1, static_cast<int>(y1 * static_cast<float>(image.height)));
  Rgb sum;
  int n = 0;
  for (int y = ay; y < by && y < image.height; ++y)
    for (int x = ax; x < bx && x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      ++n;
    }
  if (n) sum = {sum.r / n, sum.g / n, sum.b / n};
  return sum;
}

inline Rgb Corners(const Image& image) {
  Rgb c[4] = {Mean(image, 0, 0, 0.08f, 0.08f), Mean(image, 0.92f, 0, 1, 0.08f),
              Mean(image, 0, 0.92f, 0.08f, 1), Mean(image, 0.92f, 0.92f, 1, 1)};
  return {(c[0].r + c[1].r + c[2].r + c[3].r) / 4, (c[0].g + c[1].g + c[2].g + c[3].g) / 4,
          (c[0].b + c[1].b + c[2].b + c[3].b) / 4};
}

inline Rgb Centre(const Image& image) {
  return Mean(image, 0.42f, 0.42f, 0.58f, 0.58f);
}

// Mesa's software rasteriser keeps worker threads alive until the process ends, and
// LeakSanitizer's exit-time scan sometimes crashes while stopping them. Frames this small render
// just as well on the calling thread. Must run before the first GL context opens.
inline void RenderOnTheCallingThread() {
  ::setenv("LP_NUM_THREADS", "0", 0);
}

// An engine with the render system drawing offscreen into a small frame, and an asset folder
// of its own for materials and profiles.
class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("lockshot_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A folder of this name left by an earlier process that had the same id is stale.
    std::filesystem::remove_all(dir_);
    for (const char* folder : {"materials", "profiles", "meshes", "scenes", "sprites"})
      std::filesystem::create_directories(dir_ / folder);
    RenderOnTheCallingThread();
    RegisterCoreComponents();
    engine_.assets.root = dir_.string();
    engine_.screen = {96, 64};
    render_ = engine_.AddSystem(
        std::make_unique<RenderSystem>(engine_, RenderSettings{RenderSettings::Mode::Offscreen}));
    std::string error;
    if (!render_->Start(&error)) {
      // Only a machine without any EGL skips; a broken renderer fails.
      if (error.rfind("offscreen rendering unavailable", 0) == 0)
        GTEST_SKIP() << "no EGL offscreen rendering on this machine: " << error;
      FAIL() << error;
    }
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void WriteAsset(const std::string& folder, const std::string& file, const std::string& text) {
    std::ofstream(dir_ / folder / file) << text;
  }

  SceneObject* AddCamera(Color background, float depth = 0, const std::string& name = "Camera") {
    SceneObject* o = engine_.CreateObject(name);
    o->tag = depth == 0 ? "MainCamera" : "Untagged";
    Camera* c = o->Add<Camera>();
    c->backgroundColor = background;
    c->depth = depth;
    return o;
  }

  SceneObject* AddSun(Vec3 euler = {50, -30, 0}) {
    SceneObject* o = engine_.CreateObject("Sun");
    o->SetEuler(euler);
    Light* l = o->Add<Light>();
    l->color = {1, 1, 1, 1};
    return o;
  }

  SceneObject* AddMesh(const std::string& mesh, Vec3 position, const std::string& material = "",
                       const std::string& name = "Thing") {
    SceneObject* o = engine_.CreateObject(name);
    o->SetPosition(position);
    MeshRenderer* r = o->Add<MeshRenderer>();
    r->mesh.name = mesh;
    r->material.name = material;
    return o;
  }

  SceneObject* AddVolume(SceneObject* on, const std::string& profile) {
    on->Add<PostProcessVolume>()->profile.name = profile;
    return on;
  }

  Image Frame() {
    engine_.Step(1.0f / 60);
    Image image;
    EXPECT_TRUE(render_->GetRenderer().ReadPixels(image));
    // To look at what a test saw: LOCKSHOT_RENDER_SHOTS=/some/folder.
    if (const char* shots = std::getenv("LOCKSHOT_RENDER_SHOTS")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "." + info->name();
      for (char& ch : name)
        if (ch == '/') ch = '_';
      WritePng(std::string(shots) + "/" + name + "_" + std::to_string(frames_++) + ".png", image,
               nullptr);
    }
    return image;
  }
  int frames_ = 0;

  std::filesystem::path dir_;
  Engine engine_;
  RenderSystem* render_ = nullptr;
};

}  // namespace ls::testing
