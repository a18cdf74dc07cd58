/*
 * Keeps a throwaway asset root on disk for as long as its owner lives: construction makes the two
 * subfolders, each write puts a JSON file into one of them, and destruction deletes the tree.
 */
#pragma once
// Writes small asset folders for a test: scenes and templates from inline JSON texts.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/platform/core/test_components.h"

namespace ls::test {

class AssetFolder {
 public:
  AssetFolder() {
    static int counter = 0;
    // The process id keeps parallel test runs apart, and the counter keeps folders within one
    // process apart.
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "templates");
  }
  ~AssetFolder() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Scene(const std::string& name, const std::string& json) { Write("scenes", name, json); }
  void Template(const std::string& name, const std::string& json) {
    Write("templates", name, json);
  }
  std::string Root() const { return root_.string(); }

 private:
  void Write(const std::string& folder, const std::string& name, const std::string& json) {
    std::ofstream(root_ / folder / (name + ".json")) << json;
  }
  std::filesystem::path root_;
};

}  // namespace ls::test
