// Binary snapshots read back: every value kind, references, placement,
// embedded assets; unknown names; hostile streams that must build nothing.
#include "snapshot_support.hpp"

#include "platform/physics.hpp"

namespace snap {
namespace {

using Brelum::Bytes;
using engine::Types;

// Runs an image through the same entry point for every test and returns the top cells rebuilt
// under target, one for each snapshot in the image.
struct SnapshotRoundTrip : SnapshotTest {
    std::vector<engine::Node*> Load(const Bytes& image, engine::Node* target) {
        MemoryStream s = Stream(image);
        return Deserializer::DeserializeBlk(s, target);
    }
};

TEST_F(SnapshotRoundTrip, EveryValueKindReferencesAndPlacement) {
    // The asset table: one sprite under an identifier.
    engine::Node* cacheCell = engine::Node::Create("Cache", sceneRoot);
    // Inactive until both lists are filled, since the cache takes them in when it is enabled.
    cacheCell->SetActive(false);
    auto* cache = cacheCell->AddComponent<AssetCache>();
    auto* sprite = engine::Sprite::Create(nullptr, {0, 0, 4, 4});
    cache->guidList = {"sprite-1"};
    cache->assetList = {engine::Ref<engine::Object>(sprite)};
    cacheCell->SetActive(true);

    // A sibling of the saved tree's surroundings and not a descendant of root, so the snapshot has
    // no cell that a reference to it could name.
    engine::Node* outside = engine::Node::Create("Outside", sceneRoot);
    engine::Node* root = engine::Node::Create("Root", world);
    root->transform()->setLocalPosition({5, 0, -1});
    root->transform()->setLocalRotation(engine::Quaternion::Euler({0, 0, 30}));
    root->transform()->setLocalScale({2, 2, 1});
    engine::Node* a = engine::Node::Create("A", root);
    engine::Node* b = engine::Node::Create("B", root);
    b->SetActive(false);
    b->transform()->setLocalPosition({0, 3, 0});
    // Added before the probe on the same cell, so the reference from B's probe points back to a
    // component that the reader has already met.
    auto* box = a->AddComponent<engine::BoxCollider>();
    box->setSize({2, 3, 4});
    auto* pb = b->AddComponent<Probe>();
    auto* p = a->AddComponent<Probe>();
    p->flag = true;
    p->count = -42;
    p->ratio = 0.25f;
    // One third has no exact binary form, so a detour through float would change it and fail the
    // exact comparison. The ratio above, 0.25, is exact in both widths.
    p->precise = 1.0 / 3.0;
    // In UTF-8 the é takes two bytes, so the text has 5 characters and 6 bytes; mixing up the two
    // lengths would cut it or run into the next entry.
    p->label = "héllo";
    p->letter = u'ß';
    // Needs more than 32 bits, and the integers below lie near the limits of their types. Read
    // with the wrong sign, 200 would come back as -56 and 60000 as -5536.
    p->big = -(1ll << 40);
    p->octet = 200;
    p->signedOctet = -100;
    p->shortValue = -30000;
    p->ushortValue = 60000;
    p->uintValue = 4000000000u;
    p->ulongValue = 1ull << 63;
    p->v2 = {1, 2};
    p->v3 = {3, 4, 5};
    p->v4 = {6, 7, 8, 9};
    p->rotation = engine::Quaternion::Euler({10, 20, 30});
    p->colour = {0.1f, 0.2f, 0.3f, 0.4f};
    p->colour32 = {10, 20, 30, 40};
    p->area = {1, 2, 3, 4};
    p->box = engine::Bounds({1, 1, 1}, {2, 4, 6});
    p->matrix = engine::Matrix4x4::TRS({1, 2, 3}, engine::Quaternion::Euler({0, 90, 0}), {1, 2, 3});
    p->cell2 = {-1, 2};
    p->cell3 = {3, -4, 5};
    p->when = *engine::DateTime::FromParts(2030, 1, 2, 3, 4, 5, 6, engine::DateTimeKind::Utc);
    p->mood = Mood::Busy;
    p->numbers = {1, 2, 3};
    // The empty string in the middle must keep its place and not be dropped or read as the end of
    // the list.
    p->words = {"x", "", "z"};
    p->scores.Set("a", 1);
    p->scores.Set("b", 2);
    p->samples = engine::Array<float>(2);
    p->samples.Set(1, 2.5f);
    p->other = b;       // a cell of the tree
    p->peer = pb;       // a component met before its own cell is written
    pb->other = outside;  // outside the written tree
    pb->peer = box;
    p->note = std::make_shared<Note>();
    p->note->priority = 3;
    p->note->text = "a note";
    // A reference inside a nested plain object, which has to resolve to the rebuilt cell just like
    // one held directly by the component.
    p->note->about = b;
    p->note->weights = {0.5f, 1.5f};
    p->curve = std::make_shared<engine::AnimationCurve>();
    p->curve->keys = {{0, 0, 0, 0}, {1, 2, 0, 0}};
    p->key = {1, 2, 3, 4};
    // Listed in the cache under sprite-1, so the reference can be restored to this same sprite,
    // without a copy.
    p->picture = sprite;
    p->anything = Value(std::string("any"));
    p->hidden = "key material";

    Bytes image = Brelum::SerializerMed::Saver::Save(root);
    ASSERT_FALSE(image.empty());
    // The search has to run on the inflated bytes, as compressed data would hide the text even if
    // it were there. Both temporaries last until the end of the declaration, by which time the
    // string has copied them.
    const std::string raw(reinterpret_cast<const char*>(Gunzip(image).data()), Gunzip(image).size());
    EXPECT_EQ(raw.find("key material"), std::string::npos) << "a secret is written";

    engine::Node* target = engine::Node::Create("Elsewhere", sceneRoot);
    // Moves the target far off so that keeping the local position and keeping the world position
    // give different results.
    target->transform()->setLocalPosition({100, 100, 100});
    std::vector<engine::Node*> cells = Load(image, target);
    ASSERT_EQ(cells.size(), 1u);
    engine::Node* r = cells[0];
    EXPECT_EQ(r->parent(), target);
    EXPECT_EQ(r->name(), "Root");
    // The root keeps its local placement under the target.
    EXPECT_EQ(r->transform()->localPosition(), root->transform()->localPosition());
    EXPECT_EQ(r->transform()->localScale(), root->transform()->localScale());
    ASSERT_EQ(r->childCount(), 2);
    engine::Node* ra = r->GetChild(0);
    engine::Node* rb = r->GetChild(1);
    EXPECT_EQ(ra->name(), "A");
    EXPECT_FALSE(rb->activeSelf());
    EXPECT_TRUE(ra->activeSelf());
    EXPECT_EQ(rb->transform()->localPosition(), (engine::Vector3{0, 3, 0}));
    EXPECT_EQ(ra->GetComponent<engine::BoxCollider>()->size(), (engine::Vector3{2, 3, 4}));

    auto* q = ra->GetComponent<Probe>();
    auto* qb = rb->GetComponent<Probe>();
    ASSERT_NE(q, nullptr);
    ASSERT_NE(qb, nullptr);
    EXPECT_TRUE(q->flag);
    EXPECT_EQ(q->count, -42);
    EXPECT_EQ(q->ratio, 0.25f);
    EXPECT_EQ(q->precise, 1.0 / 3.0);
    EXPECT_EQ(q->label, "héllo");
    EXPECT_EQ(q->letter, u'ß');
    EXPECT_EQ(q->big, -(1ll << 40));
    EXPECT_EQ(q->octet, 200);
    EXPECT_EQ(q->signedOctet, -100);
    EXPECT_EQ(q->shortValue, -30000);
    EXPECT_EQ(q->ushortValue, 60000);
    EXPECT_EQ(q->uintValue, 4000000000u);
    EXPECT_EQ(q->ulongValue, 1ull << 63);
    EXPECT_EQ(q->v2, p->v2);
    EXPECT_EQ(q->v3, p->v3);
    EXPECT_EQ(q->v4, p->v4);
    // Wrapped in Value, so the comparison is the one that Value makes for the held type; the same
    // goes for the other structures treated this way below.
    EXPECT_EQ(Value(q->rotation), Value(p->rotation));
    EXPECT_EQ(Value(q->colour), Value(p->colour));
    EXPECT_EQ(Value(q->colour32), Value(p->colour32));
    EXPECT_EQ(Value(q->area), Value(p->area));
    EXPECT_EQ(Value(q->box), Value(p->box));
    EXPECT_EQ(Value(q->matrix), Value(p->matrix));
    EXPECT_EQ(q->cell2, p->cell2);
    EXPECT_EQ(q->cell3, p->cell3);
    // Ticks and kind are compared separately, because equal ticks alone would not reveal a lost
    // UTC mark.
    EXPECT_EQ(q->when.ticks, p->when.ticks);
    EXPECT_EQ(q->when.kind, engine::DateTimeKind::Utc);
    EXPECT_EQ(q->mood, Mood::Busy);
    EXPECT_EQ(q->numbers.ToVector(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q->words.ToVector(), (std::vector<std::string>{"x", "", "z"}));
    EXPECT_EQ(q->scores.Get("b"), 2);
    EXPECT_EQ(q->samples.Length(), 2);
    EXPECT_EQ(q->samples[1], 2.5f);
    // Must be the rebuilt cell rb, not the original b, which still exists in the scene. The peer
    // below is a forward reference: B's component is built after the one that points to it.
    EXPECT_EQ(q->other.get(), rb);
    EXPECT_EQ(q->peer.get(), qb);
    EXPECT_EQ(qb->other.get(), nullptr) << "a cell outside the file reads as none";
    EXPECT_EQ(qb->peer.get(), ra->GetComponent<engine::BoxCollider>());
    ASSERT_NE(q->note, nullptr);
    EXPECT_EQ(q->note->priority, 3);
    EXPECT_EQ(q->note->text, "a note");
    EXPECT_EQ(q->note->about.get(), rb);
    EXPECT_EQ(q->note->weights, (std::vector<float>{0.5f, 1.5f}));
    ASSERT_NE(q->curve, nullptr);
    ASSERT_EQ(q->curve->keys.size(), 2u);
    EXPECT_EQ(q->curve->keys[1], (engine::Keyframe{1, 2, 0, 0}));
    EXPECT_EQ(q->key, (engine::Keyframe{1, 2, 3, 4}));
    EXPECT_EQ(q->picture.get(), sprite);
    EXPECT_EQ(q->anything, Value(std::string("any")));
    // The original held text, so an empty string here shows that the field was left at its default
    // on the new component.
    EXPECT_EQ(q->hidden, "");
    // The reference to the outside cell was dropped above without being reported as an error.
    EXPECT_EQ(logged("Error"), 0) << log.text();
}

TEST_F(SnapshotRoundTrip, EmbeddedAssets) {
    engine::Node* cell = engine::Node::Create("Picture", world);
    auto* store = cell->AddComponent<Brelum::MemoryManager>();
    store->setAsset(pt::Pattern(300), true);
    // Naming the store after its own content hash gives the bytes the key under which the test
    // looks them up after each load.
    store->filename = store->getCurrentHash();
    const std::string key = store->filename;
    engine::Node* bare = engine::Node::Create("Bare", world);
    bare->AddComponent<Brelum::MemoryManager>();  // an empty name embeds nothing
    Bytes image = Brelum::SerializerMed::Saver::Save(cell);
    ASSERT_FALSE(image.empty());

    // A store that already holds the key keeps its bytes and counts.
    Brelum::MemoryManager::Asset* record = nullptr;
    ASSERT_TRUE(Brelum::MemoryManager::TryGetAsset(key, record));
    // Copied as a number, because record points to the live entry, whose count changes when the
    // image is loaded.
    const int refs = record->refCount;
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    Load(image, target);
    ASSERT_TRUE(Brelum::MemoryManager::TryGetAsset(key, record));
    // One more reference than before, for the new component. Had reading the embedded bytes added
    // a reference of its own, the count would be refs + 2.
    EXPECT_EQ(record->refCount, refs + 1) << "only the rebuilt store component references it";

    // An empty store gets the bytes back from the file.
    Brelum::MemoryManager::ResetStatics();
    std::vector<engine::Node*> cells = Load(image, target);
    Brelum::MemoryManager::BytesPtr data;
    ASSERT_TRUE(Brelum::MemoryManager::TryGetData(key, data));
    EXPECT_EQ(*data, pt::Pattern(300));
    EXPECT_EQ(cells[0]->GetComponent<Brelum::MemoryManager>()->filename, key);
}

// Both cells carry the same types, so every unknown name is met twice while each message is
// expected once.
TEST_F(SnapshotRoundTrip, UnknownTypesAndMembersAreLoggedOnce) {
    for (const char* name : {"One", "Two"}) {
        engine::Node* c = engine::Node::Create(name, world);
        c->AddComponent<Probe>()->count = 5;
        c->AddComponent<engine::BoxCollider>();
    }
    auto s1 = Serializer::CreateSnapShot(world->GetChild(0));
    auto s2 = Serializer::CreateSnapShot(world->GetChild(1));
    // Both snapshots go into one image, which is then inflated so that names can be altered as
    // plain bytes.
    Bytes raw = Gunzip(Image({s1, s2}));
    // Overwrites the first occurrence in place. The lengths must match, since a longer or shorter
    // name would disagree with its stored length and shift the offsets behind it. Changing one
    // occurrence affects both cells, as the image holds the name once for the two snapshots. A
    // failed assertion leaves the lambda, not the test.
    auto rename = [&](const std::string& from, const std::string& to) {
        ASSERT_EQ(from.size(), to.size());
        std::string text(raw.begin(), raw.end());
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        std::copy(to.begin(), to.end(), raw.begin() + static_cast<long>(at));
    };
    // The comma and blank tie the match to the end of the type's name, so a longer name that
    // begins the same way is not hit.
    rename("snap.Probe, ", "snap.Prebo, ");
    rename("localScale", "localScalp");
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    std::vector<engine::Node*> cells = Load(Gzip(raw), target);
    ASSERT_EQ(cells.size(), 2u);
    for (engine::Node* c : cells) {
        // An unknown type costs the cell that one component; the cell itself and its collider are
        // still built.
        EXPECT_EQ(c->GetComponent<Probe>(), nullptr);
        EXPECT_NE(c->GetComponent<engine::BoxCollider>(), nullptr) << "the other components are built";
    }
    EXPECT_EQ(logged("Unknown type : 'snap.Prebo, "), 1);
    EXPECT_EQ(logged("Cannot get memberInfo 'localScalp' of type : '"), 1);
}

// ---------------- hostile streams ----------------

// One cell with one component of `type` carrying one member entry whose value is `value`.
struct OneComponent {
    // The defaults describe a valid file that sets Probe's count to 7, and each test changes one
    // or a few of them. When type, member or valueType is changed, the others must still fit, or
    // the reader may stop for a different reason than the one under test.
    std::string type = TypeOf<Probe>()->assemblyQualifiedName();
    std::string member = "count";
    std::string valueType = Types::Int32()->assemblyQualifiedName();
    // Every replacement value has to start with 105 too, because Build ties that number to the
    // value's type.
    Raw value = Raw().i32(105).i32(7);
    // Written as the count while Build still writes exactly two types, so any other number makes
    // the table contradict its contents.
    std::int32_t typeCount = 2;
    std::int32_t recordEndDelta = 0;     // added to the cell record's end offset
    std::int32_t objectEndDelta = 0;     // added to the object's end offset
    // Any value from 0 up replaces the computed offset and makes objectEndDelta irrelevant; -1
    // leaves the computed one in use.
    std::int32_t objectEnd = -1;         // the object's end offset itself, when set
    Bytes Build() const {
        Raw object;
        object.i32(104).bytes(value.b);
        Raw record;
        record.i32(101).u8(1).str("Cell");
        // The 4 added is the end offset itself, which is written next. With a one-byte length
        // before Cell, the head is 4 + 1 + 5 + 4 = 14 bytes.
        const std::int32_t head = static_cast<std::int32_t>(record.size()) + 4;
        // Adds the three integers between the head and the object's contents, 4 + 8 bytes. For the
        // default value the object takes 12 bytes, so the record is 14 + 12 + 12 = 38 bytes long,
        // and both end offsets are 38.
        const std::int32_t length = head + 4 + 8 + static_cast<std::int32_t>(object.size());
        record.i32(length + recordEndDelta).i32(102).i32(103).i32(objectEnd >= 0 ? objectEnd : length + objectEndDelta).bytes(object.b);
        Raw f;
        f.i32(100).i32(typeCount).i32(0).str(type).i32(1).str(valueType);
        f.i32(1).i32(2).str(member).i32(0);
        f.i32(0);
        f.i32(1).i32(105);
        // Two pairs: 103 in the record gets type 0, the component, and 105 gets type 1, the
        // value's type. The single pair for 104 further down leads to member 2, the name written
        // above.
        f.i32(2).i32(103).i32(0).i32(105).i32(1);
        f.i32(3).i32(101).i32(3).i32(102).i32(4).i32(109).i32(5);
        f.i32(1).i32(104).i32(2);
        // The true size is written here whatever the deltas are, so a false end offset inside the
        // record can be checked against it.
        f.i32(1).i32(109).i32(static_cast<std::int32_t>(record.size())).bytes(record.b);
        return Gzip(f.b);
    }
};

// Proves that the unchanged stream is accepted; without this, a rejection in the tests below could
// come from a mistake in Build and not from the changed part.
TEST_F(SnapshotRoundTrip, AWellFormedHandWrittenStreamLoads) {
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    std::vector<engine::Node*> cells = Load(OneComponent().Build(), target);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->GetComponent<Probe>()->count, 7);
}

TEST_F(SnapshotRoundTrip, RefusedTypesAndMembersBuildNothingOfThem) {
    // The targets hang under sceneRoot and do not count as roots, so a difference later means that
    // something built during loading was left behind.
    const size_t roots = rootCount();
    struct Case {
        const char* name;
        OneComponent file;
        const char* message;
    };
    std::vector<Case> cases;
    {
        OneComponent f;
        f.type = "Nowhere.Thing, Nowhere";
        cases.push_back({"unregistered type", f, "Unknown type : 'Nowhere.Thing, Nowhere'"});
    }
    {
        OneComponent f;
        // Blk is a registered type, so the name resolves; it is turned down for not being a
        // component.
        f.type = TypeOf<Brelum::Blk>()->assemblyQualifiedName();
        f.member = "bytesArray";
        cases.push_back({"plain class in a component's place", f, "is not a component type"});
    }
    {
        OneComponent f;
        f.type = TypeOf<Brelum::Function>()->assemblyQualifiedName();
        f.member = "status";
        cases.push_back({"abstract component", f, "Type 'Brelum.Function' is not a component type"});
    }
    {
        OneComponent f;
        f.type = TypeOf<Brelum::MemoryManager>()->assemblyQualifiedName();
        f.member = "currentHash";
        f.valueType = Types::String()->assemblyQualifiedName();
        // If this were set, getCurrentHash() would no longer be empty, which the loop checks for
        // every store it finds.
        f.value = Raw().i32(105).str(std::string(64, 'a'));
        cases.push_back({"non-public field", f, "Member 'currentHash' is not one snapshots set"});
    }
    {
        OneComponent f;
        f.type = TypeOf<Brelum::MemoryManager>()->assemblyQualifiedName();
        // A static field is shared by all stores, so one file setting it would change every later
        // use. The loop therefore compares it with .bin after each case.
        f.member = "fileSuffix";
        f.valueType = Types::String()->assemblyQualifiedName();
        f.value = Raw().i32(105).str(".exe");
        cases.push_back({"static field", f, "is static: snapshots never set it"});
    }
    {
        OneComponent f;
        // The type stays Probe, so the component is built and the refusal concerns the member
        // alone.
        f.member = "hidden";
        f.valueType = Types::String()->assemblyQualifiedName();
        f.value = Raw().i32(105).str("planted");
        cases.push_back({"secret field", f, "Member 'hidden' is not one snapshots set"});
    }
    for (Case& c : cases) {
        // Each case expects its message exactly once, so messages of earlier cases must not be
        // counted.
        log.clear();
        engine::Node* target = engine::Node::Create("Target", sceneRoot);
        std::vector<engine::Node*> cells = Load(c.file.Build(), target);
        ASSERT_EQ(cells.size(), 1u) << c.name;
        engine::Node* cell = cells[0];
        // Even a bare cell has one component, so the expected number is 2 when the component was
        // built and its member refused, and 1 when the type itself was refused.
        const bool made = c.file.type == TypeOf<Brelum::MemoryManager>()->assemblyQualifiedName() ||
                          c.file.type == TypeOf<Probe>()->assemblyQualifiedName();
        EXPECT_EQ(cell->components().size(), made ? 2u : 1u) << c.name;
        if (auto* store = cell->GetComponent<Brelum::MemoryManager>()) {
            EXPECT_EQ(store->getCurrentHash(), "") << c.name;
        }
        if (auto* probe = cell->GetComponent<Probe>()) {
            EXPECT_EQ(probe->hidden, "") << c.name;
        }
        EXPECT_EQ(Brelum::MemoryManager::fileSuffix, ".bin") << c.name;
        EXPECT_EQ(logged(c.message), 1) << c.name << "\n" << log.text();
        EXPECT_EQ(rootCount(), roots) << c.name << ": the holder remains";
        engine::Object::DestroyImmediate(target);
    }
}

TEST_F(SnapshotRoundTrip, DamagedStreamsBuildNothing) {
    Raw deep;
    const std::string objects = Types::ArrayOf(Types::ObjectType())->assemblyQualifiedName();
    // Every level is an array of one object that is again such an array. The counts agree with the
    // data, 200 levels of 8 bytes, so the depth limit of 64 is what has to stop the reader.
    for (int i = 0; i < 200; ++i) deep.i32(105).i32(1);
    deep.i32(0);
    struct Case {
        const char* name;
        std::function<void(OneComponent&)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"huge type count", [](OneComponent& f) { f.typeCount = 0x7fffffff; }, "entries that the data cannot hold"},
        {"record end past the record", [](OneComponent& f) { f.recordEndDelta = 1; }, "end offset"},
        {"record end going back", [](OneComponent& f) { f.recordEndDelta = -1000; }, "end offset"},
        {"object end past the record", [](OneComponent& f) { f.objectEndDelta = 4; }, "end offset"},
        {"object end going back", [](OneComponent& f) { f.objectEndDelta = -30; }, "end offset"},
        // Read without the check, it would loop over its own entry.
        {"object end at its own entry", [](OneComponent& f) { f.objectEnd = 14; }, "end offset"},
        {"value nested too deep", [&](OneComponent& f) {
             f.valueType = objects;
             f.value = deep;
         }, "nested deeper than 64 levels"},
        {"string longer than its record", [](OneComponent& f) {
             f.valueType = Types::String()->assemblyQualifiedName();
             // A length with no text behind it, so the reader must notice the end of the record
             // before taking the bytes.
             f.value = Raw().i32(105).u8(0xFF).u8(0xFF).u8(0x7F);
         }, "the data ends inside a record"},
        {"array count larger than its data", [&](OneComponent& f) {
             f.valueType = objects;
             // Announces 1073741824 entries with no bytes following. The count has to be compared
             // with the remaining data before room is made for it.
             f.value = Raw().i32(105).i32(1 << 30);
         }, "entries that the data cannot hold"},
    };
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    const size_t roots = rootCount();
    for (const Case& c : cases) {
        // A fresh valid file for each case, so that one case's damage does not carry over to the
        // next.
        OneComponent f;
        c.change(f);
        try {
            // ADD_FAILURE records the fault and goes on, so the checks for leftover cells still
            // run. Just StreamDamage is caught: an exception of another type fails the test.
            Load(f.Build(), target);
            ADD_FAILURE() << c.name << " was read";
        } catch (const StreamDamage& ex) {
            EXPECT_NE(std::string(ex.what()).find(c.reason), std::string::npos) << c.name << ": " << ex.what();
        }
        // All cases share this target, so it must be empty after each one, and a cell left by an
        // earlier case would not go unnoticed.
        EXPECT_EQ(target->childCount(), 0) << c.name;
        EXPECT_EQ(rootCount(), roots) << c.name << ": the holder or its cells remain";
    }
    // The inflated size is capped too.
    const size_t cap = Deserializer::maxInflatedBytes;
    // The integers in Build's tables alone take over 100 bytes, so this otherwise valid file
    // exceeds a limit of 64. The limit is static and must be put back for the tests that follow;
    // EXPECT_THROW continues after a failure, so the restoring line is reached.
    Deserializer::maxInflatedBytes = 64;
    EXPECT_THROW(Load(OneComponent().Build(), target), StreamDamage);
    Deserializer::maxInflatedBytes = cap;
    EXPECT_EQ(rootCount(), roots);
}

TEST_F(SnapshotRoundTrip, AFailedReadDestroysWhatItBuilt) {
    // The first snapshot is whole, the second cut short: nothing of either stays.
    engine::Node* a = engine::Node::Create("A", world);
    // Gives the first snapshot a subtree, so the clean-up has to cover children and not just the
    // top cell.
    engine::Node::Create("A child", a);
    engine::Node* b = engine::Node::Create("B", world);
    Bytes raw = Gunzip(Image({Serializer::CreateSnapShot(a), Serializer::CreateSnapShot(b)}));
    // The cut is made in the inflated data, which is then compressed again. The compressed layer
    // stays intact, so the error comes from reading the second snapshot and not from unpacking.
    raw.resize(raw.size() - 3);
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    const size_t roots = rootCount();
    EXPECT_THROW(Load(Gzip(raw), target), StreamDamage);
    // Cells of the complete first snapshot must not appear under the target either: a load hands
    // over all of its snapshots or none.
    EXPECT_EQ(target->childCount(), 0);
    EXPECT_EQ(rootCount(), roots);
}

}  // namespace
}  // namespace snap
