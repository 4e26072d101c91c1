// The zipped scene diff reader: worlds saved by the writer and rebuilt, the
// model fallback, every value key, and archives that are not to be trusted.
#include <nlohmann/json.hpp>

#include "persistence/crypt.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/scene_diff_writer.hpp"
#include "persistence/serializer_lit_load.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/physics.hpp"
#include "platform/ref_list.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "platform/zip_archive.hpp"
#include "presentation/police_drop_list.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/trigger.hpp"
#include "scene_diff_probe.hpp"
#include "support.hpp"

namespace diffread {
namespace {

using Brelum::Identity;
using Brelum::SerializerLitLoad;
using Brelum::SerializerLitSave;
using engine::Node;
using engine::Vector3;
using json = nlohmann::json;
using diffprobe::Mood;
using diffprobe::DiffProbe;

// App: Models (the models), World (the saved world), Blocks (saver, loader).
struct DiffReader : pt::PersistenceTest {
    Node* app = nullptr;
    // The archives written by hand below name models from here, as in "Models/Box", without App in
    // front.
    Node* models = nullptr;
    // Entity paths are relative to this cell, so an empty path puts a copy directly under it.
    // Saver and loader both work on it.
    Node* world = nullptr;
    // Kept beside the world, not in it, so that a load does not remove the blocks that carry it
    // out.
    Node* blocks = nullptr;
    Node* box = nullptr;  // model: Lid (with a trigger) and Handle
    SerializerLitSave* saver = nullptr;
    SerializerLitLoad* loader = nullptr;

    // The base class sets up the engine first. The store and the GUID registry are static and
    // would carry entries from one test to the next, so both are emptied before any cell is
    // created.
    void SetUp() override {
        pt::PersistenceTest::SetUp();
        Brelum::MemoryManager::ResetStatics();
        Identity::guids().clear();
        app = Node::Create("App");
        app->AddComponent<Brelum::fractal>();  // the systemic root of every fractal below
        models = Node::Create("Models", app);
        world = Node::Create("World", app);
        blocks = Node::Create("Blocks", app);
        saver = blocks->AddComponent<SerializerLitSave>();
        saver->world = world;
        loader = blocks->AddComponent<SerializerLitLoad>();
        loader->world = world;
        box = Model("Box");
        // Red is the model's colour; a copy that comes back red has therefore fallen back to the
        // model.
        box->AddComponent<engine::SpriteRenderer>()->color = engine::Color{1, 0, 0, 1};
        box->AddComponent<DiffProbe>();
        // Lid is created before Handle, and the tests rely on that order when they take child 0
        // and child 1.
        Node::Create("Lid", box)->AddComponent<Brelum::Trigger>();
        Node::Create("Handle", box);
    }
    void TearDown() override {
        Brelum::MemoryManager::ResetStatics();
        // The caps are static members that some tests lower. They go back to 65536 entries, 256
        // MiB per entry and 512 MiB in total here, or later tests would refuse ordinary archives.
        SerializerLitLoad::maxEntries = 65536;
        SerializerLitLoad::maxEntrySize = 256ull << 20;
        SerializerLitLoad::maxTotalSize = 512ull << 20;
        pt::PersistenceTest::TearDown();
    }
    // A model is a cell with a fractal whose pattern flag is on and with an identity for copies to
    // refer to. Without another parent it goes under Models.
    Node* Model(const std::string& name, Node* under = nullptr) {
        Node* m = Node::Create(name, under ? under : models);
        m->AddComponent<Brelum::fractal>()->pattern = true;
        m->AddComponent<Identity>();
        return m;
    }
    // Makes what the writer regards as an entity: a clone that knows its model. Changes made to it
    // afterwards are the differences that get saved.
    Node* Copy(Node* model, Node* parent) {
        Node* c = Node::Instantiate(model, parent);
        // Gives the clone exactly the model's name, since the tests look for "Box" or "Pin" after
        // a load.
        c->setName(model->name());
        // The clone takes over the pattern flag from the model; left on, the copy would itself
        // count as a model.
        if (auto* f = c->GetComponent<Brelum::fractal>()) f->pattern = false;
        Identity::SetIdentity(c, model, false);
        return c;
    }
    // Saves the world with the writer and hands the archive to the loader.
    void Save() {
        saver->WriteArchive(world);
        // A failed ASSERT leaves only this helper and not the calling test, which would then go on
        // with the loader's previous archive.
        ASSERT_TRUE(saver->blk && !saver->blk->bytesArray.empty());
        // The loader gets a Blk of its own, built from the saver's bytes, so the two blocks do not
        // share one object.
        loader->blk = std::make_shared<Brelum::Blk>(saver->blk->bytesArray);
    }
    // An archive of the given description and assets.
    static std::shared_ptr<Brelum::Blk> Archive(const std::string& data,
                                                std::vector<std::pair<std::string, std::string>> assets = {},
                                                bool withData = true) {
        engine::ZipWriter zip;
        // Leaving out data.json is a case of its own, different from an entry that is there but
        // empty.
        if (withData) zip.Add("data.json", data.data(), data.size());
        for (const auto& [name, bytes] : assets) zip.Add(name, bytes.data(), bytes.size());
        std::vector<std::uint8_t> out;
        EXPECT_TRUE(zip.Finish(out));
        return std::make_shared<Brelum::Blk>(Brelum::Bytes(out.begin(), out.end()));
    }
    // One entity of Box under the world, with one member entry on its probe.
    static std::string ProbeEntry(const std::string& entry) {
        // The raw strings use the delimiter J because the JSON contains texts such as "(1.5, 0,
        // -2.25)", whose closing parenthesis and quote would end a plain raw string. The diff
        // finds its entity through the number 0, which stands in both records.
        return R"J({"entities":[{"id":0,"path":"","src_path":"Models/Box"}],"diffs":[{"cpnts":[)J"
               R"J({"cpnt_id":"diffprobe.DiffProbe","diff":[)J" +
               entry + R"J(]}],"entity_id":0,"path":"","name":"Box"}]})J";
    }
    // Loads and runs the frame that removes the old cells.
    void Load() {
        // Trig builds the new cells at once, but the old ones leave only with the frame that Step
        // runs. Child counts taken in between include both.
        loader->Trig();
        eng.Step();
    }
    // Gives null for an empty world and also for one with several cells, so a single check covers
    // a missing copy and a leftover one.
    Node* Only() { return world->childCount() == 1 ? world->GetChild(0) : nullptr; }
};

// Two copies of one model with different changes come back each with its own.
TEST_F(DiffReader, TwoEntitiesOfOneModelComeBackWithTheirOwnDiffs) {
    // Both copies are called Box and share a parent, so a mix-up of their changes would show in
    // the checks below.
    Node* a = Copy(box, world);
    Node* b = Copy(box, world);
    a->transform()->setLocalPosition({1, 2, 0});
    a->GetComponent<engine::SpriteRenderer>()->color = engine::Color{0, 0, 1, 1};
    a->GetComponent<DiffProbe>()->label = "first";
    b->transform()->setLocalScale({2, 2, 1});
    b->GetComponent<DiffProbe>()->f = 3.5f;
    // Removed at once rather than at the end of the frame, so that Handle is already child 0 on
    // the next line.
    engine::Object::DestroyImmediate(b->GetChild(0));  // Lid
    b->GetChild(0)->transform()->setLocalPosition({0, 0, -1});  // Handle
    Save();

    loader->debug = true;
    // Calls Trig without the frame that Load would add, to see the state in between: two old cells
    // and two new ones make four.
    loader->Trig();
    // During the frame of the load the old cells are still there beside the new ones.
    ASSERT_EQ(world->childCount(), 4);
    EXPECT_EQ(world->GetChild(0), a);
    eng.Step();
    ASSERT_EQ(world->childCount(), 2) << "the old cells are gone after the frame";
    Node* a2 = world->GetChild(0);
    Node* b2 = world->GetChild(1);
    // The old cell is gone by now; only its address is compared, and it is not dereferenced.
    EXPECT_NE(a2, a);
    EXPECT_EQ(a2->name(), "Box");
    EXPECT_TRUE(a2->activeSelf());
    EXPECT_EQ(a2->transform()->localPosition(), (Vector3{1, 2, 0}));
    EXPECT_EQ(a2->GetComponent<engine::SpriteRenderer>()->color, (engine::Color{0, 0, 1, 1}));
    EXPECT_EQ(a2->GetComponent<DiffProbe>()->label, "first");
    // b has 3.5 here, so the model's value of 1 shows that one copy's change did not reach the
    // other.
    EXPECT_EQ(a2->GetComponent<DiffProbe>()->f, 1);
    ASSERT_EQ(a2->childCount(), 2);
    EXPECT_EQ(b2->transform()->localScale(), (Vector3{2, 2, 1}));
    EXPECT_EQ(b2->transform()->localPosition(), (Vector3{}));
    EXPECT_EQ(b2->GetComponent<engine::SpriteRenderer>()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(b2->GetComponent<DiffProbe>()->f, 3.5f);
    ASSERT_EQ(b2->childCount(), 1) << "the removed child stays removed";
    EXPECT_EQ(b2->GetChild(0)->name(), "Handle");
    EXPECT_EQ(b2->GetChild(0)->transform()->localPosition(), (Vector3{0, 0, -1}));
    // Copies name the model and are no models themselves; the model is as it was.
    for (Node* c : {a2, b2}) {
        // The source must be the model's own identity component, not an equal one on some copy.
        EXPECT_EQ(c->GetComponent<Identity>()->source.get(), box->GetComponent<Identity>());
        EXPECT_FALSE(c->GetComponent<Brelum::fractal>()->pattern);
    }
    // Removing Lid from b and changing the label of a must not have gone through to the model.
    EXPECT_EQ(box->childCount(), 2);
    EXPECT_EQ(box->GetComponent<DiffProbe>()->label, "model");
    EXPECT_TRUE(log.contains("After applydiff serializeload"));
    EXPECT_TRUE(log.contains("Time to unzip : "));
    EXPECT_TRUE(log.contains("Time to load : "));
    EXPECT_EQ(errors(), 0) << log.text();

    // Saved again, the rebuilt world gives the same description.
    const std::string first = saver->serialize();
    // Guards the comparison below, which two empty descriptions would also pass.
    EXPECT_NE(first.find("first"), std::string::npos);
    // There is no Save before this, so the same archive is loaded a second time, now over the
    // world it rebuilt. The description must not drift from one load to the next.
    Load();
    EXPECT_EQ(saver->serialize(), first);
}

// Nested entities come back inside their copy, the identity upgrade runs on
// the active copies, and a plain cell of the world is not brought back.
TEST_F(DiffReader, NestedEntitiesAndTheUpgradeAfterTheLoad) {
    Node* pin = Model("Pin");
    Node* a = Copy(box, world);
    engine::Object::DestroyImmediate(a->GetChild(1));  // Handle, replaced by a pin
    // The pin becomes an entity inside another entity, so its record must be placed under the
    // rebuilt Box and not under the world.
    Node* p = Copy(pin, a);
    p->transform()->setLocalPosition({0, 3, 0});
    Node::Create("Plain", world);
    Save();
    // The model's identity is changed only after the save. The archive knows nothing of the
    // pending upgrade, which therefore has to be found through the model during the load.
    auto* modelId = pin->GetComponent<Identity>();
    modelId->upgrade.Add("later");
    modelId->version = "NoSuchVersion";
    modelId->nextVersion = "NoSuchNextVersion";
    modelId->debug = true;
    Load();
    Node* a2 = Only();
    // Also proves that Plain is gone: had it come back, the world would hold two cells and Only
    // would give null.
    ASSERT_NE(a2, nullptr);
    // Lid comes from the model and the pin from its own record. Three children would mean that the
    // removal of Handle was lost.
    ASSERT_EQ(a2->childCount(), 2);
    EXPECT_EQ(a2->GetChild(0)->name(), "Lid");
    Node* p2 = a2->GetChild(1);
    EXPECT_EQ(p2->name(), "Pin");
    EXPECT_EQ(p2->transform()->localPosition(), (Vector3{0, 3, 0}));
    EXPECT_EQ(p2->GetComponent<Identity>()->source.get(), modelId);
    // The pin's model carries a pending upgrade the registry cannot apply.
    EXPECT_TRUE(log.contains("Upgrade failure")) << log.text();
}

// A model that moved since the save is found by name among the models where the path stopped.
TEST_F(DiffReader, AModelThatMovedIsFoundByNameAmongTheModels) {
    Node* shelf = Node::Create("Shelf", models);
    Node* cup = Model("Cup", shelf);
    // The position marks the copy as loaded with its difference and not merely cloned from the
    // model.
    Copy(cup, world)->transform()->setLocalPosition({4, 0, 0});
    Save();
    cup->SetParent(models);  // Models/Shelf/Cup is gone: the walk stops at Models, which holds a Cup
    // Destroyed only after the cup has moved out, or the cup would go with it.
    engine::Object::DestroyImmediate(shelf);
    struct Case {
        const char* what;
        bool pattern;
        bool found;
    } cases[] = {{"a model", true, true}, {"a plain cell of that name", false, false}};
    loader->debug = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same archive is loaded in both rounds; only this flag decides whether the name
        // search accepts the cup.
        cup->GetComponent<Brelum::fractal>()->pattern = c.pattern;
        log.clear();
        Load();
        if (c.found) {
            ASSERT_NE(Only(), nullptr);
            EXPECT_EQ(Only()->transform()->localPosition(), (Vector3{4, 0, 0}));
            EXPECT_EQ(Only()->GetComponent<Identity>()->source.get(), cup->GetComponent<Identity>());
            EXPECT_TRUE(log.contains("GO found by fractal : Cup")) << log.text();
        } else {
            // The old copy is removed even though no new one could be built, so the world ends up
            // empty.
            EXPECT_EQ(world->childCount(), 0);
            EXPECT_TRUE(log.contains("Cannot get source GO from path Models/Shelf/Cup")) << log.text();
        }
    }
    // A rank that no longer exists falls back alike.
    cup->GetComponent<Brelum::fractal>()->pattern = true;
    // With cup already there, Models now holds three cells named Cup, and the copy of the third is
    // saved with the path rank #2.
    Node* second = Model("Cup", models);
    Node* third = Model("Cup", models);
    Copy(third, world);
    Save();
    engine::Object::DestroyImmediate(second);
    // With second destroyed and cup moved to App, third is the only Cup left under Models. Rank #2
    // is out of reach, and the name search must give third and not the cup elsewhere.
    cup->SetParent(app);
    Load();
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->GetComponent<Identity>()->source.get(), third->GetComponent<Identity>());
}

// Each value key sets the member it names, converted to the member's type;
// entries that cannot be read leave the member as it was.
TEST_F(DiffReader, ValueKeysSetTheirMembers) {
    auto* sprite = engine::Sprite::Create(engine::Texture2D::Create(1, 1), engine::Rect{0, 0, 1, 1});
    sprite->setName("star");
    // Puts the sprite in use in the scene, where the "star" case expects it to be found by name;
    // no cell shows a "moon", so that case gives null.
    Node::Create("Shown", app)->AddComponent<engine::SpriteRenderer>()->setSprite(sprite);
    auto* font = engine::TextFontAsset::Create("Serif");
    auto* drop = Node::Create("Fonts", app)->AddComponent<Brelum::PoliceDropList>();
    // Sans stands before Serif in the list, so a lookup that took the first font instead of
    // comparing names would fail.
    drop->fontList.Add(engine::Ref<engine::TextFontAsset>(engine::TextFontAsset::Create("Sans")));
    drop->fontList.Add(engine::Ref<engine::TextFontAsset>(font));
    drop->node()->SetActive(false);  // found on inactive cells too

    using Check = std::function<void(DiffProbe*)>;
    struct Case {
        const char* entry;
        Check check;
    } cases[] = {
        {R"J({"value":"3.5","field":"f"})J", [](DiffProbe* p) { EXPECT_EQ(p->f, 3.5f); }},
        {R"J({"value":"\"text\"","field":"label"})J", [](DiffProbe* p) { EXPECT_EQ(p->label, "text"); }},
        {R"J({"value":"7","field":"n"})J", [](DiffProbe* p) { EXPECT_EQ(p->n, 7); }},
        {R"J({"value":"1e10","field":"n"})J", [](DiffProbe* p) { EXPECT_EQ(p->n, 1) << "out of range: kept"; }},
        {R"J({"value":"2.5","field":"n"})J", [](DiffProbe* p) { EXPECT_EQ(p->n, 1) << "not whole: kept"; }},
        {R"J({"value":"true","field":"flag"})J", [](DiffProbe* p) { EXPECT_TRUE(p->flag); }},
        {R"J({"value":"12","field":"anything"})J", [](DiffProbe* p) { EXPECT_EQ(p->anything, engine::Value(12)); }},
        {R"J({"value":"\"abc\"","field":"anything"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->anything, engine::Value(std::string("abc"))); }},
        {R"J({"value":"{\"a\":1}","field":"anything"})J", [](DiffProbe* p) { EXPECT_TRUE(p->anything.isNull()); }},
        {R"J({"value":"[1,2]","field":"anything"})J", [](DiffProbe* p) { EXPECT_TRUE(p->anything.isNull()); }},
        {R"J({"value":"not json","field":"f"})J", [](DiffProbe* p) { EXPECT_EQ(p->f, 1); }},
        {R"J({"value":"\"(0, 0, 1)\"","field":"v3"})J", [](DiffProbe* p) { EXPECT_EQ(p->v3, (Vector3{1, 2, 3})); }},
        {R"J({"type":"Brelum.Trigger","field":"kind"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->kind, engine::TypeOf<Brelum::Trigger>()); }},
        {R"J({"type":"DiffProbe","field":"kind"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->kind, engine::TypeOf<DiffProbe>()) << "by the name alone"; }},
        {R"J({"type":"System.IO.File","field":"kind"})J", [](DiffProbe* p) { EXPECT_EQ(p->kind, nullptr); }},
        {R"J({"enum":"Bold","field":"mood"})J", [](DiffProbe* p) { EXPECT_EQ(p->mood, Mood::Bold); }},
        {R"J({"enum":"Bold, Loud","field":"mood"})J",
         [](DiffProbe* p) { EXPECT_EQ(static_cast<int>(p->mood), 3) << "flags joined"; }},
        {R"J({"enum":"Shy","field":"mood"})J", [](DiffProbe* p) { EXPECT_EQ(p->mood, Mood::Calm); }},
        {R"J({"lstring":"[\"a\",1,\"b\"]","field":"words"})J",
         [](DiffProbe* p) {
             ASSERT_EQ(p->words.size(), 3u);
             EXPECT_EQ(p->words[0], "a");
             // The number 1 is no text but keeps its place as an empty item, so "b" stays third.
             EXPECT_EQ(p->words[1], "");
             EXPECT_EQ(p->words[2], "b");
         }},
        {R"J({"lstring":"{}","field":"words"})J", [](DiffProbe* p) { EXPECT_TRUE(p->words.empty()); }},
        {R"J({"vector3":"(1.5, 0, -2.25)","field":"v3"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->v3, (Vector3{1.5f, 0, -2.25f})); }},
        {R"J({"vector3":"(1, x, 2)","field":"v3"})J", [](DiffProbe* p) { EXPECT_EQ(p->v3, (Vector3{1, 2, 3})); }},
        {R"J({"vector2":"( 4 , 5 )","field":"v2"})J", [](DiffProbe* p) { EXPECT_EQ(p->v2, (engine::Vector2{4, 5})); }},
        {R"J({"color":"#00FF0080","field":"colour"})J",
         [](DiffProbe* p) {
             EXPECT_EQ(p->colour.g, 1);
             // Hex 80 is 128, and 128/255 is about 0.502. The tolerance covers the difference
             // between float and double.
             EXPECT_NEAR(p->colour.a, 128 / 255.0, 1e-6);
         }},
        {R"J({"color":"#GG","field":"colour"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->colour, (engine::Color{1, 0, 0, 1})) << "no colour: kept"; }},
        {R"J({"go_path":"Lid","field":"cell"})J", [](DiffProbe* p) { EXPECT_EQ(p->cell.get(), p->node()->GetChild(0)); }},
        {R"J({"go_path":"../../Models","field":"cell"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->cell->name(), "Models") << "references may leave the entity"; }},
        {R"J({"go_path":"Nowhere","field":"cell"})J", [](DiffProbe* p) { EXPECT_EQ(p->cell.get(), nullptr); }},
        {R"J({"cpnt_path":"Lid","cpnt_id":"Brelum.Trigger","cpnt_ext":false,"field":"other"})J",
         [](DiffProbe* p) { EXPECT_EQ(p->other.get(), p->node()->GetChild(0)->GetComponent<Brelum::Trigger>()); }},
        {R"J({"cpnt_list":[{"cpnt_path":"Lid","cpnt_id":"Brelum.Trigger"},null,)J"
         R"J({"cpnt_path":"","cpnt_id":"engine.SpriteRenderer"},{"cpnt_path":"","cpnt_id":"diffprobe.DiffProbe"},)J"
         R"J({"cpnt_path":"Gone","cpnt_id":"Brelum.Trigger"}],"field":"blocks"})J",
         [](DiffProbe* p) {
             // A component that is no block, and one that is not found, add nothing.
             ASSERT_EQ(p->blocks.size(), 3u);
             EXPECT_EQ(p->blocks[0].get(), p->node()->GetChild(0)->GetComponent<Brelum::Trigger>());
             // An explicit null in the archive keeps its place in the list, unlike the renderer
             // and the component on the missing cell, which are left out. Five entries thus give
             // three items.
             EXPECT_EQ(p->blocks[1].get(), nullptr);
             EXPECT_EQ(p->blocks[2].get(), p);
         }},
        {R"J({"sprite":"star","field":"picture"})J", [sprite](DiffProbe* p) { EXPECT_EQ(p->picture.get(), sprite); }},
        {R"J({"sprite":"moon","field":"picture"})J", [](DiffProbe* p) { EXPECT_EQ(p->picture.get(), nullptr); }},
        {R"J({"fontAsset":"Serif","field":"font"})J", [font](DiffProbe* p) { EXPECT_EQ(p->font.get(), font); }},
        {R"J({"field":"label"})J", [](DiffProbe* p) { EXPECT_EQ(p->label, "") << "cleared"; }},
        {R"J({"field":"nothing"})J", [](DiffProbe* p) { EXPECT_EQ(p->label, "model"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        loader->blk = Archive(ProbeEntry(c.entry));
        // Each load replaces the copy of the case before with a fresh clone of the model, so a
        // check for a kept value can compare with the defaults of the probe.
        Load();
        ASSERT_NE(Only(), nullptr);
        c.check(Only()->GetComponent<DiffProbe>());
    }
}

// Members the writer never compares are never set from an archive.
TEST_F(DiffReader, MembersTheWriterDoesNotCompareAreNotSet) {
    // A static field belongs to no copy, so a fresh clone would not restore it; the test sets its
    // own starting value.
    DiffProbe::shared = 5;
    struct Case {
        const char* entry;
        std::function<bool(DiffProbe*)> untouched;
    } cases[] = {
        {R"J({"value":"\"leaked\"","field":"hidden"})J", [](DiffProbe* p) { return p->hidden == "private"; }},
        {R"J({"value":"\"mine\"","field":"key"})J", [](DiffProbe* p) { return p->key == "built-in"; }},
        {R"J({"value":"9","field":"shared"})J", [](DiffProbe*) { return DiffProbe::shared == 5; }},
        {R"J({"value":"9","property":"f"})J", [](DiffProbe* p) { return p->f == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        loader->blk = Archive(ProbeEntry(c.entry));
        Load();
        ASSERT_NE(Only(), nullptr);
        // In the last case the entry says "property" where the others say "field", and f must stay
        // at 1 although it is a member the reader can set.
        EXPECT_TRUE(c.untouched(Only()->GetComponent<DiffProbe>()));
    }
    // The identity's GUID and model are the load's, not the archive's.
    loader->blk = Archive(R"J({"entities":[{"id":0,"path":"","src_path":"Models/Box"}],"diffs":[{"cpnts":[)J"
                          R"J({"cpnt_id":"Brelum.Identity","diff":[{"value":"\"forged\"","field":"guid"}]}],)J"
                          R"J("entity_id":0,"path":""}]})J");
    Load();
    // Compared only with the text from the archive, because the GUID of a new copy is not known
    // beforehand.
    EXPECT_NE(Only()->GetComponent<Identity>()->guid, "forged");
}

// An input field's emptied text comes back empty; other members become none.
TEST_F(DiffReader, AnEmptiedInputFieldTextComesBackEmpty) {
    auto* field = box->AddComponent<engine::InputField>();
    // The model holds a text, so every copy starts with "typed". Finding an empty text after the
    // load means that the difference was stored and applied, not that the field was empty anyway.
    field->setText("typed");
    Node* a = Copy(box, world);
    a->GetComponent<engine::InputField>()->setText("");
    a->GetComponent<DiffProbe>()->label = "";
    Save();
    Load();
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->GetComponent<engine::InputField>()->text(), "");
    EXPECT_EQ(Only()->GetComponent<DiffProbe>()->label, "");
}

// Archives that cannot be read whole leave the world as it was.
TEST_F(DiffReader, UnreadableArchivesLeaveTheWorldAsItWas) {
    Copy(box, world);
    // Remembered by address, since a rebuilt Box would look the same by name and child count.
    Node* kept = world->GetChild(0);
    // The size is chosen for the caps below: 2048 bytes exceed the entry cap of 1024, and together
    // with data.json they exceed the total cap of 2048.
    const std::string asset(2048, 'a');
    // The asset carries its correct digest as its name, so a refusal comes from the caps and not
    // from a wrong key.
    const std::string key = Brelum::Hash::SHA256ToString(Brelum::Bytes(asset.begin(), asset.end()));
    const std::string entity = ProbeEntry(R"J({"value":"4","field":"f"})J");
    struct Case {
        const char* what;
        std::shared_ptr<Brelum::Blk> blk;
        const char* message;  // in the log
        // Caps for this case; 0 keeps the default. The case with a cap of 2 has three entries:
        // data.json, the asset and "other".
        int entries, entrySize, totalSize;
    } cases[] = {
        {"no data.json", Archive("", {{"StreamingAssets/" + key, asset}}, false), "Error reading data.json", 0, 0, 0},
        {"an empty data.json", Archive(""), "Error reading data.json", 0, 0, 0},
        {"a data.json that is no object", Archive("[1, 2]"), "is not a JSON object", 0, 0, 0},
        {"a data.json that is no JSON", Archive("{\"entities\": [ "), "is not a JSON object", 0, 0, 0},
        {"no zip archive", std::make_shared<Brelum::Blk>(Brelum::Bytes{'P', 'K', 1, 2, 3}), "Error reading data.json", 0, 0, 0},
        {"an entry past the entry cap", Archive(entity, {{"StreamingAssets/" + key, asset}}), "past what a load reads",
         0, 1024, 0},
        {"entries past the total cap", Archive(entity, {{"StreamingAssets/" + key, asset}}), "past what a load reads",
         0, 0, 2048},
        {"more entries than the cap", Archive(entity, {{"StreamingAssets/" + key, asset}, {"other", "x"}}),
         "entries, more than 2", 2, 0, 0},
    };
    loader->debug = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerializerLitLoad::maxEntries = c.entries ? c.entries : 65536;
        SerializerLitLoad::maxEntrySize = c.entrySize ? c.entrySize : 256ull << 20;
        SerializerLitLoad::maxTotalSize = c.totalSize ? c.totalSize : 512ull << 20;
        // Without this, a message left by an earlier case could satisfy the check below.
        log.clear();
        loader->blk = c.blk;
        Load();
        ASSERT_EQ(world->childCount(), 1);
        EXPECT_EQ(world->GetChild(0), kept) << "the world is untouched";
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        // The asset must stay out of the store as well, even where its own entry could be read and
        // only the archive as a whole is refused.
        EXPECT_FALSE(Brelum::MemoryManager::database.find(key)) << "nothing of it reaches the store";
    }
    // Below the caps the same archive loads.
    SerializerLitLoad::maxEntries = 3;
    // The archive now fits under all three caps: two entries against 3, 2048 bytes against 4096,
    // and the asset with its short description against 8192.
    SerializerLitLoad::maxEntrySize = 4096;
    SerializerLitLoad::maxTotalSize = 8192;
    loader->blk = Archive(entity, {{"StreamingAssets/" + key, asset}});
    Load();
    ASSERT_NE(Only(), nullptr);
    // A new cell this time, which shows that the earlier refusals were due to the archives and
    // caps and not to the set-up.
    EXPECT_NE(Only(), kept);
    EXPECT_EQ(Only()->GetComponent<DiffProbe>()->f, 4);
}

// Asset entries join the store only under the digest of their bytes; other entries are skipped.
TEST_F(DiffReader, AssetsJoinTheStoreUnderTheirDigestOnly) {
    const std::string good = "good bytes", bad = "other bytes";
    auto keyOf = [](const std::string& s) { return Brelum::Hash::SHA256ToString(Brelum::Bytes(s.begin(), s.end())); };
    // A well-formed key, but the digest of a different text, so only hashing the bytes can reveal
    // the mismatch.
    const std::string goodKey = keyOf(good), lyingKey = keyOf("something else");
    // The description is an empty object, so the load builds no cells and only the asset entries
    // matter. The good entry has an extension, which must be cut off before its name is compared
    // with the digest.
    loader->blk = Archive("{}", {{"StreamingAssets/" + goodKey + ".bin", good},
                                 {"StreamingAssets/" + lyingKey, bad},
                                 {"StreamingAssets/../../etc", bad},
                                 {"StreamingAssets/sub/NOTAKEY", bad},
                                 {"Elsewhere/" + keyOf(bad), bad}});
    Load();
    auto& db = Brelum::MemoryManager::database;
    ASSERT_NE(db.find(goodKey), nullptr);
    EXPECT_EQ(Brelum::MemoryManager::getBytes(goodKey)->size(), good.size());
    EXPECT_EQ(db.find(lyingKey), nullptr) << "the bytes do not have that digest";
    // The same bytes come in four entries: under a wrong key, under two names that are no keys,
    // and under their right key but outside StreamingAssets. None of these may store them.
    EXPECT_EQ(db.find(keyOf(bad)), nullptr) << "not an asset entry";
    EXPECT_GE(errors(), 2) << log.text();
}

// Paths of an archive reach no further than they should: removed cells are
// looked for inside their copy, differences apply to the copies only, and a
// model may not hold the world.
TEST_F(DiffReader, PathsOfAnArchiveStayWhereTheyBelong) {
    // The target of a removed path below. It is also the fourth child of App, after Models, World
    // and Blocks, which the counts of 4 rely on.
    Node* camera = Node::Create("Camera", app);
    struct Case {
        const char* what;
        std::string data;
        std::function<void()> check;
    } cases[] = {
        {"a model inside a copy of this load",
         R"J({"entities":[{"id":0,"path":"","src_path":"Models/Box"},{"id":1,"path":"Box","src_path":"World/Box"}]})J",
         [&] {
             ASSERT_NE(Only(), nullptr);
             // The second record names the copy just made from the first as its model. Lid and
             // Handle make two children; a third would be a copy of the copy.
             EXPECT_EQ(Only()->childCount(), 2) << "no copy of the copy inside it";
         }},
        {"a removed path that leaves the copy",
         R"J({"entities":[{"id":0,"path":"","src_path":"Models/Box","removeList":["../../Camera","..","","Lid/../../../Models"]}]})J",
         [&] {
             // From the copy, "../../Camera" climbs through World to App. "Lid/../../../Models"
             // starts inside the copy and leaves it later, so looking at the first step alone
             // would not catch it. ".." and the empty path name the world and the copy itself.
             EXPECT_FALSE(camera->destroyed());
             EXPECT_EQ(models->childCount(), 1);
             ASSERT_NE(Only(), nullptr);
             EXPECT_EQ(Only()->childCount(), 2);
         }},
        {"a diff record that leaves the copy",
         R"J({"entities":[{"id":0,"path":"","src_path":"Models/Box"}],"diffs":[{"cpnts":[{"cpnt_id":"engine.Transform",)J"
         R"J("diff":[{"position":"(9, 9, 9)"}]}],"entity_id":0,"path":"../../Models/Box"}]})J",
         [&] { EXPECT_EQ(box->transform()->localPosition(), (Vector3{})); }},
        {"a model that holds the world",
         R"J({"entities":[{"id":0,"path":"","src_path":""},{"id":1,"path":"","src_path":"World"}]})J",
         [&] { EXPECT_EQ(world->childCount(), 0); }},
        {"an entity without a number", R"J({"entities":[{"id":"zero","path":"","src_path":"Models/Box"}]})J",
         [&] { EXPECT_EQ(world->childCount(), 0); }},
        {"an entity whose parent is outside the world",
         R"J({"entities":[{"id":0,"path":"..","src_path":"Models/Box"},{"id":1,"path":"../Models","src_path":"Models/Box"}]})J",
         [&] {
             // The path ".." would put the copy under App and "../Models" under Models. Both
             // counts must stay as they were before the load.
             EXPECT_EQ(app->childCount(), 4) << "no copy beside the world";
             EXPECT_EQ(models->childCount(), 1) << "no copy among the models";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loader->blk = Archive(c.data);
        Load();
        c.check();
    }
    // Checked once more after all cases, so that a copy left beside the world by any of them is
    // noticed.
    EXPECT_EQ(app->childCount(), 4);
}

}  // namespace
}  // namespace diffread

namespace diffread {
namespace {

// Records nested past the cap are skipped with an error, whatever their depth.
TEST_F(DiffReader, DeeplyNestedRecordsAreCutAtTheCap) {
    std::string entities = R"J({"id":0,"path":"","src_path":"Models/Box"})J";
    std::string diffs = R"J({"path":""})J";
    // Wraps the text from the inside out: the record with id 0 ends up innermost and the one with
    // id 300 outermost, which makes 301 levels of entities.
    for (int i = 0; i < 300; ++i) {
        entities = R"J({"id":)J" + std::to_string(i + 1) + R"J(,"path":"","src_path":"Models/Box","entities":[)J" +
                   entities + "]}";
        diffs = R"J({"path":"","diffs":[)J" + diffs + "]}";
    }
    // The diffs are tied to entity 300 because that is the outermost one, directly under the
    // world, and their nesting starts from there.
    loader->blk = Archive(R"J({"entities":[)J" + entities + R"J(],"diffs":[{"entity_id":300,"path":"","diffs":[)J" +
                          diffs + "]}]}");
    Load();
    EXPECT_TRUE(log.contains("Records of \"entities\" nested deeper than 256 levels are skipped")) << log.text().substr(0, 2000);
    EXPECT_TRUE(log.contains("Records of \"diffs\" nested deeper than 256 levels are skipped"));
    ASSERT_NE(Only(), nullptr);
    int depth = 0;
    // A Box brings Lid and Handle as children 0 and 1, so a nested copy is child 2. The walk ends
    // at the first copy with no third child.
    for (Node* n = Only(); n; n = n->childCount() > 2 ? n->GetChild(2) : nullptr) ++depth;
    // Of the 301 nested entities the outer 256 are built and the inner 45 are skipped; the cap
    // cuts the chain without rejecting the archive.
    EXPECT_EQ(depth, 256);
}

}  // namespace
}  // namespace diffread
