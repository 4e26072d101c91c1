// The XML scene file keeps every text as it was: control characters, blanks,
// line ends, markup, non-ASCII and bytes that are not UTF-8, in values, list
// items and cell names; files written before texts were escaped read as they
// did; and a save, a load and a save give the same file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "persistence/serializer.hpp"
#include "persistence/xml_text.hpp"
#include "platform/node.hpp"
#include "tests/persistence/xml_cases.hpp"
#include "tests/persistence/xml_fixture.hpp"

using namespace Brelum;
using XmlCases::Holder;

namespace {

struct XmlTexts : xmltest::XmlTest {
    std::string data() { return persistent() + "/MyScene.xml"; }
    void save(engine::Node* root) {
        Serializer s;
        s.root = root;
        s.Save();
    }
    void load(engine::Node* owner) {
        Serializer s;
        s.root = owner;
        s.Load();
    }
    // The top-level cells of the active scene named `name`, in order.
    std::vector<engine::Node*> tops(const std::string& name) {
        std::vector<engine::Node*> out;
        for (engine::Node* n : eng.activeScene()->roots())
            if (n->name() == name) out.push_back(n);
        return out;
    }
};

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

// One text of each class, and texts that mix them.
std::vector<std::pair<std::string, std::string>> Texts() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int c = 1; c < 0x20; ++c)
        out.emplace_back("control " + std::to_string(c), "a" + std::string(1, static_cast<char>(c)) + "b");
    out.insert(out.end(), {
        {"a NUL", Bytes("a\0b", 3)},
        {"controls alone", "\x01\x1f"},
        {"tab", "\t"},
        {"line feed", "\n"},
        {"carriage return", "\r"},
        {"carriage return and line feed", "a\r\nb\r\n"},
        {"a blank", " "},
        {"blanks", "  \t \n "},
        {"blanks around", "  a  "},
        {"non-ASCII", "héllo wörld 日本 😀 \u2028 \u0085 \uFFFD"},
        {"markup", "<a href=\"x\">&amp; 'q' ]]> &#1;</a>"},
        {"the escape character", "C:\\path\\01\\"},
        {"the escape character beside a control", "\\01\x01\\5C"},
        {"bytes that are not UTF-8", "\xff\xfe a \xc3"},
        {"no XML characters", "\xef\xbf\xbe\xef\xbf\xbf"},
        {"everything", Bytes("\t\\\x02 <&> é\xff\0 ", 13)},
    });
    return out;
}

}  // namespace

TEST_F(XmlTexts, EveryTextReadsBackAsItWasWritten) {
    for (const auto& [what, text] : Texts()) {
        SCOPED_TRACE(what);
        engine::Node* root = engine::Node::Create("R");
        engine::Node* child = engine::Node::Create("C" + text, root);
        auto* h = child->AddComponent<Holder>();
        h->text = text;
        h->words = engine::List<std::string>{text, "plain", text};
        log.all.clear();
        save(root);
        ASSERT_FALSE(log.has("Not Saved")) << log.all.back().second;
        EXPECT_EQ(XmlText::NeedsEscape(text), read(data()).find("escaped=\"True\"") != std::string::npos);
        root->SetActive(false);

        engine::Node* owner = engine::Node::Create("Owner");
        load(owner);
        EXPECT_FALSE(log.has("Deserialization Aborted"));
        std::vector<engine::Node*> rs = tops("R");
        ASSERT_EQ(rs.size(), 2u);
        ASSERT_EQ(rs[1]->childCount(), 1);
        engine::Node* c = rs[1]->GetChild(0);
        EXPECT_EQ(c->name(), "C" + text);
        auto* h2 = c->GetComponent<Holder>();
        ASSERT_NE(h2, nullptr);
        EXPECT_EQ(h2->text, text);
        EXPECT_EQ(h2->words.ToVector(), (std::vector<std::string>{text, "plain", text}));
        for (engine::Node* n : {rs[0], rs[1], owner}) engine::Object::DestroyImmediate(n);
    }
}

// A file written before texts were escaped holds backslashes as they are; an
// escaped element may hold a backslash that no escape follows.
TEST_F(XmlTexts, FilesWrittenBeforeReadAsTheyDid) {
    engine::Node* owner = engine::Node::Create("Owner");
    write(data(),
          "<Scene name=\"MyScene\" xmlns:engine=\"null\" xmlns:mscorlib=\"null\" xmlns:XmlCases=\"null\">"
          "<engine:engine.Node name=\"Old\\01\" UID=\"1\">"
          "<mscorlib:System.String name=\"name\">Old\\01</mscorlib:System.String>"
          "<XmlCases:XmlCases.Holder UID=\"2\">"
          "<mscorlib:System.String name=\"text\">C:\\5C\\01 \\</mscorlib:System.String>"
          "</XmlCases:XmlCases.Holder>"
          "</engine:engine.Node>"
          "<engine:engine.Node name=\"New\" UID=\"3\">"
          "<mscorlib:System.String name=\"name\" escaped=\"True\">New\\01\\zz\\</mscorlib:System.String>"
          "</engine:engine.Node>"
          "</Scene>");
    load(owner);
    ASSERT_EQ(tops("Old\\01").size(), 1u);
    ASSERT_NE(tops("Old\\01")[0]->GetComponent<Holder>(), nullptr);
    EXPECT_EQ(tops("Old\\01")[0]->GetComponent<Holder>()->text, "C:\\5C\\01 \\");
    EXPECT_EQ(tops("New\x01\\zz\\").size(), 1u);
}

// Save, load and save again: the same file, with turned, moved and scaled
// cells, texts of every class and links.
TEST_F(XmlTexts, ASaveOfWhatWasLoadedIsTheSameFile) {
    engine::Node* root = engine::Node::Create("R");
    engine::Node* a = engine::Node::Create("A\t", root);
    engine::Node* b = engine::Node::Create("B", a);
    root->transform()->setLocalRotation(engine::Quaternion::Euler({10.1f, 20.2f, 30.3f}));
    a->transform()->setLocalRotation(engine::Quaternion(0.1f, 0.7f, -0.3f, 0.64f));
    a->transform()->setLocalPosition({1.1f, -2.2f, 3.3f});
    a->transform()->setLocalScale({0.5f, 1.5f, 2});
    b->transform()->setLocalRotation(engine::Quaternion::Euler({89.9f, 179.5f, -45.25f}));
    auto* h = b->AddComponent<Holder>();
    h->text = "\x01 \t";
    h->words = engine::List<std::string>{" ", "\t", "x\x02"};
    h->cell = a;
    h->other = root->transform();
    save(root);
    const std::string first = read(data());
    const engine::Quaternion turned = a->transform()->localRotation();
    root->SetActive(false);

    engine::Node* owner = engine::Node::Create("Owner");
    load(owner);
    std::vector<engine::Node*> rs = tops("R");
    ASSERT_EQ(rs.size(), 2u);
    ASSERT_EQ(rs[1]->childCount(), 1);
    const engine::Quaternion loaded = rs[1]->GetChild(0)->transform()->localRotation();
    EXPECT_EQ(std::memcmp(&loaded, &turned, sizeof loaded), 0);  // the rotation as written, to the bit
    save(rs[1]);
    EXPECT_EQ(read(data()), first);
}
