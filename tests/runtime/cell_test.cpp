// Cell and world lookups: real cells behind transmitters, inside and outside
// cells of collapsed and expanded pairs, bounded component searches, the
// scene roots and the World cell, and objects carrying another type.
#include "support.hpp"

#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "recognisers/conf.hpp"
#include "runtime/cell.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/transmitter.hpp"

using namespace Brelum;
using engine::Node;

namespace {

struct Probe : engine::Component {};

struct CellTest : rt::RuntimeTest {
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        fractal::_systemicLevel = 0;
        Identity::guids().clear();
    }
};

// A pair under `parent`: outside A, inside I below it.
struct Pair {
    fractal *A, *I;
};
Pair makePair(Node* parent) {
    Node* a = Node::Create("A", parent);
    auto* fa = a->AddComponent<fractal>();
    Node* i = Node::Create("I", a);
    auto* fi = i->AddComponent<fractal>();
    fa->SetInside(fi);
    return {fa, fi};
}

}  // namespace

TEST_F(CellTest, GetCellOfObjects) {
    Node* n = Node::Create("n");
    auto* p = n->AddComponent<Probe>();
    EXPECT_EQ(Cell::GetCell(n), n);
    EXPECT_EQ(Cell::GetCell(p), n);
    EXPECT_EQ(Cell::GetCell(nullptr), nullptr);
    engine::Object::DestroyImmediate(p);
    EXPECT_EQ(Cell::GetCell(p), nullptr);  // a destroyed component has no cell
}

TEST_F(CellTest, CellWithoutFractal) {
    Node* n = Node::Create("n");
    EXPECT_EQ(Cell::Outside(n), n);
    EXPECT_EQ(Cell::Inside(n), nullptr);
    EXPECT_EQ(Cell::GetSystemicOrder(n), -1);
    EXPECT_EQ(Cell::GetTransform(n), n);
    EXPECT_FALSE(Cell::IsModel(n));
    EXPECT_EQ(Cell::GetRealCell(n), n);
    EXPECT_EQ(Cell::GetRealCellNoInside(n), n);
}

TEST_F(CellTest, LookupsInsideAndOutsideAPair) {
    Node* world = Node::Create("root");
    world->AddComponent<fractal>();
    Pair p = makePair(world);
    Node* A = p.A->node();
    Node* I = p.I->node();
    Node* content = Node::Create("content", I);
    content->AddComponent<fractal>()->systemicOrder = 4;
    auto* probe = content->AddComponent<Probe>();

    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        if (expanded) p.A->Expand();
        EXPECT_EQ(p.A->IsExpanded(), expanded);
        EXPECT_EQ(Cell::Outside(A), A);
        EXPECT_EQ(Cell::Outside(I), A);
        EXPECT_EQ(Cell::Inside(A), I);
        EXPECT_EQ(Cell::Inside(I), I);
        EXPECT_EQ(Cell::GetSystemicOrder(probe), 4);
        // The placement node of the inside is its outside.
        EXPECT_EQ(Cell::GetTransform(I), A);
        EXPECT_EQ(Cell::GetTransform(p.I), A);
        EXPECT_TRUE(Cell::IsComponentOfRef(p.I, A));
        // Cells below an expanded outside see an expanded ancestor.
        // Expanded, the outside lies below its inside, which reports the pair expanded.
        EXPECT_EQ(Cell::HasNoParentExpanded(p.A), !expanded);
        EXPECT_EQ(Cell::HasNoParentExpanded(content->GetComponent<fractal>()), !expanded);
        // Collapsed, the inside's fractal is the outside's own: no first-level fractal.
        // Expanded, the outside below the inside is a first-level part of it.
        auto first = Cell::GetFirstLevelComponents<fractal>(expanded ? I : A);
        if (expanded)
            EXPECT_EQ(first, (std::vector<fractal*>{content->GetComponent<fractal>(), p.A}));
        else
            EXPECT_TRUE(first.empty());
    }
}

TEST_F(CellTest, RealCellBehindATransmitter) {
    Node* target = Node::Create("target");
    Node* ref = Node::Create("ref");
    auto* t = ref->AddComponent<Transmitter>();
    t->Cell = engine::Ref<engine::Object>(target);
    EXPECT_EQ(Cell::GetRealCell(ref), target);
    EXPECT_EQ(Cell::GetRealCellNoInside(ref), target);

    // An inside cell that carries a transmitter is its own real cell.
    Pair p = makePair(nullptr);
    auto* ti = p.I->node()->AddComponent<Transmitter>();
    ti->Cell = engine::Ref<engine::Object>(target);
    EXPECT_EQ(Cell::GetRealCell(p.I->node()), target);
    EXPECT_EQ(Cell::GetRealCellNoInside(p.I->node()), p.I->node());

    auto* rc = Node::Create("rc")->AddComponent<Varevor::RealCell>();
    rc->cell = ref;
    rc->Trig();
    EXPECT_EQ(rc->cell.get(), target);
}

TEST_F(CellTest, BoundedSearches) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b", a);   // first child
    Node* bb = Node::Create("bb", b);  // grandchild under the first child
    Node* c = Node::Create("c", a);   // second child
    a->AddComponent<Probe>();
    auto* pbb = bb->AddComponent<Probe>();
    auto* pc = c->AddComponent<Probe>();

    EXPECT_EQ(Cell::GetComponentInChildren<Probe>(a, 1), pc);   // own one ignored, grandchild too deep
    EXPECT_EQ(Cell::GetComponentInChildren<Probe>(a, 2), pbb);  // engine order: b's subtree first
    EXPECT_EQ(Cell::GetComponentInChildren1<Probe>(a), pc);     // direct children first
    EXPECT_EQ(Cell::GetComponentsInChildren<Probe>(a, 1, false).size(), 1u);
    EXPECT_EQ(Cell::GetComponentsInChildren<Probe>(a, 2, false).size(), 2u);
    c->SetActive(false);
    EXPECT_EQ(Cell::GetComponentsInChildren<Probe>(a, 2, false).size(), 1u);
    EXPECT_EQ(Cell::GetComponentsInChildren<Probe>(a, 2, true).size(), 2u);
    EXPECT_EQ(Cell::FindCellsIn(a, false).size(), 3u);
    EXPECT_EQ(Cell::FindCellsIn(a, true).size(), 4u);
    EXPECT_EQ(Cell::FindCellsIn(std::vector<Node*>{a, b}, true).size(), 6u);  // b listed twice
    EXPECT_EQ(Cell::FindObjectsOfTypeIn<Probe>({b, c}, true).size(), 2u);
}

TEST_F(CellTest, OnlyAncesters) {
    Node* parent = Node::Create("p");
    Node* child = Node::Create("c", parent);
    Node* other = Node::Create("o");
    auto* pp = parent->AddComponent<Probe>();
    auto* pc = child->AddComponent<Probe>();
    auto* po = other->AddComponent<Probe>();
    auto* po2 = other->AddComponent<Probe>();
    EXPECT_EQ(Cell::GetOnlyAncesters<Probe>({pc, pp}), (std::vector<Probe*>{pp}));
    EXPECT_TRUE(Cell::GetOnlyAncesters<Probe>({po, po2}).empty());
}

TEST_F(CellTest, ActiveComponentInParent) {
    Node* top = Node::Create("top");
    Node* mid = Node::Create("mid", top);
    Node* low = Node::Create("low", mid);
    auto* bTop = top->AddComponent<engine::BoxCollider>();
    auto* bMid = mid->AddComponent<engine::BoxCollider>();
    bMid->setEnabled(false);  // a disabled collider is not accepted
    EXPECT_EQ(Cell::GetActiveComponentInParent<engine::BoxCollider>(low, true), bTop);
    EXPECT_TRUE(log.has("ActiveComponent "));
}

TEST_F(CellTest, RootsAndWorld) {
    EXPECT_EQ(World::GetRoot(), nullptr);
    EXPECT_EQ(World::GetWorld(), nullptr);
    Node* r = Node::Create("root");
    Node* deep = Node::Create("holder", r);
    Node::Create("World", deep);  // not a direct child
    Node::Create("world", r);     // wrong case
    EXPECT_EQ(World::GetWorld(deep), nullptr);
    Node* w = Node::Create("World", r);
    Node* r2 = Node::Create("second");
    EXPECT_EQ(World::GetRoots(), (std::vector<Node*>{r, r2}));
    EXPECT_EQ(World::GetRoot(), r);
    EXPECT_EQ(World::GetWorld(deep), w);
    EXPECT_EQ(World::GetWorld(deep->AddComponent<Probe>()), w);
    EXPECT_EQ(World::GetWorld(), w);
    EXPECT_EQ(World::GetWorld(r2), nullptr);
    EXPECT_FALSE(World::IsInWorld(w));
}

TEST_F(CellTest, SearchByIdentity) {
    Node* a = Node::Create("a");
    auto* id = a->AddComponent<Identity>();
    Node* below = Node::Create("below", a);
    auto* p = below->AddComponent<Probe>();
    EXPECT_EQ(Cell::SearchComponentByIdentity<Probe>(id->guid), p);
    EXPECT_EQ(Cell::SearchComponentByIdentity<Probe>("nope"), nullptr);
}

TEST_F(CellTest, MissingReference) {
    Node* n = Node::Create("n");
    EXPECT_FALSE(Cell::IsMissingReference(n));
    EXPECT_FALSE(Cell::IsMissingReference(nullptr));
    engine::Object::DestroyImmediate(n);
    EXPECT_TRUE(Cell::IsMissingReference(n));
}

namespace {
// A recogniser and a stand-in registry that recognises cells by name.
struct Shape : Analytics::Recogniser {};
struct ByName : Analytics::Conf::Backend {
    std::shared_ptr<Analytics::Recogniser> Get(Node* cell, std::type_index t) override {
        if (t != typeid(Shape) || cell->name().rfind("shape", 0) != 0) return nullptr;
        auto r = std::make_shared<Shape>();
        r->cell = cell;
        return r;
    }
};
}  // namespace

TEST_F(CellTest, PatternSearchesIncludeInactiveCells) {
    ByName registry;
    Analytics::Conf::backend = &registry;
    Node* top = Node::Create("top");
    Node* s1 = Node::Create("shape1", top);
    Node::Create("plain", top);
    Node* s2 = Node::Create("shape2", top);
    s2->SetActive(false);
    auto all = Cell::GetPatternsInChildren<Shape>(top);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->cell.get(), s2);
    EXPECT_EQ(Cell::GetPatternInChildren<Shape>(top)->cell.get(), s1);
    Analytics::Conf::backend = nullptr;
    EXPECT_EQ(Cell::GetPatternInChildren<Shape>(top), nullptr);
}

namespace {
// A record type carried in a field named after it.
struct Record : engine::Component {
    int n = 0;
};
struct Carrier : engine::Component {
    engine::Ref<::Record> Record;
};
// The field has the name but is declared as a base of the type.
struct BaseCarrier : engine::Component {
    engine::Ref<engine::Component> Record;
};
struct Shown : engine::Component {
    int _size = 4;
    int size_ = 0;
    int getSize() const { return size_; }
    void setSize(int v) { size_ = v; }
};
}  // namespace

ENGINE_TYPE(Record, engine::Component) { r.field("n", &Record::n); }
ENGINE_TYPE(Carrier, engine::Component) { r.field("Record", &Carrier::Record); }
ENGINE_TYPE(BaseCarrier, engine::Component) { r.field("Record", &BaseCarrier::Record); }
ENGINE_TYPE(Shown, engine::Component) { r.field("_size", &Shown::_size).property("size", &Shown::getSize, &Shown::setSize); }

TEST_F(CellTest, MultipleInheritance) {
    using MI = Varevor::MultipleInheritance<Record>;
    Node* n = Node::Create("n");
    auto* rec = n->AddComponent<Record>();
    auto* car = n->AddComponent<Carrier>();
    EXPECT_EQ(MI::AsA(engine::Value(rec)).asObject(), rec);
    EXPECT_TRUE(MI::AsA(engine::Value(car)).isNull());  // field empty
    EXPECT_FALSE(MI::IsA(engine::Value(car)));
    car->Record = rec;
    EXPECT_EQ(MI::AsA(engine::Value(car)).asObject(), rec);
    EXPECT_TRUE(MI::IsMultipleInhirited(engine::Value(car)));
    // A field declared as a base of the type does not count.
    auto* bc = n->AddComponent<BaseCarrier>();
    bc->Record = rec;
    EXPECT_TRUE(MI::AsA(engine::Value(bc)).isNull());

    auto* s = n->AddComponent<Shown>();
    Varevor::MultipleInheritance<Shown>::SetFromInspector(engine::Value(s));
    EXPECT_EQ(s->getSize(), 4);
}

TEST_F(CellTest, SearchBelowACellOfAHundredThousandLevels) {
    Node* top = Node::Create("top");
    Node* n = top;
    for (int i = 0; i < 100000; ++i) n = Node::Create("level", n);
    auto* deepest = n->AddComponent<Probe>();
    EXPECT_EQ(Cell::GetComponentInChildren1<Probe>(top), deepest);
    EXPECT_EQ(Cell::GetComponentsInChildren<Probe>(top, 100001, false).size(), 1u);
}
