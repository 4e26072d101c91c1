// The XML scene file's shared pieces: file names, the member and type tests
// that other member walkers share, the extension classes, and the static
// working state of the writer and the reader.
#include "persistence/serializer.hpp"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlsave.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/storage.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/typing.hpp"
#include "runtime/transmitter.hpp"

namespace Brelum {

std::unique_ptr<std::ofstream> Serializer::log;
std::unordered_map<std::string, engine::Value> Serializer::IDMap;
std::vector<Bind> Serializer::obj2bind;
std::vector<Bind> Serializer::arrays;
engine::ObjectIDGenerator Serializer::ID;
std::unordered_set<std::string> Serializer::isAlreadySaved;
xmlDoc* Serializer::file = nullptr;
xmlNode* Serializer::rootNode = nullptr;
Serializer::ExtensionMap Serializer::extension;

// ---------------- file names ----------------

bool Serializer::Setfilefullname() { return ResolveFileName(filename, filefullname); }

// Both arguments are outputs as well: an empty name becomes "MyScene" for the caller too, and the
// full name ends up either as the accepted path or empty. With no engine running, "level1" gives
// "data/Persistent/level1.xml".
bool Serializer::ResolveFileName(std::string& filename, std::string& filefullname) {
    namespace fs = std::filesystem;
    if (filename.empty()) filename = "MyScene";
    engine::Engine* e = engine::Engine::current();
    const std::string persistent = e ? e->service<engine::Storage>().persistentDataPath() : std::string("data/Persistent");
    std::error_code ec;
    // A name that is already the path of a regular file is taken as it stands, without the folder
    // or ".xml" being added; it must still pass the folder test below.
    const bool existing = fs::is_regular_file(filename, ec);
    std::string path = existing ? filename : persistent + "/" + filename + ".xml";
    // Data and trace files stay in the persistent data folder, whatever the name says.
    const fs::path folder = fs::weakly_canonical(fs::absolute(persistent, ec), ec);
    // Resolves links and ".." in the part of the path that exists and tidies the rest as text, so
    // a file not yet written can be tested too. The folder gets the same treatment, since the two
    // are compared as strings.
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const std::string f = folder.generic_string(), t = target.generic_string();
    // The "/" after the prefix matters: with the folder "/data/P", the target "/data/P2/x.xml" has
    // the same beginning but "2" where the slash must be. The size test comes first so that the
    // index f.size() exists.
    const bool inside = !f.empty() && t.size() > f.size() && t.compare(0, f.size(), f) == 0 && t[f.size()] == '/';
    if (!inside) {
        // A caller that overlooks the false result is left with no path to open.
        filefullname.clear();
        engine::Log::Error(filename + " leads out of the persistent data folder: not used");
        return false;
    }
    filefullname = path;
    // The persistent folder is made when the application has none yet.
    fs::create_directories(fs::path(path).parent_path(), ec);
    // An error from making the folder is not reported here; it shows up when the file is opened.
    return true;
}

namespace {
// A trace file written in large blocks: every element may leave a line.
class TraceFile : public std::ofstream {
public:
    // The buffer of 1 MiB has to be handed over before open, because a file stream may ignore one
    // given later. As a member it is already built when this body runs.
    explicit TraceFile(const std::string& path) : buffer_(1 << 20) {
        rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        open(path, std::ios::out | std::ios::trunc);
    }
    // Members are destroyed before the base stream, whose own closing would otherwise flush out of
    // freed memory.
    ~TraceFile() override { close(); }  // before the buffer goes

private:
    std::vector<char> buffer_;
};
}  // namespace

// Opening may fail without an exception; the stream is returned all the same, and Trace tests
// is_open before it writes.
std::unique_ptr<std::ofstream> Serializer::OpenTrace(const std::string& path) {
    return std::make_unique<TraceFile>(path);
}

// Replaces each ".xml" in the path, not just the ending: "a.xml.d/b.xml" becomes "a.log.d/b.log".
// A path without any gets the ending added, so "scene" becomes "scene.log". The match is case
// sensitive.
std::string Serializer::TracePath(const std::string& dataPath) {
    if (dataPath.find(".xml") == std::string::npos) return dataPath + ".log";
    std::string out;
    for (size_t i = 0; i < dataPath.size();) {
        // Near the end of the path compare uses the shorter rest, which then does not match, so no
        // bounds test is needed.
        if (dataPath.compare(i, 4, ".xml") == 0) {
            out += ".log";
            i += 4;
        } else {
            out += dataPath[i++];
        }
    }
    return out;
}

// Does nothing while no trace file is open, so callers need not test for one. The line is written
// unescaped.
void Serializer::Trace(std::string_view line) {
    // The trace file's comment line, as Debugger::Log writes it to a writer, without copies.
    if (!log || !log->is_open()) return;
    // The lengths 6 and 5 are counted by hand from the literals and must change with them.
    log->write("<!--- ", 6);
    log->write(line.data(), static_cast<std::streamsize>(line.size()));
    log->write(" -->\n", 5);
}

bool Serializer::isRootCell(const engine::Node* cell) { return cell && cell->parent() == nullptr; }

// ---------------- shared tests ----------------

bool Serializer::isDeprecated(const std::string& name) {
    // The array's size has to equal the number of names: with a larger one the spare entries are
    // empty, and an empty name would then count as deprecated.
    static constexpr std::array<std::string_view, 17> names = {
        "rigidbody", "rigidbody2D", "camera",     "light",       "animation",     "constantForce",
        "renderer",  "audio",       "guiText",    "networkView", "guiElement",    "guiTexture",
        "collider",  "collider2D",  "hingeJoint", "particleEmitter", "particleSystem"};
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// The engine's font, material, mesh, sprite, texture, 2D and 3D texture types and
// the text package's font asset type.
bool Serializer::isAsset(const std::string& name) {
    // Whole qualified names are compared, without a library prefix, so a type derived from one of
    // these is not matched by itself.
    static constexpr std::array<std::string_view, 8> names = {
        "engine.Font",    "engine.Material",  "engine.Mesh",      "engine.Sprite",
        "engine.Texture", "engine.Texture2D", "engine.Texture3D", "engine.TextFontAsset"};
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

bool Serializer::isPrimitive(const std::string& storedName) {
    using engine::Types;
    // Built on the first call, since the stored names come from the type registry at run time. The
    // plain object type is in the list, so a value stored as such counts as a leaf.
    static const std::array<std::string, 14> names = {
        Types::Bool()->storedName(),   Types::Byte()->storedName(),         Types::Char()->storedName(),
        Types::Double()->storedName(), Types::Int16()->storedName(),        Types::Int32()->storedName(),
        Types::Int64()->storedName(),  Types::SByte()->storedName(),        Types::Single()->storedName(),
        Types::String()->storedName(), Types::DateTimeType()->storedName(), Types::DBNull()->storedName(),
        Types::DecimalType()->storedName(), Types::ObjectType()->storedName()};
    for (const std::string& n : names)
        if (n == storedName) return true;
    return false;
}

// Primitives are compared with their library prefix, assets without it: "lib:engine.Mesh" is cut
// at the first colon to "engine.Mesh".
bool Serializer::isLeaf(const std::string& storedName) {
    if (isPrimitive(storedName)) return true;
    size_t c = storedName.find(':');
    return isAsset(c == std::string::npos ? storedName : storedName.substr(c + 1));
}

// A type the registry does not know is no structure, so the two-argument isLink takes it for a
// link when it has no type attribute.
bool Serializer::isStructure(const std::string& storedName) {
    const engine::TypeInfo* t = Typing::GetType(storedName);
    return t && t->isValueType() && !isPrimitive(storedName);
}

// Uses the one-argument isLink, so only an explicit "link" excludes an element here. A reference
// type with an empty attribute therefore passes both this test and the two-argument isLink.
bool Serializer::isNode(const std::string& storedName, const std::string& typeAttribute) {
    return !isLeaf(storedName) && !isLink(typeAttribute) && !isArray(typeAttribute) && !isList(typeAttribute);
}

// The attribute decides when it is set: "list" or "array" makes this false whatever the type. Only
// without one does the type itself decide.
bool Serializer::isLink(const std::string& storedName, const std::string& typeAttribute) {
    if (typeAttribute == "link") return true;
    return typeAttribute.empty() && !isLeaf(storedName) && !isStructure(storedName);
}

// Null counts as a reference value. Kinds not listed give false, so a new reference kind has to be
// added here.
bool Serializer::isRefType(const engine::Value& v) {
    using K = engine::Value::Kind;
    switch (v.kind()) {
        case K::Null:
        case K::Object:
        case K::List:
        case K::Array:
        case K::Dictionary:
        case K::Plain:
        case K::Type:
            return true;
        default:
            return false;
    }
}

// ---------------- extension classes ----------------

namespace Serialization {

// Defined once and kept, because GetExtensions recognises extension interfaces by comparing this
// pointer.
const engine::TypeInfo* ExtensionDefinition() {
    static const engine::TypeInfo* t =
        engine::Types::DefineGeneric("Brelum", "Brelum.Serialization.Extension", 1, true);
    return t;
}

const engine::TypeInfo* ExtensionOf(const engine::TypeInfo* served) {
    return engine::Types::MakeGeneric(ExtensionDefinition(), {served});
}

// Gives a null value when the owner is not a cell, the type is missing or the component cannot be
// added; the last case leaves its reason in the trace.
engine::Value EComponent::CreateInstance(const engine::TypeInfo* type, const engine::Value& owner,
                                         const std::string&) {
    auto* cell = dynamic_cast<engine::Node*>(owner.asObject());
    if (!cell || !type) return {};
    if (type == engine::TypeOf<engine::Transform>()) return engine::Value(cell->transform());
    std::string error;
    engine::Component* c = type->addComponentTo(cell, &error);
    if (!c) Serializer::Trace("<ERROR> " + error);
    return c ? engine::Value(c) : engine::Value();
}

engine::Value EStandaloneObject::CreateInstance(const engine::TypeInfo* type, const engine::Value&,
                                                const std::string&) {
    if (!type || !type->isAssignableTo(engine::TypeOf<engine::Asset>())) return {};
    std::string error;
    engine::Value v = type->create(&error);
    if (v.isNull()) Serializer::Trace("<ERROR> " + error);
    return v;
}

// Child cells go back through Serializer::Serialize, which is how the whole tree gets written. A
// cell's own components stand before its children, and the streaming reader meets them in that
// order.
void ECell::Serialize(xmlNode* element, const engine::Value& value) {
    auto* cell = dynamic_cast<engine::Node*>(value.asObject());
    if (!cell) return;
    if (debug) Serializer::Trace("<" + std::string(reinterpret_cast<const char*>(element->name)) + ">" + cell->name());
    Serializer::SerializeMembers(element, value);
    Serializer::Serialize(element, "activeSelf", engine::Value(cell->activeSelf()));
    // Snapshots: a getter may change the scene while the tree is walked.
    const std::vector<engine::Component*> components = cell->components();
    // The snapshot may hold a component that a getter has destroyed since, which IsAlive drops;
    // one added meanwhile is not written. The children are copied only after this loop and so
    // include those it adds.
    for (engine::Component* c : components)
        if (engine::IsAlive(c)) Serializer::Serialize(element, "", engine::Value(c));
    const std::vector<engine::Node*> children = cell->children();
    for (engine::Node* child : children)
        if (engine::IsAlive(child)) Serializer::Serialize(element, child->name(), engine::Value(child));
}

ENGINE_TYPE(ExtensionClass, engine::NoBase) {
    r.abstract().field("debug", &ExtensionClass::debug);
}
// In this order: the map of served types lists them as the library does.
ENGINE_TYPE(EComponent, ExtensionClass) {
    // This declaration is what ties the class to the type it serves: GetExtensions reads the type
    // back from the interface's argument.
    r.implements(ExtensionOf(engine::TypeOf<engine::Component>()));
}
ENGINE_TYPE(EStandaloneObject, ExtensionClass) {
    r.implements(ExtensionOf(engine::TypeOf<engine::Asset>()));
}
ENGINE_TYPE(ECell, ExtensionClass) {
    r.implements(ExtensionOf(engine::TypeOf<engine::Node>()));
}

}  // namespace Serialization

Serializer::ExtensionMap Serializer::GetExtensions() {
    ExtensionMap map;
    const engine::TypeInfo* definition = Serialization::ExtensionDefinition();
    for (const engine::TypeInfo* t : engine::Types::All()) {
        if (t->library() != "Brelum" || t->isInterface()) continue;
        for (const engine::TypeInfo* i : t->interfaces()) {
            if (i->genericDefinition() != definition || i->typeArguments().size() != 1) continue;
            const engine::TypeInfo* served = i->typeArguments()[0];
            bool known = false;
            // The first class found for a served type keeps it; a later one for the same type is
            // left out.
            for (auto& [s, x] : map) known = known || s == served;
            if (!known) map.emplace_back(served, t);
        }
    }
    return map;
}

// The first entry in map order whose served type is the type itself or a base of it wins, not the
// closest one, so the order of the map matters when served types derive from each other.
const engine::TypeInfo* Serializer::GetExtensionClass(const engine::TypeInfo* type) {
    if (!type) return nullptr;
    // Remembered per type for the map in use (a save or load replaces the map).
    static ExtensionMap cachedFor;
    static std::unordered_map<const engine::TypeInfo*, const engine::TypeInfo*> cache;
    // Maps are compared by content, so a new map with the same entries keeps the remembered
    // answers. Null answers are remembered as well.
    if (cachedFor != extension) {
        cache.clear();
        cachedFor = extension;
    }
    if (auto it = cache.find(type); it != cache.end()) return it->second;
    const engine::TypeInfo* found = nullptr;
    for (auto& [served, x] : extension)
        if (served == type || type->isSubclassOf(served)) {
            found = x;
            break;
        }
    cache.emplace(type, found);
    return found;
}

// Returns null if the class cannot be created, is not held as a plain object or does not derive
// from ExtensionClass. The cast goes through the type registry because a raw void pointer carries
// no base offset.
std::shared_ptr<Serialization::ExtensionClass> Serializer::MakeExtension(const engine::TypeInfo* x) {
    if (!x) return nullptr;
    engine::Value v = x->create();
    const engine::PlainRef* p = v.get<engine::PlainRef>();
    if (!p || !p->ptr) return nullptr;
    void* base = p->type->castTo(p->ptr.get(), engine::TypeOf<Serialization::ExtensionClass>());
    if (!base) return nullptr;
    // Shares ownership with the created object.
    return std::shared_ptr<Serialization::ExtensionClass>(p->ptr, static_cast<Serialization::ExtensionClass*>(base));
}

// ---------------- members set by the reader ----------------

void Serializer::SetSelected(engine::Value& owner, const std::string& member, const engine::Value& value) {
    const engine::MemberInfo* m = Typing::getMember(owner, member);
    if (!m) throw MemberAccessError("'" + member + "' is not a public member of " + Text(Typing::TypeOfObject(owner)));
    // A refused member raises an error before anything is written, so the owner is then unchanged.
    const bool selected = !m->isSecret() && !m->isIndexed() && !m->isConst() &&
                          (m->isField() || (m->isProperty() && m->canWrite()));
    if (!selected) throw MemberAccessError("'" + member + "' is not a member scene files set");
    // The owner itself is written (a structure is changed in place).
    const engine::Instance at = engine::Instance::Of(owner);
    GetterSetter::set(owner, member, m, value, &at);
}

ENGINE_TYPE(Serializer, engine::NoBase) {
    r.field("root", &Serializer::root)
        .field("filename", &Serializer::filename)
        .field("filefullname", &Serializer::filefullname)
        .field("NodeCount", &Serializer::NodeCount)
        .field("CellCount", &Serializer::CellCount)
        .field("DNACount", &Serializer::DNACount)
        .staticField("debug", &Serializer::debug)
        .method("Save", &Serializer::Save)
        .method("Load", &Serializer::Load);
}

// ---------------- document text ----------------

std::string Serializer::DocumentText(xmlDoc* document) {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    std::string out;
    if (ctx) {
        xmlSaveDoc(ctx, document);
        // Closing flushes the pending output into the buffer, so the text can be read only
        // afterwards. It is copied out because the buffer owns it and is freed below; without a
        // context the result is empty.
        xmlSaveClose(ctx);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

}  // namespace Brelum
