// Scene and template files: what they build, and the one-line message for each kind of fault.
#include <gtest/gtest.h>

#include "tests/platform/core/scene_files.h"

namespace ls::test {
namespace {

// Gives each test its own asset folder with two templates and an engine that reads from it. The
// folder is declared before the engine, so it is destroyed after it.
class SceneFileTest : public ::testing::Test {
 protected:
  // Enemy refers to its own child by path and names itself in spawn, which is allowed because that
  // only stores a reference. Loop places itself among its own children, which could never end, so
  // it serves as the cycle that loading must refuse.
  SceneFileTest() {
    folder.Template("Enemy", R"({"name": "Enemy", "root": {
      "name": "Enemy", "tag": "targets", "layer": 8,
      "components": [{"type": "Recorder", "label": "body", "target": "@/Head",
                      "peer": "@/Head#Recorder", "spawn": "template:Enemy"}],
      "children": [{"name": "Head", "position": [0, 1.7, 0],
                    "components": [{"type": "Recorder", "label": "head"}]}]}})");
    folder.Template("Loop", R"({"name": "Loop", "root": {"name": "Loop",
      "children": [{"name": "Again", "template": "Loop"}]}})");
    t.engine.assets.root = folder.Root();
  }
  std::string Refusal(const std::string& objectsJson) {
    folder.Scene("Bad", R"({"name": "Bad", "objects": )" + objectsJson + "}");
    std::string error;
    EXPECT_FALSE(t.engine.LoadSceneNow("Bad", &error));
    return error;
  }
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
  EXPECT_NEAR(r->tint.g, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(r->target.Get(), t.engine.FindByPath("/Player"));
  EXPECT_EQ(r->points.size(), 2u);

  Json fields = t.engine.DumpComponent(*r)["fields"];
  EXPECT_EQ(fields["target"], "/Player");
  // The field holds a quaternion, yet the dump gives back the Euler degrees of the file.
  EXPECT_EQ(fields["turn"], Json::parse("[0, 90, 0]"));
  EXPECT_EQ(fields["speed"], 0.25);
  EXPECT_EQ(fields["spawn"], nullptr);
  // Sorted keys would put "count" before "label" and "turn" after "points", so checking the two
  // ends tells the order of Reflect from an alphabetical one.
  std::vector<std::string> order;
  for (auto it = fields.begin(); it != fields.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order.front(), "label");  // declaration order
  EXPECT_EQ(order.back(), "points");

  Json keys = t.engine.DumpComponent(*t.engine.FindByPath("/Keys")->Find<Secretive>());
  EXPECT_EQ(keys["fields"]["id"], "<redacted>");
  EXPECT_EQ(keys["fields"]["visible"], "shown");

  // The step lets the destruction take effect. The Recorder sits on Thing and outlives Player, so
  // r stays valid while its target reads as null.
  t.engine.Destroy(t.engine.FindByPath("/Player"));
  t.engine.Step(0.01f);
  EXPECT_EQ(t.engine.DumpComponent(*r)["fields"]["target"], nullptr);
}

TEST_F(SceneFileTest, TemplateInstancesTakeKeysComponentsChildrenAndOverrides) {
  // The instance's Recorder entry changes the template's Recorder instead of adding a second one:
  // the label "body" and the count 9 end up on the same component. Paths under overrides start at
  // the instance root, so Head#Recorder means the Recorder on its Head child.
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
  // Two roots share the name Enemy A; the index in brackets counts same-named siblings from 0, so
  // [1] is the second instance. Its target must be its own Head, not the first one's.
  EXPECT_EQ(t.RecorderAt("/Enemy A[1]")->target.Get(), t.engine.FindByPath("/Enemy A[1]/Head"));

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
  // Each message gives the place of the fault, then what was wrong. The Loop case is placed from
  // root, not objects[0], because the cycle is met inside the template's own tree.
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
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // A refused file leaves nothing behind, even when objects before the faulty one were good, as
    // with A in the second case.
    EXPECT_TRUE(t.engine.SceneRoots().empty()) << c.objects;
  }
  folder.Scene("Broken", "{\"name\": \"Broken\", \"objects\": [");
  std::string error;
  EXPECT_FALSE(t.engine.LoadSceneNow("Broken", &error));
  EXPECT_NE(error.find("Broken.json: line 1"), std::string::npos) << error;
}

// "[[[...1...]]]" nested `depth` deep.
std::string Nested(int depth) {
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// A chain of `depth` objects, each the only child of the one before.
std::string ChildChain(int depth) {
  // Each object adds two JSON levels, its braces and its children array, and a Leaf closes the
  // chain. With the scene's own object and array, ChildChain(300) reaches 2 + 600 + 1 = 603
  // levels: inside the limit of 640, so the limit of 256 objects is what refuses it. Building with
  // loops keeps a depth of 100000 off the stack.
  std::string json;
  for (int i = 0; i < depth; ++i) json += R"({"name": "N", "children": [)";
  json += R"({"name": "Leaf"})";
  for (int i = 0; i < depth; ++i) json += "]}";
  return json;
}

TEST_F(SceneFileTest, HostileFilesAreRefusedWithOneLineNamingTheFile) {
  folder.Template("Huge", R"({"name": "Huge", "root": {"name": "Huge",
    "components": [{"type": "Recorder", "speed": 1e400}]}})");
  struct Case {
    std::string objects;
    std::string message;
  };
  // Some large integers would pass if cut to 32 bits: 4294967297 and -4294967295 both become layer
  // 1, and 1099511627776 becomes count 0. Nested(500) makes 505 levels with the five around it, so
  // it parses and fails only as an integer, with the quoted value cut to 57 brackets and three
  // dots.
  const Case cases[] = {
      {R"([{"name": "A", "components": [{"type": "Recorder", "speed": 1e400}]}])",
       "Bad.json: line 1, column 88: number overflow parsing '1e400'"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "speed": -1e400}]}])",
       "Bad.json: line 1, column 88: number overflow parsing '-1e400'"},
      {R"([{"name": "A", "template": "Huge"}])",
       "templates/Huge.json: line 2, column 50: number overflow parsing '1e400'"},
      {"[" + ChildChain(2000) + "]", "nested deeper than 640 levels"},
      {"[" + ChildChain(100000) + "]", "nested deeper than 640 levels"},
      {"[" + ChildChain(300) + "]", ".children[0]: objects nested deeper than 256 levels"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "count": )" + Nested(100000) + "}]}]",
       "nested deeper than 640 levels"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "count": )" + Nested(500) + "}]}]",
       "count: expected an integer, got " + std::string(57, '[') + "..."},
      {R"([{"name": "A"}, {"name": "B", "components": [{"type": "Recorder",
          "target": "@/A[99999999999]"}]}])",
       "objects[1].components[0].target: \"@/A[99999999999]\" resolves to nothing"},
      {R"([{"name": "A"}, {"name": "B", "components": [{"type": "Recorder",
          "target": "@/A[2147483648]"}]}])",
       "\"@/A[2147483648]\" resolves to nothing"},
      {R"([{"name": "E", "template": "Enemy",
           "overrides": {"Head[99999999999]#Recorder": {"label": "x"}}}])",
       "objects[0].overrides.Head[99999999999]#Recorder: bad path \"Head[99999999999]\""},
      {R"([{"name": "A", "layer": 4294967297}])",
       "objects[0].layer: expected a layer from 0 to 31, got 4294967297"},
      {R"([{"name": "A", "layer": -4294967295}])", "objects[0].layer: expected a layer"},
      {R"([{"name": "A", "components": [{"type": "Recorder", "count": 1099511627776}]}])",
       "objects[0].components[0].count: integer out of range: 1099511627776"},
      {R"([{"name": "A", "components": [{"type": "Secretive", "id": 271828182845}]}])",
       "objects[0].components[0].id: expected a text, got <redacted>"},
      {R"([{"name": "A", "components": [{"type": "Secretive", "id": [271828182845]}]}])",
       "objects[0].components[0].id: expected a text, got <redacted>"},
  };
  // Some inputs run to millions of characters, yet the message must stay short and on one line.
  // The search for 271828 looks for the leading digits of the secret number anywhere in it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string error = Refusal(c.objects);
    EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
    EXPECT_NE(error.find(".json: "), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_LT(error.size(), 400u);
    EXPECT_EQ(error.find("271828"), std::string::npos) << error;
    EXPECT_TRUE(t.engine.SceneRoots().empty());
  }

  // Just inside the bounds still loads.
  folder.Scene("Deep", R"({"name": "Deep", "objects": [)" + ChildChain(250) +
                           R"(, {"name": "A", "layer": 31, "components": [{"type": "Recorder",
                             "numbers": null, "count": 2147483647}]}]})");
  std::string error;
  // 250 parents and a Leaf make 251 nested objects, under the limit of 256. Layer 31 and
  // 2147483647, the largest 32-bit int, are the top of their ranges, and null is accepted for a
  // list.
  ASSERT_TRUE(t.engine.LoadSceneNow("Deep", &error)) << error.substr(0, 300);
  EXPECT_EQ(t.engine.FindByPath("/A")->layer, 31);
  EXPECT_EQ(t.RecorderAt("/A")->count, 2147483647);
  // Indexes that are too large, negative or past the last sibling give null. A name without an
  // index means the first match, so /N[0]/N is found.
  EXPECT_EQ(t.engine.FindByPath("/N[99999999999]"), nullptr);
  EXPECT_EQ(t.engine.FindByPath("/N[-1]"), nullptr);
  EXPECT_EQ(t.engine.FindByPath("/N[0]/N[1]"), nullptr);
  EXPECT_NE(t.engine.FindByPath("/N[0]/N"), nullptr);
}

TEST_F(SceneFileTest, SettingOverridesApplyBeforeTheFirstOperation) {
  folder.Scene("Set", R"({"name": "Set", "objects": [
    {"name": "Holder", "children": [{"name": "Thing",
      "components": [{"type": "Recorder", "label": "x"}]}]}]})");
  SettingOverride s;
  std::string error;
  ASSERT_TRUE(SettingOverride::Parse("/Holder/Thing#Recorder.count=42", s, error)) << error;
  t.engine.overrides.push_back(s);
  ASSERT_TRUE(SettingOverride::Parse("/Holder/Thing#Recorder.label=Ann", s, error));
  t.engine.overrides.push_back(s);
  // Refused: the path has no leading slash and no field follows the type.
  EXPECT_FALSE(SettingOverride::Parse("Holder#Recorder=1", s, error));
  ASSERT_TRUE(t.engine.LoadSceneNow("Set"));
  EXPECT_EQ(t.RecorderAt("/Holder/Thing")->count, 42);
  // OnCreated notes the label it finds at that moment, so Ann instead of the file's x proves that
  // the setting was in place before it ran.
  EXPECT_EQ(Journal().front(), "Ann:created");
}

TEST_F(SceneFileTest, HostileSettingsAreRefusedOrNameNothing) {
  SettingOverride s;
  std::string error;
  // Too large or too deep to hold: refused with the setting's place, never taken as a bare word.
  const std::pair<std::string, std::string> refused[] = {
      {"/A#Recorder.speed=1e400", "/A#Recorder.speed: line 1, column 1: number overflow"},
      {"/A#Recorder.numbers=[1, 2, 1e400]", "/A#Recorder.numbers: line 1, column 8: number"},
      {"/A#Recorder.numbers=" + Nested(5000),
       "/A#Recorder.numbers: line 1, column 129: nested "
       "deeper than 128 levels"},
  };
  // Columns count from the first character after the equals sign: in [1, 2, 1e400] the number
  // starts at 8, and with 128 levels allowed the 129th bracket is the one refused.
  for (const auto& [text, message] : refused) {
    EXPECT_FALSE(SettingOverride::Parse(text, s, error)) << text.substr(0, 80);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  ASSERT_TRUE(SettingOverride::Parse("/A#Recorder.label=[Ann", s, error)) << error;
  EXPECT_EQ(s.value, "[Ann");  // still a bare word

  // A malformed line may carry a key meant for a secret field: its message never shows the value.
  const std::pair<std::string, std::string> malformed[] = {
      {"/A#Secretive.id", "a setting is PATH#Type.field=JSON: /A#..."},
      {"/A#Secretive=k3y-s3cr3t", "a setting is PATH#Type.field=JSON: /A#Secretive=..."},
      {"A#Secretive.id=k3y-s3cr3t", "a setting is PATH#Type.field=JSON: A#Secretive.id=..."},
      {"k3y-s3cr3t", "a setting is PATH#Type.field=JSON: \"...\" (no '#')"},
  };
  // The whole message is compared, so no trace of the value can slip in. With '#' and '=' the text
  // before '=' is kept; without '=' the message stops at '#', and without '#' it shows none of the
  // text.
  for (const auto& [text, message] : malformed) {
    EXPECT_FALSE(SettingOverride::Parse(text, s, error)) << text;
    EXPECT_EQ(error, message);
  }

  folder.Scene("Set", R"({"name": "Set", "objects": [{"name": "B"},
    {"name": "A", "components": [{"type": "Recorder"}, {"type": "Secretive"}]}]})");
  // Parse accepts these although their values don't fit the fields; the faults appear when the
  // scene loads. Both 4294967296 values would become 0 if cut to 32 bits, giving the first B or a
  // count of 0.
  for (const char* text :
       {"/A#Recorder.target=\"@/B[99999999999]\"", "/A#Recorder.peer=\"@/B[4294967296]#Recorder\"",
        "/A#Recorder.count=4294967296", "/A#Secretive.id=271828182845",
        "/A#Recorder.numbers=[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"}) {
    ASSERT_TRUE(SettingOverride::Parse(text, s, error)) << error;
    t.engine.overrides.push_back(s);
  }
  // A bad setting is logged and skipped while the load still succeeds, unlike a fault in the file
  // itself. Clearing the log first leaves only the lines of this load, in the order the settings
  // were added.
  Log::Clear();
  ASSERT_TRUE(t.engine.LoadSceneNow("Set", &error)) << error;
  std::vector<std::string> errors;
  for (const LogLine& e : Log::Lines())
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "--set /A#Recorder.target: \"@/B[99999999999]\" resolves to nothing");
  EXPECT_EQ(errors[1], "--set /A#Recorder.peer: \"@/B[4294967296]\" resolves to nothing");
  EXPECT_EQ(errors[2], "--set /A#Recorder.count: integer out of range: 4294967296");
  EXPECT_EQ(errors[3], "--set /A#Secretive.id: expected a text, got <redacted>");
  EXPECT_NE(errors[4].find("[0]: expected an integer, got "
                           "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]..."),
            std::string::npos)
      << errors[4];
  EXPECT_EQ(t.RecorderAt("/A")->count, 3);  // the default stays
}

}  // namespace
}  // namespace ls::test
