// Scene files: a good file loads and runs; each kind of bad file gives its
// error and leaves nothing behind; the player runs scenes and scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "tests/player_fixture.hpp"

using namespace engine;

namespace {

// Counts its lifecycle calls; registered for scene files.
struct Probe : Component {
    // The counters are static, so Probe objects of different scenes and engines add to the same
    // two numbers. A test must reset them before it loads, or counts from an earlier test in the
    // same process would spoil its expectations.
    static inline int awakes = 0, updates = 0;
    int count = 0;
    float speed = 0;
    std::string label;
    Ref<Node> other;
    // The declared type of a member decides what a reference resolves to. In the good scene other
    // and box both name the id b: other gets the node itself, box gets the BoxCollider on that
    // node. A node without such a collider is an error, not a null reference.
    Ref<BoxCollider> box;
    Ref<Transform> where;
    List<int> numbers;
    Value anything;
    KeyCode key = KeyCode::None;
    Color tint;
    void Awake() override { ++awakes; }
    void Update() override { ++updates; }
};

}  // namespace

// The strings are the keys that a scene's fields object may use; a key absent here gives the error
// about a missing member. The bounds entry has a getter and no setter, which is what makes a write
// to it fail as read-only.
ENGINE_TYPE(Probe, engine::Component) {
    r.field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("label", &Probe::label)
        .field("other", &Probe::other)
        .field("box", &Probe::box)
        .field("where", &Probe::where)
        .field("numbers", &Probe::numbers)
        .field("anything", &Probe::anything)
        .field("key", &Probe::key)
        .field("tint", &Probe::tint)
        .property("bounds", &Probe::node);  // read-only
}

namespace {

// The probe in cell a refers to b and bbox, which come later in the text, so a reference cannot be
// resolved at the moment it is read. The second root has nothing but a name, which shows that the
// other keys may be left out.
const char* kGood = R"({
  "cells": [
    { "id": "a", "name": "A", "tag": "MainCamera", "layer": 3,
      "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
      "components": [
        { "type": "engine.Camera", "fields": { "orthographic": true, "rect": [0, 0, 0.5, 1] } },
        { "type": "Probe", "id": "probe",
          "fields": { "count": 7, "speed": 1.5, "label": "héllo", "other": { "ref": "b" },
                      "box": { "ref": "b" }, "where": { "ref": "a" }, "numbers": [1, 2, 3],
                      "anything": { "ref": "bbox" }, "key": "Space", "tint": "#FF000080" } }
      ],
      "children": [
        { "id": "b", "name": "B", "active": false,
          "components": [ { "type": "engine.BoxCollider", "id": "bbox", "enabled": false,
                            "fields": { "size": [1, 2, 3], "center": [0, 1, 0] } } ] }
      ] },
    { "name": "Second" }
  ]
})";

TEST(SceneFile, AGoodSceneLoadsAndRuns) {
    Engine eng;
    Probe::awakes = Probe::updates = 0;
    std::string err;
    std::vector<Node*> roots;
    ASSERT_TRUE(SceneFile::LoadText(kGood, "good.json", err, &roots)) << err;
    ASSERT_EQ(roots.size(), 2u);
    Node* a = roots[0];
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(a->tag(), "MainCamera");
    EXPECT_EQ(a->layer, 3);
    EXPECT_TRUE(a->transform()->localPosition() == Vector3(1, 2, 3));
    EXPECT_TRUE(a->transform()->localRotation() == Quaternion::Euler(0, 90, 0));
    auto* probe = a->GetComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 7);
    EXPECT_FLOAT_EQ(probe->speed, 1.5f);
    EXPECT_EQ(probe->label, "héllo");
    Node* b = a->GetChild(0);
    EXPECT_EQ(probe->other.get(), b);
    EXPECT_EQ(probe->box.get(), b->GetComponent<BoxCollider>());
    EXPECT_EQ(probe->where.get(), a->transform());
    EXPECT_EQ(probe->numbers.size(), 3u);
    EXPECT_EQ(probe->anything.asObject(), b->GetComponent<BoxCollider>());
    EXPECT_EQ(probe->key, KeyCode::Space);
    // The last two hex digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502. The
    // tolerance allows for rounding in the float arithmetic.
    EXPECT_NEAR(probe->tint.a, 128 / 255.0f, 1e-6f);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_FALSE(b->GetComponent<BoxCollider>()->enabled());
    EXPECT_TRUE(b->GetComponent<BoxCollider>()->size() == Vector3(1, 2, 3));
    EXPECT_EQ(Camera::main(), a->GetComponent<Camera>());
    // Awake has run by the time LoadText returns, before the first frame, and once because the
    // scene holds one probe. The three frames of Run then give that probe three updates.
    EXPECT_EQ(Probe::awakes, 1);
    eng.Run(3);
    EXPECT_EQ(Probe::updates, 3);
}

TEST(SceneFile, EachKindOfBadFileGivesItsErrorAndLeavesNothing) {
    // Each pair is a scene text and the start of its message: the label passed to LoadText, the
    // path of the bad place, then the reason. A syntax error gives line and column instead of a
    // path. In the first case column 29, counted from 1, is the closing brace after the trailing
    // comma.
    const std::pair<const char*, const char*> cases[] = {
        {"{ \"cells\": [ { \"name\": \"A\", } ] }", "bad.json:1:29: malformed JSON"},
        {"[1, 2]", "bad.json: the file must hold an object with \"cells\""},
        {R"({"cells": [{"name": "A", "colour": 1}]})", "bad.json: cells[0]: unknown key 'colour'"},
        {R"({"cells": [{"components": [{"type": "NoSuchType"}]}]})",
         "bad.json: cells[0].components[0].type: unknown type 'NoSuchType'"},
        {R"({"cells": [{"components": [{"type": "engine.Vector3"}]}]})",
         "bad.json: cells[0].components[0].type: 'engine.Vector3' is not a component type"},
        {R"({"cells": [{"children": [{"components": [{"type": "Probe", "fields": {"nope": 1}}]}]}]})",
         "bad.json: cells[0].children[0].components[0].fields.nope: Probe has no member 'nope'"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"bounds": 1}}]}]})",
         "bad.json: cells[0].components[0].fields.bounds: the member 'bounds' of Probe is read-only"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"count": "seven"}}]}]})",
         "bad.json: cells[0].components[0].fields.count: expected an integer, found a string"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"count": 1.5}}]}]})",
         "bad.json: cells[0].components[0].fields.count: expected an integer, found a number"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"count": 99999999999}}]}]})",
         "bad.json: cells[0].components[0].fields.count: 99999999999 is out of range"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"key": "Hyper"}}]}]})",
         "bad.json: cells[0].components[0].fields.key: engine.KeyCode has no value 'Hyper'"},
        {R"({"cells": [{"components": [{"type": "engine.BoxCollider", "fields": {"size": [1, 2]}}]}]})",
         "bad.json: cells[0].components[0].fields.size: expected an array of 3 numbers, found an array"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"numbers": [1, "x"]}}]}]})",
         "bad.json: cells[0].components[0].fields.numbers[1]: expected an integer, found a string"},
        {R"({"cells": [{"components": [{"type": "Probe", "fields": {"other": {"ref": "ghost"}}}]}]})",
         "bad.json: cells[0].components[0].fields.other: no cell or component has the id 'ghost'"},
        {R"({"cells": [{"id": "x", "components": [{"type": "Probe", "fields": {"box": {"ref": "x"}}}]}]})",
         "bad.json: cells[0].components[0].fields.box: the cell 'x' has no engine.BoxCollider"},
        {R"({"cells": [{"components": [{"type": "Probe", "id": "p", "fields": {"other": {"ref": "p"}}}]}]})",
         "bad.json: cells[0].components[0].fields.other: 'p' is a Probe, not a engine.Node"},
        {R"({"cells": [{"id": "x"}, {"id": "x"}]})", "bad.json: cells[1].id: duplicate id 'x'"},
        {R"({"cells": [{"active": "yes"}]})", "bad.json: cells[0].active: expected a boolean, found a string"},
        {R"({"cells": [{"transform": {"position": [0, 0]}}]})",
         "bad.json: cells[0].transform.position: expected an array of 3 numbers, found an array"},
    };
    for (const auto& [text, msg] : cases) {
        SCOPED_TRACE(text);
        Engine eng;
        Probe::awakes = 0;
        std::string err;
        // The good cells before the bad place must not be made either.
        std::string withGood = text;
        std::vector<Node*> roots;
        EXPECT_FALSE(SceneFile::LoadText(withGood, "bad.json", err, &roots));
        // With position 0, rfind can match at the start of the string and nowhere else, so this is
        // a prefix test. Text after the expected part does not fail the case.
        EXPECT_EQ(err.rfind(msg, 0), 0u) << err;
        EXPECT_TRUE(roots.empty());
        // Valid cells ahead of the bad one count too: in the duplicate id case cells[0] is fine on
        // its own, yet no root may remain in the scene and no component may have woken.
        EXPECT_EQ(eng.activeScene()->rootCount(), 0);
        EXPECT_EQ(Probe::awakes, 0);
    }
    Engine eng;
    std::string err;
    EXPECT_FALSE(SceneFile::Load("/no/such/scene.json", err));
    EXPECT_EQ(err, "/no/such/scene.json: cannot read the scene file");
}

TEST(SceneFile, TheBundledExampleLoads) {
    Engine eng;
    std::string err;
    ASSERT_TRUE(SceneFile::Load(std::string(BRELUM_SOURCE_DIR) + "/examples/example.json", err)) << err;
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Node* result = Node::Find("Result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetComponent<InputField>()->textComponent.get(), result->GetComponent<Text>());
    RaycastHit hit;
    // The point is projected to the screen and turned back into a ray, so the test needs no
    // knowledge of the window size. The ray passes through the world point (0.9, 0, 0), where it
    // must meet the Button node.
    ASSERT_TRUE(eng.service<Physics>().Raycast(cam->ScreenPointToRay(cam->WorldToScreenPoint({0.9f, 0, 0})), hit));
    EXPECT_EQ(hit.node()->name(), "Button");
    eng.Run(2);
}

TEST_F(Player, RunsAScene) {
    std::string scene = write("s.json", R"({"cells": [{"name": "Only"}]})");
    // The number that starts a line is the frame on which its event is applied. The quit on frame
    // 3 ends the run after frames 0, 1, 2 and 3, hence 4 frames, before the limit of 10. In the
    // next run there is no script, so the limit decides.
    std::string input = write("in.txt", "0 pointer 5 5\n1 down 0\n2 up 0\n3 quit\n");
    std::string log;
    EXPECT_EQ(run(scene + " --frames 10 --input " + input, &log), 0);
    EXPECT_NE(log.find("Ran 4 frames"), std::string::npos) << log;
    EXPECT_EQ(run(scene + " --frames 5", &log), 0);
    EXPECT_NE(log.find("Ran 5 frames"), std::string::npos) << log;
    EXPECT_EQ(run("--help"), 0);
}

// The exit status separates two kinds of failure: 1 for a scene or input script that cannot be
// used, with the reason in the log, and 2 for a command line that cannot be understood, such as a
// frame count that is not a number or an unknown option.
TEST_F(Player, FailsWithAMessage) {
    std::string bad = write("bad.json", R"({"cells": [{"components": [{"type": "Nope"}]}]})");
    std::string good = write("s.json", R"({"cells": []})");
    std::string script = write("in.txt", "0 jump\n");
    std::string log;
    EXPECT_EQ(run(bad, &log), 1);
    EXPECT_NE(log.find("unknown type 'Nope'"), std::string::npos) << log;
    EXPECT_EQ(run(good + " --input " + script, &log), 1);
    EXPECT_NE(log.find("in.txt:1: unknown event 'jump'"), std::string::npos) << log;
    EXPECT_EQ(run(good + " --frames many"), 2);
    EXPECT_EQ(run(good + " --bogus"), 2);
}

}  // namespace
