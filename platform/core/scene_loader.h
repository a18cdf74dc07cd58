#pragma once
// Builds scene objects from scene and template files. Everything a file asks for is built
// "staged" (no component has run yet) and every reference is resolved before the engine takes
// the objects over, so a file with any fault is refused whole and changes nothing.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "platform/json/json_reader.h"

namespace ls {

class Engine;
class SceneObject;

// How deeply objects may nest in one scene or template copy, templates expanded. Shipped levels
// stay under a dozen; the bound keeps the recursive build far from the end of the stack.
inline constexpr int kMaxObjectDepth = 256;
// A scene or template file nests two JSON levels per generation of objects (the object and its
// "children" list), with room beside them for field values.
inline constexpr int kSceneFileMaxDepth = 2 * kMaxObjectDepth + kJsonMaxDepth;

// One step of an object path "/A/B[2]/C": a name and which of the siblings of that name.
struct PathStep {
  std::string name;
  int index = 0;
};
// Splits "/A/B[2]/C" (or "A/B"); false for a malformed or out-of-range index. Names may hold
// spaces and parentheses: "Enemy(Clone)[2]".
bool SplitObjectPath(const std::string& path, std::vector<PathStep>& steps);

class SceneLoader {
 public:
  // Builds staged objects of `engine` from files below `assets`.
  SceneLoader(Engine& engine, const Assets& assets) : engine_(engine), assets_(assets) {}

  struct Staged {
    std::vector<SceneObject*> roots;
    std::string error;  // one line: "FILE: LOCATION: PROBLEM"
    bool ok() const { return error.empty(); }
  };

  Staged StageScene(const std::string& name);
  Staged StageTemplate(const std::string& name);
  bool SceneExists(const std::string& name) const;
  // Loads, checks and caches a template; false with the message when it is refused.
  bool CheckTemplate(const std::string& name, std::string* error = nullptr);
  void ClearCache();

 private:
  friend class LoadSession;
  enum class FileStatus { Read, Missing, Unreadable };
  struct TemplateFile {
    Json root;
    std::string file;
    FileStatus status = FileStatus::Read;
    std::string error;  // the one-line message when not read
  };
  const TemplateFile& LoadTemplateFile(const std::string& name);

  Engine& engine_;
  const Assets& assets_;
  std::map<std::string, TemplateFile> templates_;
  std::map<std::string, std::string> checked_;  // name -> error ("" when fine)
  std::set<std::string> checking_;
};

// Reads a JSON file; false with "FILE: line L, column C: ..." or "FILE: cannot be read". A
// number beyond a double and nesting deeper than `maxDepth` are refused like a syntax error.
bool ReadJsonFile(const std::string& path, const std::string& display, Json& out,
                  std::string& error, int maxDepth = kJsonMaxDepth);

}  // namespace ls
