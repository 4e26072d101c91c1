// The inspector over a reflected fixture, thumbnails of pictures, the zoom
// listener of the design view and the indexed-property test.
#include "support.hpp"

#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "persistence/serializer.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/resources.hpp"
#include "platform/storage.hpp"
#include "platform/text_mesh.hpp"
#include "platform/types.hpp"
#include "recognisers/conf.hpp"
#include "runtime/fractal.hpp"
#include "runtime/member_panel.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Node;

namespace InspectorFixture {
// A component with fields and properties of several kinds.
struct Gadget : engine::Component {
    // A float field, so it matches the type name System.Single: it gets the icon registered under
    // that name and passes the type filter set to it.
    float number = 1;
    std::string label = "x";
    engine::Ref<engine::Node> where;
    // Backing store of the size property. It is not registered itself, so the panel can reach the
    // value only through getSize and setSize.
    float size_ = 3;
    float getSize() const { return size_; }
    void setSize(float v) { size_ = v; }
    std::string getEmpty() const { return {}; }
    void setEmpty(std::string) {}
    float getRead() const { return 1; }
    // This pair and the Item pair below can be read and written, so access alone does not keep
    // them off the panel: one has to be dropped for its name, the other for its Indexed flag.
    float getRenderer() const { return 1; }
    void setRenderer(float) {}
    float getItem() const { return 1; }
    void setItem(float) {}
};
}  // namespace InspectorFixture
using InspectorFixture::Gadget;
// Registers the fixture so the inspector can walk it. The tests find the type as
// "InspectorFixture.Gadget", with a dot, and the member names given here become node names,
// legends and Gene values in the panel.
ENGINE_TYPE(InspectorFixture::Gadget, engine::Component) {
    r.field("number", &Gadget::number)
        .field("label", &Gadget::label)
        .field("where", &Gadget::where)
        .property("size", &Gadget::getSize, &Gadget::setSize)
        .property("empty", &Gadget::getEmpty, &Gadget::setEmpty)  // holds no value: skipped
        .property("read", &Gadget::getRead)                       // not writable: skipped
        .property("renderer", &Gadget::getRenderer, &Gadget::setRenderer)  // a deprecated shortcut name
        .property("Item", &Gadget::getItem, &Gadget::setItem, engine::MemberFlags::Indexed);
}

namespace {

std::vector<std::string> childNames(Node* n) {
    std::vector<std::string> out;
    for (Node* c : n->children()) out.push_back(c->name());
    return out;
}

// Looks at direct children only and returns the first match, or nullptr when no child has the
// name. The tests use that nullptr to show that a member was left out.
Node* child(Node* n, const std::string& name) {
    for (Node* c : n->children())
        if (c->name() == name) return c;
    return nullptr;
}

struct InspectorTest : rt::RuntimeTest {
    Node* inspected = nullptr;
    Gadget* gadget = nullptr;
    Inspector* inspector = nullptr;
    engine::Sprite *unknown = nullptr, *single = nullptr;
    // The base SetUp runs first because the lines after it use eng and create nodes. Each test
    // then starts with a camera, two icons, one inspected node and an inspector pointed at it, but
    // Inspect is not yet called.
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        // This level is static. The panel's member nodes are later expected to carry it as their
        // systemicOrder, which is why the test compares with 2.
        fractal::_systemicLevel = 2;
        Node* cam = Node::Create("camera");
        cam->setTag("MainCamera");
        // The view is 2 x 5 = 10 units high, and a hundredth of it gives the 0.1 icon size on
        // which the scale and legend checks rest.
        cam->AddComponent<engine::Camera>()->orthographicSize = 5;
        auto& res = eng.service<engine::Resources>();
        auto* tex = engine::Texture2D::Create(300, 400);
        // At 100 pixels per unit the sprite measures 3 by 4 units, hence the round diagonal. The
        // one below measures 0.3 by 0.4.
        unknown = engine::Sprite::Create(tex, engine::Rect(0, 0, 300, 400), {0.5f, 0.5f}, 100);  // diagonal 5
        single = engine::Sprite::Create(tex, engine::Rect(0, 0, 30, 40), {0.5f, 0.5f}, 100);    // diagonal 0.5
        res.AddSprite("unknown", unknown);
        res.AddSprite("System.Single", single);
        inspected = Node::Create("thing");
        gadget = inspected->AddComponent<Gadget>();
        inspector = Node::Create("inspector")->AddComponent<Inspector>();
        inspector->cell = inspected;
    }
};

}  // namespace

TEST_F(InspectorTest, LaysOutComponentsAndMembers) {
    inspector->Inspect();
    Node* root = inspector->root.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "thing (Inspector)");
    EXPECT_EQ(root->parent(), inspected);
    EXPECT_EQ(root->GetComponent<Transmitter>()->Cell.get(), inspected);
    // No type filter was set on the inspector, and the resolved type is then the root object type,
    // which lets members of different types through.
    EXPECT_EQ(inspector->t, engine::Types::ObjectType());

    Node* item = child(root, "InspectorFixture.Gadget");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetComponent<Transmitter>()->Cell.get(), gadget);
    // An empty Gene marks a transmitter that stands for the whole component. The member nodes
    // below keep the same Cell and put the member's name in Gene.
    EXPECT_EQ(item->GetComponent<Transmitter>()->Gene, "");
    for (const char* m : {"number", "label", "where", "size"}) {
        SCOPED_TRACE(m);
        Node* mi = child(item, m);
        ASSERT_NE(mi, nullptr);
        EXPECT_EQ(mi->GetComponent<Transmitter>()->Cell.get(), gadget);
        EXPECT_EQ(mi->GetComponent<Transmitter>()->Gene, m);
        EXPECT_NE(mi->GetComponent<engine::BoxCollider>(), nullptr);
        EXPECT_EQ(mi->GetComponent<fractal>()->systemicOrder, 2);
        Node* legend = child(mi, "Legend");
        ASSERT_NE(legend, nullptr);
        auto* tm = legend->GetComponent<engine::TextMesh>();
        EXPECT_EQ(tm->text, m);
        EXPECT_EQ(tm->fontSize, 100);
        EXPECT_EQ(tm->anchor, engine::TextAnchor::MiddleCenter);
        // The legend sits above its icon by half the icon size: 0.1 / 2 = 0.05.
        EXPECT_NEAR(legend->transform()->position().y - mi->transform()->position().y, 0.05f, 1e-5f);
    }
    for (const char* skipped : {"empty", "read", "renderer", "Item"}) EXPECT_EQ(child(item, skipped), nullptr) << skipped;

    // Icons: by type name, else "unknown"; the icon's diagonal is s = 2 x 5 / 100.
    Node* number = child(item, "number");
    EXPECT_EQ(number->GetComponent<engine::SpriteRenderer>()->sprite(), single);
    // The scale brings the sprite's own diagonal of 0.5 down to 0.1, so the expected value is 0.2.
    EXPECT_NEAR(number->transform()->localScale().x, 0.1f / 0.5f, 1e-5f);
    EXPECT_EQ(child(item, "label")->GetComponent<engine::SpriteRenderer>()->sprite(), unknown);
}

TEST_F(InspectorTest, FiltersByKindAndType) {
    // With fields alone selected, the size property has to go while the number field stays.
    inspector->field = Inspector::Fields;
    inspector->Inspect();
    Node* item = child(inspector->root.get(), "InspectorFixture.Gadget");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(child(item, "size"), nullptr);
    EXPECT_NE(child(item, "number"), nullptr);

    Node::Create("other")->AddComponent<Inspector>();
    inspector->field = Inspector::Both;
    inspector->type = "System.Single";
    inspector->Inspect();
    Node* root = inspector->root.get();
    // Looked up again after the second Inspect, since the earlier pointer belongs to the panel
    // built before the filter changed.
    item = child(root, "InspectorFixture.Gadget");
    ASSERT_NE(item, nullptr);
    std::vector<std::string> members;
    for (const std::string& n : childNames(item)) members.push_back(n);
    // Both float members pass, one a field and the other a property, in the order of their
    // registration. The string and the node reference are filtered out.
    EXPECT_EQ(members, (std::vector<std::string>{"number", "size"}));
    // The transform holds no Single member and is no Single: no item.
    EXPECT_EQ(childNames(root).size(), 1u);

    inspector->field = 0;  // no member kind: only components of the type itself
    inspector->type = "InspectorFixture.Gadget";
    inspector->Inspect();
    EXPECT_EQ(childNames(inspector->root.get()), (std::vector<std::string>{"InspectorFixture.Gadget"}));
}

TEST_F(InspectorTest, MissingCellAndMissingDefaultIcon) {
    inspector->cell = nullptr;
    inspector->Inspect();
    EXPECT_EQ(inspector->root.get(), nullptr);
    // Destroyed at once, so the lookup of the default icon already fails in the Inspect call
    // below. Members without an icon of their own type depend on it.
    engine::Object::DestroyImmediate(unknown);
    inspector->cell = inspected;
    inspector->Inspect();
    EXPECT_TRUE(log.has("Inspector - The default sprite is not found"));
}

TEST_F(InspectorTest, IndexedProperties) {
    const engine::TypeInfo* t = engine::Types::Find("InspectorFixture.Gadget");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(Serializer::isIndexed(t->property("Item")));
    EXPECT_FALSE(Serializer::isIndexed(t->property("size")));
    // A null property, as a failed lookup would give, must be answered with false.
    EXPECT_FALSE(Serializer::isIndexed(nullptr));
}

TEST_F(InspectorTest, MiniatureTakesThePicturesSize) {
    const std::string dir = ::testing::TempDir() + "/brelum_images_test";
    // Leftovers of an earlier run would change the file count and the first name checked below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    unsigned char px[2 * 3 * 3];
    // Byte i holds i x 10, up to 170, so that a pixel's value tells its place in the file.
    for (int i = 0; i < 18; ++i) px[i] = static_cast<unsigned char>(i * 10);
    const std::string png = dir + "/b.png";
    // Width 2, height 3, three channels and a stride of 6 bytes per row. The writer returns 0 on
    // failure.
    ASSERT_NE(stbi_write_png(png.c_str(), 2, 3, 3, px, 2 * 3), 0);
    engine::Texture2D* tex = Images::createMiniature(png);
    EXPECT_EQ(tex, Images::texture());
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 3);
    EXPECT_EQ(tex->filterMode, 2);
    // The file's first row is the texture's top row.
    EXPECT_NEAR(tex->GetPixel(0, 2).r, 0.0f, 1e-3f);
    // The bottom row is the file's third. It starts at byte 2 x 6 = 12, whose value is 120.
    EXPECT_NEAR(tex->GetPixel(0, 0).r, 120 / 255.0f, 1e-3f);

    // The camera folder: the count, the first name, and the second picture shown.
    engine::Storage::WriteAllText(dir + "/a.txt", "not a picture");
    Images im;
    Node* textCell = Node::Create("t");
    im.ltext = textCell->AddComponent<engine::Text>();
    Node* shown = Node::Create("s");
    auto* image = shown->AddComponent<engine::Image>();
    im.s = shown;
    Images::cameraFolder = dir + "/";
    im.afficheImage();
    // The count takes in the text file as well, and a.txt comes before b.png. The second entry is
    // therefore the real picture, which the image can show.
    EXPECT_EQ(im.ltext->text(), "2 images , " + dir + "/a.txt");
    ASSERT_NE(image->sprite(), nullptr);
    // The sprite uses the very texture object that createMiniature returned earlier, so the
    // texture is shared between calls and not made anew.
    EXPECT_EQ(image->sprite()->texture(), tex);
    Images::cameraFolder = dir + "/missing/";
    im.afficheImage();
    EXPECT_EQ(im.ltext->text(), "AVANT ");
    std::filesystem::remove_all(dir);
}

TEST_F(InspectorTest, ZoomListenerJoinsTheDesignCell) {
    // The design cell is static and outlives a test, so it is cleared here to get the case where
    // the listener comes first, and again at the end for the tests that follow.
    Analytics::Design::designCell.reset();
    Node* listener = Node::Create("listener");
    auto* lt = listener->AddComponent<Trigger>();
    auto* rec = listener->AddComponent<rt::Recorder>();
    // The recorder is called by the listener's own trigger, so its run count shows that the event
    // travelled from the design trigger through the zoom event to this one.
    lt->func.emplace_back(rec);
    auto* zoom = listener->AddComponent<OnZoomEvent>();
    EXPECT_EQ(zoom->source.get(), nullptr);  // no design cell yet
    EXPECT_EQ(zoom->type, "zoom");

    Node* design = Node::Create("design");
    auto* dt = design->AddComponent<Trigger>();
    design->AddComponent<Analytics::Design>();
    // The listener found no source when it was added. This step runs the start phase, by which
    // time the design cell exists and its trigger can be taken as the source.
    eng.Step();  // start: joins now
    EXPECT_EQ(zoom->source.get(), dt);
    dt->Fire("zoom");
    EXPECT_EQ(rec->runs, 1);
    Analytics::Design::designCell.reset();
}
