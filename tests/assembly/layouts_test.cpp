/*
 * Checks where layout components put their nodes: rows and columns spread by Dispatcher, grids and
 * circles by DispatcherOld and Organizer, and lists that close up after an item is removed. Each
 * test creates an engine first, builds a small scene, runs the code under test directly, by name
 * or through engine steps, and compares the outcome with fixed values. Grid results are read as
 * local positions, rows, circles and lists in world space. One test also sets the static main
 * camera and resets it before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assembly/dispatcher.hpp"
#include "assembly/dispatcher_old.hpp"
#include "assembly/list_items.hpp"
#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/fractal.hpp"
#include "scene.hpp"

namespace {

using assembly_tests::ExpectVec;
using Brelum::Dispatcher;
using engine::BoxCollider;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;

// A dispatcher on a container cell with a box, and elements as its children.
struct Row {
    Node* container;
    Dispatcher* dispatcher;
    std::vector<BoxCollider*> elements;
};

// The dispatcher gathers a child by the visible flag of its Brelum::fractal and places it by its
// box, so an element needs both. The box is returned because the tests measure its world bounds;
// the node stays reachable through it.
BoxCollider* Element(Node* parent, const std::string& name, Vector3 localPosition, Vector3 size, bool visible = true) {
    Node* n = Node::Create(name, parent);
    n->transform()->setLocalPosition(localPosition);
    auto* f = n->AddComponent<Brelum::fractal>();
    f->visible = visible;
    auto* b = n->AddComponent<BoxCollider>();
    b->setSize(size);
    return b;
}

// The elements start bunched together, 0.3 apart at local y 4, so a placed element can be told
// from an untouched one. Nothing is laid out here: the caller changes the dispatcher's settings
// first and then triggers it.
Row MakeRow(Vector3 centre, Vector3 containerSize, int count, Vector3 elementSize, float degrees = 0) {
    Row row;
    row.container = Node::Create("Container");
    row.container->transform()->setPosition(centre);
    // The turn is about z, so it moves the row's direction within the xy plane and leaves depth
    // alone: an element at local z 0.5 in a container at z 3 is at 3.5 whatever the angle.
    if (degrees != 0) row.container->transform()->setRotation(Quaternion::AngleAxis(degrees, {0, 0, 1}));
    row.container->AddComponent<Brelum::fractal>();
    row.container->AddComponent<BoxCollider>()->setSize(containerSize);
    row.dispatcher = row.container->AddComponent<Dispatcher>();
    for (int i = 0; i < count; ++i)
        row.elements.push_back(
            Element(row.container, "E" + std::to_string(i), Vector3(0.3f * static_cast<float>(i), 4, 0.5f), elementSize));
    return row;
}

struct RowCase {
    const char* what;
    Dispatcher::Direction direction;
    Dispatcher::Alignement alignement;
    // The distance between neighbouring centres, as long as that keeps the boxes from overlapping.
    // A justified row takes its spacing from the container instead.
    float offset;
    Vector3 containerSize;
    float degrees;
    std::vector<Vector3> centres;  // of the element boxes, from the container's centre
};

class DispatcherTable : public ::testing::TestWithParam<RowCase> {
protected:
    // googletest builds a new fixture for each table entry, so no nodes carry over from one case
    // to the next.
    engine::Engine eng;
};

TEST_P(DispatcherTable, PlacesTheElementCentres) {
    const RowCase& c = GetParam();
    // Away from the origin, so a layout that mixed up local and world coordinates would miss the
    // expected centres.
    const Vector3 centre(100, 50, 3);
    Row row = MakeRow(centre, c.containerSize, 3, {2, 1, 1}, c.degrees);
    row.dispatcher->direction = c.direction;
    row.dispatcher->alignement = c.alignement;
    row.dispatcher->offset = c.offset;
    row.dispatcher->Trig();
    ASSERT_EQ(row.dispatcher->gathered().size(), 3u);
    for (size_t i = 0; i < c.centres.size(); ++i) {
        SCOPED_TRACE(std::string(c.what) + ", element " + std::to_string(i));
        Vector3 got = row.elements[i]->bounds().center - centre;
        // The z difference is replaced by 0 because the elements sit 0.5 from the container in
        // depth; that is checked on its own below.
        ExpectVec({got.x, got.y, 0}, c.centres[i]);
        // Depth is kept: the elements stay where they were in z.
        EXPECT_NEAR(row.elements[i]->transform()->position().z, centre.z + 0.5f, 1e-4f);
    }
}

using D = Dispatcher::Direction;
using A = Dispatcher::Alignement;
// Elements are 2 wide, so in a 12 wide container the outer centres can lie at -5 and 5. Justified
// splits those 10 units into two steps of 5, whatever the offset. Top-left starts at -5 and
// bottom-right ends at 5, both stepping 3. Centred starts at minus the offset times half the
// number of gaps, then steps by the larger of offset and touching width: offset 10 gives -10, 0,
// 10, while offset 1 starts at -1 and steps by 2 to reach 3. A negative offset starts at the
// centre.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DispatcherTable,
    ::testing::Values(
        RowCase{"justified, 12 wide", D::Horizontal, A::Justified, 10, {12, 2, 1}, 0, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}},
        RowCase{"centred, offset 10", D::Horizontal, A::Centered, 10, {12, 2, 1}, 0, {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}}},
        RowCase{"centred, offset 1: touching", D::Horizontal, A::Centered, 1, {12, 2, 1}, 0, {{-1, 0, 0}, {1, 0, 0}, {3, 0, 0}}},
        RowCase{"centred, negative offset", D::Horizontal, A::Centered, -4, {12, 2, 1}, 0, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}},
        RowCase{"top-left, offset 3", D::Horizontal, A::TopLeft, 3, {12, 2, 1}, 0, {{-5, 0, 0}, {-2, 0, 0}, {1, 0, 0}}},
        RowCase{"bottom-right, offset 3", D::Horizontal, A::BottomRight, 3, {12, 2, 1}, 0, {{-1, 0, 0}, {2, 0, 0}, {5, 0, 0}}},
        // Taller than its elements: free length 0, so the column starts at the centre and goes down, touching.
        RowCase{"vertical justified, tall container", D::Vertical, A::Justified, 0, {2, 12, 1}, 0, {{0, 0, 0}, {0, -1, 0}, {0, -2, 0}}},
        // Turned a quarter turn, a row runs along +y and a column along +x; the rounding the
        // turn leaves on the other axis (about -1e-7) must not turn the "larger of touching
        // and offset" rule into "smaller".
        RowCase{"horizontal, turned 90 degrees", D::Horizontal, A::Centered, 10, {12, 2, 1}, 90, {{0, -10, 0}, {0, 0, 0}, {0, 10, 0}}},
        RowCase{"vertical, turned 450 degrees", D::Vertical, A::Centered, 10, {2, 12, 1}, 450, {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}}},
        RowCase{"vertical, turned 90 degrees", D::Vertical, A::Centered, 10, {2, 12, 1}, 90, {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}}}));

TEST(Dispatcher, TransparentAndInactiveElementsKeepTheirPlaceAndTakeNone) {
    engine::Engine eng;
    Row row = MakeRow({0, 0, 0}, {12, 2, 1}, 4, {2, 1, 1});
    row.dispatcher->alignement = A::Centered;
    row.dispatcher->offset = 10;
    row.elements[1]->node()->GetComponent<Brelum::fractal>()->transparent = true;
    row.elements[3]->node()->SetActive(false);
    // Saved before the layout runs, because the skipped elements are compared with where they
    // stood.
    const Vector3 kept1 = row.elements[1]->transform()->position();
    const Vector3 kept3 = row.elements[3]->transform()->position();
    row.dispatcher->Trig();
    // Two placed: centred about the container, 10 apart.
    EXPECT_NEAR(row.elements[0]->bounds().center.x, -5, 1e-4f);
    // Four counted places would be -15, -5, 5 and 15, which also leaves this element at 5. It is
    // the first element's -5 that shows the skipped ones took no place.
    EXPECT_NEAR(row.elements[2]->bounds().center.x, 5, 1e-4f);
    ExpectVec(row.elements[1]->transform()->position(), kept1);
    ExpectVec(row.elements[3]->transform()->position(), kept3);
}

TEST(Dispatcher, ElementsComeFromTheListOrFromVisibleChildren) {
    engine::Engine eng;
    Row row = MakeRow({0, 0, 0}, {12, 2, 1}, 2, {2, 1, 1});
    // A child that is not visible gives no element; a visible child's box may sit on a descendant.
    Element(row.container, "Hidden", {0, 0, 0}, {2, 1, 1}, false);
    // The holder is visible but has no box of its own, so the search has to go below it to find
    // one.
    Node* holder = Node::Create("Holder", row.container);
    holder->AddComponent<Brelum::fractal>()->visible = true;
    BoxCollider* deep = Element(holder, "Deep", {0, 0, 0}, {2, 1, 1});
    Dispatcher::Colliders found = row.dispatcher->GetElements();
    // Two elements from MakeRow plus the deep one, in child order; the hidden child adds nothing.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].get(), deep);

    // An explicit list with one present entry is used as it is, missing entries included.
    Node* gone = Node::Create("Gone");
    BoxCollider* goneBox = gone->AddComponent<BoxCollider>();
    // The reference is taken while the box still exists. Destroying its node afterwards makes the
    // entry a missing one that still fills its slot, so the list keeps its size of 2.
    row.dispatcher->elements = {engine::Ref<BoxCollider>(goneBox), engine::Ref<BoxCollider>(row.elements[1])};
    engine::Object::DestroyImmediate(gone);
    found = row.dispatcher->GetElements();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].get(), row.elements[1]);
    row.dispatcher->alignement = A::Centered;
    row.dispatcher->Trig();  // the missing entry is skipped: the one element sits at the centre
    // This element started at x 0.3, so 0 shows that it was really placed.
    EXPECT_NEAR(row.elements[1]->bounds().center.x, 0, 1e-4f);
}

TEST(Dispatcher, WithoutBoxOrRendererLaysOutAroundItsPositionAndMovesDepthOnlyWhenAsked) {
    engine::Engine eng;
    Node* cell = Node::Create("Bare");
    cell->AddComponent<Brelum::fractal>();
    cell->transform()->setPosition({7, 1, 2});
    auto* d = cell->AddComponent<Dispatcher>();
    BoxCollider* e0 = Element(cell, "a", {0, 3, 5}, {2, 1, 1});
    BoxCollider* e1 = Element(cell, "b", {0, 3, 5}, {2, 1, 1});
    d->alignement = A::Justified;  // zero container: free length 0
    d->z_pos = true;
    // Both elements start at world (7, 4, 7). With no free length the first goes to the cell's own
    // x of 7 and the second touches it, one width of 2 further on. With z_pos set, depth also
    // moves, from 7 to the cell's 2.
    d->SetPosition(0.0f);
    ExpectVec(e0->bounds().center, {7 - 0, 1, 2});
    ExpectVec(e1->bounds().center, {9, 1, 2});
}

TEST(Dispatcher, SetScaleGivesEveryPresentElementTheRealSize) {
    engine::Engine eng;
    Node* camCell = Node::Create("Camera");
    camCell->transform()->setPosition({0, 0, -10});
    auto* cam = camCell->AddComponent<engine::Camera>();
    cam->orthographic = true;
    // Set before SetScale and ScaleIRL are used, since real sizes are measured through the main
    // camera.
    Brelum::SwitchCamera::main = cam;
    Row row = MakeRow({0, 0, 0}, {12, 2, 1}, 2, {2, 1, 1});
    row.elements[1]->node()->GetComponent<Brelum::fractal>()->transparent = true;  // scaled all the same
    row.dispatcher->SetScale(50.0f);
    EXPECT_EQ(row.dispatcher->scale, 50.0f);
    for (BoxCollider* e : row.elements) {
        Vector3 irl = Brelum::Dodovav::ScaleIRL(e);
        // The larger side gets the requested size: a 2 by 1 element becomes about 50 by 25.
        EXPECT_NEAR(std::max(irl.x, irl.y), 50, 0.05f) << engine::ToString(irl);
        // Proportions kept: twice as wide as high.
        EXPECT_NEAR(irl.x / irl.y, 2, 1e-3f);
    }
    Dispatcher::SetScale({}, 10);  // nothing to do
    // The pointer is static and its camera belongs to this test's engine, so it must not outlive
    // the test. The checks above are EXPECTs, which do not return early, so this line is reached
    // even when one fails.
    Brelum::SwitchCamera::ResetStatics();
}

TEST(Dispatcher, LaysOutWhenItsRendererBecomesVisible) {
    engine::Engine eng;
    Node* camCell = Node::Create("Camera");
    camCell->transform()->setPosition({0, 0, -10});
    auto* cam = camCell->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 20;
    Row row = MakeRow({0, 0, 0}, {12, 2, 1}, 3, {2, 1, 1});
    // Made inactive before the renderer is added, so the first step passes without the renderer
    // becoming visible.
    row.container->SetActive(false);
    row.container->AddComponent<engine::MeshRenderer>();
    eng.Step();
    EXPECT_NEAR(row.elements[2]->bounds().center.y, 4, 1e-4f);  // not laid out yet
    row.container->SetActive(true);
    // No Trig is called: the step itself brings the layout about. The alignement is left at its
    // default, which gives the justified places -5, 0 and 5.
    eng.Step();
    EXPECT_NEAR(row.elements[0]->bounds().center.x, -5, 1e-4f);
    EXPECT_NEAR(row.elements[2]->bounds().center.x, 5, 1e-4f);
    EXPECT_NEAR(row.elements[2]->bounds().center.y, 0, 1e-4f);
}

TEST(Dispatcher, IsReachedByName) {
    engine::Engine eng;
    Row row = MakeRow({0, 0, 0}, {12, 2, 1}, 3, {2, 1, 1});
    const engine::TypeInfo* t = engine::Types::Find("Brelum.Dispatcher");
    ASSERT_NE(t, nullptr);
    // Writes the current value back, so the lookup by name is exercised in both directions without
    // changing the layout expected below.
    ASSERT_TRUE(engine::Types::Set(row.dispatcher, "alignement", engine::Types::Get(row.dispatcher, "alignement")));
    std::string error;
    t->method("OnInspectorChange")->invoke(engine::Instance::Of(row.dispatcher), {}, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NEAR(row.elements[0]->bounds().center.x, -5, 1e-4f);
}

// ---------------- grids and circles ----------------

std::vector<Node*> Children(Node* parent, int count) {
    std::vector<Node*> out;
    for (int i = 0; i < count; ++i) out.push_back(Node::Create("c" + std::to_string(i), parent));
    return out;
}

TEST(Organizer, SevenChildrenInColumnsOfThree) {
    engine::Engine eng;
    Node* root = Node::Create("Grid");
    root->transform()->setPosition({10, 20, 0});
    std::vector<Node*> kids = Children(root, 7);
    auto* o = Node::Create("Org")->AddComponent<Brelum::Organizer>();
    o->cell = root;
    o->size = 0.5f;  // pitch 1
    o->Ncol = 3;
    o->Trig();
    // The pitch is twice the size. Children fill a column upwards before the next one starts:
    // index 5 is in column 5 / 3 = 1 at row 5 % 3 = 2, and index 6 opens column 2. The root's own
    // position does not show, as these are local.
    const float xs[] = {0, 0, 0, 1, 1, 1, 2}, ys[] = {0, 1, 2, 0, 1, 2, 0};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(kids[static_cast<size_t>(i)]->transform()->localPosition(), {xs[i], ys[i], 0});
    }
    // Six children: two full columns of three.
    Node* six = Node::Create("Six");
    std::vector<Node*> sixKids = Children(six, 6);
    o->cell = six;
    o->Trig();
    // The last of six closes the second column; an exact multiple of Ncol must not push it into a
    // third.
    ExpectVec(sixKids[5]->transform()->localPosition(), {1, 2, 0});
}

TEST(Organizer, NoColumnCountPutsEveryChildInOneColumn) {
    engine::Engine eng;
    engine::LogCapture log;
    Node* root = Node::Create("Grid");
    std::vector<Node*> kids = Children(root, 4);
    auto* o = Node::Create("Org")->AddComponent<Brelum::Organizer>();
    o->cell = root;
    o->size = 1;
    o->Ncol = 0;
    o->debug = true;
    o->Trig();
    // With no column count x stays 0 and y grows by the pitch of 2.
    for (int i = 0; i < 4; ++i) ExpectVec(kids[static_cast<size_t>(i)]->transform()->localPosition(), {0, 2.0f * i, 0});
    EXPECT_NE(log.text().find("Dispatching"), std::string::npos);

    // The grid itself with a column length of 0: row 0, column k - 1.
    Brelum::DispatcherOld grid;
    Node* other = Node::Create("Other");
    grid.root = other;
    grid.Items = {Node::Create("p"), Node::Create("q"), Node::Create("r")};
    grid.Ncol = 0;
    grid.size = 1;
    grid.offset = {0, 0, 3};
    grid.Matrix();
    EXPECT_EQ(grid.Items[2]->parent(), other);
    // The third item is two pitches of 2 up, and the offset's z of 3 is added to its local
    // position.
    ExpectVec(grid.Items[2]->transform()->localPosition(), {0, 4, 3});
    o->cell = nullptr;
    o->Trig();  // no cell: nothing
}

TEST(DispatcherOldGrid, KeepsLocalValuesAndSkipsMissingItemsAndNeedsARoot) {
    engine::Engine eng;
    Node* root = Node::Create("Root");
    root->transform()->setPosition({5, 5, 5});
    root->transform()->setLocalScale({2, 2, 2});
    Node* a = Node::Create("a");
    a->transform()->setLocalScale({3, 3, 3});
    Node* gone = Node::Create("gone");
    Node* b = Node::Create("b");
    Brelum::DispatcherOld grid;
    grid.Items = {a, gone, b};
    // Destroyed after it was put in Items, so the grid meets a missing entry between two present
    // ones.
    engine::Object::DestroyImmediate(gone);
    grid.size = 1;
    grid.Ncol = 2;
    grid.Matrix();  // no root: nothing moves
    EXPECT_EQ(a->parent(), nullptr);
    grid.root = root;
    grid.Matrix();
    EXPECT_EQ(a->parent(), root);
    // Parenting keeps the local scale as it was; keeping the world scale under a root scaled by 2
    // would give 1.5.
    ExpectVec(a->transform()->localScale(), {3, 3, 3});
    ExpectVec(a->transform()->localPosition(), {0, 0, 0});
    // The missing item still uses up its place. If it did not count, this one would be second, at
    // (0, 2, 0).
    ExpectVec(b->transform()->localPosition(), {2, 0, 0});  // item 3 of columns of 2
}

TEST(DispatcherOldCircle, OneItemAtSizeAndFourOnTheUnitCircle) {
    engine::Engine eng;
    Node* root = Node::Create("Root");
    root->transform()->setPosition({1, 2, 0});
    Brelum::DispatcherOld one;
    one.root = root;
    one.size = 3;
    one.Items = {Node::Create("only")};
    one.Circular();
    // Items are spread over a full turn and the last one ends it. A single item is therefore at
    // 360 degrees, on the +x side: 1 + 3 = 4.
    ExpectVec(one.Items[0]->transform()->position(), {4, 2, 0});

    Brelum::DispatcherOld four;
    four.root = root;
    four.size = 1;
    for (int i = 0; i < 4; ++i) four.Items.push_back(Node::Create("i"));
    four.offset = {0, 0, 1};
    four.Circular();
    ExpectVec(four.Items[0]->transform()->position(), {1, 3, 1});  // a quarter turn
    ExpectVec(four.Items[1]->transform()->position(), {0, 2, 1});
    ExpectVec(four.Items[3]->transform()->position(), {2, 2, 1});  // the last one on the +x axis
    // This overload works from the centre it is given: the second of four is half a turn round,
    // and neither the root's position nor the offset is added.
    ExpectVec(four.Circular(Vector3(0, 0, 0), 4, 2), {-1, 0, 0});

    Brelum::DispatcherOld rootless;
    rootless.size = 1;
    rootless.Items = {Node::Create("stays")};
    rootless.Items[0]->transform()->setPosition({9, 9, 9});
    // Without a root the call leaves the items where they are.
    rootless.Circular();
    ExpectVec(rootless.Items[0]->transform()->position(), {9, 9, 9});
}

// ---------------- list items ----------------

struct List {
    Node* container;
    std::vector<Node*> items;
};

// Items 0.8 wide (and high), their centres 1 apart along -y.
List MakeList(int count) {
    List l;
    l.container = Node::Create("List");
    for (int i = 0; i < count; ++i) {
        Node* n = Node::Create("item" + std::to_string(i), l.container);
        n->transform()->setPosition({0, -1.0f * static_cast<float>(i), 0});
        // Boxes of 0.8 at a spacing of 1 leave gaps of 0.2, so no two neighbours overlap at the
        // start.
        n->AddComponent<BoxCollider>()->setSize({0.8f, 0.8f, 0.8f});
        l.items.push_back(n);
    }
    return l;
}

Brelum::ListItems* Remover(List& l, Node* cell, Vector3 offset) {
    auto* r = Node::Create("Remover")->AddComponent<Brelum::ListItems>();
    r->items = l.container->transform();
    r->Cell = cell;
    r->Offset = offset;
    return r;
}

float Y(Node* n) { return n->transform()->position().y; }

TEST(ListItems, RemovingTheFirstItemMovesTheSecondIntoItsPlaceAndSlidesTheRest) {
    engine::Engine eng;
    List l = MakeList(3);
    Brelum::ListItems* r = Remover(l, l.items[0], {0, 0.25f, 0});
    r->list();
    // Removal is deferred: the item is only marked here and leaves the container during the next
    // step.
    EXPECT_TRUE(l.items[0]->pendingDestroy());
    EXPECT_NEAR(Y(l.items[1]), 0, 1e-5f);
    // The third item slid up in steps of 0.25 until one more step would overlap:
    // from -2 its top (-1.6) meets the second's bottom (-0.4) at the fifth step; it ends one step short.
    EXPECT_NEAR(Y(l.items[2]), -1.0f, 1e-4f);
    eng.Step();
    EXPECT_EQ(l.container->childCount(), 2);

    // A second pass with a new first item only slides: the first-item rule has run.
    Node* added = Node::Create("item3", l.container);
    added->transform()->setPosition({0, -4, 0});
    added->AddComponent<BoxCollider>()->setSize({0.8f, 0.8f, 0.8f});
    r->Cell = l.items[1];
    const float thirdBefore = Y(l.items[2]);
    // Run on the same component as the first pass, since this checks what that pass left behind.
    // The new item climbs from -4 in steps of 0.25: at -2 its top (-1.6) is still below the
    // third's bottom (-1.4), and at -1.75 it would overlap.
    r->list();
    EXPECT_NEAR(Y(l.items[2]), thirdBefore, 1e-5f);  // nothing before it any more: it stays
    EXPECT_NEAR(Y(added), -2.0f, 1e-4f);              // slid towards the third
}

TEST(ListItems, RemovingAMiddleItemSlidesTheNextTowardsTheOneBefore) {
    engine::Engine eng;
    List l = MakeList(3);
    Remover(l, l.items[1], {0, 0.35f, 0})->list();
    EXPECT_NEAR(Y(l.items[0]), 0, 1e-5f);
    // From -2 in steps of 0.35: at -0.95 its top (-0.55) has not met the first's bottom (-0.4); at -0.6 it has.
    EXPECT_NEAR(Y(l.items[2]), -0.95f, 1e-4f);
}

TEST(ListItems, ASlideThatNeverMeetsItsPredecessorEndsAndPutsTheItemBack) {
    engine::Engine eng;
    // No movement at all, movement away from the predecessor, and a sideways jump of 5 that
    // carries the item past it without touching.
    for (Vector3 offset : {Vector3(0, 0, 0), Vector3(0, -0.35f, 0), Vector3(5, 0.35f, 0)}) {
        SCOPED_TRACE(engine::ToString(offset));
        List l = MakeList(3);
        Remover(l, l.items[1], offset)->list();  // would loop for ever without its bound
        EXPECT_NEAR(Y(l.items[2]), -2, 1e-5f);
        // Matters for the sideways offset: x has to be restored as well as y.
        EXPECT_NEAR(l.items[2]->transform()->position().x, 0, 1e-5f);
    }
}

TEST(ListItems, AnItemWithoutColliderIsSkipped) {
    engine::Engine eng;
    List l = MakeList(4);
    engine::Object::DestroyImmediate(l.items[2]->GetComponent<BoxCollider>());
    Remover(l, l.items[1], {0, 0.35f, 0})->list();
    EXPECT_NEAR(Y(l.items[2]), -2, 1e-5f);    // left where it is
    // From -3 in steps of 0.35 it passes the skipped item and stops at -0.9, where its top (-0.5)
    // is under the first's bottom (-0.4). One more step, to -0.55, would overlap.
    EXPECT_NEAR(Y(l.items[3]), -0.9f, 1e-4f);  // slid towards the first, the last item with a collider
    auto* none = Node::Create("NoList")->AddComponent<Brelum::ListItems>();
    none->list();  // no container: nothing
}

TEST(ListMove, ReportsTheItemTheObjectLiesAcrossWithItsPredecessor) {
    engine::Engine eng;
    engine::LogCapture log;
    List l = MakeList(4);
    Node* o = Node::Create("Dragged");
    o->transform()->setPosition({0, -1.5f, 0});  // across the second and third items
    o->AddComponent<BoxCollider>()->setSize({0.8f, 0.8f, 0.8f});
    auto* m = Node::Create("Mover")->AddComponent<Brelum::ListMove>();
    m->items = l.container->transform();
    m->o = o->transform();
    m->listM();
    const std::string text = log.text();
    // The dragged box spans -1.9 to -1.1 and so overlaps item1 (-1.4 to -0.6) and item2 (-2.4 to
    // -1.6). Only item2 also has its predecessor overlapped; item1's predecessor ends at -0.4.
    EXPECT_NE(text.find("yes = item2"), std::string::npos) << text;
    // First and last match coincide, so the line is logged once. The check above rules out the
    // case where both are npos.
    EXPECT_EQ(text.find("yes = item2"), text.rfind("yes = item2"));
    EXPECT_EQ(text.find("yes = item1"), std::string::npos) << text;
    EXPECT_EQ(text.find("yes = item3"), std::string::npos) << text;
    // Reporting must not move the dragged object.
    ExpectVec(o->transform()->position(), {0, -1.5f, 0});
}

}  // namespace
