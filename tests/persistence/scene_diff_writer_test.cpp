// The zipped scene diff writer: entities, removed children, diffs of cells
// and components, the archive and its assets.
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "persistence/memory_manager.hpp"
#include "persistence/scene_diff_format.hpp"
#include "persistence/scene_diff_writer.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/render.hpp"
#include "platform/ref_list.hpp"
#include "platform/ui.hpp"
#include "platform/zip_archive.hpp"
#include "runtime/binder.hpp"
#include "runtime/content.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/trigger.hpp"
#include "scene_diff_probe.hpp"
#include "support.hpp"

namespace diffs {
namespace {

using Brelum::Identity;
using Brelum::SerializerLitSave;
using engine::Node;
using json = nlohmann::json;
using diffprobe::Mood;
using diffprobe::DiffProbe;

// Shared scene for the tests. Models live under their own root, `library`, while copies go under
// `world`, the subtree the saver is given. A test changes a copy or its model, saves, and checks
// the JSON or the archive. The saver sits on a sibling of `world`, so its own cell is not part of
// what gets saved.
struct DiffWriter : pt::PersistenceTest {
    Node* library = nullptr;  // the models' top cell
    Node* scene = nullptr;
    Node* world = nullptr;
    Node* blocks = nullptr;
    SerializerLitSave* saver = nullptr;

    // The base fixture starts first, then the memory manager's static state is cleared. The asset
    // test counts what is in that store, so anything carried over from an earlier test would upset
    // its numbers.
    void SetUp() override {
        pt::PersistenceTest::SetUp();
        Brelum::MemoryManager::ResetStatics();
        library = Node::Create("Library");
        scene = Node::Create("Scene");
        world = Node::Create("World", scene);
        blocks = Node::Create("Blocks", scene);
        saver = blocks->AddComponent<SerializerLitSave>();
        saver->world = world;
    }
    // Runs in the reverse order of SetUp: the static store is emptied before the base fixture
    // takes down what it set up.
    void TearDown() override {
        Brelum::MemoryManager::ResetStatics();
        pt::PersistenceTest::TearDown();
    }
    // A model: a cell of the library with an identity, and children by name.
    Node* Model(const std::string& name, std::initializer_list<const char*> children = {}) {
        // The identity goes on the top cell only. The children are plain parts, which a copy
        // reaches by name and rank from that cell.
        Node* m = Node::Create(name, library);
        m->AddComponent<Identity>();
        for (const char* c : children) Node::Create(c, m);
        return m;
    }
    // A copy of a model under `parent`, named like it, naming it as its model.
    Node* Copy(Node* model, Node* parent) {
        // Instantiating brings the children and components along. The name is then set explicitly
        // and the identity is tied to the model, whose name later shows up as `src_path`. Without
        // that link the copy would not count as an entity.
        Node* c = Node::Instantiate(model, parent);
        c->setName(model->name());
        Identity::SetIdentity(c, model, false);
        return c;
    }
    // Serializes directly, with no trigger, frames or archive. Text that is not valid JSON makes
    // the parse throw, which fails the test.
    json Save() { return json::parse(saver->serialize()); }
    // The archive's entries, by name, in order.
    std::vector<std::pair<std::string, std::string>> Entries() {
        // The result is empty both when there is no block and when its bytes do not open as an
        // archive, as with the empty block of a refused save. Callers therefore assert the size
        // before indexing.
        std::vector<std::pair<std::string, std::string>> out;
        if (!saver->blk) return out;
        engine::ZipReader zip;
        const Brelum::Bytes& b = saver->blk->bytesArray;
        if (!zip.Open(b.data(), b.size())) return out;
        for (std::uint64_t i = 0; i < zip.count(); ++i) {
            engine::ZipReader::Entry e;
            std::vector<std::uint8_t> data;
            EXPECT_TRUE(zip.entry(i, e));
            EXPECT_TRUE(zip.Read(i, data, 1 << 24));
            // Built from a range rather than a C string, so zero bytes inside a binary asset are
            // kept.
            out.emplace_back(e.name, std::string(data.begin(), data.end()));
        }
        return out;
    }
    void RunSave() {
        // The trigger only starts a save; the block appears once the engine has stepped. Three
        // frames are more than the single step the timing test needs.
        saver->Trig();
        eng.Run(3);
    }
    // The component diff entries of the first cpnts record of a diff record.
    static json Entries(const json& diff) {
        // The key has to be checked first, because indexing a const JSON object with a missing key
        // is undefined. A null result stands for no component changes and compares unequal to
        // every expected array.
        if (!diff.contains("cpnts") || diff["cpnts"].empty()) return json();
        return diff["cpnts"][0]["diff"];
    }
};

// A plain cell alone leaves the document empty, yet the archive still carries its `data.json`. An
// unchanged copy gives an entity record but no `diffs` key at all.
TEST_F(DiffWriter, AWorldWithoutEntitiesAndAnEntityEqualToItsModel) {
    Node::Create("Plain", world);
    EXPECT_EQ(saver->serialize(), "{}");
    RunSave();
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "data.json");
    EXPECT_EQ(entries[0].second, "{}");

    Node* box = Model("Box", {"Lid"});
    // The copy hangs directly under `world`, so its path is empty. "Plain" is still there and
    // still adds nothing.
    Copy(box, world);
    EXPECT_EQ(saver->serialize(), R"J({"entities":[{"id":0,"path":"","src_path":"Box"}]})J");
}

// Saving an unchanged world twice must give identical archive bytes, not just identical JSON, so
// nothing that varies from run to run may get into the archive. The holder, however, is a new
// object after each save.
TEST_F(DiffWriter, TwoSavesGiveTheSameTextAndEachItsOwnHolder) {
    Node* box = Model("Box", {"Lid", "Lid"});
    Node* a = Copy(box, world);
    Copy(box, world)->transform()->setLocalPosition({5, 0, 0});
    a->GetChild(1)->transform()->setLocalScale({2, 2, 2});
    RunSave();
    // Keeping this pointer holds the first block alive, so the second one cannot reuse its address
    // and the inequality check below means something.
    const std::shared_ptr<Brelum::Blk> first = saver->blk;
    const auto one = Entries();
    RunSave();
    const auto two = Entries();
    EXPECT_NE(saver->blk, first);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0].second, two[0].second);
    EXPECT_EQ(first->bytesArray, saver->blk->bytesArray);
    const json j = json::parse(two[0].second);
    EXPECT_EQ(j["entities"].size(), 2u);
    // Diff records in entity order; the second Lid is addressed with its rank.
    ASSERT_EQ(j["diffs"].size(), 2u);
    EXPECT_EQ(j["diffs"][0]["entity_id"], 0);
    // Ranks count siblings of the same name from 0, and rank 0 is left out of the path: the first
    // Lid would be plain "Lid", the second is "Lid#1".
    EXPECT_EQ(j["diffs"][0]["diffs"][0]["path"], "Lid#1");
    EXPECT_EQ(j["diffs"][0]["diffs"][0]["name"], "Lid");
    EXPECT_EQ(Entries(j["diffs"][0]["diffs"][0]), json::parse(R"J([{"scale":"(2, 2, 2)"}])J"));
    EXPECT_EQ(j["diffs"][1]["entity_id"], 1);
    EXPECT_EQ(j["diffs"][1]["path"], "");
    EXPECT_EQ(j["diffs"][1]["cpnts"][0]["cpnt_id"], "engine.Transform");
    EXPECT_EQ(Entries(j["diffs"][1]), json::parse(R"J([{"position":"(5, 0, 0)"}])J"));
}

// Small numeric drift must not produce entries. A move of 0.000009 is dropped and one of 0.0001 is
// kept; a turn of 0.05 is dropped and one of 1 is kept.
TEST_F(DiffWriter, MovesBelowTheThresholdAreNotRecorded) {
    Node* box = Model("Box");
    box->transform()->setLocalPosition({1, 1, 1});
    struct Case {
        engine::Vector3 move;
        engine::Quaternion rotation;
        // Besides JSON text and the empty string, the marker "rotation" selects a looser check:
        // the quaternion text is parsed and its y compared within 1e-6 instead of matching digits.
        std::string entry;  // "" for none
    } cases[] = {
        {{0.000009f, 0, 0}, engine::Quaternion::identity(), ""},
        {{0.0001f, 0, 0}, engine::Quaternion::identity(), R"J({"position":"(1.0001, 1, 1)"})J"},
        {{0, 0, 0}, engine::Quaternion::Euler({0, 0.05f, 0}), ""},
        {{0, 0, 0}, engine::Quaternion::Euler({0, 1, 0}), "rotation"},
    };
    for (const Case& c : cases) {
        Node* copy = Copy(box, world);
        // The move is added to the model's own position, and the entry records the resulting
        // position rather than the offset: 1 + 0.0001 is written as "(1.0001, 1, 1)".
        copy->transform()->setLocalPosition(engine::Vector3{1, 1, 1} + c.move);
        copy->transform()->setLocalRotation(c.rotation);
        const json j = Save();
        if (c.entry.empty()) {
            EXPECT_FALSE(j.contains("diffs")) << j.dump();
        } else if (c.entry == "rotation") {
            ASSERT_TRUE(j.contains("diffs")) << j.dump();
            const json e = Entries(j["diffs"][0])[0];
            EXPECT_EQ(e.size(), 1u);
            const auto q = Brelum::SceneDiff::ParseQuaternion(e["rotation"].get<std::string>());
            ASSERT_TRUE(q);
            EXPECT_NEAR(q->y, c.rotation.y, 1e-6);
        } else {
            ASSERT_TRUE(j.contains("diffs")) << j.dump();
            EXPECT_EQ(Entries(j["diffs"][0]), json::array({json::parse(c.entry)}));
        }
        // Each case needs the world to itself, since the checks read the first diff record and
        // expect it to belong to this copy.
        Node::DestroyImmediate(copy);
    }
}

// A child counts as removed when the model has it and the copy does not, at any depth. A
// same-named child that is a copy of some other model does not fill the place: the old name is
// listed and the newcomer becomes a nested entity.
TEST_F(DiffWriter, RemovedAndReplacedChildrenGoToTheRemoveList) {
    Node* box = Model("Box", {"Lid", "Handle"});
    Node::Create("Screw", box->GetChild(0));
    Node* ball = Model("Ball");
    Node* copy = Copy(box, world);
    Node::DestroyImmediate(copy->GetChild(0)->GetChild(0));  // Lid/Screw removed
    // Taken before the replacement is moved to index 1, because after that GetChild(1) would
    // return the replacement and the wrong cell would be destroyed.
    Node* handle = copy->GetChild(1);
    Node* replacement = Copy(ball, copy);  // Handle replaced by a copy of another model
    replacement->setName("Handle");
    replacement->SetSiblingIndex(1);
    Node::DestroyImmediate(handle);
    const json j = Save();
    ASSERT_EQ(j["entities"].size(), 1u);
    const json& e = j["entities"][0];
    // The order is that of the model's tree walked depth first, so the entry inside Lid comes
    // before Handle. Array comparison is sensitive to this order.
    EXPECT_EQ(e["removeList"], json::parse(R"J(["Lid/Screw","Handle"])J"));
    ASSERT_EQ(e["entities"].size(), 1u);
    EXPECT_EQ(e["entities"][0], json::parse(R"J({"id":1,"path":"","src_path":"Ball"})J"));
    EXPECT_FALSE(j.contains("diffs"));
}

// Pins down what the format cannot express. Moving Lid under Base shows up only as Lid missing
// from its old place; its new place, the extra plain cell and the extra component leave no trace
// in the output.
TEST_F(DiffWriter, CellsMovedInsideAnEntityAndAddedPartsAreLost) {
    Node* box = Model("Box", {"Lid", "Base"});
    Node* copy = Copy(box, world);
    copy->GetChild(0)->SetParent(copy->GetChild(1));  // Lid moved under Base
    Node::Create("Extra", copy);                        // a plain cell added
    copy->AddComponent<Brelum::Content>()->_value = "added";  // beyond the model's components
    const json j = Save();
    EXPECT_EQ(j["entities"][0]["removeList"], json::parse(R"J(["Lid"])J"));
    EXPECT_FALSE(j.contains("diffs")) << j.dump();
}

// Ids run through the whole world, nested entities included: the outer box is 0 and the ball
// inside it is 1. An entity's path starts at its enclosing entity, or at the world if it has none.
TEST_F(DiffWriter, NestedEntitiesAndPathsFromTheirEnclosingEntity) {
    Node* ball = Model("Ball");
    Node* box = Model("Box", {"Inside"});
    Node* group = Node::Create("Group", world);  // a plain cell: its entities still count
    Node* outer = Copy(box, group);
    Node* inner = Copy(ball, outer->GetChild(0));
    inner->transform()->setLocalPosition({0, 3, 0});
    const json j = Save();
    EXPECT_EQ(j["entities"][0]["path"], "Group");
    // Putting an entity inside a model's child takes nothing away from the model, so no remove
    // list appears.
    EXPECT_FALSE(j["entities"][0].contains("removeList"));
    const json& nested = j["entities"][0]["entities"][0];
    EXPECT_EQ(nested["id"], 1);
    EXPECT_EQ(nested["path"], "Inside");  // from the enclosing entity to the parent
    EXPECT_EQ(nested["src_path"], "Ball");
    ASSERT_EQ(j["diffs"].size(), 1u);
    // The ball's move is filed under its own id. The box itself is unchanged and gets no diff
    // record.
    EXPECT_EQ(j["diffs"][0]["entity_id"], 1);
}

// Covers one member of each kind the probe has, first with values that differ and then with
// references that leave the entity. The entries are compared as an array, so their order is
// checked as well.
TEST_F(DiffWriter, MemberEntriesByKind) {
    Node* box = Model("Box", {"Part", "Part"});
    Node* outsideCell = Node::Create("Outside", world);
    auto* model = box->AddComponent<DiffProbe>();
    // These references point into the model itself. In the copy they lead to the copy's own cells,
    // and the comparison uses paths relative to each top cell, so differing pointers do not count
    // as a change.
    model->cell = box->GetChild(0);
    model->other = box->GetChild(1)->AddComponent<Brelum::Content>();
    model->words.Add("a");
    model->blocks.push_back(engine::Ref<Brelum::Function>(model));
    engine::Sprite* sprite = engine::Sprite::Create(engine::Texture2D::Create(1, 1), {0, 0, 1, 1}, {0.5f, 0.5f});
    sprite->setName("Star");
    auto* font = engine::TextFontAsset::Create("Sans");
    model->picture = sprite;
    model->font = font;
    Node* copy = Copy(box, world);
    auto* probe = copy->GetComponent<DiffProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(Save().contains("diffs"), false);  // the copy's own references equal the model's by path

    engine::Sprite* other = engine::Sprite::Create(engine::Texture2D::Create(1, 1), {0, 0, 1, 1}, {0.5f, 0.5f});
    other->setName("Moon");
    probe->f = 2.5f;
    probe->label = "copy \xc3\xa9";
    probe->cell = copy->GetChild(1);
    probe->other = copy->GetChild(1)->GetComponent<Brelum::Content>();  // the same as the model's: no entry
    probe->v3 = {1, 2, 3.5f};
    probe->v2 = {0, 2};
    // Channels are scaled to 0..255 and written as two hex digits each: an alpha of 0.5 gives
    // 127.5, which rounds to 128, or 80, hence "#0000FF80".
    probe->colour = {0, 0, 1, 0.5f};
    probe->words.Add("b");
    probe->mood = Mood::Bold;
    probe->kind = engine::TypeOf<Brelum::Content>();
    probe->blocks.clear();
    // An empty reference keeps its slot and is written as null, so the second item stays second.
    // That one points at the probe on the top cell, whose path is empty.
    probe->blocks.push_back(engine::Ref<Brelum::Function>());
    probe->blocks.push_back(engine::Ref<Brelum::Function>(probe));
    probe->picture = other;
    probe->font = engine::TextFontAsset::Create("Serif");
    probe->anything = engine::Value(7);
    probe->key = "changed";  // key material: never in a diff
    // This indexes a temporary that is not const, so a missing `diffs` key gives null rather than
    // undefined behaviour, and the comparison below then fails with a readable dump.
    const json e = Entries(Save()["diffs"][0]);
    const json expected = json::parse(R"J([
        {"value":"2.5","field":"f"},
        {"value":"\"copy \\u00e9\"","field":"label"},
        {"go_path":"Part#1","field":"cell"},
        {"vector3":"(1, 2, 3.5)","field":"v3"},
        {"vector2":"(0, 2)","field":"v2"},
        {"color":"#0000FF80","field":"colour"},
        {"lstring":"[\"a\",\"b\"]","field":"words"},
        {"enum":"Bold","field":"mood"},
        {"type":"Brelum.Content","field":"kind"},
        {"cpnt_list":[null,{"cpnt_path":"","cpnt_id":"diffprobe.DiffProbe","cpnt_ext":false}],"field":"blocks"},
        {"sprite":"Moon","field":"picture"},
        {"fontAsset":"Serif","field":"font"},
        {"value":"7","field":"anything"}
    ])J");
    EXPECT_EQ(e, expected) << e.dump();
    // The JSON is pure ASCII.
    for (char ch : saver->serialize()) EXPECT_TRUE(ch >= 32 && ch <= 126);

    // References that leave the entity are always recorded, even with the model's path.
    probe->f = 1;
    // The plain members go back to the model's values, so that the two outside references are the
    // only entries left. `key` keeps its changed value and must still be absent.
    probe->label = "model";
    probe->v3 = {1, 2, 3};
    probe->v2 = {1, 2};
    probe->colour = {1, 0, 0, 1};
    probe->words.Clear();
    probe->words.Add("a");
    probe->mood = Mood::Calm;
    probe->kind = nullptr;
    probe->blocks.clear();
    probe->blocks.push_back(engine::Ref<Brelum::Function>(probe));
    probe->picture = sprite;
    probe->font = font;
    probe->anything = engine::Value();
    model->cell = library;  // "..": from the model's cell to its parent
    probe->cell = world;    // "..": the same text, but outside the entity
    auto* outsideContent = outsideCell->AddComponent<Brelum::Content>();
    probe->other = outsideContent;
    // The model was altered after the copy was made, which works because the save reads the model
    // as it is now. `cpnt_ext` is true here, where the component lies outside the entity, and
    // false for the inner one above.
    const json outside = Entries(Save()["diffs"][0]);
    EXPECT_EQ(outside, json::parse(R"J([
        {"go_path":"..","field":"cell"},
        {"cpnt_path":"../Outside","cpnt_id":"Brelum.Content","cpnt_ext":true,"field":"other"}
    ])J")) << outside.dump();
}

// Plain fields of every kind: values equal as the format counts them give no
// entry, whatever their bits (NaN and NaN, -0 and 0, digits past the 7th);
// values that differ give theirs.
TEST_F(DiffWriter, PlainFieldsOfEveryKind) {
    using Set = std::function<void(DiffProbe* model, DiffProbe* copy)>;
    // `set` receives both probes after copying, so a case can alter either side. The expected text
    // is the complete entry list, with "[]" for no difference.
    struct Case {
        const char* what;
        Set set;
        // JSON has no number for NaN, so it is written as the quoted text "NaN". The 64-bit case,
        // 2^40 + 1 = 1099511627777, needs all 13 digits, so the seven-digit rule for floats must
        // not reach whole numbers.
        const char* entries;
    } cases[] = {
        {"NaN on both sides", [](DiffProbe* m, DiffProbe* c) { m->f = c->f = std::nanf(""); }, "[]"},
        {"-0 and 0", [](DiffProbe* m, DiffProbe* c) { m->f = 0.0f, c->f = -0.0f, m->precise = 0, c->precise = -0.0; }, "[]"},
        {"a float past its 7th digit", [](DiffProbe*, DiffProbe* c) { c->f = std::nextafter(1.0f, 2.0f); }, "[]"},
        {"a vector past its 7th digit", [](DiffProbe*, DiffProbe* c) { c->v3.z = std::nextafter(3.0f, 4.0f); }, "[]"},
        {"equal long texts", [](DiffProbe* m, DiffProbe* c) { m->label = c->label = std::string(40, 'x'); }, "[]"},
        {"NaN on the copy", [](DiffProbe*, DiffProbe* c) { c->f = std::nanf(""); }, R"J([{"value":"\"NaN\"","field":"f"}])J"},
        {"a whole number of 64 bits", [](DiffProbe*, DiffProbe* c) { c->big = (1ll << 40) + 1; },
         R"J([{"value":"1099511627777","field":"big"}])J"},
        {"a double", [](DiffProbe*, DiffProbe* c) { c->precise = 1.5; }, R"J([{"value":"1.5","field":"precise"}])J"},
        {"a boolean and a whole number", [](DiffProbe*, DiffProbe* c) { c->flag = true, c->n = -4; },
         R"J([{"value":"-4","field":"n"},{"value":"true","field":"flag"}])J"},
        {"a type", [](DiffProbe*, DiffProbe* c) { c->kind = engine::TypeOf<Brelum::Content>(); },
         R"J([{"type":"Brelum.Content","field":"kind"}])J"},
        {"a colour channel", [](DiffProbe*, DiffProbe* c) { c->colour.a = 0; }, R"J([{"color":"#FF000000","field":"colour"}])J"},
        {"a 2D vector", [](DiffProbe*, DiffProbe* c) { c->v2.x = 1.5f; }, R"J([{"vector2":"(1.5, 2)","field":"v2"}])J"},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure message, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.what);
        Node* box = Model("Box");
        auto* model = box->AddComponent<DiffProbe>();
        Node* copy = Copy(box, world);
        c.set(model, copy->GetComponent<DiffProbe>());
        const json j = Save();
        // An unchanged copy has no `diffs` key; turning that into an empty array lets both
        // outcomes go through one comparison.
        const json e = j.contains("diffs") ? Entries(j["diffs"][0]) : json::array();
        EXPECT_EQ(e, json::parse(c.entries)) << j.dump();
        // Copy and model are both rebuilt for each case, because a setter may have changed the
        // model too and the next case relies on the probe's defaults.
        Node::DestroyImmediate(copy);
        Node::DestroyImmediate(box);
    }
}

// A text emptied on the copy is written as an entry with `field` but no `value`. That keeps it
// distinct from an unchanged member, which has no entry at all.
TEST_F(DiffWriter, AClearedMemberGivesOnlyItsName) {
    Node* box = Model("Box");
    auto* model = box->AddComponent<DiffProbe>();
    model->label = "set";
    Node* copy = Copy(box, world);
    copy->GetComponent<DiffProbe>()->label = "";
    const json e = Entries(Save()["diffs"][0]);
    EXPECT_EQ(e, json::parse(R"J([{"field":"label"}])J"));
    // Cleared on both sides, or a missing and an empty text: nothing.
    model->label = "";
    EXPECT_FALSE(Save().contains("diffs"));
}

// A value that cannot be turned into JSON is skipped by itself; the component's other changes are
// still written.
TEST_F(DiffWriter, MembersWithoutJsonFormAreNotRecorded) {
    Node* box = Model("Box");
    box->AddComponent<DiffProbe>();
    Node* copy = Copy(box, world);
    engine::Value loop = engine::Value::NewList(engine::Types::ObjectType());
    // The list now contains itself, so writing it out would not end.
    loop.asList()->items.push_back(loop);
    copy->GetComponent<DiffProbe>()->anything = loop;
    copy->GetComponent<DiffProbe>()->f = 3;
    EXPECT_EQ(Entries(Save()["diffs"][0]), json::parse(R"J([{"value":"3","field":"f"}])J"));
    // Undoes the self-reference before the test ends.
    loop.asList()->items.clear();
}

// Built-in types have a fixed choice of compared members: a fractal's `systemicOrder` but not its
// `pattern`, a text's `fontStyle` but not its text. The exception is a text serving as an input
// field's placeholder, whose text is recorded.
TEST_F(DiffWriter, FractalBinderAndControlMembers) {
    Node* box = Model("Box", {"Label"});
    auto* f = box->AddComponent<Brelum::fractal>();
    auto* binder = box->AddComponent<Brelum::Binder>();
    auto* sprite = box->AddComponent<engine::SpriteRenderer>();
    Node* field = Node::Create("Field", box);
    auto* input = field->AddComponent<engine::InputField>();
    Node* area = Node::Create("Area", field);
    Node* holder = Node::Create("Holder", area);
    auto* placeholder = holder->AddComponent<engine::Text>();
    auto* label = box->GetChild(0)->AddComponent<engine::Text>();
    input->placeholder = placeholder;  // on the cell two levels under the field
    (void)f;
    (void)binder;
    (void)sprite;
    (void)label;
    Node* copy = Copy(box, world);
    auto* cf = copy->GetComponent<Brelum::fractal>();
    cf->systemicOrder = 4;
    cf->pattern = true;  // not compared
    copy->GetComponent<Brelum::Binder>()->content = engine::Value("carried");
    copy->GetComponent<engine::SpriteRenderer>()->color = {0, 1, 0, 1};
    copy->GetChild(0)->GetComponent<engine::Text>()->setText("not compared");
    copy->GetChild(0)->GetComponent<engine::Text>()->fontStyle = 1;
    copy->GetChild(1)->GetComponent<engine::InputField>()->SetTextWithoutNotify("typed");
    copy->GetChild(1)->GetChild(0)->GetChild(0)->GetComponent<engine::Text>()->setText("hint");
    const json j = Save();
    const json& top = j["diffs"][0];
    // Keyed by component id so the checks do not depend on the order of the records. This works
    // because no type appears twice on the cell.
    std::map<std::string, json> byCpnt;
    for (const json& c : top["cpnts"]) byCpnt[c["cpnt_id"]] = c["diff"];
    EXPECT_EQ(byCpnt["Brelum.fractal"], json::parse(R"J([{"value":"4","field":"systemicOrder"}])J"));
    EXPECT_EQ(byCpnt["Brelum.Binder"], json::parse(R"J([{"value":"\"carried\"","field":"content"}])J"));
    EXPECT_EQ(byCpnt["engine.SpriteRenderer"], json::parse(R"J([{"color":"#00FF00FF","field":"color"}])J"));
    std::map<std::string, json> children;
    for (const json& d : top["diffs"]) children[d["path"]] = d;
    EXPECT_EQ(Entries(children["Label"]), json::parse(R"J([{"value":"1","field":"fontStyle"}])J"));
    // Text goes out under `property` instead of `field`, both for the input field and for its
    // placeholder.
    EXPECT_EQ(Entries(children["Field"]), json::parse(R"J([{"value":"\"typed\"","property":"text"}])J"));
    // Area has no changes of its own. Its record is there only to lead down to Holder, as each
    // level of nested records covers one child step.
    const json& hint = children["Field"]["diffs"][0];
    EXPECT_EQ(hint["path"], "Area");
    EXPECT_EQ(Entries(hint["diffs"][0]), json::parse(R"J([{"value":"\"hint\"","property":"text"}])J"));
}

// An asset is packed when something under `world` names it, not merely because the store holds it.
// Both assets are in the store and both have a filename, but the keeper sits beside the world.
TEST_F(DiffWriter, OnlyTheAssetsTheWorldNamesGoIntoTheArchive) {
    using Brelum::MemoryManager;
    Node* box = Model("Box");
    Copy(box, world);
    // Two assets in the store, each referenced; the world's asset block names one.
    Node* keeper = Node::Create("Keeper", scene);
    auto* outsideStore = keeper->AddComponent<MemoryManager>();
    outsideStore->setAsset(pt::Pattern(64, 1), true);
    Node* picture = Node::Create("Picture", world);
    auto* store = picture->AddComponent<MemoryManager>();
    store->setAsset(pt::Pattern(64, 2), true);
    // The filename is the asset's hash, which links the cell to the stored bytes and also forms
    // the entry name after "StreamingAssets/".
    store->filename = store->getCurrentHash();
    outsideStore->filename = outsideStore->getCurrentHash();
    picture->SetActive(false);  // inactive cells count too
    ASSERT_EQ(MemoryManager::dumpDatabase().size(), 2u);
    RunSave();
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "data.json");
    EXPECT_EQ(entries[1].first, "StreamingAssets/" + store->filename);
    // Calling Pattern again gives the same bytes. The length is passed explicitly because binary
    // data may contain zeros.
    EXPECT_EQ(entries[1].second, std::string(reinterpret_cast<const char*>(pt::Pattern(64, 2).data()), 64));
    EXPECT_EQ(Brelum::SceneDiff::AssetKeyOfEntry(entries[1].first), store->getCurrentHash());
}

// An identity without a source is reported without counting as an error, and the save goes on. A
// missing world still delivers a block, but with no bytes, so a non-null block alone does not mean
// a successful save.
TEST_F(DiffWriter, MessagesAndAMissingWorld) {
    saver->debug = true;
    Node* box = Model("Box");
    Copy(box, world);
    Node* lost = Node::Create("Lost", world);
    lost->AddComponent<Identity>();  // an identity without a model: no entity
    RunSave();
    EXPECT_TRUE(log.contains("Serializer Save"));
    EXPECT_TRUE(log.contains("Missing source identity in "));
    EXPECT_TRUE(log.contains("Time to save scene : "));
    EXPECT_TRUE(log.contains("Time to create zip : "));
    EXPECT_TRUE(log.contains("bytes"));
    EXPECT_EQ(errors(), 0);

    // Emptied so that the message checked next can only come from the second save.
    log.clear();
    saver->world = nullptr;
    RunSave();
    ASSERT_NE(saver->blk, nullptr);
    EXPECT_TRUE(saver->blk->bytesArray.empty());
    EXPECT_TRUE(log.contains("Missing world GO. Stoped."));
    saver->ClearBlk();
    EXPECT_EQ(saver->blk, nullptr);
}

TEST_F(DiffWriter, ComponentsOfAnotherTypeAtTheSamePlaceAreNotCompared) {
    Node* box = Model("Box");
    Node* copy = Copy(box, world);
    // Both components are added after copying, so neither side has the other's. Each ends up at
    // the same place in its cell's component list.
    box->AddComponent<Brelum::Content>();
    copy->AddComponent<DiffProbe>()->f = 9;
    saver->debug = true;
    // Components are paired by place and compared only if their types agree. The probe's 9 is
    // therefore not recorded, and the mismatch is logged with both type names.
    EXPECT_FALSE(Save().contains("diffs"));
    EXPECT_TRUE(log.contains("Brelum.Content != diffprobe.DiffProbe"));
}

}  // namespace
}  // namespace diffs

namespace diffs {
namespace {

// A rectangle's size is reported under `engine.Transform` as `sdx` and `sdy`. Both are written
// when either differs: only the width changed here, yet the height 50 is there too.
TEST_F(DiffWriter, TheRectangleSizeIsPartOfTheTransformEntry) {
    Node* panel = Model("Panel");
    panel->AddComponent<engine::RectTransform>()->sizeDelta = {100, 50};
    Node* same = Copy(panel, world);
    same->GetComponent<engine::RectTransform>()->sizeDelta = {100.000001f, 50};
    same->GetComponent<engine::RectTransform>()->pivot = {0, 0};  // not compared
    EXPECT_FALSE(Save().contains("diffs"));
    Node* wider = Copy(panel, world);
    wider->GetComponent<engine::RectTransform>()->sizeDelta = {12.5f, 50};
    const json j = Save();
    ASSERT_EQ(j["diffs"].size(), 1u);
    // The unchanged panel is still in the world and holds id 0, so the wider one is 1.
    EXPECT_EQ(j["diffs"][0]["entity_id"], 1);
    EXPECT_EQ(j["diffs"][0]["cpnts"], json::parse(R"J([{"cpnt_id":"engine.Transform","diff":[{"sdx":"12.5","sdy":"50"}]}])J"));
}

// Triggering alone neither produces a block nor touches the world; the work happens on the next
// step. A save is not read-only: it removes shadow connections from the live triggers.
TEST_F(DiffWriter, ASaveTakesTwoFramesAndCleansShadowConnections) {
    Node* box = Model("Box");
    Copy(box, world);
    Node* a = Node::Create("A", world);
    Node* b = Node::Create("B", world);
    auto* ta = a->AddComponent<Brelum::Trigger>();
    auto* tb = b->AddComponent<Brelum::Trigger>();
    ta->nerves.push_back(engine::Ref<Brelum::Function>(tb));  // no binder carries it: a shadow connection
    saver->Trig();
    // Checked before stepping, to show that the result is delayed and the nerve is still
    // connected.
    EXPECT_EQ(saver->blk, nullptr);
    EXPECT_EQ(ta->nerves.size(), 1u);
    eng.Step();
    ASSERT_NE(saver->blk, nullptr);
    EXPECT_FALSE(saver->blk->bytesArray.empty());
    EXPECT_TRUE(ta->nerves.empty());
    EXPECT_TRUE(log.contains("Shadow Connection"));
}

}  // namespace
}  // namespace diffs

namespace diffs {
namespace {

// A chain of cells far deeper than any walk may nest: the save is refused
// with an error instead of running out of stack.
TEST_F(DiffWriter, AWorldNestedTooDeepIsRefusedWithAnError) {
    Node* box = Model("Box");
    Node* n = Copy(box, world);
    // Each new cell becomes the parent of the next, giving a chain of 100000, far past the limit
    // of 400.
    for (int i = 0; i < 100000; ++i) n = Node::Create("Link", n);
    RunSave();
    ASSERT_NE(saver->blk, nullptr);
    // The refusal has the same shape as a missing world, a block with no bytes, but this time
    // exactly one error is logged.
    EXPECT_TRUE(saver->blk->bytesArray.empty());
    EXPECT_TRUE(log.contains("cannot be written: its cells nest deeper than 400 levels"));
    EXPECT_EQ(errors(), 1);
}

}  // namespace
}  // namespace diffs

namespace diffs {
namespace {

// Children are matched with the model's by name and rank, not by position.
TEST_F(DiffWriter, ReorderedChildrenAreMatchedByNameAndRank) {
    Node* box = Model("Box", {"Lid", "Base", "Lid"});
    // Distinct x positions make a wrong pairing visible. Matched by index, the moved Base (x = 2)
    // would meet the first Lid (x = 1) and yield a position entry.
    box->GetChild(0)->transform()->setLocalPosition({1, 0, 0});
    box->GetChild(1)->transform()->setLocalPosition({2, 0, 0});
    box->GetChild(2)->transform()->setLocalPosition({3, 0, 0});
    Node* copy = Copy(box, world);
    copy->GetChild(1)->SetSiblingIndex(0);  // Base, Lid, Lid
    // After the reorder index 0 is Base, so the scale belongs to it. It must be the only
    // difference: both Lids keep their ranks, and reordering alone is not recorded.
    copy->GetChild(0)->transform()->setLocalScale({2, 2, 2});
    const json j = Save();
    ASSERT_TRUE(j.contains("diffs")) << j.dump();
    const json& kids = j["diffs"][0]["diffs"];
    ASSERT_EQ(kids.size(), 1u) << j.dump();
    EXPECT_EQ(kids[0]["path"], "Base");
    EXPECT_EQ(Entries(kids[0]), json::parse(R"J([{"scale":"(2, 2, 2)"}])J"));
    EXPECT_FALSE(j["entities"][0].contains("removeList"));
}

}  // namespace
}  // namespace diffs

namespace diffs {
namespace {

// Left out of the type registry on purpose, so its `value` is a member the writer cannot look up.
struct NotRegistered : engine::Component {
    int value = 0;
};

// A component of a class the registry does not know has nothing to compare.
TEST_F(DiffWriter, ComponentsOfUnregisteredClassesAreLeftOut) {
    Node* box = Model("Box");
    box->AddComponent<NotRegistered>();
    Node* copy = Copy(box, world);
    // Makes sure the copy has the component whether or not instantiating carried over an
    // unregistered class.
    if (!copy->GetComponent<NotRegistered>()) copy->AddComponent<NotRegistered>();
    copy->GetComponent<NotRegistered>()->value = 3;
    // A change that is certain to be recorded. It forces a diff record to exist, so the count of
    // one shows that the unregistered component was left out of it.
    copy->transform()->setLocalPosition({0, 2, 0});
    const json j = Save();
    ASSERT_TRUE(j.contains("diffs"));
    EXPECT_EQ(j["diffs"][0]["cpnts"].size(), 1u);
    EXPECT_EQ(j["diffs"][0]["cpnts"][0]["cpnt_id"], "engine.Transform");
}

}  // namespace
}  // namespace diffs
