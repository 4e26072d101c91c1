// The XML reader: files written by the writer read back whole, hand-made
// files with unknown types and links, and hostile files.
#include <gtest/gtest.h>

#include <cmath>

#include "persistence/serializer.hpp"
#include "platform/camera.hpp"
#include "platform/node.hpp"
#include "platform/ui.hpp"
#include "runtime/trigger.hpp"
#include "tests/persistence/xml_cases.hpp"
#include "tests/persistence/xml_fixture.hpp"

using namespace Brelum;
using XmlCases::Holder;

namespace {

// Loads scene files and checks the cells, member values and messages that result. Tests put a file
// at the path data() gives, either with save() or by writing text built with scene(), then call
// load() and pick the new cells out of the active scene with tops(). Both helpers leave the
// serializer's file name unset, which is why one fixed path serves every test. Messages are looked
// up in the captured platform log or in the trace file beside the data file. Serializer's static
// settings are shared, so tests that change them put them back.
struct XmlReader : xmltest::XmlTest {
    std::string data() { return persistent() + "/MyScene.xml"; }
    std::string trace() { return persistent() + "/MyScene.log"; }
    void save(engine::Node* root) {
        Serializer s;
        s.root = root;
        s.Save();
    }
    Serializer load(engine::Node* root) {
        Serializer s;
        s.root = root;
        s.Load();
        return s;
    }
    // The top-level cells of the active scene named `name`, in order.
    std::vector<engine::Node*> tops(const std::string& name) {
        // Only cells without a parent are looked at, inactive ones included. A loaded child
        // therefore shows up here only if it was not bound under its parent.
        std::vector<engine::Node*> out;
        for (engine::Node* n : eng.activeScene()->roots())
            if (n->name() == name) out.push_back(n);
        return out;
    }
    std::string scene(const std::string& body) {
        // Prefixes are declared for the three libraries the bodies use most. Nowhere is left
        // undeclared, and the tests that use it expect a complaint about the type.
        return "<Scene name=\"MyScene\" xmlns:engine=\"null\" xmlns:mscorlib=\"null\" xmlns:XmlCases=\"null\">" +
               body + "</Scene>";
    }
};

}  // namespace

TEST_F(XmlReader, TheGoldenDocumentReadsBackAsTwoParentedCells) {
    engine::Node* owner = engine::Node::Create("Owner");
    // The writer test fills in the @LOCATION@ placeholder of this same file; here it stays as it
    // is, since nothing checked below depends on it.
    const std::string golden = read(std::string(BRELUM_SOURCE_DIR) + "/tests/persistence/data/two_cells.xml");
    write(data(), golden);
    load(owner);
    ASSERT_EQ(tops("R").size(), 1u);
    engine::Node* r = tops("R")[0];
    EXPECT_TRUE(tops("C").empty());  // bound under R after reading
    ASSERT_EQ(r->childCount(), 1);
    EXPECT_EQ(r->GetChild(0)->name(), "C");
    EXPECT_EQ(r->GetChild(0)->transform()->parent(), r->transform());
    EXPECT_EQ(owner->childCount(), 0);
    // Status lines, in order, in the platform log and in the trace.
    const char* lines[] = {"Load ", "Loading", "Creating", "Created in ", "Binding", "Bound", "Loaded in ",
                           "2 Cells", "0 Chromosoms", " Nodes"};
    // Each index must be greater than the one before, so the lines have to come in this order and
    // in separate entries. A missing line gives -1, which fails even for the first text because
    // last starts at -1. The blank in "Load " keeps it from matching "Loading" or "Loaded in ".
    int last = -1;
    for (const char* l : lines) {
        const int at = log.index(l);
        EXPECT_GT(at, last) << l;
        last = at;
    }
    EXPECT_NE(read(trace()).find("2 Cells"), std::string::npos);
}

TEST_F(XmlReader, RoundTripOfAComponentTree) {
    engine::Node* root = engine::Node::Create("R");
    engine::Node* a = engine::Node::Create("A", root);
    engine::Node* b = engine::Node::Create("B", a);
    // A scaled and turned root makes A's world position differ from its local one: the local z of
    // 3 becomes 6 in the world. Mixing up local and world poses on the way through the file would
    // then show.
    root->transform()->setLocalScale({2, 2, 2});
    root->transform()->setLocalRotation(engine::Quaternion::Euler({0, 0, 90}));
    a->transform()->setLocalPosition({1, 2, 3});
    a->transform()->setLocalScale({0.5f, 1, 1});
    b->SetActive(false);
    auto* h = a->AddComponent<Holder>();
    h->count = 12;
    h->ratio = 0.1f;
    h->precise = 1.0 / 3.0;
    h->flag = true;
    h->text = "héllo <&>";
    h->offset = {1.5f, -2, 0.25f};
    h->mood = XmlCases::Mood::Busy;
    h->cell = b;
    h->other = root->transform();
    // The links go to a child, to an ancestor and to the holder's own cell, in an order that is
    // not the tree's, so the check after loading can tell file order from tree order.
    h->cells = engine::List<engine::Ref<engine::Node>>{engine::Ref<engine::Node>(b), engine::Ref<engine::Node>(root),
                                                       engine::Ref<engine::Node>(a)};
    h->words = engine::List<std::string>{"one", "two"};
    h->numbers = engine::List<int>{1, 2};
    h->points = engine::List<engine::Vector3>{{1, 2, 3}, {4, 5, 6}};
    // Slot 0 stays empty and B sits in slot 1. After loading, the array has one element and B is
    // at index 0, so positions in an array with gaps are not kept.
    h->slots = engine::Array<engine::Ref<engine::Node>>(2);
    h->slots.Set(1, engine::Ref<engine::Node>(b));
    h->table = engine::Dict<std::string, int>();
    h->table.Set("k", 1);
    save(root);
    root->SetActive(false);  // the original stays out of the way of name searches

    engine::Node* owner = engine::Node::Create("Owner");
    load(owner);
    std::vector<engine::Node*> rs = tops("R");
    ASSERT_EQ(rs.size(), 2u);
    // Roots come in order and the original was there first, so rs[0] is the original and rs[1] the
    // loaded tree.
    engine::Node* r = rs[1];
    ASSERT_EQ(r->childCount(), 1);
    engine::Node* a2 = r->GetChild(0);
    ASSERT_EQ(a2->childCount(), 1);
    engine::Node* b2 = a2->GetChild(0);
    EXPECT_FALSE(b2->activeSelf());
    // Local poses come back as written, under scaled and turned parents too.
    auto near = [](engine::Vector3 x, engine::Vector3 y) {
        return std::fabs(x.x - y.x) < 1e-5f && std::fabs(x.y - y.y) < 1e-5f && std::fabs(x.z - y.z) < 1e-5f;
    };
    EXPECT_TRUE(near(a2->transform()->localPosition(), {1, 2, 3}));
    EXPECT_TRUE(near(a2->transform()->localScale(), {0.5f, 1, 1}));
    EXPECT_TRUE(near(r->transform()->localScale(), {2, 2, 2}));
    // World positions of the original and the loaded A are compared, which covers the parent's
    // pose and the parenting together.
    EXPECT_TRUE(near(a2->transform()->position(), a->transform()->position()));

    auto* h2 = a2->GetComponent<Holder>();
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->count, 12);
    // Exact comparison is meant here: the written text must parse to the same bits. The writer
    // gives 0.1 for this float and 0.3333333333333333 for the double below, and both are enough
    // digits to get the value back.
    EXPECT_EQ(h2->ratio, 0.1f);
    EXPECT_EQ(h2->precise, 1.0 / 3.0);
    EXPECT_TRUE(h2->flag);
    EXPECT_EQ(h2->text, "héllo <&>");
    EXPECT_TRUE(near(h2->offset, {1.5f, -2, 0.25f}));
    EXPECT_EQ(h2->mood, XmlCases::Mood::Busy);
    // Links must land in the loaded tree. The original B still exists, so comparing with b2 rather
    // than with a name tells a rebound link from one that found the old cell.
    EXPECT_EQ(h2->cell.get(), b2);
    EXPECT_EQ(h2->other.get(), r->transform());
    ASSERT_EQ(h2->cells.Count(), 3);  // links appended in file order
    EXPECT_EQ(h2->cells[0].get(), b2);
    EXPECT_EQ(h2->cells[1].get(), r);
    EXPECT_EQ(h2->cells[2].get(), a2);
    ASSERT_EQ(h2->words.Count(), 2);
    EXPECT_EQ(h2->words[1], "two");
    ASSERT_EQ(h2->points.Count(), 2);
    EXPECT_TRUE(near(h2->points[1], {4, 5, 6}));
    ASSERT_EQ(h2->slots.size(), 1u);  // the empty item takes no slot
    EXPECT_EQ(h2->slots[0].get(), b2);
    // Kept as the format has them: lists of numbers and dictionary entries are not restored.
    EXPECT_EQ(h2->numbers.Count(), 0);
    // The dictionary itself comes back as an object without entries, which is different from a
    // null one.
    EXPECT_FALSE(h2->table.isNull());
    EXPECT_EQ(h2->table.Count(), 0);
}

TEST_F(XmlReader, HandMadeFiles) {
    engine::Node* owner = engine::Node::Create("Owner");
    // One good cell carries several bad elements, to show that each is passed over without losing
    // what follows. UID 99 belongs to no element, and UID 1 is the cell, while the member "other"
    // needs a transform. The count of 4 comes after the refused "hidden" and "secret", so reading
    // it proves that the holder was read on.
    write(data(), scene(
        "<engine:engine.Node name=\"N\" UID=\"1\">"
        "<mscorlib:System.String name=\"name\">N</mscorlib:System.String>"
        "<mscorlib:System.Boolean name=\"activeSelf\">False</mscorlib:System.Boolean>"
        "<Nowhere:Nowhere.Thing name=\"x\"/>"
        "<XmlCases:XmlCases.Holder>"
        "<engine:engine.Node name=\"cell\" type=\"link\">99</engine:engine.Node>"
        "<engine:engine.Transform name=\"other\" type=\"link\">1</engine:engine.Transform>"
        "<mscorlib:System.Int32 name=\"hidden\">5</mscorlib:System.Int32>"
        "<mscorlib:System.String name=\"secret\">stolen</mscorlib:System.String>"
        "<mscorlib:System.Int32 name=\"count\">4</mscorlib:System.Int32>"
        "<mscorlib:System.String name=\"text\"/>"
        "</XmlCases:XmlCases.Holder>"
        "<engine:engine.Camera>"
        "<engine:engine.Matrix4x4 name=\"projectionMatrix\"><mscorlib:System.Single name=\"m00\">9</mscorlib:System.Single></engine:engine.Matrix4x4>"
        "</engine:engine.Camera>"
        "</engine:engine.Node>"));
    // The debug flag is static and so reaches every serializer; it is on for this one load only.
    Serializer::debug = true;
    load(owner);
    Serializer::debug = false;
    ASSERT_EQ(tops("N").size(), 1u);
    engine::Node* n = tops("N")[0];
    EXPECT_FALSE(n->activeSelf());  // "activeSelf" is read as "active"
    auto* h = n->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 4);
    EXPECT_EQ(h->text, "");          // an empty element keeps the value
    EXPECT_EQ(h->hidden, 0);         // non-public: not set
    EXPECT_EQ(h->secret, "");        // key material: never set
    EXPECT_EQ(h->cell.get(), nullptr);  // a link to nothing binds none
    EXPECT_EQ(h->other.get(), nullptr);  // a link to an object of another type binds none
    // These messages are looked for in the trace file, not in the captured platform log.
    const std::string t = read(trace());
    EXPECT_NE(t.find("<ERROR> Cannot convert Nowhere:Nowhere.Thing as a type"), std::string::npos);
    EXPECT_NE(t.find(" Binding Not Found : "), std::string::npos);
    EXPECT_NE(t.find("Error Binding Object 1"), std::string::npos);
    EXPECT_NE(t.find("not a member scene files set"), std::string::npos);
    EXPECT_NE(t.find("1 Cells"), std::string::npos);
}

TEST_F(XmlReader, SkippedMembers) {
    engine::Node* cell = engine::Node::Create("S");
    engine::Value camera(cell->AddComponent<engine::Camera>());
    engine::Value input(cell->AddComponent<engine::InputField>());
    engine::Value transform(cell->transform());
    const engine::TypeInfo* matrix = engine::TypeOf<engine::Matrix4x4>();
    const engine::TypeInfo* integer = engine::Types::Int32();
    // Each row asks about one member directly, with no file involved. The owner, the member name,
    // the type and the element name can each matter: projectionMatrix is skipped as a matrix but
    // not as an integer, and caretPosition is skipped although its type is the same as that of
    // "text", which is not. For transforms the world position is skipped and the local one kept,
    // in line with the local poses the round trip compares.
    struct Case {
        engine::Value owner;
        const char* member;
        const engine::TypeInfo* type;
        const char* element;
        bool skipped;
    } cases[] = {
        {camera, "projectionMatrix", matrix, "", true},
        {camera, "worldToCameraMatrix", matrix, "", true},
        {camera, "projectionMatrix", integer, "", false},
        {camera, "depth", integer, "", false},
        {input, "caretPosition", integer, "", true},
        {input, "selectionFocusPosition", integer, "", true},
        {input, "text", integer, "", false},
        {engine::Value(), "x", integer, "block.MyClass", true},
        {engine::Value(), "x", engine::TypeOf<engine::TableWidget>(), "", true},
        {transform, "position", engine::TypeOf<engine::Vector3>(), "", true},
        {transform, "localPosition", engine::TypeOf<engine::Vector3>(), "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Serializer::Skipped(c.owner, c.member, c.type, c.element), c.skipped) << c.member;
}

TEST_F(XmlReader, NoRootAndNoFile) {
    // The file is a good one, so the missing root alone explains why no cell appears.
    write(data(), scene("<engine:engine.Node name=\"N\" UID=\"1\"/>"));
    load(nullptr);  // no root and no active cell named "root"
    // The status lines come out even when nothing is built, with counts of zero.
    for (const char* l : {"Loading", "Creating", "Binding", "Bound", "0 Cells", "0 Chromosoms", "0 Nodes"})
        EXPECT_TRUE(log.has(l)) << l;
    EXPECT_TRUE(tops("N").empty());
    std::filesystem::remove(data());
    // Now a root is given and the file is gone, so the error can only be about the file.
    load(engine::Node::Create("Owner"));
    EXPECT_TRUE(log.hasError(data() + " does not exist"));
}

TEST_F(XmlReader, HostileFiles) {
    engine::Node* owner = engine::Node::Create("Owner");
    std::string deep;
    // As many closing as opening tags keep the document well formed, so depth is its only fault.
    // The Scene element adds one more level to these maxDepth + 10.
    for (int i = 0; i < Serializer::maxDepth + 10; ++i) deep += "<engine:engine.Vector3 name=\"v\">";
    for (int i = 0; i < Serializer::maxDepth + 10; ++i) deep += "</engine:engine.Vector3>";
    // Each case has one fault. The entity would grow to only 80 characters, 8 times 10, so it is
    // refused for being declared and not for its size. The unknown type stands at the top level
    // and ends the load, whereas the one inside a cell in HandMadeFiles is only reported. The
    // declaration case holds a scene that reads well without its first tag; the writer puts no
    // such tag in its files.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"entities", "<!DOCTYPE Scene [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                         scene("<engine:engine.Node name=\"&b;\"/>"),
         "Document types and entities are not read"},
        {"deep", scene(deep), "nested deeper"},
        {"malformed", scene("<engine:engine.Node name=\"N\">"), "Deserialization Aborted"},
        {"unregistered object", scene("<Nowhere:Nowhere.Thing name=\"x\"><a/></Nowhere:Nowhere.Thing>"),
         "unknown type Nowhere:Nowhere.Thing"},
        {"declaration", "<?xml version=\"1.0\"?>" + scene("<engine:engine.Node name=\"N\" UID=\"1\"/>"),
         "unknown type Scene"},
    };
    for (const Case& c : cases) {
        write(data(), c.text);
        load(owner);
        EXPECT_TRUE(log.hasError(c.error)) << c.what;
        EXPECT_TRUE(log.hasError("Deserialization Aborted")) << c.what;
        EXPECT_TRUE(log.has("Loaded in ")) << c.what;  // binding and the status lines still run
    }
    // Two of the cases name a cell N, one of them cut off after its opening tag, and neither may
    // leave a cell in the scene.
    EXPECT_TRUE(tops("N").empty());
    // A static secret (the scene's version text) is never set from a file.
    Trigger::vers = "";
    write(data(), scene("<Brelum:Brelum.Trigger><mscorlib:System.String name=\"vers\">x</mscorlib:System.String>"
                        "</Brelum:Brelum.Trigger>"));
    load(owner);
    EXPECT_EQ(Trigger::vers, "");
    // Too large a file is not read.
    const std::int64_t cap = Serializer::maxFileBytes;
    Serializer::maxFileBytes = 10;
    write(data(), scene(""));
    load(owner);
    Serializer::maxFileBytes = cap;
    EXPECT_TRUE(log.hasError("is larger than 10 bytes"));
}
