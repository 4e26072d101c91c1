/*
 * Exercises a set of small helpers: a reader of shell assignments, category comparison, pre-build
 * callbacks, a panel switch, two parallel loops, a manifest editor and an XML reader. Tests that
 * need files write them into a temporary directory that disappears with its object. Many results
 * are visible only as log text, so a LogCapture is opened before the call under test and searched
 * afterwards. Components are driven by calling Trig directly or, for the loops, by running engine
 * frames.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <libxml/tree.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/xml_tools.hpp"

using engine::Node;
namespace fs = std::filesystem;

namespace {
// The process id and the object's address make the directory name distinct among processes and
// objects alive at the same time. The destructor deletes the directory with its content, so paths
// from write() are valid only while the object lives.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("brelum_aids_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) {
        // Binary mode keeps "\r\n" and single bytes such as 0xE9 as given. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// Being both a component and an IPreBuild, it is counted by PreBuild and also receives the OnBuild
// call.
class Counter : public Brelum::Function, public Brelum::IPreBuild {
public:
    int built = 0;
    void Trig() override {}
    void OnBuild() override { ++built; }
};
}  // namespace

TEST(BashReader, ReadsQuotedAssignmentsFirstDefinitionWins) {
    engine::Engine eng;
    TempDir d;
    // The lines cover an export prefix with a Windows line end, a value without quotes, a repeated
    // name, a comment, a non-ASCII name and a lone quote.
    std::string f = d.write("vars.sh",
                            "export NAME=\"x y\"\r\n"
                            "BARE=value\n"
                            "NAME=\"second\"\n"
                            "# comment\n"
                            "EMPTY=\"\"\n"
                            "caf\xe9=\"no\"\n"
                            "T=\"caf\xe9\"\n"
                            "Q=\"\n");
    engine::LogCapture log;
    Brelum::BashReader r(f);
    EXPECT_TRUE(log.contains("Reading from bash file : "));
    EXPECT_EQ(r.GetValue("NAME"), "x y");
    EXPECT_EQ(r.GetValue("BARE"), "");
    // GetValue answers the same for BARE as for a missing name, so the entry count is what shows
    // that the unquoted value was not stored.
    EXPECT_EQ(r.GetOutput().count("BARE"), 0u);
    EXPECT_EQ(r.GetOutput().count("EMPTY"), 1u);
    // Byte 0xE9 is é in ISO-8859-1 and becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(r.GetValue("T"), "caf\xc3\xa9");  // read as ISO-8859-1
    EXPECT_EQ(r.GetOutput().count("Q"), 0u);      // one quote is no quoted value
    EXPECT_EQ(r.GetValue("missing"), "");
}

TEST(BashReader, MissingFileIsReportedAndLeavesNothing) {
    engine::Engine eng;
    engine::LogCapture log;
    // A missing file does not throw: the constructor logs the path problem and leaves an empty
    // map.
    Brelum::BashReader r("/nonexistent/dir/file.sh");
    EXPECT_TRUE(log.contains("Error in Reading from bash : "));
    EXPECT_TRUE(log.contains(" does not exist."));
    EXPECT_TRUE(r.GetOutput().empty());
    Brelum::BashReader none("");
    EXPECT_TRUE(none.GetOutput().empty());
}

TEST(Category, ContainmentAndEquality) {
    engine::Engine eng;
    Node* cell = Node::Create("cell");
    auto* other = cell->AddComponent<Brelum::Category>();
    auto* probe = Node::Create("probe")->AddComponent<Brelum::Category>();
    // The probe compares its own types with those of the Category found on this cell, and the cell
    // must have at least the probe's types. Order does not matter: b, c, a contains a, b.
    probe->cell = cell;
    struct Case {
        std::vector<std::string> left, right;
        bool ans;
    } cases[] = {{{"b", "c", "a"}, {"a", "b"}, true}, {{"a", "c"}, {"a", "b"}, false}, {{"x"}, {}, true}};
    for (auto& c : cases) {
        other->type = c.left;
        probe->type = c.right;
        probe->Trig();
        EXPECT_EQ(probe->ans, c.ans);
    }
    // The probe's type list is still empty from the last case, so false here comes from the
    // missing Category and not from a missing type.
    probe->cell = Node::Create("no category");
    probe->Trig();
    EXPECT_FALSE(probe->ans);
    std::vector<std::string> a = {"b", "a"}, b = {"a", "b"}, c = {"a"};
    EXPECT_TRUE(Brelum::Category::Equals(a, b));
    EXPECT_FALSE(Brelum::Category::Equals(a, c));
    std::vector<std::string> r = {"z"}, empty;
    // A null left side acts as an empty set, which contains another empty set but not "z".
    EXPECT_FALSE(Brelum::Category::LeftContainsRight(nullptr, r));
    EXPECT_TRUE(Brelum::Category::LeftContainsRight(nullptr, empty));
}

TEST(PreBuild, CountsComponentsAndCallsImplementers) {
    engine::Engine eng;
    Node* n = Node::Create("pre");
    auto* pre = n->AddComponent<Brelum::PreBuild>();
    engine::LogCapture log;
    pre->Trig();
    // The PreBuild component counts itself, hence 1 before anything else is added and 2 with the
    // Counter on the child node.
    EXPECT_TRUE(log.contains("#DNAs = 1"));
    auto* c = Node::Create("data", n)->AddComponent<Counter>();
    // Clearing drops the first report, so the next check can only see the second run.
    log.clear();
    pre->Trig();
    EXPECT_TRUE(log.contains("#DNAs = 2"));
    EXPECT_EQ(c->built, 1);
}

TEST(BlockStore, OpensAndClosesThePanel) {
    engine::Engine eng;
    Node* panel = Node::Create("panel");
    Node* block = Node::Create("block");
    // Both nodes start inactive so that each activation below is a visible change.
    panel->SetActive(false);
    block->SetActive(false);
    auto* s = Node::Create("store")->AddComponent<Brelum::BlockStore>();
    s->panel = panel;
    s->Block = block;
    s->Trig();
    EXPECT_TRUE(panel->activeSelf());
    s->Close();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(block->activeSelf());
}

TEST(TestParallele, TwoLoopsRunSideBySide) {
    engine::Engine eng;
    auto* t = Node::Create("p")->AddComponent<Brelum::TestParallele>();
    t->N = 3;
    engine::LogCapture log;
    // The flag starts the loops during the following frames and is cleared by the component. With
    // N = 3 the index runs from 0 to 2, and five frames are enough for both loops.
    t->go = true;
    eng.Run(5);
    EXPECT_FALSE(t->go);
    EXPECT_TRUE(log.contains(" | Launcher avant bifurcation"));
    EXPECT_TRUE(log.contains(" | Parallel Loop i = 2"));
    EXPECT_TRUE(log.contains(" | Wait Loop i = 2"));
    EXPECT_FALSE(log.contains(" | Wait Loop i = 3"));
}

TEST(AndroidManifest, IntentFilterParentsGetAnExplicitExportedFlag) {
    engine::Engine eng;
    TempDir d;
    std::string base = d.path.string();
    // An output file stream does not create directories, so the path must exist before the
    // manifest is written.
    fs::create_directories(d.path / "src" / "main");
    std::string path = Brelum::BuildPipeLine::AndroidManifest::GetBuildManifest(base);
    EXPECT_EQ(path, base + "/src/main/AndroidManifest.xml");
    // The three components differ in what they should get: .Main becomes exported, .Kept already
    // has a flag that must survive, and .Push gets an explicit false.
    std::ofstream(path) << R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="x.y">
  <application>
    <activity android:name=".Main">
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>
    </activity>
    <activity android:name=".Kept" android:exported="false">
      <intent-filter><action android:name="x.VIEW"/></intent-filter>
    </activity>
    <service android:name=".Push">
      <intent-filter><action android:name="x.MESSAGE"/></intent-filter>
    </service>
  </application>
</manifest>)";
    engine::LogCapture log;
    {
        // The inner scope destroys the manifest object before the saved file is read back.
        Brelum::BuildPipeLine::AndroidManifest m(path);
        m.FixNotExportedNodeWithIntentFilter();
        m.Save();
    }
    EXPECT_TRUE(log.contains("activity .Main"));
    EXPECT_TRUE(log.contains("Exported=true (added)"));
    EXPECT_TRUE(log.contains("Exported=false (added)"));
    // The newline directly after the value tells the existing flag of .Kept from the two logged
    // with "(added)".
    EXPECT_TRUE(log.contains("Exported=false\n"));
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved file must not begin with a UTF-8 byte order mark.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find(R"(<activity android:name=".Main" android:exported="true">)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(<activity android:name=".Kept" android:exported="false">)"), std::string::npos);
    EXPECT_NE(text.find(R"(<service android:name=".Push" android:exported="false">)"), std::string::npos);
    EXPECT_NE(text.find("\n    <activity"), std::string::npos);  // indented
    EXPECT_THROW(Brelum::BuildPipeLine::AndroidManifest("/nonexistent/manifest.xml"), std::runtime_error);
}

TEST(XMLparser, ReportsIgnoredAttributesAndNodes) {
    engine::Engine eng;
    TempDir d;
    // name and UID are accepted attributes, while extra, the comment and the loose text are each
    // something the reader has to report.
    std::string f = d.write("s.xml", "<Scene name=\"a\" UID=\"1\" extra=\"e\"><Cell name=\"c\"><!--note--></Cell>text</Scene>");
    engine::LogCapture log;
    Brelum::XMLparser p;
    int n = p.Deserialize(f);
    EXPECT_TRUE(log.contains("[1]|[ignored]extra=e"));
    EXPECT_FALSE(log.contains("ignored]name"));
    EXPECT_TRUE(log.contains("[ignored]note"));
    EXPECT_TRUE(log.contains("XML Node not parsed[(1)"));
    EXPECT_TRUE(log.contains("XML Attr not parsed[(1)"));
    // +1 Scene, +1 Cell, +1 end of Cell, -1 text, +1 end of Scene
    EXPECT_EQ(n, 3);
    // A missing file returns 0 instead of throwing.
    EXPECT_EQ(p.Deserialize(d.path.string() + "/missing.xml"), 0);
}
