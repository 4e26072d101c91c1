// Rendering stand-ins, interface controls and storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Follows one material through two renderers. Asking r1 for material() gives it a private copy,
// while r2 keeps pointing at the shared one and so sees its destruction.
TEST(Render, MaterialsAreSharedUntilARendererTakesItsOwnCopy) {
    Engine eng;
    Material* shared = Material::Create(Shader::Find("Standard"));
    shared->SetFloat("_Glow", 1.5f);
    shared->SetInt("_Mode", 2);
    shared->setColor(Color::red());
    auto* r1 = Node::Create("R1")->AddComponent<MeshRenderer>();
    auto* r2 = Node::Create("R2")->AddComponent<MeshRenderer>();
    r1->setSharedMaterial(shared);
    r2->setSharedMaterial(shared);
    Material* own = r1->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(r1->material(), own);  // made once
    // Changing the copy must leave the shared value at 1.5. The values set before the copy was
    // made, _Mode and the colour, must have come along.
    own->SetFloat("_Glow", 3);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Glow"), 1.5f);
    EXPECT_FLOAT_EQ(own->GetFloat("_Glow"), 3);
    EXPECT_EQ(own->GetInt("_Mode"), 2);
    EXPECT_TRUE(own->color() == Color::red());
    EXPECT_EQ(r2->sharedMaterial(), shared);
    // Unset properties read as defaults and not as errors: 0 for a float, white for a colour.
    EXPECT_FLOAT_EQ(shared->GetFloat("_Missing"), 0);
    EXPECT_TRUE(shared->GetColor("_Missing") == Color::white());
    EXPECT_EQ(Shader::Find("No/Such/Shader"), nullptr);
    Shader* fx = Shader::Register("Effects/Pulse", RenderQueue::Transparent);
    EXPECT_EQ(Shader::Find("Effects/Pulse"), fx);
    Material* m = Material::Create(fx);
    // The material starts with its shader's queue, and a queue set on the material itself then
    // takes its place.
    EXPECT_EQ(m->renderQueue(), RenderQueue::Transparent);
    m->setRenderQueue(RenderQueue::Overlay);
    EXPECT_EQ(m->renderQueue(), RenderQueue::Overlay);
    // A destroyed material reads as missing through every holder.
    Object::DestroyImmediate(shared);
    EXPECT_EQ(r2->sharedMaterial(), nullptr);
}

TEST(Render, MeshesSpritesAndBounds) {
    Engine eng;
    Mesh* mesh = Mesh::Create("Tri");
    mesh->vertices = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    mesh->uv = {{0, 0}, {1, 0}, {0, 1}};
    mesh->uv2 = mesh->uv;
    mesh->uv3 = mesh->uv;
    mesh->triangles = {0, 1, 2};
    // The bounds and normals are worked out here from the vertices and triangles, so both lists
    // must be filled first. The corners (0, 0, 0) and (2, 4, 0) give centre (1, 2, 0).
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    EXPECT_TRUE(mesh->bounds() == Bounds({1, 2, 0}, {2, 4, 0}));
    EXPECT_TRUE(mesh->normals[0] == Vector3(0, 0, 1));
    EXPECT_TRUE(mesh->Validate());
    // Breaks the mesh in two ways: index 7 is beyond the three vertices, and four indices no
    // longer form whole triangles.
    mesh->triangles.push_back(7);
    std::string err;
    EXPECT_FALSE(mesh->Validate(&err));
    Node* n = Node::Create("M");
    n->transform()->setPosition({10, 0, 0});
    n->transform()->setLocalScale({2, 1, 1});
    n->AddComponent<MeshFilter>()->setSharedMesh(mesh);
    auto* mr = n->AddComponent<MeshRenderer>();
    // The renderer takes the mesh from the MeshFilter on its node and applies the transform:
    // centre x is 1 * 2 + 10 = 12 and width 2 * 2 = 4, while y is unchanged.
    EXPECT_TRUE(mr->bounds() == Bounds({12, 2, 0}, {4, 4, 0}));

    Texture2D* tex = Texture2D::Create(64, 32);
    tex->SetPixel(3, 4, Color::green());
    EXPECT_TRUE(tex->GetPixel(3, 4) == Color::green());
    // Coordinates outside the 64 by 32 texture are clamped to its edge, so (-5, 100) reads pixel
    // (0, 31).
    EXPECT_TRUE(tex->GetPixel(-5, 100) == tex->GetPixel(0, 31));
    // At 16 pixels per unit the 32 by 16 rectangle measures 2 by 1. The pivot (0, 0) puts its
    // lower left corner at the origin, hence the centre (1, 0.5).
    Sprite* sp = Sprite::Create(tex, Rect(0, 0, 32, 16), {0, 0}, 16);
    EXPECT_TRUE(sp->bounds() == Bounds({1, 0.5f, 0}, {2, 1, 0}));
    auto* sr = Node::Create("S")->AddComponent<SpriteRenderer>();
    sr->setSprite(sp);
    EXPECT_TRUE(sr->bounds() == Bounds({1, 0.5f, 0}, {2, 1, 0}));

    auto* lr = Node::Create("L")->AddComponent<LineRenderer>();
    lr->setPositionCount(2);
    lr->SetPosition(0, {0, 0, 0});
    lr->SetPosition(1, {4, 2, 0});
    // Capturing starts just before the bad index, so the count covers that call. Index 5 with two
    // positions must log one error and leave the stored points as they were.
    LogCapture log;
    lr->SetPosition(5, {1, 1, 1});
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(lr->GetPosition(1) == Vector3(4, 2, 0));
}

// The events pointer must be set before the first Step, because the callbacks use it unchecked.
struct Watcher : Component {
    std::vector<std::string>* events = nullptr;
    void OnBecameVisible() override { events->push_back("visible"); }
    void OnBecameInvisible() override { events->push_back("invisible"); }
    void OnWillRenderObject() override { events->push_back("will"); }
};

// Writes to the same list as Watcher, so the order of camera and object callbacks can be read from
// one sequence.
struct CameraHooks : Component, ImageEffect {
    std::vector<std::string>* events = nullptr;
    void OnPreRender() override { events->push_back("pre"); }
    void OnPostRender() override { events->push_back("post"); }
    // The effect fills dst itself. Its tint halves red and leaves the other channels alone, so the
    // result on the target shows that the blit took place.
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override {
        events->push_back("image " + std::to_string(src->width()) + "x" + std::to_string(src->height()));
        Material* tint = Material::Create(Shader::Find("Hidden/BlitCopy"));
        tint->setColor({0.5f, 1, 1, 1});
        Graphics::Blit(src, dst, tint);
    }
};

TEST(Render, VisibilityAndRenderCallbacks) {
    Engine eng;
    eng.service<Input>().SetScreen(200, 100);
    std::vector<std::string> events;
    Node* camNode = Node::Create("Cam");
    camNode->transform()->setPosition({0, 0, -10});
    auto* cam = camNode->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam->backgroundColor = Color(0.8f, 0.2f, 0.2f, 1);
    // One pixel is enough to read the outcome: the background's red of 0.8 times the tint's 0.5
    // gives 0.4.
    RenderTexture* target = RenderTexture::Create(1, 1);
    cam->setTargetTexture(target);
    camNode->AddComponent<CameraHooks>()->events = &events;

    Texture2D* tex = Texture2D::Create(100, 100);
    Node* n = Node::Create("Sprite");
    auto* sr = n->AddComponent<SpriteRenderer>();
    sr->setSprite(Sprite::Create(tex, Rect(0, 0, 100, 100)));
    n->AddComponent<Watcher>()->events = &events;

    eng.Step();
    EXPECT_TRUE(sr->isVisible());
    // The object's callback falls between the camera's pre and post, the image effect follows
    // post, and the change of visibility is reported last.
    EXPECT_EQ(events, (std::vector<std::string>{"pre", "will", "post", "image 1x1", "visible"}));
    EXPECT_NEAR(target->GetPixel(0, 0).r, 0.4f, 1e-6f);
    events.clear();
    n->transform()->setPosition({50, 0, 0});  // out of the view box
    eng.Step();
    EXPECT_FALSE(sr->isVisible());
    // Out of view, the sprite gets no render callback, and the change is reported once.
    EXPECT_EQ(events, (std::vector<std::string>{"pre", "post", "image 1x1", "invisible"}));
    events.clear();
    eng.Step();
    // Still out of view: visibility is reported on a change and not on every frame, so a second
    // unseen frame adds nothing for the sprite.
    EXPECT_EQ(events, (std::vector<std::string>{"pre", "post", "image 1x1"}));
}

// One number tells two handlers apart: OnText adds 1 and OnOther adds 100, so 101 means one call
// of each.
struct Receiver {
    int calls = 0;
    std::string last;
    void OnText(const std::string& s) {
        ++calls;
        last = s;
    }
    void OnOther(const std::string&) { calls += 100; }
};

TEST(Ui, ListenersAreRemovedByIdentity) {
    Listeners<const std::string&> ev;
    Receiver a, b;
    ev.AddListener(&a, &Receiver::OnText);
    ev.AddListener(&b, &Receiver::OnText);
    ev.AddListener(&a, &Receiver::OnOther);
    int lambdaCalls = 0;
    // A lambda has no object and method to be matched by, so the returned handle is what removes
    // it.
    int h = ev.AddListener([&](const std::string&) { ++lambdaCalls; });
    ev.Invoke("x");
    EXPECT_EQ(a.calls, 101);
    EXPECT_EQ(b.calls, 1);
    ev.RemoveListener(&a, &Receiver::OnText);  // only a's OnText goes
    ev.RemoveListener(h);
    ev.Invoke("y");
    // 101 plus one more OnOther gives 201. Removing by method alone would also have silenced b,
    // and removing by object alone would have dropped a's OnOther.
    EXPECT_EQ(a.calls, 201);
    EXPECT_EQ(b.calls, 2);
    EXPECT_EQ(b.last, "y");
    EXPECT_EQ(lambdaCalls, 1);
    // Removing during the call: the removed one is not called afterwards.
    Listeners<> click;
    int second = 0;
    int hSecond = 0;
    // The handle is captured by reference because it gets its value on the next line, after this
    // lambda is made. Captured by value it would still be 0.
    click.AddListener([&] { click.RemoveListener(hSecond); });
    hSecond = click.AddListener([&] { ++second; });
    click.Invoke();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(click.listenerCount(), 1);
}

// Drives the input field, button and dropdown from code and records what their listeners receive,
// then checks the text size chosen by auto sizing.
TEST(Ui, ControlsAndTheirListeners) {
    Engine eng;
    Node* n = Node::Create("Form");
    auto* field = n->AddComponent<InputField>();
    auto* shown = Node::Create("Text", n)->AddComponent<Text>();
    field->textComponent = shown;
    // The limit counts characters and not bytes: "héll" is four characters but five bytes in
    // UTF-8.
    field->characterLimit = 4;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });
    field->setText("héllo");  // cut to four characters
    EXPECT_EQ(field->text(), "héll");
    EXPECT_EQ(shown->text(), "héll");
    field->setText("héll");  // no change, no call
    // Replaces the text without a change callback. The typed "c" is then added to it, and the next
    // recorded change is "abc".
    field->SetTextWithoutNotify("ab");
    field->ActivateInputField();
    field->Type("c");
    // From here typing is ignored, so "d" is lost. Ending the edit still reports the text as it
    // stands, "abc".
    field->interactable = false;
    field->Type("d");
    field->DeactivateInputField();
    EXPECT_EQ(changes, (std::vector<std::string>{"héll", "abc"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"abc"}));

    auto* button = Node::Create("Button")->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    button->Press();
    button->interactable = false;
    button->Press();
    EXPECT_EQ(clicks, 1);

    auto* dd = Node::Create("Drop")->AddComponent<Dropdown>();
    auto* caption = Node::Create("Caption")->AddComponent<Text>();
    dd->captionText = caption;
    dd->AddOptions({"one", "two", "three"});
    std::vector<int> picked;
    dd->onValueChanged.AddListener([&](int v) { picked.push_back(v); });
    dd->setValue(2);
    // With three options the highest index is 2, so 9 becomes the value already held. The recorded
    // picks are therefore 2 and 0.
    dd->setValue(9);  // clamped: still 2, no call
    dd->setValue(0);
    EXPECT_EQ(picked, (std::vector<int>{2, 0}));
    EXPECT_EQ(caption->text(), "one");

    // Auto sizing picks a smaller size for a long text in a small box.
    Node* tn = Node::Create("Auto");
    auto* rt = tn->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 20};
    auto* t = tn->AddComponent<Text>();
    t->setText("a fairly long line of text");
    t->fontSize = 30;
    // With auto sizing off, the set font size is used even though 30 is taller than the 20 high
    // box.
    EXPECT_FLOAT_EQ(t->shownFontSize(), 30);
    t->enableAutoSizing = true;
    t->fontSizeMin = 4;
    t->fontSizeMax = 40;
    float s = t->shownFontSize();
    // Checks a range and not an exact size: the text must shrink below the box height but not
    // below the set minimum of 4.
    EXPECT_LT(s, 20);
    EXPECT_GE(s, 4);
}

// Records the table's callbacks in one log and compares it at the end, so a missing, extra or
// misplaced call would show.
TEST(Ui, TableWidget) {
    Engine eng;
    auto* table = Node::Create("Table")->AddComponent<TableWidget>();
    std::vector<std::string> log;
    table->AddTextColumn("City");
    table->AddTextColumn("Country");
    table->Initialize(
        [&](const TableWidget::Row* r, const TableWidget::Column* c) {
            // The column may be null, which happens when a row is selected with column -1.
            log.push_back("select " + r->id + " " + (c ? c->name : "N/A"));
        },
        {}, false, [&](TableWidget::Column* c) { log.push_back("header " + c->name); });
    table->SetChangeCallback([&](const TableWidget::Row*, const TableWidget::Column* c, const std::string& o,
                                 const std::string& n) { log.push_back(c->name + " " + o + "->" + n); });
    // The ids 1 and 3 differ from the row positions 0 and 1, so mixing up the two would show in
    // the node names and the log.
    table->AddRow({"1", {"Paris", "France"}});
    table->AddRow({"3", {"Rome", "Italy"}});
    table->StartRenderEngine();
    ASSERT_NE(table->body(), nullptr);
    EXPECT_EQ(table->body()->childCount(), 2);
    EXPECT_EQ(table->body()->GetChild(1)->name(), "3");
    table->ClickHeader(1);
    table->SelectCell(0, 0);
    table->SelectCell(1, -1);
    // Row 1 is the last one, so there is nowhere to move and the call returns false.
    EXPECT_FALSE(table->MoveSelectionDown());
    table->SelectCell(0, 1);
    // Moves from row 0 to row 1 without calling the select callback: the expected log has no entry
    // for this step.
    EXPECT_TRUE(table->MoveSelectionDown());
    EXPECT_EQ(table->selectedRow(), 1);
    table->EditCell(1, 0, "Roma");
    EXPECT_EQ(log, (std::vector<std::string>{"header Country", "select 1 City", "select 3 N/A",
                                             "select 1 Country", "City Rome->Roma"}));
    Node* oldBody = table->body();
    table->StartRenderEngine();  // rebuilt, the old body gone
    EXPECT_NE(table->body(), oldBody);
    // Building again must replace the body and not add a second one beside it.
    EXPECT_EQ(table->node()->childCount(), 1);
}

// Gives each test its own folder, emptied before use and removed afterwards, with the engine's
// storage pointed at it.
struct StorageTest : ::testing::Test {
    Engine eng;
    std::string root;
    void SetUp() override {
        // The process id and test name keep runs that happen at the same time out of each other's
        // folders.
        root = (fs::temp_directory_path() / ("brelum_storage_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        fs::remove_all(root);
        eng.service<Storage>().setRoot(root);
        // Must come after setRoot, so that the folders are made under the test's own root. The
        // write helper relies on the data folder being there.
        ASSERT_TRUE(eng.service<Storage>().EnsureFolders());
    }
    void TearDown() override { fs::remove_all(root); }
    // Binary mode keeps line ends and odd bytes exactly as given. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before the path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = eng.service<Storage>().dataPath() + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

TEST_F(StorageTest, FoldersAndReads) {
    Storage& st = eng.service<Storage>();
    EXPECT_EQ(st.readOnlyDataPath(), root + "/StreamingAssets");
    EXPECT_TRUE(Storage::DirectoryExists(st.persistentDataPath()));
    // Mixes the three line ends, CR LF, LF and a lone CR. The one at the end of the file must not
    // add an empty fifth line.
    std::string p = write("a.txt", "one\r\ntwo\nthree\rfour\n");
    EXPECT_TRUE(Storage::Exists(p));
    EXPECT_FALSE(Storage::Exists(p + ".nope"));
    EXPECT_FALSE(Storage::ReadAllText(p + ".nope").has_value());
    auto lines = Storage::ReadAllLines(p);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    // A blank line in the middle is kept, while empty text gives no lines at all.
    EXPECT_EQ(Storage::SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Storage::SplitLines(""), std::vector<std::string>{});
    // ISO-8859-1: "é" is one byte 0xE9.
    std::string latin = write("l.conf", "caf\xE9\r\nna\xEFve");
    EXPECT_EQ(*Storage::ReadAllLines(latin, TextEncoding::Latin1), (std::vector<std::string>{"café", "naïve"}));
    // UTF-8 with a byte-order mark, and a stray byte.
    std::string u = write("u.txt", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F \xFF!");
    // The mark at the start is dropped. The byte 0xFF cannot occur in UTF-8, so it reads as the
    // replacement character, bytes EF BF BD, and the text after it is kept.
    EXPECT_EQ(*Storage::ReadAllText(u), "grüß \xEF\xBF\xBD!");
}

// Uses several engines over one folder to stand for separate runs, so values pass between them
// through the file and not through memory.
TEST_F(StorageTest, PreferencesPersistAndSurviveAnInterruptedSave) {
    {
        Preferences& prefs = eng.service<Preferences>();
        prefs.SetString("guid", "abc-123");
        prefs.SetInt("count", 7);
        prefs.SetFloat("ratio", 0.25f);
        EXPECT_EQ(prefs.GetInt("missing", -4), -4);
        EXPECT_EQ(prefs.GetInt("guid", 9), 9);  // another kind reads as missing
    }
    {
        Engine other;  // a fresh run over the same folder
        other.service<Storage>().setRoot(root);
        Preferences& prefs = other.service<Preferences>();
        // The first engine is still alive and no save was requested, so the setters must have
        // written the file themselves.
        EXPECT_EQ(prefs.GetString("guid"), "abc-123");
        EXPECT_EQ(prefs.GetInt("count"), 7);
        EXPECT_FLOAT_EQ(prefs.GetFloat("ratio"), 0.25f);
        // The process dies between writing the temporary file and the rename.
        prefs.beforeRename = [] { return false; };
        LogCapture log;
        prefs.SetString("guid", "new-value");
        EXPECT_EQ(log.errorCount(), 1);
        EXPECT_TRUE(Storage::Exists(prefs.filePath() + ".tmp"));
    }
    {
        Engine again;
        again.service<Storage>().setRoot(root);
        Preferences& prefs = again.service<Preferences>();
        EXPECT_EQ(prefs.GetString("guid"), "abc-123");  // the old value, whole
        prefs.DeleteKey("count");
        EXPECT_FALSE(prefs.HasKey("count"));
        // Reading the file again shows that the deletion reached the disk and not just the values
        // in memory.
        prefs.Reload();
        EXPECT_FALSE(prefs.HasKey("count"));
        EXPECT_FALSE(Storage::Exists(prefs.filePath() + ".tmp"));  // the next save replaced it
    }
    // A damaged file is reported and read as empty.
    Storage::WriteAllText(eng.service<Storage>().persistentDataPath() + "/preferences.json", "{not json");
    Engine last;
    last.service<Storage>().setRoot(root);
    // Set up before Preferences is first used, so that the error logged on loading the damaged
    // file is counted.
    LogCapture log;
    EXPECT_FALSE(last.service<Preferences>().HasKey("guid"));
    EXPECT_EQ(log.errorCount(), 1);
}

}  // namespace
