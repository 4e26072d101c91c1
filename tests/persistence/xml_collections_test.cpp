// Collections that members hand out as copies: each gets a number of its own
// when written, and arrays of links reach the member once they are bound.
#include <gtest/gtest.h>

#include "blocks/operators.hpp"
#include "persistence/serializer.hpp"
#include "platform/node.hpp"
#include "runtime/trigger.hpp"
#include "tests/persistence/xml_fixture.hpp"

using namespace Brelum;

namespace {
struct XmlCollections : xmltest::XmlTest {};
}  // namespace

TEST_F(XmlCollections, CopiedArraysGetNumbersOfTheirOwnAndComeBackBound) {
    engine::Node* root = engine::Node::Create("R");
    auto* t = root->AddComponent<Trigger>();
    auto* a = root->AddComponent<PLUS>();
    auto* b = root->AddComponent<PLUS>();
    a->x = "1";
    b->x = "2";
    t->func = {a, b};  // held as a vector: every read makes a fresh array
    Serializer s;
    s.root = root;
    s.Save();
    const std::string doc = read(s.filefullname);
    std::vector<std::string> uids;
    for (const char* member : {"func", "nerves", "stimulators", "events"}) {
        const size_t at = doc.find("name=\"" + std::string(member) + "\" UID=\"");
        ASSERT_NE(at, std::string::npos) << member;
        const size_t from = doc.find("UID=\"", at) + 5;
        uids.push_back(doc.substr(from, doc.find('"', from) - from));
    }
    for (size_t i = 0; i < uids.size(); ++i)
        for (size_t j = i + 1; j < uids.size(); ++j) EXPECT_NE(uids[i], uids[j]) << i << " " << j;

    root->SetActive(false);
    Serializer r;
    r.root = engine::Node::Create("Owner");
    r.Load();
    engine::Node* copy = nullptr;
    for (engine::Node* n : eng.activeScene()->roots())
        if (n->name() == "R" && n != root) copy = n;
    ASSERT_NE(copy, nullptr);
    auto* t2 = copy->GetComponent<Trigger>();
    ASSERT_NE(t2, nullptr);
    ASSERT_EQ(t2->func.size(), 2u);
    auto* a2 = dynamic_cast<PLUS*>(t2->func[0].get());
    auto* b2 = dynamic_cast<PLUS*>(t2->func[1].get());
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(a2->node(), copy);
    EXPECT_EQ(a2->x, "1");
    EXPECT_EQ(b2->x, "2");
}
