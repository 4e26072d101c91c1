// Member selection for binary snapshots, the pseudo-properties and the asset cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "persistence/asset_cache.hpp"
#include "persistence/snapshot_members.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/text_mesh.hpp"
#include "platform/ui.hpp"
#include "support.hpp"

namespace {

using namespace Brelum::SerializerMed;
using engine::TypeOf;

// A block with a read-only, a read-write and an obsolete property beside its fields.
class MemberProbe : public Brelum::Function {
public:
    // These fields are public so that registration can take their addresses. The type registered
    // below marks secret with a flag, which is what keeps it out of the member lists, not its C++
    // access.
    int count = 0;
    std::string label;
    std::string secret;
    int readOnly() const { return 1; }
    int level() const { return level_; }
    void setLevel(int v) { level_ = v; }
    int old() const { return 0; }
    void setOld(int) {}
    void Trig() override {}

private:
    // Reached through level() and setLevel(), so a snapshot can restore it through the registered
    // property and not as a field.
    int level_ = 0;
};
// Adds one field to an inherited set, which lets the tests check the order of base and derived
// members and the look-up of an inherited one.
class DerivedProbe : public MemberProbe {
public:
    float extra = 0;
};

}  // namespace

// Each entry differs from a plain member in one respect: readOnly has no setter, while old has
// both accessors and is turned down for its Obsolete flag alone. Renaming an entry here breaks the
// string look-ups in the tests.
ENGINE_TYPE(MemberProbe, Brelum::Function) {
    r.field("count", &MemberProbe::count)
        .field("label", &MemberProbe::label)
        .field("secret", &MemberProbe::secret, engine::MemberFlags::Secret)
        .property("readOnly", &MemberProbe::readOnly)
        .property("level", &MemberProbe::level, &MemberProbe::setLevel)
        .property("old", &MemberProbe::old, &MemberProbe::setOld, engine::MemberFlags::Obsolete);
}
ENGINE_TYPE(DerivedProbe, MemberProbe) { r.field("extra", &DerivedProbe::extra); }

namespace {

// Keeps the order in which GetMembers lists the members, because several tests compare whole
// vectors. With validOnly false the result shows what GetMembers selects by itself; with true,
// what is left after IsValidMember.
std::vector<std::string> Names(const engine::TypeInfo* t, bool validOnly) {
    std::vector<std::string> out;
    for (const engine::MemberInfo* m : Custom::GetMembers(t))
        if (!validOnly || Common::IsValidMember(m)) out.push_back(m->name());
    return out;
}
bool Has(const std::vector<std::string>& v, const std::string& n) { return std::find(v.begin(), v.end(), n) != v.end(); }

struct SnapshotMembers : pt::PersistenceTest {
    // The working object is static and would outlast the test that set it. Emptying it here keeps
    // a pseudo-property in the next test from acting on a component of this one.
    void TearDown() override {
        Common::currentWorkingObject = {};
        pt::PersistenceTest::TearDown();
    }
};

TEST_F(SnapshotMembers, BaseListsByExactType) {
    EXPECT_EQ(Names(TypeOf<engine::Transform>(), true),
              (std::vector<std::string>{"localPosition", "localRotation", "localScale"}));
    // The first three names are those of Transform again: the inherited members come before the
    // type's own, and the comparison fails if that order changes.
    EXPECT_EQ(Names(TypeOf<engine::RectTransform>(), true),
              (std::vector<std::string>{"localPosition", "localRotation", "localScale", "sizeDelta", "pivot",
                                        "anchorMin", "anchorMax"}));
    EXPECT_EQ(Names(TypeOf<engine::Bounds>(), true), (std::vector<std::string>{"center", "extents"}));
    // Fields (the base's first), then properties; the read-only and obsolete ones are not valid; secrets never listed.
    EXPECT_EQ(Names(TypeOf<DerivedProbe>(), true),
              (std::vector<std::string>{"debug", "isReloaded", "isLaunched", "staticType", "status", "serial", "count",
                                        "label", "extra", "name", "enabled", "level"}));
    // The unfiltered list tells the two stages apart: readOnly and old are present here and
    // disappear through IsValidMember, while secret is missing already from GetMembers.
    std::vector<std::string> all = Names(TypeOf<DerivedProbe>(), false);
    EXPECT_TRUE(Has(all, "readOnly"));
    EXPECT_TRUE(Has(all, "old"));
    EXPECT_FALSE(Has(all, "secret"));
    // DerivedProbe sits two levels below the class that is registered as its base's base, so
    // walking the bases must not list an inherited property a second time.
    EXPECT_EQ(std::count(all.begin(), all.end(), "enabled"), 1);
}

TEST_F(SnapshotMembers, AdjustmentsByKind) {
    struct Case {
        const engine::TypeInfo* type;
        std::vector<std::string> present, absent;
    };
    // Each row names members that must and must not be listed for one type. A canvas, for example,
    // offers canvasOverrideSorting in place of overrideSorting, and a line renderer gains
    // lineRendererPositions beside its real positions.
    const std::vector<Case> cases = {
        {TypeOf<engine::LineRenderer>(), {"lineRendererPositions", "positions", "sharedMaterial", "enabled"}, {"material"}},
        {TypeOf<engine::Camera>(), {"orthographicSize", "rect", "enabled"},
         {"worldToCameraMatrix", "cullingMatrix", "projectionMatrix", "aspect"}},
        {TypeOf<engine::Canvas>(), {"canvasOverrideSorting", "sortingOrder"}, {"overrideSorting"}},
        {TypeOf<engine::MeshRenderer>(), {"sharedMaterial"}, {"material", "materials"}},
        {TypeOf<engine::BoxCollider>(), {"center", "size"}, {"material"}},
        {TypeOf<engine::Text>(), {"enableScreenText", "text", "font"}, {"fontMaterial"}},
        {TypeOf<engine::TextMesh>(), {"text", "enabled"}, {"enableScreenText"}},
        {TypeOf<engine::MeshFilter>(), {"sharedMesh", "enabled"}, {"mesh"}},
    };
    for (const Case& c : cases) {
        // Reading the unfiltered list makes an absent name mean that GetMembers left it out, not
        // that IsValidMember dropped it later.
        std::vector<std::string> names = Names(c.type, false);
        for (const std::string& n : c.present) EXPECT_TRUE(Has(names, n)) << c.type->name() << " lacks " << n;
        for (const std::string& n : c.absent) EXPECT_FALSE(Has(names, n)) << c.type->name() << " has " << n;
    }
    // The pseudo-properties are Custom's own, static and non-public.
    const engine::MemberInfo* p = Custom::Pseudo("canvasOverrideSorting");
    // An assertion that ends the test, since the following lines read through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->declaringType(), TypeOf<Custom>());
    EXPECT_TRUE(p->isStatic());
    EXPECT_FALSE(p->isPublic());
    EXPECT_EQ(TypeOf<Custom>()->fullName(), "Brelum.SerializerMed.Custom");
}

TEST_F(SnapshotMembers, DeclaringMemberAndAssets) {
    // Looked up through the derived type on purpose; GetDeclaringMemberInfo must lead back to the
    // entry of MemberProbe, which declares count.
    const engine::MemberInfo* inherited = TypeOf<DerivedProbe>()->member("count");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(Common::GetDeclaringMemberInfo(inherited)->declaringType(), TypeOf<MemberProbe>());
    // MemberProbe declares old itself, so the null result comes from the member being obsolete and
    // not from a failed search in the bases.
    EXPECT_EQ(Common::GetDeclaringMemberInfo(TypeOf<MemberProbe>()->property("old")), nullptr);
    EXPECT_EQ(Common::GetDeclaringMemberInfo(nullptr), nullptr);

    for (const engine::TypeInfo* t :
         {TypeOf<engine::Sprite>(), TypeOf<engine::Mesh>(), TypeOf<engine::Material>(), TypeOf<engine::PhysicMaterial>(),
          TypeOf<engine::Font>(), TypeOf<engine::TextFontAsset>(), TypeOf<engine::Texture>(),
          TypeOf<engine::Texture2D>(), TypeOf<engine::Shader>()})
        EXPECT_TRUE(Common::IsAsset(t)) << t->name();
    // Exact types only.
    EXPECT_FALSE(Common::IsAsset(TypeOf<engine::RenderTexture>()));
    // The common asset type is refused like RenderTexture, so a new kind of asset has to be
    // recognised by its own type and does not qualify through its base.
    EXPECT_FALSE(Common::IsAsset(TypeOf<engine::Asset>()));
    EXPECT_FALSE(Common::IsAsset(nullptr));
}

TEST_F(SnapshotMembers, AccessorsReadAndWrite) {
    // A null member is refused when the accessor is built, before there is any object to read or
    // write.
    EXPECT_THROW(FastInvoke(nullptr), std::invalid_argument);
    engine::Node* cell = engine::Node::Create("probe");
    auto* probe = cell->AddComponent<MemberProbe>();
    // The value holds the pointer, so a Set through it changes the component itself, as the check
    // on probe->count shows.
    engine::Value object(probe);
    FastInvoke count(TypeOf<MemberProbe>()->member("count"));
    FastInvoke level(TypeOf<MemberProbe>()->member("level"));
    count.Set(object, engine::Value(7));
    level.Set(object, engine::Value(3));
    EXPECT_EQ(probe->count, 7);
    EXPECT_EQ(count.Get(object), engine::Value(7));
    EXPECT_EQ(level.Get(object), engine::Value(3));
    // Text is not converted to a number: a value of the wrong type makes Set throw.
    EXPECT_THROW(count.Set(object, engine::Value("seven")), std::runtime_error);

    // A structure is changed in place inside its value.
    engine::Value box(engine::Bounds{});
    // Bounds is held by value, unlike the component above. Set has to write into the storage of
    // box; writing to a copy would leave the centre at its old value.
    FastInvoke center(TypeOf<engine::Bounds>()->member("center"));
    center.Set(box, engine::Value(engine::Vector3{1, 2, 3}));
    EXPECT_EQ(box.get<engine::Bounds>()->center, (engine::Vector3{1, 2, 3}));
}

TEST_F(SnapshotMembers, PseudoPropertiesActOnTheWorkingObject) {
    engine::Node* cell = engine::Node::Create("line");
    auto* line = cell->AddComponent<engine::LineRenderer>();
    // Being static, the pseudo-property gets no object from its caller. The empty value fills the
    // object argument, and the real target is read from Common::currentWorkingObject, which must
    // be set before Get or Set.
    FastInvoke positions(Custom::Pseudo("lineRendererPositions"));
    engine::Array<engine::Vector3> ps(2);
    ps.Set(0, {1, 0, 0});
    ps.Set(1, {0, 2, 0});
    engine::Value none;
    Common::currentWorkingObject = engine::Value(line);
    positions.Set(none, engine::ValueTraits<engine::Array<engine::Vector3>>::box(ps));
    // The count must be right before point 1 is read. Two points go in, so Set has to size the
    // line as well as fill it.
    ASSERT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), (engine::Vector3{0, 2, 0}));
    EXPECT_EQ(positions.Get(none).asList()->items.size(), 2u);

    // On another kind of object it fails like any accessor.
    auto* text = cell->AddComponent<engine::Text>();
    Common::currentWorkingObject = engine::Value(text);
    EXPECT_THROW(positions.Get(none), std::runtime_error);

    // The screen text's flag is set, then asks to be set again later.
    FastInvoke screen(Custom::Pseudo("enableScreenText"));
    // The exception is not a refusal: the write has taken place by the time it is thrown, which
    // the next line proves by finding the text disabled. A caller has to catch it and set the
    // value again later.
    EXPECT_THROW(screen.Set(none, engine::Value(false)), PostApplyException);
    EXPECT_FALSE(text->enabled());
}

// The tree holds each flag in both states: an enabled and a disabled component, an active and an
// inactive child, under an inactive cell. Restoring everything to one value would therefore fail
// at least one check.
TEST_F(SnapshotMembers, CanvasOverrideSortingRestoresEveryFlag) {
    engine::Node* parent = engine::Node::Create("parent");
    engine::Node* before = engine::Node::Create("before", parent);
    // Created between two siblings, so its index is 1. Being detached and attached again at the
    // end would give 2.
    engine::Node* cell = engine::Node::Create("canvas", parent);
    engine::Node::Create("after", parent);
    auto* canvas = cell->AddComponent<engine::Canvas>();
    auto* on = cell->AddComponent<MemberProbe>();
    auto* off = cell->AddComponent<MemberProbe>();
    off->setEnabled(false);
    engine::Node* shown = engine::Node::Create("shown", cell);
    engine::Node* hidden = engine::Node::Create("hidden", cell);
    hidden->SetActive(false);
    cell->SetActive(false);
    cell->transform()->setLocalPosition({4, 5, 6});
    // Counted before the property is used, so that a temporary root left behind shows up as a
    // higher number at the end.
    const size_t roots = eng.activeScene()->roots().size();

    FastInvoke sorting(Custom::Pseudo("canvasOverrideSorting"));
    engine::Value none;
    Common::currentWorkingObject = engine::Value(canvas);
    sorting.Set(none, engine::Value(false));
    EXPECT_FALSE(canvas->overrideSorting);
    // Coming after false, this call has to change the flag, and the checks that follow cover the
    // tree after both writes.
    sorting.Set(none, engine::Value(true));
    EXPECT_TRUE(canvas->overrideSorting);
    EXPECT_EQ(cell->parent(), parent);
    EXPECT_EQ(cell->siblingIndex(), 1);
    EXPECT_NE(before, nullptr);
    EXPECT_EQ(cell->transform()->localPosition(), (engine::Vector3{4, 5, 6}));
    EXPECT_FALSE(cell->activeSelf());
    // activeSelf is the cell's own flag, so it stays true for this child although its parent is
    // inactive.
    EXPECT_TRUE(shown->activeSelf());
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_TRUE(on->enabled());
    EXPECT_FALSE(off->enabled());
    EXPECT_TRUE(canvas->enabled());
    EXPECT_EQ(eng.activeScene()->roots().size(), roots) << "the temporary cell remains";
}

// ---------------- the asset cache ----------------

TEST_F(SnapshotMembers, AssetCacheTable) {
    // Clears any earlier cache, since a component that finds a live instance destroys itself.
    AssetCache::instance = nullptr;
    auto* a = engine::Mesh::Create("a");
    auto* b = engine::Mesh::Create("b");
    auto* c = engine::Mesh::Create("c");
    engine::Node* cell = engine::Node::Create("cache");
    // Kept inactive while the lists are filled, because the cache registers its contents when it
    // is enabled. On an active cell that would happen inside AddComponent, with both lists still
    // empty.
    cell->SetActive(false);
    auto* cache = cell->AddComponent<AssetCache>();
    // A repeated identifier: the later asset wins, both assets map to it.
    cache->guidList = {"x", "y", "x"};
    // The lists are paired by index: x with a, y with b, then x with c. By identifier, x ends at
    // c; by asset, a and c both give x.
    cache->assetList = {engine::Ref<engine::Object>(a), engine::Ref<engine::Object>(b), engine::Ref<engine::Object>(c)};
    cell->SetActive(true);
    EXPECT_EQ(AssetCache::instance.get(), cache);
    EXPECT_EQ(AssetCache::GetAsset("x"), c);
    EXPECT_EQ(AssetCache::GetAsset("y"), b);
    EXPECT_EQ(AssetCache::GetGUID(a), "x");
    EXPECT_EQ(AssetCache::GetGUID(c), "x");
    // Counts the pairs, not the distinct identifiers, of which there are two.
    EXPECT_EQ(cache->elementCount, 3);
    EXPECT_EQ(AssetCache::GetGUID(engine::Mesh::Create("unlisted")), "");
    EXPECT_EQ(AssetCache::GetAsset(""), nullptr);

    // A second cache destroys itself; look-ups keep using the first.
    engine::Node* other = engine::Node::Create("other");
    // This cell is active, so the check for an existing instance runs during AddComponent and the
    // component is already destroyed when the call returns.
    auto* second = other->AddComponent<AssetCache>();
    EXPECT_TRUE(second->destroyed());
    EXPECT_EQ(AssetCache::instance.get(), cache);

    // Once the first is gone, nothing resolves, and the next cache enabled takes over.
    engine::Object::DestroyImmediate(cache);
    EXPECT_EQ(AssetCache::GetAsset("x"), nullptr);
    EXPECT_EQ(AssetCache::GetGUID(a), "");
    auto* third = other->AddComponent<AssetCache>();
    EXPECT_EQ(AssetCache::instance.get(), third);
    AssetCache::instance = nullptr;
}

TEST_F(SnapshotMembers, ShortAssetListSkipsTheIdentifiersWithoutAsset) {
    AssetCache::instance = nullptr;
    auto* a = engine::Sprite::Create(nullptr, {0, 0, 1, 1});
    engine::Node* cell = engine::Node::Create("cache");
    cell->SetActive(false);
    auto* cache = cell->AddComponent<AssetCache>();
    // Three identifiers meet one asset, so a single pair is registered and elementCount is 1. The
    // two left over give one warning between them, not one each.
    cache->guidList = {"a", "b", "c"};
    cache->assetList = {engine::Ref<engine::Object>(a)};
    cell->SetActive(true);
    EXPECT_EQ(AssetCache::GetAsset("a"), a);
    EXPECT_EQ(AssetCache::GetAsset("b"), nullptr);
    EXPECT_EQ(AssetCache::GetAsset("c"), nullptr);
    EXPECT_EQ(cache->elementCount, 1);
    EXPECT_EQ(warnings(), 1);
    // Nothing to register while running: the authoring identifiers are empty.
    cache->InitAssetDatabase(cell);
    EXPECT_EQ(cache->guidList.Count(), 3);
    AssetCache::instance = nullptr;
}

}  // namespace
