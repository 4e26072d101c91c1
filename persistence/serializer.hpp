// The XML scene file: a whole tree of cells written as readable XML and read
// back under a root cell.
//
// File. "<persistent data folder>/<scene name>.xml" (scene name "MyScene" when
// none is set), UTF-8, no XML declaration, indented; a plain-text trace file
// beside it (the data path with ".xml" turned into ".log"). The document
// element "Scene" carries the scene name and one "xmlns:<library>" declaration
// per code library whose types the file names (value: the library's location,
// or "null"). Under it, one value element for the root cell.
//
// Value elements. Every stored value is one element named by its type
// ("<library>:<namespace-qualified name>", nested "+" written "."; arrays are
// "mscorlib:System.Array" and generics "mscorlib:System.Collections.IEnumerable",
// each with its real type in "Gtype"). Attributes: "name" (member name, "item"
// in a collection, the cell's name), "UID" (reference values: numbered from 1
// in the order first met), "type" ("list", "array", "dictionnary", "link").
// Cells and components standing anywhere but directly under "Scene" or a cell
// are links whose text is the target's UID; assets are links by name. Leaves
// (booleans "True"/"False", numbers in the invariant culture with round-trip
// digits, characters, strings) are text. Anything else is one child per
// selected member: public fields (statics once per file), then writable
// public properties without index; events and enumerations leave comments.
// A cell (through `Serialization::ECell`) writes its members, "activeSelf", its
// components (without "name") and its child cells. A transform's rotation is
// written both as "localRotation" and as "localEulerAngles"; the reader keeps
// the rotation and skips the angles, so that a save, a load and a save give
// the same file.
//
// Writing (`Save`) builds the whole document with libxml2's tree and writes it
// through a temporary file and a rename: a failed save ("Not Saved !") keeps
// the earlier file. Reading (`Load`) streams the file once with libxml2's
// reader: every element makes an object (cells at the top level of the
// scene, components on the cell they stand in), sets the member it names,
// and links are bound after the whole file is read (`Binder`).
//
// Safety of reading: only registered types are made, only members a writer
// would select are set (public, writable, not secret); the file may hold no
// document type (no DTD, no entities); depth and size are capped.
//
// The working state is static: one save or load runs at a time, on the main thread.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/node.hpp"
#include "platform/object_ids.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/binder.hpp"

struct _xmlDoc;
struct _xmlNode;
struct _xmlNs;
struct _xmlTextReader;

namespace Brelum {

// One element's subtree on a streaming reader: its first node is the element
// itself, then its content, then its end (none for an empty element).
class XmlSubtree {
public:
    // A subtree starting at the reader's current node.
    explicit XmlSubtree(_xmlTextReader* reader);
    // The whole file, from before its first node to its end. With
    // `declaration`, the file's first node is its XML declaration (which the
    // reader does not report): the first Read stands on it.
    static XmlSubtree File(_xmlTextReader* reader, bool declaration);
    // Moves to the next node of the subtree; false once it is exhausted. The
    // first call stands on the first node. A malformed file, a document type,
    // an entity or nesting past the cap raise std::runtime_error.
    bool Read();
    _xmlTextReader* reader() const { return r_; }
    int nodeType() const;
    bool isEmptyElement() const;
    std::string name() const;
    std::string value() const;
    std::string attribute(const char* name) const;
    // "name", "UID" and "type" of the current element, in one pass over its
    // attributes, and whether its texts are escaped ("name" comes back unescaped).
    void attributes(std::string& name, std::string& uid, std::string& type, bool& escaped) const;
    // Where the reader's own error message is kept (reported when reading fails).
    void setErrorText(const std::string* text) { error_ = text; }
    const std::string* errorText() const { return error_; }

private:
    _xmlTextReader* r_;
    int depth_;
    bool empty_;
    int state_ = 0;  // 0 before the first node, 1 inside, 2 done
    bool file_ = false, declaration_ = false, onDeclaration_ = false, ended_ = false;
    const std::string* error_ = nullptr;
};

// Frees a document built by the writers, with its namespace records.
void FreeSceneDocument(_xmlDoc* document);

namespace Serialization {

// The marker interface of extension classes, generic over the type they serve.
const engine::TypeInfo* ExtensionDefinition();
const engine::TypeInfo* ExtensionOf(const engine::TypeInfo* served);

// What an extension class may offer; each operation is optional.
class ExtensionClass {
public:
    virtual ~ExtensionClass() = default;
    bool debug = false;
    virtual bool offersSerialize() const { return false; }
    virtual bool offersCreateInstance() const { return false; }
    virtual bool offersDeserialize() const { return false; }
    // Writes the value's content into its element.
    virtual void Serialize(_xmlNode* element, const engine::Value& value) {}
    // The object to read an element into.
    virtual engine::Value CreateInstance(const engine::TypeInfo* type, const engine::Value& owner,
                                         const std::string& name) {
        return {};
    }
    // The value read from the element's subtree into the created object.
    virtual engine::Value Deserialize(XmlSubtree& reader, const engine::Value& created) { return created; }
};

// Components: the transform is the owner cell's own; any other component is added to it.
class EComponent : public ExtensionClass {
public:
    bool offersCreateInstance() const override { return true; }
    engine::Value CreateInstance(const engine::TypeInfo* type, const engine::Value& owner,
                                 const std::string& name) override;
};

// The engine's stand-alone data objects (objects of no cell).
class EStandaloneObject : public ExtensionClass {
public:
    bool offersCreateInstance() const override { return true; }
    engine::Value CreateInstance(const engine::TypeInfo* type, const engine::Value& owner,
                                 const std::string& name) override;
};

// Cells: members, "activeSelf", components, child cells.
class ECell : public ExtensionClass {
public:
    bool offersSerialize() const override { return true; }
    void Serialize(_xmlNode* element, const engine::Value& value) override;
};

}  // namespace Serialization

class Serializer {
public:
    using ExtensionMap = std::vector<std::pair<const engine::TypeInfo*, const engine::TypeInfo*>>;

    engine::Ref<engine::Node> root;  // the tree; when unset, the first active cell named "root"
    std::string filename;            // the scene name ("MyScene" when empty)
    std::string filefullname;        // the data file's path
    int NodeCount = 0, CellCount = 0, DNACount = 0;

    // ---- static working state ----
    static std::unique_ptr<std::ofstream> log;  // the open trace file
    static std::unordered_map<std::string, engine::Value> IDMap;
    static std::vector<Bind> obj2bind;
    // Arrays read into members, set again once their links are bound (a member
    // may hold a copy of the array rather than share it).
    static std::vector<Bind> arrays;
    static engine::ObjectIDGenerator ID;
    static std::unordered_set<std::string> isAlreadySaved;  // static fields already written
    static _xmlDoc* file;
    static _xmlNode* rootNode;
    static ExtensionMap extension;
    static inline bool debug = false;

    // ---- limits of reading and writing ----
    static inline int maxDepth = 200;  // nesting of elements and of written values (libxml2 itself stops at 256)
    static inline std::int64_t maxFileBytes = 256ll << 20;      // data files larger than this are not read

    // ---- file names ----
    // Applies the naming rule to `filename` and `filefullname`; false (with an
    // error logged, `filefullname` empty) when the name holds a control
    // character (a NUL included) or leads out of the persistent data folder.
    bool Setfilefullname();
    static bool ResolveFileName(std::string& filename, std::string& filefullname);
    static std::string TracePath(const std::string& dataPath);
    static std::unique_ptr<std::ofstream> OpenTrace(const std::string& path);

    // ---- writer ----
    void Save();
    void Serialize();  // "Scene" and the root cell
    static void Serialize(_xmlNode* parent, const std::string& name, const engine::Value& value);
    static void SerializeMembers(_xmlNode* element, const engine::Value& object);
    static void SerializeCustom(_xmlNode* element, const engine::Value& object);
    static _xmlNode* AddHeader(_xmlDoc* document, const std::string& elementName, const std::string& name);
    static _xmlNode* AddNode(_xmlDoc* document, _xmlNode* parent, const engine::TypeInfo* type,
                             const std::string& name);
    static void AddAttribute(_xmlDoc* document, _xmlNode* element, const std::string& key, const std::string& value);
    // The element's "name" and its text: as they are, or escaped (marking the
    // element) when XML cannot hold them; once the element is marked, its
    // text and name are both escaped.
    static void AddName(_xmlNode* element, const std::string& name);
    static void AddText(_xmlNode* element, const std::string& text);
    // A text read from an element: unescaped when the element is marked.
    static std::string ReadText(std::string text, bool escaped);
    static void AddComment(_xmlNode* element, const std::string& text);
    static _xmlNs* AddPrefix(_xmlDoc* document, _xmlNode* element, const engine::TypeInfo* type);
    static _xmlNs* AddPrefix(_xmlDoc* document, _xmlNode* element, const std::string& key, const std::string& value);
    static std::string SanitizedTypeName(const engine::TypeInfo* type);
    static std::string Type2MarkUp(const engine::TypeInfo* type);
    static std::string FullType(_xmlDoc* document, const engine::TypeInfo* type);
    static bool isRefType(const engine::Value& value);
    static ExtensionMap GetExtensions();
    static const engine::TypeInfo* GetExtensionClass(const engine::TypeInfo* type);
    static std::shared_ptr<Serialization::ExtensionClass> MakeExtension(const engine::TypeInfo* extensionClass);
    static bool isRootCell(const engine::Node* cell);
    // The document as text: UTF-8, indented, without XML declaration.
    static std::string DocumentText(_xmlDoc* document);
    static void DispAssembly(const std::string& library);
    static void DispMembers(const engine::TypeInfo* type);
    static void DispMembers(const engine::TypeInfo* type, const std::string& flags);

    // ---- shared tests ----
    static bool isIndexed(const engine::MemberInfo* property) { return property && property->isIndexed(); }
    static bool isDeprecated(const std::string& name);
    static bool isDeprecated(const engine::MemberInfo* member) { return member && member->isObsolete(); }
    static bool isAsset(const std::string& qualifiedTypeName);
    static bool isPrimitive(const std::string& storedTypeName);
    static bool isLeaf(const std::string& storedTypeName);
    static bool isStructure(const std::string& storedTypeName);
    static bool isLink(const std::string& typeAttribute) { return typeAttribute == "link"; }
    static bool isArray(const std::string& typeAttribute) { return typeAttribute == "array"; }
    static bool isList(const std::string& typeAttribute) { return typeAttribute == "list"; }
    static bool isItem(const std::string& nameAttribute) { return nameAttribute == "item"; }
    static bool isNode(const std::string& storedTypeName, const std::string& typeAttribute);
    static bool isLink(const std::string& storedTypeName, const std::string& typeAttribute);

    // ---- reader ----
    void Load();
    void Deserialize();  // the data file under the root cell
    engine::Value Deserialize(XmlSubtree& reader, engine::Value owner);
    engine::Value DeserializeArray(XmlSubtree& reader, engine::Value array);
    engine::Value DeserializeList(XmlSubtree& reader, engine::Value list);
    static const engine::TypeInfo* MarkUp2Type(XmlSubtree& reader, const std::string& elementName);
    static engine::Value CreateInstance(const engine::TypeInfo* type, const engine::Value& owner,
                                        const std::string& name);
    static bool Skipped(const engine::Value& owner, const std::string& member, const engine::TypeInfo* type,
                        const std::string& elementName);
    static void Waste(XmlSubtree& reader);
    void Binder();
    static engine::Value FindReference(const std::string& uid, const engine::TypeInfo* type);
    static engine::Value FindObj(const std::string& uid);
    static engine::Value FindResource(const std::string& name, const engine::TypeInfo* type);
    static engine::Value FindBuiltInResource(const std::string& name);
    static engine::Value FindAsset(const std::string& name, const engine::TypeInfo* type) { return {}; }
    static void LogNode(const std::string& header, const engine::Value& owner, const std::string& member,
                        const engine::TypeInfo* type, const std::string& elementName, const std::string& uid,
                        const std::string& typeAttribute, const engine::Value& value);
    static void NodeLog(const engine::Value& owner, const std::string& member, const engine::TypeInfo* type,
                        const std::string& elementName, const std::string& typeAttribute);

    // A trace line (a comment line of the trace file), when a trace file is open.
    static void Trace(std::string_view line);
    // Sets a member that a writer selects (public, writable, not secret; "active"
    // on a cell); raises what the conversion raises, or an error for any other member.
    static void SetSelected(engine::Value& owner, const std::string& member, const engine::Value& value);
};

}  // namespace Brelum
