// Camera blocks: zooming under the pointer, gliding a camera onto a part of a
// world, the map levels and their overview camera, cells kept at their size on
// screen, and a camera's picture cut to a rectangle of the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/assembler.hpp"
#include "assembly/camera_blocks.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "presentation/motion.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

using Brelum::AlignCamera;
using Brelum::CameraGlass;
using Brelum::MiniMap;
using Brelum::Recenter;
using Brelum::SwitchCamera;
using Brelum::tutu;
using Brelum::Zoom;
using engine::BoxCollider;
using engine::Camera;
using engine::Node;
using engine::Quaternion;
using engine::Rect;
using engine::Vector3;

namespace {

void ExpectVec(Vector3 got, Vector3 want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got) << " vs " << engine::ToString(want);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got) << " vs " << engine::ToString(want);
    EXPECT_NEAR(got.z, want.z, eps) << engine::ToString(got) << " vs " << engine::ToString(want);
}

void ExpectRect(Rect got, Rect want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got);
    EXPECT_NEAR(got.width, want.width, eps) << engine::ToString(got);
    EXPECT_NEAR(got.height, want.height, eps) << engine::ToString(got);
}

// Counts the runs of its cell's trigger.
struct Count : Brelum::Function {
    int runs = 0;
    void Trig() override { ++runs; }
};

// An aligner that only counts the fits it is asked for (it does not fit
// itself when it starts or when the screen changes).
struct CountingAligner : AlignCamera {
    int fits = 0;
    void Trig() override { ++fits; }
    void Start() override {}
    void Update() override {}
};

class CameraBlocks : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;

    CameraBlocks() {
        SwitchCamera::ResetStatics();
        Brelum::MousePointer::ResetStatics();
        Brelum::Assembler::ResetStatics();
        eng.service<engine::Input>().SetScreen(800, 600, 96);
    }
    ~CameraBlocks() override {
        SwitchCamera::ResetStatics();
        Brelum::MousePointer::ResetStatics();
        Brelum::Assembler::ResetStatics();
    }

    static Camera* OrthoCamera(const std::string& name, Vector3 position, float size) {
        Node* n = Node::Create(name);
        n->transform()->setPosition(position);
        auto* c = n->AddComponent<Camera>();
        c->orthographic = true;
        c->orthographicSize = size;
        return c;
    }
    // Places the pointer and lets a frame take the sample.
    void Pointer(float x, float y) {
        eng.service<engine::Input>().SetMousePosition({x, y});
        eng.Step();
    }
    Vector3 UnderPointer(const Camera* c) {
        return c->ScreenToWorldPoint(eng.service<engine::Input>().mousePosition());
    }
    // A listener of `type` on the cell: counts the events it hears.
    static Count* Listen(Node* source, const std::string& type) {
        if (!source->GetComponent<Brelum::Trigger>()) source->AddComponent<Brelum::Trigger>();
        Node* l = Node::Create("Listener " + type);
        auto* t = l->AddComponent<Brelum::Trigger>();
        auto* c = l->AddComponent<Count>();
        t->func.emplace_back(c);
        auto* on = l->AddComponent<Brelum::OnEvent>();
        on->type = type;
        on->SetSource(source);
        return c;
    }
};

}  // namespace

// ---------------- Zoom ----------------

// The main camera stands in for a missing `cam`; the size limits refuse a
// step only in their own sense.
TEST_F(CameraBlocks, ZoomStepsAreRefusedOnlyBeyondTheLimitInTheirSense) {
    struct Case {
        float size;
        bool in;
        float factor;  // expected x and y scale; 1: refused
    };
    const Case cases[] = {
        {0.5f, true, 1.0f},      // below SizeMin: no zooming in
        {0.5f, false, 1.1f},     // but zooming out
        {20000, false, 1.0f},    // above SizeMax: no zooming out
        {20000, true, 0.9f},     // but zooming in
        {5, true, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.in ? " in" : " out"));
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, c.size);
        SwitchCamera::main = cam;
        Node* world = Node::Create("World");
        world->transform()->setLocalScale({2, 2, 3});
        Count* zoomed = Listen(world, "zoom");
        auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
        z->Target = world;
        Pointer(400, 300);
        if (c.in)
            z->In();
        else
            z->Out();
        z->Trig();
        ExpectVec(world->transform()->localScale(), {2 * c.factor, 2 * c.factor, 3}, 1e-5f);
        EXPECT_EQ(zoomed->runs, c.factor == 1.0f ? 0 : 1);
        for (Node* n : {cam->node(), world, z->node(), zoomed->node()}) Node::Destroy(n);
        eng.Step();
    }
}

TEST_F(CameraBlocks, ZoomDoesNothingWithoutAWorldACameraOrThePointerOnTheScreen) {
    Node* world = Node::Create("World");
    auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
    z->Target = world;
    Pointer(400, 300);
    z->Trig();  // no camera at all
    ExpectVec(world->transform()->localScale(), {1, 1, 1});

    z->cam = OrthoCamera("Cam", {0, 0, -10}, 5);
    Pointer(900, 300);  // right of the screen
    z->Trig();
    ExpectVec(world->transform()->localScale(), {1, 1, 1});

    z->Target.reset();
    Pointer(400, 300);
    z->Trig();
    ExpectVec(world->transform()->localScale(), {1, 1, 1});
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// The world point under the pointer stays under it, also for a turned world:
// the compensation is a world move.
TEST_F(CameraBlocks, ZoomKeepsTheWorldPointUnderThePointer) {
    for (float degrees : {0.0f, 30.0f, 90.0f}) {
        for (bool in : {false, true}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, " << (in ? "in" : "out"));
            Camera* cam = OrthoCamera("Cam", {1, -2, -10}, 5);
            Node* world = Node::Create("World");
            world->transform()->setPosition({3, 1, 0});
            world->transform()->setRotation(Quaternion::AngleAxis(degrees, {0, 0, 1}));
            auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
            z->Target = world;
            z->cam = cam;
            Pointer(610, 170);
            const Vector3 before = UnderPointer(cam);
            const Vector3 local = world->transform()->InverseTransformPoint({before.x, before.y, 0});
            in ? z->In() : z->Out();
            z->Trig();
            z->Trig();
            const Vector3 after = world->transform()->TransformPoint(local);
            EXPECT_NEAR(after.x, before.x, 1e-3f);
            EXPECT_NEAR(after.y, before.y, 1e-3f);
            EXPECT_NEAR(world->transform()->position().z, 0, 1e-5f);
            const float k = in ? 0.81f : 1.21f;
            EXPECT_NEAR(world->transform()->localScale().x, k, 1e-5f);
            for (Node* n : {cam->node(), world, z->node()}) Node::Destroy(n);
            eng.Step();
        }
    }
}

// An aligner that zooms its camera out and moves it, as a fit to a growing
// frame may: the gripped point is put back under the pointer as the camera
// sees it after the fit.
TEST_F(CameraBlocks, ZoomKeepsThePointUnderThePointerThroughTheRefit) {
    struct Refit : AlignCamera {
        void Start() override {}
        void Update() override {}
        void Trig() override {
            auto* c = GetComponent<Camera>();
            c->orthographicSize *= 1.5f;
            c->transform()->setPosition(c->transform()->position() + Vector3(1, -0.5f, 0));
        }
    };
    for (bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
        cam->orthographic = ortho;
        cam->node()->AddComponent<Refit>();
        Node* world = Node::Create("World");
        world->transform()->setPosition({-2, 1, 0});
        world->transform()->setRotation(Quaternion::AngleAxis(20, {0, 0, 1}));
        auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
        z->Target = world;
        z->cam = cam;
        Pointer(200, 450);
        engine::Ray ray = cam->ScreenPointToRay(eng.service<engine::Input>().mousePosition());
        const Vector3 before = ray.origin + ray.direction * (-ray.origin.z / ray.direction.z);
        const Vector3 local = world->transform()->InverseTransformPoint(before);
        z->Trig();
        const Vector3 pixel = cam->WorldToScreenPoint(world->transform()->TransformPoint(local));
        EXPECT_NEAR(pixel.x, 200, 1e-2f);
        EXPECT_NEAR(pixel.y, 450, 1e-2f);
        for (Node* n : {cam->node(), world, z->node()}) Node::Destroy(n);
        eng.Step();
    }
}

// With a focus box, the focus scales about the camera: it ends k times as far
// from it, wherever the world's pivot lies and however it is turned.
TEST_F(CameraBlocks, ZoomWithAFocusScalesTheFocusAboutTheCamera) {
    for (float degrees : {0.0f, 30.0f}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
        Node* world = Node::Create("World");
        world->transform()->setPosition({4, 0, 0});
        world->transform()->setRotation(Quaternion::AngleAxis(degrees, {0, 0, 1}));
        Node* focusCell = Node::Create("Focus", world);
        focusCell->transform()->setLocalPosition({2, 1, 0});
        auto* focus = focusCell->AddComponent<BoxCollider>();
        focus->setSize({1, 1, 1});
        auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
        z->Target = world;
        z->cam = cam;
        z->ZoomTarget = focus;
        Pointer(100, 100);  // the pointer plays no part
        const Vector3 d0 = focus->bounds().center - cam->transform()->position();
        z->Out();
        z->Trig();
        const Vector3 d1 = focus->bounds().center - cam->transform()->position();
        EXPECT_NEAR(d1.x, 1.1f * d0.x, 1e-3f);
        EXPECT_NEAR(d1.y, 1.1f * d0.y, 1e-3f);
        EXPECT_NEAR(world->transform()->position().z, 0, 1e-5f);
        for (Node* n : {cam->node(), world, z->node()}) Node::Destroy(n);
        eng.Step();
    }
}

TEST_F(CameraBlocks, ZoomRefitsTheCameraAndLogsItsStep) {
    Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
    auto* fit = cam->node()->AddComponent<CountingAligner>();
    Node* world = Node::Create("World");
    auto* z = Node::Create("Zoomer")->AddComponent<Zoom>();
    z->Target = world;
    z->cam = cam;
    z->debug = true;
    Pointer(400, 300);
    z->Trig();
    EXPECT_EQ(fit->fits, 1);
    EXPECT_NE(log.text().find("zoom k=0.1"), std::string::npos) << log.text();
}

// ---------------- Recenter ----------------

namespace {

struct RecenterScene {
    Node* world;
    Node* part;
    Camera* cam;
    CountingAligner* fit;
    Recenter* rec;
};

RecenterScene MakeRecenterScene() {
    RecenterScene s{};
    s.world = Node::Create("World");
    s.world->AddComponent<BoxCollider>()->setSize({100, 80, 1});
    s.part = Node::Create("Part", s.world);
    s.part->transform()->setPosition({10, 5, 0});
    s.part->AddComponent<BoxCollider>()->setSize({4, 2, 1});
    Node* more = Node::Create("More", s.part);
    more->transform()->setPosition({14, 9, 0});
    more->AddComponent<BoxCollider>()->setSize({4, 2, 1});
    Node* camCell = Node::Create("Cam");
    camCell->transform()->setPosition({-20, 0, -10});
    camCell->transform()->setLocalScale({2, 2, 2});
    s.cam = camCell->AddComponent<Camera>();
    s.cam->orthographic = true;
    s.fit = camCell->AddComponent<CountingAligner>();
    s.rec = Node::Create("Recenter")->AddComponent<Recenter>();
    s.rec->World = s.world;
    s.rec->Target = s.part;
    s.rec->camera = s.cam;
    return s;
}

}  // namespace

// The reference cube of 50 in a world box of 100 x 80 filled to 75 %: the
// camera cell's scale goes to 2 x 0.8333 over ten frames while it glides onto
// the centre of the target's boxes, and the aligner follows eleven times.
TEST_F(CameraBlocks, RecenterGlidesOntoTheTargetAndRefitsEachFrame) {
    RecenterScene s = MakeRecenterScene();
    engine::Transform* t = s.cam->transform();
    const Vector3 centre{12, 7, 0};  // the two boxes span x 8..16, y 4..10
    s.rec->Trig();
    EXPECT_EQ(s.fit->fits, 1);
    ExpectVec(t->position(), {-20 + 3.2f, 0.7f, -10});  // step 1 of 10, at once
    for (int frame = 1; frame < 10; ++frame) eng.Step();
    const float scale = 2 * std::max(50.0f / 75.0f, 50.0f / 60.0f);
    EXPECT_NEAR(scale, 1.6667f, 1e-3f);
    ExpectVec(t->position(), {centre.x, centre.y, -10});
    ExpectVec(t->lossyScale(), {scale, scale, 2});
    EXPECT_EQ(s.fit->fits, 10);
    for (int frame = 0; frame < 4; ++frame) eng.Step();
    EXPECT_EQ(s.fit->fits, 11);
    ExpectVec(t->position(), {centre.x, centre.y, -10});
    EXPECT_EQ(s.cam->node()->GetComponent<Brelum::Motion>(), nullptr);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// Without the reference cube the target's own boxes give the size; the scale
// compounds on each run (no bound is set).
TEST_F(CameraBlocks, RecenterWithTheTargetsOwnSizeCompoundsOnRepeatedRuns) {
    RecenterScene s = MakeRecenterScene();
    s.rec->forceRefSize = false;
    s.rec->animation = 1;  // at once
    s.rec->Trig();
    // Boxes 8 x 6 in a room of 75 x 60: s = max(0.1067, 0.1).
    const float step = 8.0f / 75.0f;
    EXPECT_NEAR(s.cam->transform()->lossyScale().x, 2 * step, 1e-4f);
    EXPECT_EQ(s.fit->fits, 1);
    eng.Step();
    EXPECT_EQ(s.fit->fits, 2);  // animation + 1
    eng.Step();
    s.rec->Trig();
    EXPECT_NEAR(s.cam->transform()->lossyScale().x, 2 * step * step, 1e-4f);
}

TEST_F(CameraBlocks, RecenterOnATargetOutsideTheWorldRecentresOnTheWorld) {
    RecenterScene s = MakeRecenterScene();
    Node* outside = Node::Create("Outside");
    s.rec->Target = outside;
    s.rec->zoom = false;
    s.rec->animation = 1;
    s.rec->Trig();
    EXPECT_EQ(s.rec->Target.get(), s.world);
    // The world's own box (centre 0) and its parts' boxes.
    const engine::Bounds b = Brelum::Dodovav::RelativeComposedBounds(
        s.world->GetComponentsInChildren<BoxCollider>(false), s.world);
    ExpectVec(s.cam->transform()->position(), {b.center.x, b.center.y, -10});
    ExpectVec(s.cam->transform()->lossyScale(), {2, 2, 2});  // no zoom
}

TEST_F(CameraBlocks, RecenterEndsQuietlyWithoutWhatItNeeds) {
    struct Case {
        const char* name;
        void (*spoil)(RecenterScene&);
        int fits;
    };
    const Case cases[] = {
        {"no world", [](RecenterScene& s) { s.rec->World.reset(); }, 0},
        {"no world box", [](RecenterScene& s) { Node::Destroy(s.world->GetComponent<BoxCollider>()); }, 0},
        {"no camera", [](RecenterScene& s) { s.rec->camera.reset(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecenterScene s = MakeRecenterScene();
        c.spoil(s);
        eng.Step();
        s.rec->Trig();
        eng.Step();
        ExpectVec(s.cam->transform()->position(), {-20, 0, -10});
        ExpectVec(s.cam->transform()->lossyScale(), {2, 2, 2});
        EXPECT_EQ(s.fit->fits, c.fits);
    }
    // Without an aligner the glide goes on by itself.
    RecenterScene s = MakeRecenterScene();
    Node::Destroy(s.fit);
    eng.Step();
    s.rec->Trig();
    for (int frame = 0; frame < 12; ++frame) eng.Step();
    ExpectVec(s.cam->transform()->position(), {12, 7, -10});
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// Only the boxes that pass the stacking service's assemblable filter count.
TEST_F(CameraBlocks, RecenterCentresOnTheAssemblableBoxesOnly) {
    RecenterScene s = MakeRecenterScene();
    Node* def = Node::Create("Assemblable");
    auto* filter = def->AddComponent<Brelum::Varevor::Ability>();
    filter->Convert();
    Brelum::Assembler::_filterAssemblable = filter;
    Brelum::Varevor::Ability_::AddAbility(s.part->GetChild(0), "Assemblable");
    s.rec->animation = 1;
    s.rec->Trig();
    ExpectVec(s.cam->transform()->position(), {14, 9, -10});  // "More" alone
}

// ---------------- MiniMap ----------------

namespace {

struct MapScene {
    MiniMap* map;
    Node *lv1, *lv2, *lv30, *lv3;
    Camera* eye;
};

MapScene MakeMap() {
    MapScene s{};
    s.lv1 = Node::Create("LV1");
    s.lv2 = Node::Create("LV2");
    s.lv30 = Node::Create("LV30");
    s.lv3 = Node::Create("LV3");
    for (Node* n : {s.lv2, s.lv30, s.lv3}) n->SetActive(false);
    Node* eyeCell = Node::Create("EagleEye");
    s.eye = eyeCell->AddComponent<Camera>();
    s.eye->orthographic = true;
    s.map = Node::Create("Map")->AddComponent<MiniMap>();
    s.map->LV1 = s.lv1;
    s.map->LV2 = s.lv2;
    s.map->LV30 = s.lv30;
    s.map->LV3 = s.lv3;
    s.map->EagleEye = s.eye;
    return s;
}

}  // namespace

TEST_F(CameraBlocks, MiniMapSizesTheOverviewFromTheMapsHeight) {
    struct Case {
        float y, zMin, zMax, kMin, kMax, want;
    };
    const Case cases[] = {
        {0.25f, 0, 1, 0, 1, 0.75f},  // the defaults
        {0, 0, 1, 2, 10, 10},        // at zMin: kMax
        {4, 0, 4, 2, 10, 2},         // at zMax: kMin
        {6, 0, 4, 2, 10, -2},        // beyond: linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        MapScene s = MakeMap();
        s.map->zMin = c.zMin;
        s.map->zMax = c.zMax;
        s.map->kMin = c.kMin;
        s.map->kMax = c.kMax;
        s.lv1->transform()->setLocalPosition({0, c.y, 0});
        eng.Step();
        EXPECT_NEAR(s.map->k, c.want, 1e-5f);
        EXPECT_NEAR(s.eye->orthographicSize, c.want, 1e-5f);
    }
}

// An empty height range gives no size: the overview keeps its own, whether
// the map stands at that height (0 / 0) or away from it (x / 0).
TEST_F(CameraBlocks, MiniMapWithAnEmptyHeightRangeKeepsTheOverviewSize) {
    for (float y : {0.5f, 0.7f}) {
        SCOPED_TRACE(y);
        MapScene s = MakeMap();
        s.map->zMin = s.map->zMax = 0.5f;
        s.map->kMin = 2;
        s.map->kMax = 2;
        s.eye->orthographicSize = 3;
        s.lv1->transform()->setLocalPosition({0, y, 0});
        eng.Step();
        EXPECT_EQ(s.eye->orthographicSize, 3);
        EXPECT_EQ(s.map->k, 0);
    }
}

TEST_F(CameraBlocks, MiniMapCommandsOpenAndCloseTheLevels) {
    MapScene s = MakeMap();
    s.map->cmd = "LV2";
    eng.Step();
    EXPECT_TRUE(s.map->LV2State);
    EXPECT_TRUE(s.lv2->activeSelf());
    EXPECT_TRUE(s.lv30->activeSelf());
    ExpectVec(s.lv1->transform()->localPosition(), {1, 1, 1});
    EXPECT_EQ(s.map->cmd, "");
    eng.Step();
    EXPECT_TRUE(s.map->LV2State);  // a command runs once

    s.map->cmd = "LV3";
    eng.Step();
    EXPECT_TRUE(s.map->LV3State);
    EXPECT_TRUE(s.lv3->activeSelf());
    ExpectVec(s.lv30->transform()->localPosition(), {100, 0, 0});

    s.map->cmd = "LV2";  // closing level 2 closes level 3 too
    eng.Step();
    EXPECT_FALSE(s.map->LV2State);
    EXPECT_FALSE(s.map->LV3State);
    for (Node* n : {s.lv2, s.lv30, s.lv3}) EXPECT_FALSE(n->activeSelf()) << n->name();
    ExpectVec(s.lv1->transform()->localPosition(), {0, 0, 0});
    ExpectVec(s.lv30->transform()->localPosition(), {0, 0, 0});

    s.map->cmd = "other";
    eng.Step();
    EXPECT_FALSE(s.map->LV2State);
    EXPECT_EQ(s.map->cmd, "");
}

TEST_F(CameraBlocks, MiniMapTouchesOnlyTheLevelsThatArePresent) {
    MapScene s = MakeMap();
    s.map->LV1.reset();
    s.map->LV30.reset();
    s.eye->orthographicSize = 7;
    s.map->OpenLV2();
    s.map->OpenLV3();
    eng.Step();
    EXPECT_TRUE(s.lv2->activeSelf());
    EXPECT_TRUE(s.lv3->activeSelf());
    EXPECT_EQ(s.eye->orthographicSize, 7);  // no map: no overview step
    s.map->SwitchLV2();
    EXPECT_FALSE(s.lv2->activeSelf());
    EXPECT_FALSE(s.lv3->activeSelf());
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// ---------------- CameraGlass ----------------

TEST_F(CameraBlocks, CameraGlassKeepsTheCarriedCellsAtTheirSizeOnScreen) {
    Camera* cam = OrthoCamera("Cam", {1, 2, -10}, 25);
    cam->farClipPlane = 100;
    Node* a = Node::Create("A", cam->node());
    Node* b = Node::Create("B", cam->node());
    Node* grandChild = Node::Create("C", a);
    grandChild->transform()->setLocalScale({3, 3, 3});
    Node* back = Node::Create("Backdrop");
    auto* glass = Node::Create("Glass")->AddComponent<CameraGlass>();
    glass->cam = cam;
    glass->background = back;
    glass->Trig();
    for (Node* n : {a, b}) ExpectVec(n->transform()->localScale(), {0.5f, 0.5f, 0.5f});
    ExpectVec(grandChild->transform()->localScale(), {3, 3, 3});
    ExpectVec(back->transform()->position(), {1, 2, -10 + 100 - 0.001f}, 1e-4f);
}

// A reference size of 0 gives no scale: the children keep theirs.
TEST_F(CameraBlocks, CameraGlassWithoutAReferenceSizeLeavesTheChildren) {
    Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 25);
    Node* a = Node::Create("A", cam->node());
    auto* glass = Node::Create("Glass")->AddComponent<CameraGlass>();
    glass->cam = cam;
    glass->refsize = 0;
    glass->Trig();
    ExpectVec(a->transform()->localScale(), {1, 1, 1});
    glass->cam.reset();
    glass->refsize = 50;
    glass->Trig();  // no camera: nothing
    ExpectVec(a->transform()->localScale(), {1, 1, 1});
}

// ---------------- tutu ----------------

TEST_F(CameraBlocks, ScissorRectanglesAreClampedToTheScreen) {
    struct Case {
        Rect in, want;
    };
    const Case cases[] = {
        {{-0.25f, 0, 1, 1}, {0, 0, 0.75f, 1}},
        {{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.1f, -0.2f, 0.5f, 0.5f}, {0.1f, 0, 0.5f, 0.3f}},
        {{0.25f, 0.25f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::ToString(c.in));
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
        tutu::SetScissorRect(cam, c.in);
        ExpectRect(cam->rect(), c.want);
        EXPECT_TRUE(cam->hasCustomProjection());
        Node::Destroy(cam->node());
    }
}

// Inside the rectangle the camera draws its full-screen picture cut, not
// squeezed: every world point lands on the pixel it had before.
TEST_F(CameraBlocks, AScissorRectangleCutsThePictureWithoutSqueezingIt) {
    for (bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
        cam->orthographic = ortho;
        cam->setRect({0.3f, 0.1f, 0.2f, 0.2f});  // the full picture is taken whatever the rectangle was
        const std::vector<Vector3> points = {{0, 0, 0}, {2, 1, 3}, {-4, 2.5f, 0}, {3, -3, 8}};
        std::vector<Vector3> pixels;
        cam->setRect({0, 0, 1, 1});
        for (Vector3 p : points) pixels.push_back(cam->WorldToScreenPoint(p));
        cam->setRect({0.3f, 0.1f, 0.2f, 0.2f});
        tutu::SetScissorRect(cam, {0.5f, 0.25f, 0.5f, 0.5f});
        for (size_t i = 0; i < points.size(); ++i) {
            Vector3 got = cam->WorldToScreenPoint(points[i]);
            EXPECT_NEAR(got.x, pixels[i].x, 1e-2f) << i;
            EXPECT_NEAR(got.y, pixels[i].y, 1e-2f) << i;
        }
        // The rectangle's own corners show the full picture's points there.
        Vector3 corner = cam->ViewportToWorldPoint({0, 0, 10});
        cam->setRect({0, 0, 1, 1});
        cam->ResetProjectionMatrix();
        Vector3 full = cam->WorldToViewportPoint(corner);
        EXPECT_NEAR(full.x, 0.5f, 1e-4f);
        EXPECT_NEAR(full.y, 0.25f, 1e-4f);
        Node::Destroy(cam->node());
    }
}

// A rectangle left with no width or height would divide by zero: the camera
// keeps its rectangle and its projection.
TEST_F(CameraBlocks, AScissorRectangleWithNothingLeftLeavesTheCamera) {
    const Rect cases[] = {{-1, 0, 1, 1}, {1.2f, 0, 0.5f, 1}, {0, 1, 1, 0.5f}, {0.2f, 0.2f, 0, 0.5f}};
    for (const Rect& r : cases) {
        SCOPED_TRACE(engine::ToString(r));
        Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
        cam->setRect({0.1f, 0.1f, 0.8f, 0.8f});
        tutu::SetScissorRect(cam, r);
        ExpectRect(cam->rect(), {0.1f, 0.1f, 0.8f, 0.8f});
        EXPECT_FALSE(cam->hasCustomProjection());
        Node::Destroy(cam->node());
    }
}

// The behaviour applies its rectangle before its camera renders, each frame,
// and remembers the rectangle it found.
TEST_F(CameraBlocks, TheScissorBehaviourCutsItsCameraBeforeEachRender) {
    eng.service<engine::RenderService>();  // the scene renders (it has no renderer of its own)
    Camera* cam = OrthoCamera("Cam", {0, 0, -10}, 5);
    cam->setRect({0.1f, 0.1f, 0.8f, 0.8f});
    auto* cut = cam->node()->AddComponent<tutu>();
    cut->camera = cam;
    cut->scissorRect = {-0.25f, 0, 1, 1};
    eng.Step();
    ExpectRect(cam->rect(), {0, 0, 0.75f, 1});
    ExpectRect(cut->Mem(), {0.1f, 0.1f, 0.8f, 0.8f});
    eng.Step();
    ExpectRect(cut->Mem(), {0, 0, 0.75f, 1});
    cut->camera.reset();
    cam->setRect({0.2f, 0.2f, 0.5f, 0.5f});
    eng.Step();  // no camera: nothing
    ExpectRect(cam->rect(), {0.2f, 0.2f, 0.5f, 0.5f});
}
