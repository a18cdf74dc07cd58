// Scene and template files: what they build, and the one-line message for each kind of fault.
#include <gtest/gtest.h>

#include "tests/core/scene_files.h"

namespace ls::test {
namespace {

// Each test gets a fresh folder and engine, so a scene or template written by one test can't be
// seen by another.
class SceneFileTest : public ::testing::Test {
 protected:
  SceneFileTest() {
    // The references start at the template's own root, so "@/Head" means the Head of whichever
    // copy is being built. "spawn" names Enemy itself, which is allowed because it is only a
    // reference and nests nothing.
    folder.Template("Enemy", R"({"name": "Enemy", "root": {
      "name": "Enemy", "tag": "targets", "layer": 8,
      "components": [{"type": "Recorder", "label": "body", "target": "@/Head",
                      "peer": "@/Head#Recorder", "spawn": "template:Enemy"}],
      "children": [{"name": "Head", "position": [0, 1.7, 0],
                    "components": [{"type": "Recorder", "label": "head"}]}]}})");
    // A template whose child is an instance of itself could never be fully expanded. It lies in
    // the folder for every test, and loading is refused only when a scene uses it.
    folder.Template("Loop", R"({"name": "Loop", "root": {"name": "Loop",
      "children": [{"name": "Again", "template": "Loop"}]}})");
    t.engine.assets.root = folder.Root();
  }
  // Wraps a bare objects array in a scene, rewrites the same "Bad" file on each call and returns
  // the loader's message. The check is EXPECT because ASSERT can't be used in a function that
  // returns a value.
  std::string Refusal(const std::string& objectsJson) {
    folder.Scene("Bad", R"({"name": "Bad", "objects": )" + objectsJson + "}");
    std::string error;
    EXPECT_FALSE(t.engine.LoadSceneNow("Bad", &error));
    return error;
  }
  // Declared before the engine, so it is destroyed after it: the engine never outlives the files
  // it reads.
  AssetFolder folder;
  TestEngine t;
};

TEST_F(SceneFileTest, FieldsOfEveryKindLoadAndDumpInTheFileNotation) {
  folder.Scene("Kinds", R"({"name": "Kinds", "objects": [
    {"name": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0]},
    {"name": "Thing", "components": [{"type": "Recorder", "label": "x", "count": 7, "speed": 0.25,
      "flag": true, "offset": [1, 2, 3], "turn": [0, 90, 0], "tint": [255, 128, 0, 255],
      "numbers": [1, 2, 3], "target": "@/Player", "points": ["@/Player", "@/Thing"],
      "spawn": null}]},
    {"name": "Keys", "components": [{"type": "Secretive", "id": "abc123"}]}]})");
  std::string error;
  ASSERT_TRUE(t.engine.LoadSceneNow("Kinds", &error)) << error;
  Recorder* r = t.RecorderAt("/Thing");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 7);
  // The file gives colours from 0 to 255 and the field holds 0 to 1, so 128 becomes about 0.502.
  EXPECT_NEAR(r->tint.g, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(r->target.Get(), t.engine.FindByPath("/Player"));
  EXPECT_EQ(r->points.size(), 2u);

  Json fields = t.engine.DumpComponent(*r)["fields"];
  EXPECT_EQ(fields["target"], "/Player");
  EXPECT_EQ(fields["turn"], Json::parse("[0, 90, 0]"));
  EXPECT_EQ(fields["speed"], 0.25);
  EXPECT_EQ(fields["spawn"], nullptr);
  // The scene file lists "spawn" last, yet "points" must end the dump, so the order can't come
  // from the file.
  std::vector<std::string> order;
  for (auto it = fields.begin(); it != fields.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order.front(), "label");  // declaration order
  EXPECT_EQ(order.back(), "points");

  Json keys = t.engine.DumpComponent(*t.engine.FindByPath("/Keys")->Find<Secretive>());
  EXPECT_EQ(keys["fields"]["id"], "<redacted>");
  EXPECT_EQ(keys["fields"]["visible"], "shown");

  // The Recorder sits on Thing and outlives Player. Its reference to the destroyed object must
  // dump as null, not as the old path.
  t.engine.Destroy(t.engine.FindByPath("/Player"));
  t.engine.Step(0.01f);
  EXPECT_EQ(t.engine.DumpComponent(*r)["fields"]["target"], nullptr);
}

TEST_F(SceneFileTest, TemplateInstancesTakeKeysComponentsChildrenAndOverrides) {
  // The instance's Recorder entry sets fields on the template's Recorder instead of adding a
  // second one. Override keys are a path below the instance, then "#" and the component type. Both
  // objects share a name on purpose, so the second is reached as "/Enemy A[1]".
  folder.Scene("Level", R"({"name": "Level", "objects": [
    {"name": "Enemy A", "template": "Enemy", "position": [0, 0, 12],
     "components": [{"type": "Recorder", "count": 9}],
     "children": [{"name": "Gun"}],
     "overrides": {"Head#Recorder": {"enabled": false, "label": "helmet"}}},
    {"name": "Enemy A", "template": "Enemy"}]})");
  std::string error;
  ASSERT_TRUE(t.engine.LoadSceneNow("Level", &error)) << error;
  SceneObject* a = t.engine.FindByPath("/Enemy A");
  Recorder* body = a->Find<Recorder>();
  EXPECT_EQ(body->label, "body");  // from the template
  EXPECT_EQ(body->count, 9);       // from the instance
  EXPECT_EQ(a->tag, "targets");
  EXPECT_EQ(a->Position(), Vec3(0, 0, 12));
  // References inside the template resolve within each copy.
  EXPECT_EQ(body->target.Get(), a->Child("Head"));
  EXPECT_EQ(body->peer.Get(), a->Child("Head")->Find<Recorder>());
  Recorder* head = t.RecorderAt("/Enemy A/Head");
  EXPECT_EQ(head->label, "helmet");
  EXPECT_FALSE(head->Enabled());
  EXPECT_NE(t.engine.FindByPath("/Enemy A/Gun"), nullptr);
  EXPECT_EQ(t.RecorderAt("/Enemy A[1]")->target.Get(), t.engine.FindByPath("/Enemy A[1]/Head"));

  // Head lies straight above the root, on the axis of the half turn, so the turn leaves its height
  // at 1.7.
  SceneObject* copy = t.engine.Copy(TemplateRef{"Enemy"}, {1, 0, 0}, EulerToQuat({0, 180, 0}));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(t.engine.PathOf(copy), "/Enemy(Clone)");
  EXPECT_EQ(copy->Find<Recorder>()->target.Get(), copy->Child("Head"));
  EXPECT_NEAR(copy->Child("Head")->Position().y, 1.7f, 1e-5f);
}

TEST_F(SceneFileTest, EveryFaultRefusesTheWholeFileWithOneLine) {
  struct Case {
    const char* objects;
    const char* message;
  };
  // Each message starts with the place of the fault inside its file. The Loop case starts at
  // "root" because the fault is in the template, not in the scene. In the "Nope" case object A is
  // valid and comes first, so it also shows that nothing loaded before the fault stays behind.
  const Case cases[] = {
      {R"([{"name": "A", "components": [{"type": "Recorder", "count": "five"}]}])",
       "objects[0].components[0].count: expected an integer, got \"five\""},
      {R"([{"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]}])",
       "objects[1].components[0].type: unknown component type \"Nope\""},
      {R"([{"name": "A", "components": [{"type": "Recorder", "colour": 1}]}])",
       "objects[0].components[0].colour: unknown field of Recorder"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "target": "@/Missing"}]}])",
       "objects[0].components[0].target: \"@/Missing\" resolves to nothing"},
      {R"([{"name": "A", "template": "Ghost"}])", "objects[0].template: no template \"Ghost\""},
      {R"([{"name": "A", "components": [{"type": "Recorder", "spawn": "template:Ghost"}]}])",
       "objects[0].components[0].spawn: no template \"Ghost\""},
      {R"([{"name": "A", "template": "Loop"}])",
       "root.children[0].template: template \"Loop\" contains itself"},
      {R"([{"name": "A", "layer": 40}])", "objects[0].layer: expected a layer from 0 to 31"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "offset": [1, 2]}]}])",
       "objects[0].components[0].offset: expected an array of 3 numbers"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "numbers": [1, "x"]}]}])",
       "objects[0].components[0].numbers[1]: expected an integer"},
      {R"([{"nam": "A"}])", "objects[0].nam: unknown key"},
  };
  for (const Case& c : cases) {
    std::string error = Refusal(c.objects);
    // A search rather than an equality, so the loader may put text such as the file's name around
    // the expected part.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(t.engine.SceneRoots().empty()) << c.objects;
  }
  // Cut off in mid-array, this is not JSON at all, so the message gives a file and line instead of
  // a path to a key.
  folder.Scene("Broken", "{\"name\": \"Broken\", \"objects\": [");
  std::string error;
  EXPECT_FALSE(t.engine.LoadSceneNow("Broken", &error));
  EXPECT_NE(error.find("Broken.json: line 1"), std::string::npos) << error;
}

TEST_F(SceneFileTest, SettingOverridesApplyBeforeTheFirstOperation) {
  folder.Scene("Set", R"({"name": "Set", "objects": [
    {"name": "Holder", "children": [{"name": "Thing",
      "components": [{"type": "Recorder", "label": "x"}]}]}]})");
  SettingOverride s;
  std::string error;
  ASSERT_TRUE(SettingOverride::Parse("/Holder/Thing#Recorder.count=42", s, error)) << error;
  // Overrides must be in the engine's list before the load, since the load is what applies them.
  // The list keeps its own copy, so s can be parsed into again.
  t.engine.overrides.push_back(s);
  ASSERT_TRUE(SettingOverride::Parse("/Holder/Thing#Recorder.label=Ann", s, error));
  t.engine.overrides.push_back(s);
  // Refused: the path has no leading slash and no field is named after the component.
  EXPECT_FALSE(SettingOverride::Parse("Holder#Recorder=1", s, error));
  ASSERT_TRUE(t.engine.LoadSceneNow("Set"));
  EXPECT_EQ(t.RecorderAt("/Holder/Thing")->count, 42);
  // The journal entry carries the label as it was at creation. Had the override come later, the
  // entry would read "x:created".
  EXPECT_EQ(Journal().front(), "Ann:created");
}

}  // namespace
}  // namespace ls::test
