/*
 * Saves a node tree as an XML document and loads it back, and works out paths around the active
 * scene. Loading, and saving with no active waiter, is handed to a Serializer in one go. Otherwise
 * SaveIn runs a chain of tasks: Serialize() walks the root's children, the value overload turns
 * each value into an element, and the cell overload waits a frame before adding components and
 * child cells. These tasks share `file`, `rootNode`, `failure_` and `written_`, so the document
 * must outlive the steps that hold its nodes. The file is written after the whole tree has been
 * built.
 */
#include "persistence/persistence.hpp"

#include <libxml/tree.h>

#include <filesystem>
#include <stdexcept>

#include "persistence/serializer.hpp"
#include "platform/clock.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/storage.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// The pointer is borrowed from `s`, so it may be used only within the same expression when `s` is
// a temporary; libxml2 copies the names and contents it is given here.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// An item type's name as an element name: "+" as ".", backticks as "_", no brackets.
std::string ItemName(std::string n) {
    // For example "Box+Item`1[]" becomes "Box.Item_1", since those characters are not allowed in
    // an XML element name.
    std::string out;
    for (char c : n) {
        if (c == '+') out += '.';
        else if (c == '`') out += '_';
        else if (c != '[' && c != ']') out += c;
    }
    return out;
}

// Searches again from the start after each erase, so repeated suffixes all go: "Steel (Instance)
// (Instance)" without " (Instance)" gives "Steel". `what` must not be empty, or the loop would not
// end.
std::string Without(std::string name, const std::string& what) {
    for (size_t at; (at = name.find(what)) != std::string::npos;) name.erase(at, what.size());
    return name;
}

// The unprefixed "Scene" element counts as a cell, which is what lets the root's children be
// written in full instead of as links. Other elements are compared as "prefix:name" with the
// markup name of the Node type.
bool IsCellElement(const xmlNode* p) {
    const std::string local = reinterpret_cast<const char*>(p->name);
    if (local == "Scene" && !p->ns) return true;
    const std::string cell = Serializer::Type2MarkUp(engine::TypeOf<engine::Node>());
    const std::string prefix = p->ns && p->ns->prefix ? reinterpret_cast<const char*>(p->ns->prefix) : "";
    return prefix + ":" + local == cell;
}

}  // namespace

// Frees the document of a save that was still running when the component went away; after a
// finished save `file` is already null.
Persistence::~Persistence() {
    FreeSceneDocument(file);
    file = nullptr;
}

bool Persistence::Setfilefullname() { return Serializer::ResolveFileName(filename, filefullname); }

// Does nothing outside a frame-stepped save, or when the trace file could not be opened, so a
// missing trace does not stop the save.
void Persistence::Trace(const std::string& line) {
    if (log && log->is_open()) Debugger::Log(*log, line);
}

void Persistence::Release() {
    if (parallel* w = waiter.get()) w->onGoing = false;
}

// ---------------- entry points ----------------

void Persistence::Prepare(Serializer& s) {
    // The debug flag is static, so it applies to every serializer in use, not just to `s`.
    Serializer::debug = debug;
    s.root = root;
    s.filename = filename;
    // The path is resolved from the name assigned just above, then copied back so that this
    // component shows the path really used.
    s.Setfilefullname();
    filefullname = s.filefullname;
}

void Persistence::Load() {
    Serializer s;
    Prepare(s);
    if (engine::Node* m = mask.get()) m->SetActive(true);
    s.Load();
    // The references are read again after the load instead of reusing earlier pointers, because
    // reading a scene may destroy or replace nodes.
    if (engine::Node* r = root.get())
        if (auto* f = r->GetComponent<fractal>()) f->SystemicUpdate();
    if (engine::Node* m = mask.get()) m->SetActive(false);
}

void Persistence::Save() {
    Serializer s;
    Prepare(s);
    parallel* w = waiter.get();
    // Without a usable waiter there is nothing to show during a stepped save, so the file is
    // written before Save returns.
    if (!w || !w->isActiveAndEnabled()) {
        s.Save();
        return;
    }
    w->onGoing = false;
    // Triggered before the task starts: a save that ends at once, as with no root cell, releases
    // the waiter while StartTask is still running, and a later trigger would come after that
    // release.
    if (Trigger* t = w->node()->GetComponent<Trigger>()) t->Trig();
    StartTask(SaveIn(), "SaveIn");
}

// ---------------- the frame-stepped save ----------------

engine::Task Persistence::SaveIn() {
    // Both results are members that outlive a save, so those of the previous run are cleared
    // first.
    failure_.reset();
    written_ = false;
    if (!Setfilefullname()) {
        Release();
        co_return;
    }
    const std::string path = filefullname;
    engine::Log::Info("Save " + path);
    log = std::make_unique<std::ofstream>(Serializer::TracePath(path), std::ios::out | std::ios::trunc);
    engine::Stopwatch clock;
    clock.Start();
    engine::TaskHandle scene = StartTask(Serialize(), "Serialize");
    co_await scene;
    // `scene.failed()` covers a step that failed without leaving a text in `failure_`, hence the
    // fallback message below. A run that neither failed nor wrote, as with no root cell, passes
    // both branches without a message.
    if (failure_ || scene.failed()) {
        // Ended in order: the failure told, the indicator released, no file written.
        engine::Log::Error(path + " Not Saved !");
        engine::Log::Error(failure_ ? *failure_ : std::string("a step of the save failed"));
        Trace(path + " Not Saved !");
        Release();
    } else if (written_) {
        const std::string ms = std::to_string(clock.ElapsedMilliseconds());
        engine::Log::Info(path + " Saved in " + ms + " ms");
        Trace(" Saved in " + ms + " ms");
    }
    if (log) log->close();
    log.reset();
    // Freed only after the awaited task has ended, since the steps hold pointers into the
    // document. `rootNode` is one of them and is dropped with it.
    FreeSceneDocument(file);
    file = nullptr;
    rootNode = nullptr;
}

engine::Task Persistence::Serialize() {
    FreeSceneDocument(file);
    file = xmlNewDoc(X("1.0"));
    rootNode = Serializer::AddHeader(file, "Scene", filename);
    engine::Node* r = root.get();
    if (!r) {
        // SaveIn releases the waiter only on failure, and a missing root is not one, so it is
        // released here.
        Release();
        co_return;
    }
    // A copy, because frames pass between the children and the tree may change meanwhile; a child
    // destroyed since is skipped by the check below.
    const std::vector<engine::Node*> children = r->children();
    for (engine::Node* child : children) {
        if (!engine::IsAlive(child)) continue;
        engine::TaskHandle h = StartTask(Serialize(rootNode, child->name(), engine::Value(child)), "Serialize");
        co_await h;
        if (failure_ || h.failed()) co_return;
    }
    // Nothing is stored before this point, so a failure while the tree is being built leaves an
    // existing data file as it was.
    if (!engine::Storage::WriteAtomically(filefullname, Serializer::DocumentText(file))) {
        failure_ = "The data file cannot be written";
        co_return;
    }
    written_ = true;
    Release();
}

// The name and value are taken by copy because a coroutine's frame keeps its parameters, while a
// reference could dangle after the caller moves on. The checks run from special to general: null
// writes nothing, then arrays, generic lists, links, plain values, assets by name, and last an
// object with its members.
engine::Task Persistence::Serialize(xmlNode* P, std::string N, engine::Value V) {
    if (Check::isNull(V) || failure_) co_return;
    const engine::TypeInfo* type = V.type();
    if (!type) co_return;
    using K = engine::Value::Kind;
    xmlNode* E = nullptr;
    bool isCell = false;
    try {
        const engine::TypeInfo* et = type->elementType();
        // An array of value types is not taken here; it goes on as a single element under the
        // array type's prefix.
        if (V.kind() == K::Array && et && !et->isValueType()) {
            SerializeArray(P, N, V);
            co_return;
        }
        if (type->isGeneric()) {
            if (debug)
                engine::Log::Info(N + " est une Liste de " +
                                  (type->typeArguments().empty() ? std::string() : type->typeArguments()[0]->fullName()));
            SerializeList(P, N, V);
            co_return;
        }
        xmlNs* ns = Serializer::AddPrefix(file, rootNode, type->isArray() ? engine::Types::ArrayType() : type);
        if (debug) Trace("<" + type->library() + ":" + type->fullName() + ">" + N);
        E = xmlNewDocNode(file, ns, X(Serializer::SanitizedTypeName(type)), nullptr);
        // Attached before it is filled, so the element is freed with the document even if a later
        // step throws, and siblings keep the order in which they were started.
        xmlAddChild(P, E);
        if (!N.empty()) Serializer::AddName(E, N);
        engine::Object* o = V.asObject();
        // Outside a cell element, a node or component is a reference held by some member: it is
        // written as a link whose text is the instance id. This keeps a cell that a component
        // points to from being written twice, and circular references from recursing.
        if (o && !IsCellElement(P) && (type->isComponent() || type == engine::TypeOf<engine::Node>())) {
            xmlNewProp(E, X("type"), X("link"));
            Serializer::AddText(E, std::to_string(o->instanceId()));
            co_return;
        }
        // The same number that a link puts in its text: a link reading 42 matches the element
        // whose UID is 42.
        if (o) xmlNewProp(E, X("UID"), X(std::to_string(o->instanceId())));
        if (Serializer::isAsset(type->fullName())) xmlNewProp(E, X("type"), X("link"));
        if (type->isPrimitive() || V.kind() == K::String) {
            Serializer::AddText(E, V.ToString());
            co_return;
        }
        const engine::TypeInfo* texture = engine::TypeOf<engine::Texture>();
        if (o && (type->fullName() == "engine.Font" || type == engine::TypeOf<engine::Sprite>() ||
                  type->isAssignableTo(texture))) {
            Serializer::AddText(E, o->name());
            co_return;
        }
        // The suffix is dropped so that an instanced copy is written under its source's name:
        // "Steel (Instance)" becomes "Steel". Meshes below get the same treatment with "
        // Instance".
        if (o && type->isAssignableTo(engine::TypeOf<engine::Material>())) {
            Serializer::AddText(E, Without(o->name(), " (Instance)"));
            co_return;
        }
        if (o && type == engine::TypeOf<engine::Mesh>()) {
            Serializer::AddText(E, Without(o->name(), " Instance"));
            co_return;
        }
        // Members written at once: only cells written in full take more than one step.
        const engine::Instance at = engine::Instance::Of(V);
        for (const engine::MemberInfo* f : type->fields()) {
            // Constants and statics do not belong to the instance, and secret fields must stay out
            // of the file.
            if (!f->isPublic() || f->isStatic() || f->isConst() || f->isSecret()) continue;
            engine::Value v = f->get(at);
            if (!Check::isNull(v)) StartTask(Serialize(E, f->name(), v), "Serialize");
            if (failure_) co_return;
        }
        // Properties must be writable to be restored, except `activeSelf`, which is written even
        // when read-only. Indexed ones have no single value to read.
        for (const engine::MemberInfo* p : type->properties()) {
            if (!p->isPublic() || p->isStatic() || p->isSecret()) continue;
            if (!(p->name() == "activeSelf" || p->canWrite()) || Serializer::isIndexed(p) ||
                Serializer::isDeprecated(p->name()))
                continue;
            std::string error;
            engine::Value v = p->get(at, &error);
            // A getter that reports an error is turned into an exception, so that the handler
            // below records it and the save ends.
            if (!error.empty()) throw std::runtime_error(error);
            if (!Check::isNull(v)) StartTask(Serialize(E, p->name(), v), "Serialize");
            if (failure_) co_return;
        }
        isCell = type == engine::TypeOf<engine::Node>();
    } catch (const std::exception& ex) {
        // The first failure is kept, as later ones may merely follow from it.
        if (!failure_) failure_ = ex.what();
        co_return;
    }
    if (isCell) {
        // The cell is passed as a reference, not a bare pointer, so that the next step can tell
        // whether it was destroyed during the frame in between.
        engine::TaskHandle h = StartTask(Serialize(E, engine::Ref<engine::Node>(static_cast<engine::Node*>(V.asObject()))),
                                         "Serialize");
        co_await h;
        if (h.failed() && !failure_) failure_ = "a step of the save failed";
    }
}

engine::Task Persistence::Serialize(xmlNode* E, engine::Ref<engine::Node> cellRef) {
    // A root with three children that have two children each takes 3 + 6 = 9 such waits, as the
    // root itself is not written.
    co_await engine::NextFrame{};  // each cell written in full takes a step of its own
    engine::Node* cell = cellRef.get();
    if (!cell || failure_) co_return;
    if (debug) Trace("<" + std::string(reinterpret_cast<const char*>(E->name)) + ">" + cell->name());
    const std::vector<engine::Component*> components = cell->components();
    for (engine::Component* c : components) {
        // Components carry no name, and they are started before the children, so they come first
        // in the element.
        if (engine::IsAlive(c)) StartTask(Serialize(E, "", engine::Value(c)), "Serialize");
        if (failure_) co_return;
    }
    const std::vector<engine::Node*> children = cell->children();
    for (engine::Node* child : children) {
        if (!engine::IsAlive(child)) continue;
        engine::TaskHandle h = StartTask(Serialize(E, child->name(), engine::Value(child)), "Serialize");
        // Waiting for each child before starting the next makes the walk depth first and keeps the
        // document in tree order.
        co_await h;
        if (failure_) co_return;
        if (h.failed()) {
            failure_ = "a step of the save failed";
            co_return;
        }
    }
}

void Persistence::SerializeList(xmlNode* P, const std::string& N, const engine::Value& L) {
    const engine::ValueList* list = L.kind() == engine::Value::Kind::List ? L.asList() : nullptr;
    // A generic type that is not a list, such as a dictionary, ends up here; the exception is
    // caught by the value overload and becomes the save's failure.
    if (!list) throw std::runtime_error(N + ": a " + Text(L.type() ? L.type()->fullName() : "") +
                                        " is not a list the frame-stepped writer can enumerate");
    const engine::TypeInfo* I = list->elementType ? list->elementType : engine::Types::ObjectType();
    xmlNs* ns = Serializer::AddPrefix(file, rootNode, I);
    const std::string local = ItemName(I->fullName());
    xmlNode* E = xmlNewDocNode(file, ns, X(local), nullptr);
    xmlAddChild(P, E);
    Serializer::AddName(E, N);
    xmlNewProp(E, X("type"), X("list"));
    const std::vector<engine::Value> items = list->items;
    for (const engine::Value& item : items) {
        if (Check::isNull(item)) {
            // A null item keeps its place as an element with the text "null", so a list of a,
            // null, b still has three entries.
            xmlNode* m = xmlNewDocNode(file, ns, X(local), X("null"));
            xmlNewProp(m, X("name"), X("item"));
            xmlNewProp(m, X("type"), X("link"));
            xmlAddChild(E, m);
        } else {
            StartTask(Serialize(E, "item", item), "Serialize");
        }
    }
}

void Persistence::SerializeArray(xmlNode* P, const std::string& N, const engine::Value& A) {
    // The array's own type name is used, and ItemName strips its brackets: "Node[]" gives "Node".
    // Unlike list elements, these have no namespace.
    const std::string local = ItemName(A.type()->name());
    xmlNode* E = xmlNewDocNode(file, nullptr, X(local), nullptr);
    xmlAddChild(P, E);
    Serializer::AddName(E, N);
    xmlNewProp(E, X("type"), X("array"));
    const std::vector<engine::Value> items = A.asList()->items;
    for (const engine::Value& item : items) {
        if (Check::isNull(item))
            xmlAddChild(E, xmlNewDocNode(file, nullptr, X(local), X("null")));
        else
            StartTask(Serialize(E, "item", item), "Serialize");
    }
}

// ---------------- scene paths ----------------

namespace {
std::string ActiveScenePath() {
    engine::Engine* e = engine::Engine::current();
    engine::Scene* s = e ? e->activeScene() : nullptr;
    return s ? s->path : std::string();
}
}  // namespace

// Uses the forms that report errors through `ec`, so a bad path gives an empty text instead of an
// exception. The path need not exist: the existing part is resolved and the rest is appended.
std::string ScenePath::GetFullPath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
}

std::optional<std::string> ScenePath::GetSceneRelativePath() {
    const std::string p = ActiveScenePath();
    const size_t slash = p.rfind('/');
    // No slash, or just a leading one, means there is no folder to name;
    // "Assets/Scenes/Main.scene" gives "Assets/Scenes".
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    return p.substr(0, slash);
}

std::string ScenePath::GetDirFromPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path without a slash comes back unchanged, where GetSceneRelativePath answers none.
    if (slash == std::string::npos) return path;
    const std::string tail = path.substr(slash);  // "/" and the last component's name
    std::string out = path;
    for (size_t at; (at = out.find(tail)) != std::string::npos;) out.erase(at, tail.size());
    return out;
}

std::string ScenePath::GetDirFromPath() { return GetDirFromPath(ActiveScenePath()); }

std::string ScenePath::GetSceneStreamingPath(const std::string& scenePath) {
    std::string dir = GetDirFromPath(scenePath);
    // An empty folder must not gain a slash, which would make the path start at the file system's
    // root.
    std::string folder = (dir.empty() ? std::string() : dir + "/") + "StreamingAssets";
    std::error_code ec;
    // Created before the path is resolved; a failure is ignored and the path is returned all the
    // same.
    std::filesystem::create_directories(folder, ec);
    return GetFullPath(folder);
}

std::string ScenePath::GetSceneStreamingPath() { return GetSceneStreamingPath(ActiveScenePath()); }

std::string ScenePath::GetAssetDirectory() {
    std::error_code ec;
    return (std::filesystem::current_path(ec) / "Assets").string();
}

ENGINE_TYPE(Persistence, engine::Component) {
    // The document, the trace file and the state of a running save are not registered, as they
    // mean something only while that save lasts.
    r.field("waiter", &Persistence::waiter)
        .field("mask", &Persistence::mask)
        .field("root", &Persistence::root)
        .field("filename", &Persistence::filename)
        .field("filefullname", &Persistence::filefullname)
        .field("debug", &Persistence::debug)
        .method("Save", &Persistence::Save)
        .method("Load", &Persistence::Load)
        .method("SaveIn", &Persistence::SaveIn);
}

}  // namespace Brelum
