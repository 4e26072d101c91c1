// The template factory (one copy per table row, one row per frame), the
// resource browser (a picture cell per loaded sprite, in columns of 5) and the
// template path (a name from outside that must stay in the templates folder).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blocks/operators.hpp"
#include "persistence/template_factory.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"
#include "tests/persistence/support.hpp"

namespace {

using Brelum::Browser;
using Brelum::Factory;
using Brelum::LoadTemplate;
using engine::Node;

using Table = engine::List<engine::List<std::string>>;

struct FactoryTest : pt::PersistenceTest {
    Node* root = nullptr;
    Node* card = nullptr;
    Factory* factory = nullptr;

    void SetUp() override {
        PersistenceTest::SetUp();
        // The template: a card with three fields; the price field's cell runs
        // a PLUS block through its trigger, so a run of that trigger shows.
        card = Node::Create("Card");
        card->transform()->setLocalScale({2, 2, 1});
        Field("NameField", "Name");
        Node* price = Field("PriceField", "Price");
        auto* plus = price->AddComponent<Brelum::PLUS>();
        plus->x = "1";
        plus->y = "2";
        price->AddComponent<Brelum::Trigger>()->func.push_back(engine::Ref<Brelum::Function>(plus));
        Field("ColourField", "Colour");
        root = Node::Create("Root");
        root->transform()->setLocalScale({4, 4, 1});
        factory = Node::Create("Maker")->AddComponent<Factory>();
        factory->Template = card;
        factory->root = root;
        factory->debug = true;
    }
    Node* Field(const char* name, const std::string& text) {
        Node* n = Node::Create(name, card);
        n->AddComponent<engine::InputField>()->setText(text);
        return n;
    }
    std::vector<Node*> Produced() const {
        std::vector<Node*> out;
        for (Node* c : root->children())
            if (engine::IsAlive(c) && !c->pendingDestroy()) out.push_back(c);
        return out;
    }
    static std::string Text(Node* copy, int field) {
        return copy->GetChild(field)->GetComponent<engine::InputField>()->text();
    }
};

// Columns Name, Price, Name: the first "Name" wins; a field naming no column
// keeps its text; one copy per frame, each run through its triggers.
TEST_F(FactoryTest, ProducesOneRowPerFrameFromTheFirstOfTwinColumns) {
    factory->list = Table{{"Name", "Price", "Name"}, {"Apple", "1.5", "x"}, {"Pear", "2", "y"}, {"Fig", "3", "z"}};
    factory->headed = true;
    factory->Trig();
    EXPECT_EQ(Produced().size(), 1u);
    eng.Step();
    EXPECT_EQ(Produced().size(), 2u);
    eng.Step();
    EXPECT_EQ(Produced().size(), 3u);
    eng.Run(3);
    std::vector<Node*> made = Produced();
    ASSERT_EQ(made.size(), 3u);
    const char* names[] = {"Apple", "Pear", "Fig"};
    const char* prices[] = {"1.5", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i]->name(), "Card");
        EXPECT_EQ(Text(made[i], 0), names[i]);
        EXPECT_EQ(Text(made[i], 1), prices[i]);
        EXPECT_EQ(Text(made[i], 2), "Colour");
        EXPECT_EQ(made[i]->GetChild(1)->GetComponent<Brelum::PLUS>()->output, "3");
        // The template's world scale under a parent of scale 4.
        EXPECT_NEAR(made[i]->transform()->lossyScale().x, 2, 1e-5f);
        EXPECT_NEAR(made[i]->transform()->localScale().x, 0.5f, 1e-5f);
    }
    EXPECT_TRUE(log.contains("Header[0] = Name"));
    EXPECT_TRUE(log.contains("Header[1] = Price"));
    EXPECT_FALSE(log.contains("Header[2]"));
    EXPECT_TRUE(log.contains("3 items to produce"));
    EXPECT_TRUE(log.contains("J'ai trouvé un champ Colour"));
    EXPECT_TRUE(log.contains("Aucune info \"Colour\" dans la base de données"));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// Without a header row there are no column names: every row is produced and
// the copies keep the template's texts.
TEST_F(FactoryTest, WithoutHeaderRowNoFieldIsFilled) {
    factory->list = Table{{"Name", "Price"}, {"Apple", "1.5"}, {"Pear", "2"}};
    factory->Trig();
    eng.Run(4);
    std::vector<Node*> made = Produced();
    ASSERT_EQ(made.size(), 3u);
    for (Node* copy : made) {
        EXPECT_EQ(Text(copy, 0), "Name");
        EXPECT_EQ(Text(copy, 1), "Price");
    }
    EXPECT_TRUE(log.contains("3 items to produce"));
}

// An empty table produces nothing and leaves `root` as it was.
TEST_F(FactoryTest, AnEmptyTableLeavesTheRootAlone) {
    Node::Create("Kept", root);
    for (Table table : {Table(), Table::Null()}) {
        factory->list = table;
        factory->Trig();
        eng.Step();
        ASSERT_EQ(Produced().size(), 1u);
        EXPECT_EQ(Produced()[0]->name(), "Kept");
    }
    EXPECT_TRUE(log.contains("Empty List"));
}

// A new run clears `root` again and the run it replaces stops producing: the
// root ends with the new table's rows only.
TEST_F(FactoryTest, ANewRunReplacesTheRunningOne) {
    factory->headed = true;
    factory->list = Table{{"Name"}, {"A"}, {"B"}, {"C"}, {"D"}};
    factory->Trig();
    eng.Step();  // A and B made
    factory->list = Table{{"Name"}, {"X"}, {"Y"}};
    factory->Trig();  // X made; A and B go at the end of the frame
    eng.Run(5);
    std::vector<std::string> texts;
    for (Node* copy : Produced()) texts.push_back(Text(copy, 0));
    EXPECT_EQ(texts, (std::vector<std::string>{"X", "Y"}));
}

// A missing template is reported and nothing is made.
TEST_F(FactoryTest, AMissingTemplateIsReported) {
    factory->Template = engine::Ref<Node>();
    factory->list = Table{{"Name"}, {"A"}};
    factory->headed = true;
    factory->Trig();
    eng.Step();
    EXPECT_TRUE(Produced().empty());
    EXPECT_TRUE(log.contains("Factory Template is null"));
}

struct BrowserTest : pt::PersistenceTest {
    Node* root = nullptr;
    Browser* browser = nullptr;
    void SetUp() override {
        PersistenceTest::SetUp();
        root = Node::Create("Gallery");
        browser = Node::Create("Browse")->AddComponent<Browser>();
        browser->root = root;
    }
    static engine::Sprite* MakeSprite(const std::string& name, float w, float h, float pixelsPerUnit = 100) {
        engine::Texture2D* tex = engine::Texture2D::Create(static_cast<int>(w), static_cast<int>(h));
        engine::Sprite* s = engine::Sprite::Create(tex, engine::Rect(0, 0, w, h), {0.5f, 0.5f}, pixelsPerUnit);
        s->setName(name);
        return s;
    }
};

// Twelve sprites fill columns of 5, 5 and 2 places whatever `Ncol` says, at a
// pitch of twice `size`; each cell carries a fitted box, the picture, a
// fractal at the root's systemic order and a trigger.
TEST_F(BrowserTest, TwelveSpritesFillColumnsOfFive) {
    for (int k = 1; k <= 12; ++k) MakeSprite("S" + std::to_string(k), 50, 50);
    root->AddComponent<Brelum::fractal>()->systemicOrder = 4;
    for (int ncol : {10, 3}) {
        browser->Clear();
        ASSERT_EQ(root->childCount(), 0);
        browser->Ncol = ncol;
        browser->size = 0.5f;
        browser->Trig();
        ASSERT_EQ(root->childCount(), 12) << ncol;
        int perColumn[3] = {0, 0, 0};
        for (int k = 1; k <= 12; ++k) {
            Node* cell = root->GetChild(k - 1);
            EXPECT_EQ(cell->name(), "S" + std::to_string(k));
            const engine::Vector3 p = cell->transform()->localPosition();
            EXPECT_NEAR(p.x, (k - 1) / 5 * 1.0f, 1e-5f) << k;
            EXPECT_NEAR(p.y, (k - 1) % 5 * 1.0f, 1e-5f) << k;
            ++perColumn[static_cast<int>(std::lround(p.x))];
            ASSERT_NE(cell->GetComponent<engine::SpriteRenderer>(), nullptr);
            EXPECT_EQ(cell->GetComponent<engine::SpriteRenderer>()->sprite()->name(), "S" + std::to_string(k));
            ASSERT_NE(cell->GetComponent<engine::BoxCollider>(), nullptr);
            ASSERT_NE(cell->GetComponent<Brelum::Trigger>(), nullptr);
            ASSERT_NE(cell->GetComponent<Brelum::fractal>(), nullptr);
            EXPECT_EQ(cell->GetComponent<Brelum::fractal>()->systemicOrder, 4);
        }
        EXPECT_EQ(perColumn[0], 5);
        EXPECT_EQ(perColumn[1], 5);
        EXPECT_EQ(perColumn[2], 2);
    }
}

// A 200 x 100 picture with `size` 1 is brought to 1 on its larger side; its
// box is fitted to the picture first.
TEST_F(BrowserTest, TheLargerSideOfAPictureBecomesSize) {
    MakeSprite("Wide", 200, 100, 1);
    browser->Trig();
    ASSERT_EQ(root->childCount(), 1);
    Node* cell = root->GetChild(0);
    EXPECT_NEAR(cell->transform()->localScale().x, 1.0f / 200, 1e-7f);
    EXPECT_NEAR(cell->transform()->localScale().y, 1.0f / 200, 1e-7f);
    engine::BoxCollider* box = cell->GetComponent<engine::BoxCollider>();
    EXPECT_NEAR(box->size().x, 200, 1e-3f);
    EXPECT_NEAR(box->size().y, 100, 1e-3f);
}

// A picture of no size cannot be scaled to `size`: the cell keeps its scale
// (a finite one) and the browser says why.
TEST_F(BrowserTest, APictureOfNoSizeKeepsItsScale) {
    MakeSprite("Empty", 0, 0);
    browser->Trig();
    ASSERT_EQ(root->childCount(), 1);
    const engine::Vector3 s = root->GetChild(0)->transform()->localScale();
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    EXPECT_FLOAT_EQ(s.x, 1);
    EXPECT_TRUE(log.contains("Browser: Empty has no size"));
}

// Objects of the type that are not sprites stop the run: the cells made
// before stay where they were made, at the scene root, without layout.
TEST_F(BrowserTest, AnObjectThatIsNoSpriteStopsTheRun) {
    engine::Sprite* first = engine::Sprite::Create(nullptr, engine::Rect(0, 0, 10, 10));
    first->setName("First");
    engine::Texture2D::Create(4, 4)->setName("Plain");
    browser->type = engine::TypeOf<engine::Asset>()->storedName();
    browser->Trig();
    EXPECT_EQ(root->childCount(), 0);
    Node* made = Node::Find("First");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_TRUE(log.contains("Browser: Plain is not a sprite"));

    browser->type = "engine:engine.NoSuchThing";
    browser->Trig();
    EXPECT_TRUE(log.contains("Browser: no type named engine:engine.NoSuchThing"));
}

// The template name comes from outside: it may name a file in the templates
// folder (or below it), never a place outside it.
using LoadTemplateTest = pt::PersistenceTest;

TEST_F(LoadTemplateTest, TheNameStaysInsideTheTemplatesFolder) {
    auto* block = Node::Create("Templates")->AddComponent<LoadTemplate>();
    const std::string folder = readOnly() + "/Templates/";
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"invoice.txt", true},   {"letters/invoice.txt", true}, {"x..y.txt", true},
        {"../x", false},         {"letters/../../x", false},    {"..", false},
        {"/etc/passwd", false},  {"..\\x", false},             {"\\server\\x", false},
    };
    int refused = 0;
    for (const auto& c : cases) {
        block->templatepath = "stale";
        block->template_ = c.name;
        block->Trig();
        if (c.kept) {
            EXPECT_EQ(block->templatepath, folder + c.name) << c.name;
        } else {
            ++refused;
            EXPECT_EQ(block->templatepath, "") << c.name;
        }
    }
    EXPECT_EQ(warnings(), refused);
}

}  // namespace
