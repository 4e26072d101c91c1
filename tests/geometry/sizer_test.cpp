#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/sizer.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "presentation/highlight.hpp"
#include "runtime/ability.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Sizer;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::Listened;
using Ref = Brelum::ColliderPosition::Ref;

namespace {

class SizerTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    // A 2 by 1 box collider centred at (1, 0, 0) on a cell at (3, 0, 0).
    Listened cell{"box"};
    engine::BoxCollider* box = nullptr;
    void SetUp() override {
        cell.cell->transform()->setPosition({3, 0, 0});
        box = cell.cell->AddComponent<engine::BoxCollider>();
        box->setSize({2, 1, 1});
        box->setCenter({1, 0, 0});
    }
    float Left() const { return box->bounds().min().x; }
};

}  // namespace

TEST_F(SizerTest, KeepsTheReferencePointAndNeverAccumulates) {
    Sizer sizer(cell.cell);
    EXPECT_EQ(sizer.col.get(), box);
    ExpectVec(sizer.cs0, {2, 1, 1});
    sizer.Resize({2, 1, 1}, true, false, false, Ref::Left);
    ExpectVec(box->size(), {4, 1, 1});
    ExpectVec(box->center(), {2, 0, 0});  // moved w/2 to the right, its left edge kept
    EXPECT_FLOAT_EQ(Left(), 3);
    EXPECT_EQ(cell.count("size"), 1);
    // The same factor again gives the same box; (1, 1, 1) gives the captured one back.
    sizer.Resize({2, 1, 1}, true, false, false, Ref::Left);
    ExpectVec(box->size(), {4, 1, 1});
    sizer.Resize({1, 1, 1}, true, true, true, Ref::Right);
    ExpectVec(box->size(), {2, 1, 1});
    ExpectVec(box->center(), {1, 0, 0});
    // A negative factor mirrors nothing.
    sizer.Resize({-3, 1, 1}, true, false, false, Ref::Left);
    ExpectVec(box->size(), {6, 1, 1});
}

TEST_F(SizerTest, AxesFollowFlagsAndReferencePoints) {
    Sizer sizer(cell.cell);
    // A clear flag keeps size and centre on its axis, whatever the factor there.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sizer.Resize({2, nan, std::numeric_limits<float>::infinity()}, true, false, false, Ref::Right);
    ExpectVec(box->size(), {4, 1, 1});
    ExpectVec(box->center(), {0, 0, 0});  // the right edge (x = 5) kept
    // A zero factor gives the floor size, the centre on the anchor.
    sizer.Resize({0, 1, 1}, true, false, false, Ref::Left);
    ExpectVec(box->size(), {0.001f, 1, 1});
    EXPECT_NEAR(box->center().x, 0, 1e-6f);  // on the left edge's local x
    // Top changes y only; TopLeft and Center change both; Center keeps the centre.
    sizer.Resize({1, 1, 1}, true, true, true, Ref::Center);
    sizer.Resize({3, 2, 1}, Ref::Top);
    ExpectVec(box->size(), {2, 2, 1});
    ExpectVec(box->center(), {1, -0.5f, 0});
    sizer.Resize({3, 2, 1}, Ref::TopLeft);
    ExpectVec(box->size(), {6, 2, 1});
    ExpectVec(box->center(), {3, -0.5f, 0});
    sizer.Resize({3, 2, 1}, Ref::Center);
    ExpectVec(box->size(), {6, 2, 1});
    ExpectVec(box->center(), {1, 0, 0});
}

TEST_F(SizerTest, ATurnedOffCentreBoxKeepsItsReferencePoint) {
    cell.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    cell.cell->transform()->setLocalScale({2, 1, 1});
    Vector3 left = Brelum::ColliderPosition::GetPosition(box, Ref::Left);
    Sizer sizer(cell.cell);
    sizer.Resize({3, 1, 1}, Ref::Left);
    ExpectVec(Brelum::ColliderPosition::GetPosition(box, Ref::Left), left);
    ExpectVec(box->size(), {6, 1, 1});
    // The other end went three times as far.
    ExpectVec(Brelum::ColliderPosition::GetPosition(box, Ref::Right) - left, {0, 12, 0});
}

TEST_F(SizerTest, ACellWithoutABoxIsReportedAndLeftAlone) {
    Node* bare = Node::Create("bare");
    Sizer sizer(bare);
    EXPECT_EQ(sizer.col.get(), nullptr);
    EXPECT_TRUE(log.contains("Sizer: bare has no box collider to resize")) << log.text();
    sizer.Resize({2, 2, 2}, Ref::Center);  // nothing, and no null access
    Sizer none(nullptr);
    none.Resize({2, 2, 2}, Ref::Center);
    // A collider destroyed after the capture: nothing either.
    Sizer gone(cell.cell);
    engine::Object::DestroyImmediate(box);
    gone.Resize({2, 1, 1}, Ref::Left);
}

TEST_F(SizerTest, VisualsFollowTheBoxDownToNestedBoxes) {
    engine::Texture2D* tex = engine::Texture2D::Create(100, 100);
    auto picture = [&](const char* name, Node* parent) {
        Node* n = Node::Create(name, parent);
        n->AddComponent<engine::SpriteRenderer>()->setSprite(engine::Sprite::Create(tex, {0, 0, 100, 100}));
        return n;
    };
    Node* frame = picture("frame", cell.cell);          // decoration: aligned
    Node* inner = picture("inner", frame);              // below a taken child: aligned too
    Node* nested = picture("nested", cell.cell);        // a box of its own: left alone
    nested->AddComponent<engine::BoxCollider>();
    Node* below = picture("below", nested);             // and not searched
    Node* marked = picture("marked", cell.cell);        // a box, but asks to be aligned
    marked->AddComponent<engine::BoxCollider>();
    Brelum::Varevor::Ability_::AddAbility(marked, "Filter Visual Alignement");
    Node* refused = picture("refused", cell.cell);      // no box, but refuses
    Brelum::Varevor::Ability_::AddAbility(refused, "Filter Not Visual Alignement");
    Node* highlight = Node::Create("highlight", cell.cell);
    auto* rounded = highlight->AddComponent<Brelum::CorneredRectangleMesh>();
    highlight->AddComponent<engine::SpriteRenderer>();  // the highlight comes first

    auto visuals = Sizer::GetVisualAlignementComponents(cell.cell);
    ASSERT_EQ(visuals.size(), 4u);
    EXPECT_EQ(visuals[0]->node(), frame);
    EXPECT_EQ(visuals[1]->node(), inner);
    EXPECT_EQ(visuals[2]->node(), marked);
    EXPECT_EQ(visuals[3], rounded);

    Sizer sizer(cell.cell);
    sizer.Resize({2, 1, 1}, Ref::Left);
    // The box: 4 by 1 centred at (5, 0, 0). Aligned pictures sit on it with its size.
    for (Node* n : {frame, inner, marked}) {
        SCOPED_TRACE(n->name());
        ExpectVec(n->transform()->position(), {5, 0, 0});
        ExpectVec(n->GetComponent<engine::SpriteRenderer>()->bounds().size, {4, 1, 0});
    }
    for (Node* n : {nested, below, refused}) ExpectVec(n->transform()->position(), {3, 0, 0});
}
