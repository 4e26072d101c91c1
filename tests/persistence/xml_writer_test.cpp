// The XML writer: the document it builds, its messages, and the saves it refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "persistence/serializer.hpp"
#include "platform/libraries.hpp"
#include "platform/render.hpp"
#include "platform/node.hpp"
#include "tests/persistence/xml_cases.hpp"
#include "tests/persistence/xml_fixture.hpp"

using namespace Brelum;
using XmlCases::Holder;

namespace {

// Saves small trees of cells and checks the resulting document text, the log and the trace. The
// save() helper runs one Serializer and returns what is then on disk, so after a failed save it
// gives the earlier file. Several tests build on that: they save once, cause a failure, and expect
// the same bytes as before. Tests that need the serializer's own fields after a save, such as the
// full path, make one themselves. The last two tests call static functions and write no file.
struct XmlWriter : xmltest::XmlTest {
    std::string data() { return persistent() + "/MyScene.xml"; }
    std::string trace() { return persistent() + "/MyScene.log"; }
    std::string save(engine::Node* root, const std::string& name = "") {
        Serializer s;
        s.root = root;
        s.filename = name;
        s.Save();
        // A refused name leaves filefullname empty, and then the default file is read instead.
        return read(s.filefullname.empty() ? data() : s.filefullname);
    }
};

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(XmlWriter, RootWithOneChildGivesTheGoldenDocument) {
    engine::Node* root = engine::Node::Create("R");
    engine::Node::Create("C", root);
    std::string golden = read(std::string(BRELUM_SOURCE_DIR) + "/tests/persistence/data/two_cells.xml");
    ASSERT_FALSE(golden.empty());
    // The golden file holds a placeholder of 10 characters where the document has the program's
    // path, which differs between machines. If the placeholder were gone, find would give npos and
    // replace would throw.
    golden.replace(golden.find("@LOCATION@"), 10, engine::Libraries::ProgramPath());
    // The whole text is compared, so line ends and indentation count as well.
    EXPECT_EQ(save(root), golden);
    // Trace beside it, and the platform log's two lines.
    EXPECT_NE(read(trace()).find(" Saved in "), std::string::npos);
    EXPECT_EQ(log.count("Save " + data()), 1);
    EXPECT_EQ(log.count(data() + " Saved in "), 1);
}

TEST_F(XmlWriter, EmptyNameSavesAsMySceneWithItsTrace) {
    Serializer s;
    s.root = engine::Node::Create("R");
    s.Save();
    // Save writes the name and path it settled on back into the serializer, where a caller can
    // read them.
    EXPECT_EQ(s.filename, "MyScene");
    EXPECT_EQ(s.filefullname, data());
    EXPECT_TRUE(engine::Storage::Exists(data()));
    EXPECT_TRUE(engine::Storage::Exists(trace()));
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(read(data()).rfind("<?xml", 0), std::string::npos);  // no declaration
}

TEST_F(XmlWriter, LinksCarryTheUIDOfTheElementWrittenInFull) {
    engine::Node* root = engine::Node::Create("R");
    engine::Node* a = engine::Node::Create("A", root);
    engine::Node* outside = engine::Node::Create("Outside");
    auto* h = a->AddComponent<Holder>();
    h->other = root->transform();  // inside: the root's transform is UID 2
    h->cell = outside;             // outside the tree
    std::string doc = save(root);
    EXPECT_NE(doc.find("<engine:engine.Transform name=\"other\" UID=\"2\" type=\"link\">2</engine:engine.Transform>"),
              std::string::npos)
        << doc;
    // The outside cell gets a number too, and is reported once as missing.
    const size_t at = doc.find("name=\"cell\" UID=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text, from name= to the quote that opens the UID, is 17 characters long. The
    // number starts there and runs to the next quote.
    const std::string uid = doc.substr(at + 17, doc.find('"', at + 17) - at - 17);
    EXPECT_EQ(log.count("Missing Reference " + uid), 1);
    // With the line above, this shows that the outside cell gives the one report and that the link
    // to the root's transform gives none.
    EXPECT_EQ(log.count("Missing Reference "), 1);
    EXPECT_NE(doc.find(">" + uid + "</engine:engine.Node>"), std::string::npos);
}

TEST_F(XmlWriter, MembersByKind) {
    engine::Node* root = engine::Node::Create("R");
    auto* h = root->AddComponent<Holder>();
    // The second holder keeps its defaults. A member written for both is therefore counted twice,
    // a value set only on the first is counted once, and a static field is counted once although
    // there are two holders.
    auto* h2 = root->AddComponent<Holder>();
    h->count = -3;
    h->ratio = 0.1f;
    h->precise = 1.0 / 3.0;
    h->text = "";
    h->mood = XmlCases::Mood::Busy;
    // Both members get real values, so their absence from the document cannot come from being
    // empty.
    h->secret = "key";
    h->hidden = 42;
    h->cells = engine::List<engine::Ref<engine::Node>>{engine::Ref<engine::Node>(root)};
    h->table = engine::Dict<std::string, int>();
    h->table.Set("a", 1);
    const std::string doc = save(root);
    struct Case {
        // Counts are exact, so an element written twice fails as much as a missing one. The
        // dictionary counts once because only the first holder has one, while "slots" counts twice
        // because both arrays are unset and still give an empty element.
        const char* what;
        int count;
    } cases[] = {
        {"<mscorlib:System.Int32 name=\"count\">-3</mscorlib:System.Int32>", 1},
        {"<mscorlib:System.Single name=\"ratio\">0.1</mscorlib:System.Single>", 1},
        {"<mscorlib:System.Double name=\"precise\">0.3333333333333333</mscorlib:System.Double>", 1},
        {"<mscorlib:System.String name=\"text\"/>", 2},  // empty text: an empty element
        {"<XmlCases:XmlCases.Mood name=\"mood\">", 2},
        {"<mscorlib:System.Int32 name=\"value__\">3</mscorlib:System.Int32>", 1},
        {"name=\"shared\"", 1},  // a static field once per file
        {"<!--<SKIPPED> changed is event-->", 2},
        {"type=\"dictionnary\"", 1},
        {"name=\"secret\"", 0},  // key material is never written
        {"name=\"hidden\"", 0},  // nor non-public members
        {"name=\"wide\"", 2},    // writable properties are
        {"Gtype=\"mscorlib:System.Collections.Generic.List`1[engine:engine.Node]\" name=\"cells\"", 2},
        {"Gtype=\"engine.Node\" name=\"slots\"/>", 2},  // an array's element type, without library
    };
    for (const Case& c : cases) EXPECT_EQ(Count(doc, c.what), c.count) << c.what;
    EXPECT_NE(doc.find("type=\"list\""), std::string::npos);
    // The list's only item is the root cell, whose UID is 1, so it is written as a link to that
    // number and not in full again.
    EXPECT_NE(doc.find("name=\"item\" UID=\"1\" type=\"link\">1</engine:engine.Node>"), std::string::npos);
    (void)h2;
}

TEST_F(XmlWriter, AFailingGetterKeepsTheEarlierFile) {
    engine::Node* root = engine::Node::Create("R");
    save(root);
    // A good file has to exist first, or there would be nothing for the failed save to damage.
    const std::string before = read(data());
    ASSERT_FALSE(before.empty());
    root->AddComponent<XmlCases::Broken>();
    // The getter's failure stays inside Save, which returns as usual; callers learn of it from the
    // log.
    save(root);
    EXPECT_TRUE(log.hasError(data() + " Not Saved !"));
    EXPECT_TRUE(log.hasError("value cannot be read"));
    EXPECT_EQ(read(data()), before);
    EXPECT_EQ(log.count(" Saved in "), 1);  // only the first save
}

TEST_F(XmlWriter, CyclesAndDeepNestingEndTheSave) {
    engine::Node* root = engine::Node::Create("R");
    save(root);
    const std::string before = read(data());
    auto* h = root->AddComponent<Holder>();

    // The first link leads to the second and the second back to the first, so following them would
    // never end.
    h->link = std::make_shared<XmlCases::Link>();
    h->link->next = std::make_shared<XmlCases::Link>();
    h->link->next->next = h->link;  // a cycle
    save(root);
    EXPECT_TRUE(log.hasError("Cycle"));
    EXPECT_EQ(read(data()), before);
    // The two links own each other through shared pointers. Cutting one side lets both be freed
    // once the member is replaced below.
    h->link->next->next.reset();

    // The chain has maxDepth + 6 links and no cycle, so only the depth limit can stop this save.
    auto chain = std::make_shared<XmlCases::Link>();
    for (int i = 0; i < Serializer::maxDepth + 5; ++i) {
        auto head = std::make_shared<XmlCases::Link>();
        head->next = chain;
        chain = head;
    }
    h->link = chain;
    save(root);
    EXPECT_TRUE(log.hasError("nested deeper"));
    EXPECT_EQ(read(data()), before);
    // One refusal for the cycle and one for the depth.
    EXPECT_EQ(log.count("Not Saved !"), 2);
    h->link.reset();
}

TEST_F(XmlWriter, SceneNamesAndPaths) {
    engine::Node* root = engine::Node::Create("R");
    // A name leading out of the persistent folder is refused.
    for (const std::string name : {"../escape", "a/../../escape"}) {
        Serializer s;
        s.root = root;
        s.filename = name;
        s.Save();
        // An empty path is how the serializer shows that it refused the name.
        EXPECT_TRUE(s.filefullname.empty()) << name;
        EXPECT_TRUE(log.hasError(name + " leads out of the persistent data folder")) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape.xml"));
    // An existing file named exactly by the scene name is used as it is, when it stays inside.
    const std::string inside = persistent() + "/kept.data";
    // The file must exist before the save, because only an existing one is taken by its exact
    // name, without ".xml" being added.
    write(inside, "old");
    Serializer s;
    s.root = root;
    s.filename = inside;
    s.Save();
    EXPECT_EQ(s.filefullname, inside);
    EXPECT_NE(read(inside).find("<Scene"), std::string::npos);
    // Without ".xml" in the path, the trace is the path with ".log" appended.
    EXPECT_TRUE(engine::Storage::Exists(inside + ".log"));
    const std::string outside = dir + "/outside.xml";
    // This file exists too, so existing is not enough: outside the folder it is refused and keeps
    // its text.
    write(outside, "old");
    s.filename = outside;
    s.Save();
    EXPECT_EQ(read(outside), "old");
    EXPECT_TRUE(log.hasError(outside + " leads out of the persistent data folder"));
}

TEST_F(XmlWriter, NoRootWritesOnlyScene) {
    Serializer s;
    s.Save();
    // Without cells no library prefix is declared, and Scene is a single empty element followed by
    // a line end.
    EXPECT_EQ(read(data()), "<Scene name=\"MyScene\"/>\n");
}

TEST_F(XmlWriter, ExtensionsServeComponentsDataObjectsAndCells) {
    const Serializer::ExtensionMap map = Serializer::GetExtensions();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].second->fullName(), "Brelum.Serialization.EComponent");
    EXPECT_EQ(map[1].second->fullName(), "Brelum.Serialization.EStandaloneObject");
    EXPECT_EQ(map[2].second->fullName(), "Brelum.Serialization.ECell");
    // The lookup takes only a type, so the map reaches it through this static field, which has to
    // be set first.
    Serializer::extension = map;
    EXPECT_EQ(Serializer::GetExtensionClass(engine::TypeOf<Holder>()), map[0].second);
    EXPECT_EQ(Serializer::GetExtensionClass(engine::TypeOf<engine::Node>()), map[2].second);
    EXPECT_EQ(Serializer::GetExtensionClass(engine::TypeOf<engine::Texture2D>()), map[1].second);
    // A type that no extension serves gives null, which callers must expect.
    EXPECT_EQ(Serializer::GetExtensionClass(engine::Types::String()), nullptr);
}

TEST_F(XmlWriter, SharedTests) {
    // Type names carry a library prefix here except for isAsset, which is asked with the bare
    // name. The second argument of isNode and isLink is the element's type attribute: a cell
    // counts as a link even when it is empty, and a vector does not.
    EXPECT_TRUE(Serializer::isPrimitive("mscorlib:System.String"));
    EXPECT_TRUE(Serializer::isPrimitive("mscorlib:System.Decimal"));
    EXPECT_FALSE(Serializer::isPrimitive("engine:engine.Vector3"));
    EXPECT_TRUE(Serializer::isAsset("engine.Sprite"));
    EXPECT_FALSE(Serializer::isAsset("engine.Shader"));
    EXPECT_TRUE(Serializer::isLeaf("engine:engine.Mesh"));
    EXPECT_TRUE(Serializer::isStructure("engine:engine.Vector3"));
    EXPECT_FALSE(Serializer::isStructure("mscorlib:System.Int32"));
    EXPECT_TRUE(Serializer::isNode("engine:engine.Vector3", ""));
    EXPECT_FALSE(Serializer::isNode("engine:engine.Node", "link"));
    EXPECT_TRUE(Serializer::isLink("engine:engine.Node", ""));
    EXPECT_FALSE(Serializer::isLink("engine:engine.Vector3", ""));
    // The markup name of a collection drops its element type: an array of cells is a plain Array,
    // and a list of integers is an IEnumerable. The element type goes into the Gtype attribute, as
    // MembersByKind checks.
    EXPECT_EQ(Serializer::Type2MarkUp(engine::Types::ArrayOf(engine::TypeOf<engine::Node>())), "mscorlib:System.Array");
    EXPECT_EQ(Serializer::Type2MarkUp(engine::Types::ListOf(engine::Types::Int32())),
              "mscorlib:System.Collections.IEnumerable");
}
