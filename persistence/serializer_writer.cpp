// The XML writer: walks the tree under the root cell through the type
// registry and builds the document with libxml2's tree, then writes it
// through a temporary file and a rename.
//
// Namespace declarations stand on "Scene" after its "name" attribute, in the
// order the libraries are first met: they are written as plain attributes,
// and the elements refer to namespace records kept per document (libxml2
// would otherwise put declarations before every other attribute).
#include <libxml/tree.h>

#include <map>
#include <stdexcept>

#include "persistence/serializer.hpp"
#include "persistence/xml_text.hpp"
#include "platform/clock.hpp"
#include "platform/libraries.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

namespace {

// The pointer is borrowed from the string, so it is good only while that string lives. A temporary
// lasts until the end of the full expression, which is enough for the libxml2 calls here because
// they copy their text.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// The namespace records of each document being built, by library.
struct Namespaces {
    // This map owns the records. They are made without a node to hang on, so xmlFreeDoc does not
    // reach them and the destructor has to free them.
    std::map<std::string, xmlNs*> byLibrary;
    ~Namespaces() {
        for (auto& [k, ns] : byLibrary) xmlFreeNs(ns);
    }
};
// Keyed by the document's address. An entry appears on the first AddPrefix for a document and must
// go when the document does: a later document at the same address would find the old records and
// miss its own xmlns attributes.
std::map<const xmlDoc*, Namespaces>& namespaces() {
    static std::map<const xmlDoc*, Namespaces> all;
    return all;
}

// Values being written in full, outermost first: a plain object met again
// inside itself is a cycle, and the nesting is capped.
std::vector<const void*> inProgress;

// Every value that got a number, kept alive until the save ends: a getter may
// hand out a fresh collection each time, whose address must not be reused.
std::vector<engine::Value> numbered;

// Scope guard for one value being written in full. Entries are pushed and popped in strict pairs,
// also when an exception unwinds the walk.
struct Nesting {
    const void* identity;
    explicit Nesting(const void* id, const engine::Value& v) : identity(id) {
        // Both checks come before the push: when a constructor throws, its destructor does not
        // run, so a refused value must not have been added yet.
        if (static_cast<int>(inProgress.size()) >= Serializer::maxDepth)
            throw std::runtime_error("Values nested deeper than " + std::to_string(Serializer::maxDepth) + " levels");
        if (identity)
            for (const void* p : inProgress)
                if (p == identity) throw std::runtime_error("Cycle: " + Text(v) + " holds itself");
        // A null identity is pushed too. It can't take part in a cycle, but it still counts as a
        // level towards the cap.
        inProgress.push_back(identity);
    }
    ~Nesting() { inProgress.pop_back(); }
};

// Gives "prefix:name", or the bare name for an element without a namespace. The document's root is
// such an element, which is why it compares equal to plain "Scene".
std::string QualifiedName(const xmlNode* e) {
    std::string n = e->ns && e->ns->prefix ? std::string(reinterpret_cast<const char*>(e->ns->prefix)) + ":" : "";
    return n + reinterpret_cast<const char*>(e->name);
}

// Removes every occurrence, so "Rock (Instance) (Instance)" becomes "Rock". The text to remove
// must not be empty, since an empty one is found again each time and the loop would not end.
std::string WithoutInstance(std::string name, const std::string& what) {
    for (size_t at; (at = name.find(what)) != std::string::npos;) name.erase(at, what.size());
    return name;
}

// Arrays of any element type share one tag, so their namespace must be that of the general array
// type and not that of the particular array.
const engine::TypeInfo* LibraryType(const engine::TypeInfo* t) {
    return t->isArray() ? engine::Types::ArrayType() : t;
}

}  // namespace

void FreeSceneDocument(xmlDoc* document) {
    if (!document) return;
    // The tree goes first and the records after it, so no live element is left pointing at a freed
    // namespace.
    xmlFreeDoc(document);
    namespaces().erase(document);
}

// ---------------- Save ----------------

void Serializer::Save() {
    if (!Setfilefullname()) return;
    engine::Log::Info("Save " + filefullname);
    log = OpenTrace(TracePath(filefullname));

    // The document of the previous save stays in memory until here. A null one, as before the
    // first save, is accepted.
    FreeSceneDocument(file);
    file = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    rootNode = nullptr;
    // Numbering and bookkeeping start afresh, so UIDs and the "static already written" marks hold
    // for one save only.
    ID = engine::ObjectIDGenerator();
    IDMap.clear();
    obj2bind.clear();
    isAlreadySaved.clear();
    extension = GetExtensions();
    inProgress.clear();
    numbered.clear();
    engine::Stopwatch clock;
    clock.Start();

    bool saved = false;
    std::string failure;
    try {
        Serialize();
        // The file is replaced only once the whole document stands, and never torn.
        if (!engine::Storage::WriteAtomically(filefullname, DocumentText(file)))
            throw std::runtime_error("The data file cannot be written");
        saved = true;
    } catch (const std::exception& ex) {
        // The failure goes no further than the logs: Save returns nothing and does not raise it
        // again.
        failure = ex.what();
    }
    inProgress.clear();
    numbered.clear();
    if (saved) {
        const std::string ms = std::to_string(clock.ElapsedMilliseconds());
        engine::Log::Info(filefullname + " Saved in " + ms + " ms");
        Trace(" Saved in " + ms + " ms");
    } else {
        engine::Log::Error(filefullname + " Not Saved !");
        engine::Log::Error(failure);
        Trace(filefullname + " Not Saved ! " + failure);
    }
    // IDMap holds what was written in full, so a link whose UID is absent points at something
    // outside the saved tree. After a failed save it may also be a target the walk had not reached
    // yet.
    for (const Bind& b : obj2bind)
        if (!IDMap.count(b.UID)) engine::Log::Warning("Missing Reference " + b.UID + "\n" + Text(b.parent));
    if (log) log->close();
    log.reset();
}

void Serializer::Serialize() {
    // The header must come first: it sets the element on which AddPrefix puts the namespace
    // declarations. Without a cell to save, the document is just this element.
    rootNode = AddHeader(file, "Scene", filename);
    engine::Node* cell = root ? root.get() : engine::Node::Find("root");
    if (!cell) return;
    Serialize(rootNode, cell->name(), engine::Value(cell));
}

// ---------------- one value ----------------

void Serializer::Serialize(xmlNode* parent, const std::string& name, const engine::Value& v) {
    // A null here has no type to name its element, so it borrows the tag and namespace of its
    // parent and gets neither a UID nor content.
    if (Check::isNull(v)) {
        AddNode(file, parent, nullptr, name);
        return;
    }
    const engine::TypeInfo* type = v.type();
    if (!type) {
        AddComment(parent, "<SKIPPED> " + name + " is of an unregistered type");
        return;
    }
    if (debug) Trace("<" + type->library() + ":" + type->fullName() + ">" + name);
    xmlNode* e = AddNode(file, parent, type, name);
    std::string uid;
    const void* identity = engine::ObjectIDGenerator::IdentityOf(v);
    if (isRefType(v)) {
        bool first = false;
        // The same object gets the same number each time it is met, and this is what lets a link
        // name it. Values that are not references keep an empty uid.
        uid = std::to_string(ID.GetId(identity, first));
        if (first) numbered.push_back(v);
        AddAttribute(file, e, "UID", uid);
    }
    const engine::Value::Kind kind = v.kind();
    using K = engine::Value::Kind;
    if (kind == K::List || kind == K::Array || kind == K::Dictionary) {
        // Collections are guarded as well as objects, so a list that contains itself raises an
        // error instead of recursing without end.
        Nesting nesting(identity, v);
        if (kind == K::Dictionary) {
            // Entries carry no selected members: one empty item per entry.
            AddAttribute(file, e, "type", "dictionnary");
            const size_t n = v.asDict() ? v.asDict()->size() : 0;
            for (size_t i = 0; i < n; ++i) {
                // An item repeats the tag and namespace of the dictionary element and carries only
                // its name, so the number of entries can be read back but not their keys or
                // values.
                xmlNode* item = xmlNewDocNode(file, e->ns, e->name, nullptr);
                AddName(item, "item");
                xmlAddChild(e, item);
            }
        } else {
            AddAttribute(file, e, "type", kind == K::Array ? "array" : "list");
            const std::vector<engine::Value> items = v.asList()->items;  // a getter may change the list
            for (const engine::Value& item : items) Serialize(e, "item", item);
        }
        return;
    }
    engine::Object* object = kind == K::Object ? v.asObject() : nullptr;
    const bool cellOrComponent = object && (type->isComponent() || type == engine::TypeOf<engine::Node>());
    if (cellOrComponent) {
        const std::string p = QualifiedName(parent);
        // A cell or component is written in full only right under "Scene" or under a cell's
        // element. Anywhere else it is a reference: a component's field holding the cell with UID
        // 7 becomes an element of type "link" with the text 7. This also keeps references between
        // components from being followed as cycles.
        if (p != "Scene" && p != Type2MarkUp(engine::TypeOf<engine::Node>())) {
            AddAttribute(file, e, "type", "link");
            AddText(e, uid);
            // Remembered so that Save can check, once the walk is over, that the target was
            // written somewhere. It may well come later in the document than the link.
            obj2bind.push_back(Bind{v, type, "", uid});
            return;
        }
    }
    // Assets are stored by name and their members are not walked. A runtime copy named "Stone
    // (Instance)" is written as "Stone", the name of the asset it was made from.
    if (isAsset(type->fullName())) {
        AddAttribute(file, e, "type", "link");
        AddText(e, WithoutInstance(object ? object->name() : v.ToString(), " (Instance)"));
        return;
    }
    // Links have returned above, so they do not count as a written target. Values without a UID
    // share the empty key, and the first of them keeps it.
    if (!IDMap.count(uid)) IDMap.emplace(uid, v);
    if (!type->isPrimitive() && kind != K::String) {
        Nesting nesting(identity, v);
        SerializeCustom(e, v);
    } else {
        AddText(e, v.ToString());
    }
    if (kind != K::String && type->isAssignableTo(engine::Types::IEnumerable())) AddComment(e, "<SKIPPED> Enumeration");
}

// ---------------- members ----------------

void Serializer::SerializeMembers(xmlNode* e, const engine::Value& object) {
    // Members go out as fields, then properties, then a comment for each event. Each value goes
    // back through Serialize, so nesting and cycles are checked there.
    const engine::TypeInfo* t = object.type();
    if (!t) return;
    if (t->isEnum()) {  // an enumeration is an object whose one member is its integer value
        const engine::EnumValue* ev = object.get<engine::EnumValue>();
        // An enumeration with no recorded underlying type is written as Int32, and one without a
        // payload as 0.
        const engine::TypeInfo* u = t->enumUnderlyingType() ? t->enumUnderlyingType() : engine::Types::Int32();
        xmlNode* m = AddNode(file, e, u, "value__");
        xmlNodeAddContent(m, X(std::to_string(ev ? ev->value : 0)));
        return;
    }
    const engine::Instance at = engine::Instance::Of(object);
    auto write = [&](const engine::MemberInfo* m) {
        std::string error;
        engine::Value v = m->get(at, &error);
        // A getter that fails ends the whole save through this exception, so the existing file is
        // kept rather than replaced by one lacking a member.
        if (!error.empty()) throw std::runtime_error(error);
        // Unlike a null list item, a null member has a declared type, which keeps its element's
        // tag meaningful.
        if (Check::isNull(v))
            AddNode(file, e, m->type(), m->name());
        else
            Serialize(e, m->name(), v);
    };
    for (const engine::MemberInfo* f : t->fields()) {
        if (!f->isPublic() || f->isConst() || f->isSecret() || f->isIndexed()) continue;
        if (f->isStatic()) {
            // Statics belong to the type and not to the object: they are written once per save,
            // with the first object whose exact type declares them. Objects of a derived type do
            // not write the inherited ones.
            if (f->declaringType() != t) continue;
            if (!isAlreadySaved.insert(t->fullName() + "." + f->name()).second) continue;
        }
        write(f);
    }
    for (const engine::MemberInfo* p : t->properties()) {
        // Properties without a setter are left out, since a value stored for them could not be set
        // again. Indexed ones would need an argument to be read.
        if (!p->isPublic() || !p->canWrite() || isIndexed(p) || p->isSecret()) continue;
        if (p->isStatic()) {
            if (p->declaringType() != t) continue;
            if (!isAlreadySaved.insert(t->fullName() + "." + p->name()).second) continue;
        }
        write(p);
    }
    for (const engine::MemberInfo* ev : t->events()) AddComment(e, "<SKIPPED> " + ev->name() + " is event");
}

void Serializer::SerializeCustom(xmlNode* e, const engine::Value& object) {
    const engine::TypeInfo* x = GetExtensionClass(object.type());
    // An extension that offers its own Serialize replaces the default member walk completely. If
    // there is none, or it does not offer one, the members are written as usual.
    if (auto ext = MakeExtension(x); ext && ext->offersSerialize()) {
        Trace("Extended Specific Serialization of " + Text(object));
        ext->debug = debug;
        ext->Serialize(e, object);
        return;
    }
    SerializeMembers(e, object);
}

// ---------------- elements and names ----------------

xmlNode* Serializer::AddHeader(xmlDoc* d, const std::string& elementName, const std::string& name) {
    xmlNode* e = xmlNewDocNode(d, nullptr, X(elementName), nullptr);
    xmlDocSetRootElement(d, e);
    // Written before any type has been met, which is what puts "name" ahead of the namespace
    // attributes.
    if (!name.empty()) AddName(e, name);
    return e;
}

xmlNode* Serializer::AddNode(xmlDoc* d, xmlNode* parent, const engine::TypeInfo* type, const std::string& name) {
    xmlNode* e;
    if (!type) {
        e = xmlNewDocNode(d, parent->ns, parent->name, nullptr);
    } else {
        std::string gtype;
        if (type->isArray()) {
            // The element type's library is registered before the array's own, so it is also
            // declared first on the root.
            if (type->elementType()) AddPrefix(d, rootNode, type->elementType());
            // The tag of an array says only that it is an array. Gtype carries the rest: the
            // element type's full name here, or the type with its arguments for a generic.
            gtype = type->elementType() ? type->elementType()->fullName() : std::string();
        } else if (type->isGeneric()) {
            gtype = FullType(d, type);
        }
        xmlNs* ns = AddPrefix(d, rootNode, LibraryType(type));
        e = xmlNewDocNode(d, ns, X(SanitizedTypeName(type)), nullptr);
        if (!gtype.empty()) AddAttribute(d, e, "Gtype", gtype);
    }
    if (!name.empty()) AddName(e, name);
    xmlAddChild(parent, e);
    return e;
}

void Serializer::AddAttribute(xmlDoc*, xmlNode* e, const std::string& key, const std::string& value) {
    xmlNewProp(e, X(key), X(value));
}

namespace {
// One mark covers both the name and the text of an element, so the two must be either both escaped
// or both plain.
bool IsEscaped(xmlNode* e) { return xmlHasProp(e, reinterpret_cast<const xmlChar*>(XmlText::kAttribute)) != nullptr; }
void Mark(xmlNode* e) {
    xmlNewProp(e, reinterpret_cast<const xmlChar*>(XmlText::kAttribute), reinterpret_cast<const xmlChar*>(XmlText::kValue));
}
}  // namespace

void Serializer::AddName(xmlNode* e, const std::string& name) {
    // On an element already marked, even a harmless name must be escaped, because it will be
    // unescaped on reading.
    const bool marked = IsEscaped(e);
    if (!marked && !XmlText::NeedsEscape(name)) {
        xmlNewProp(e, X("name"), X(name));
        return;
    }
    xmlNewProp(e, X("name"), X(XmlText::Escape(name)));
    if (!marked) Mark(e);
}

void Serializer::AddText(xmlNode* e, const std::string& text) {
    bool marked = IsEscaped(e);
    if (!marked && !XmlText::NeedsEscape(text)) {
        // This call takes raw text and leaves markup characters to be escaped when the document is
        // written out, so "&" or "<" needs no handling here.
        xmlNodeAddContentLen(e, X(text), static_cast<int>(text.size()));
        return;
    }
    if (!marked) {
        // The name written before stands as it is: from now on it is read escaped too.
        if (xmlChar* name = xmlGetNoNsProp(e, X("name"))) {
            // Say the name "Box" was stored plain and the text now needs escaping: the mark about
            // to be added would apply to "Box" too, so it is replaced by its escaped form first.
            xmlSetProp(e, X("name"), X(XmlText::Escape(reinterpret_cast<const char*>(name))));
            // xmlGetNoNsProp hands out a copy that the caller has to free.
            xmlFree(name);
        }
        Mark(e);
    }
    const std::string escaped = XmlText::Escape(text);
    xmlNodeAddContentLen(e, X(escaped), static_cast<int>(escaped.size()));
}

void Serializer::AddComment(xmlNode* e, const std::string& text) {
    // After the element: no reader looks at comments, and the element's own content stays whole.
    xmlNode* c = xmlNewDocComment(e->doc, X(text));
    // The root's parent is the document and not an element, so comments on the root go inside it.
    // Elsewhere each comment lands directly after the element, so several on one element end up in
    // reverse order: A then B reads B, A.
    if (e->parent && e->parent->type == XML_ELEMENT_NODE)
        xmlAddNextSibling(e, c);
    else
        xmlAddChild(e, c);
}

xmlNs* Serializer::AddPrefix(xmlDoc* d, xmlNode* e, const engine::TypeInfo* type) {
    if (!type) return nullptr;
    Namespaces& table = namespaces()[d];
    // Looked up before the location is asked for, so a library's location is resolved only the
    // first time the document meets it.
    if (auto it = table.byLibrary.find(type->library()); it != table.byLibrary.end()) return it->second;
    std::string location = engine::Libraries::Location(type->library());
    return AddPrefix(d, e, type->library(), location.empty() ? "null" : location);
}

xmlNs* Serializer::AddPrefix(xmlDoc* d, xmlNode* e, const std::string& key, const std::string& value) {
    Namespaces& table = namespaces()[d];
    if (auto it = table.byLibrary.find(key); it != table.byLibrary.end()) return it->second;
    // The declaration is written only when the key is new, so each prefix stands once on the root.
    // With a null element the record would be made but no declaration written, hence the need for
    // rootNode to be set beforehand.
    if (e) AddAttribute(d, e, "xmlns:" + key, value);
    // Made with no owning element, so libxml2 does not print a second declaration for it. The
    // table takes ownership on the next line.
    xmlNs* ns = xmlNewNs(nullptr, X(value), X(key));
    table.byLibrary.emplace(key, ns);
    return ns;
}

std::string Serializer::SanitizedTypeName(const engine::TypeInfo* t) {
    if (t->isArray()) return engine::Types::ArrayType()->fullName();
    // Generic names hold backticks and brackets, which an XML name can't, so every generic shares
    // this one tag and AddNode puts the exact type in Gtype.
    if (t->isGeneric()) return engine::Types::IEnumerable()->fullName();
    std::string n = t->fullName();
    for (char& c : n)
        if (c == '+') c = '.';
    return n;
}

// Must give the same text as the tag AddNode builds, since Serialize compares it with the parent's
// qualified name to recognise a cell.
std::string Serializer::Type2MarkUp(const engine::TypeInfo* t) {
    return LibraryType(t)->library() + ":" + SanitizedTypeName(t);
}

std::string Serializer::FullType(xmlDoc* d, const engine::TypeInfo* t) {
    if (!t->isGeneric() || t->typeArguments().empty()) return t->library() + ":" + t->fullName();
    std::string args;
    for (const engine::TypeInfo* a : t->typeArguments()) {
        // The arguments' libraries appear as prefixes inside the Gtype text, so each must be
        // declared on the root as well.
        AddPrefix(d, rootNode, a);
        if (!args.empty()) args += ",";
        args += FullType(d, a);
    }
    const engine::TypeInfo* def = t->genericDefinition() ? t->genericDefinition() : t;
    std::string base = def->fullName();
    // Cuts the definition's own arity suffix, which is added again below from the real argument
    // count. With library "lib", a Map of String to Int32 gives "lib:Map`2[lib:String,lib:Int32]".
    // A name without a backtick is kept whole.
    base = base.substr(0, base.find('`'));
    return t->library() + ":" + base + "`" + std::to_string(t->typeArguments().size()) + "[" + args + "]";
}

// ---------------- diagnostic dumps ----------------

void Serializer::DispAssembly(const std::string& library) {
    for (const engine::TypeInfo* t : engine::Types::All())
        if (t->library() == library) Trace(t->fullName());
}

void Serializer::DispMembers(const engine::TypeInfo* type) {
    Trace("====================");
    Trace("Members");
    if (debug && type) {
        auto kindName = [](const engine::MemberInfo* m) {
            switch (m->kind()) {
                case engine::MemberInfo::Kind::Field: return std::string("Field");
                case engine::MemberInfo::Kind::Property: return std::string("Property");
                case engine::MemberInfo::Kind::Method: return std::string("Method");
                default: return std::string("Event");
            }
        };
        // A copy, because the other kinds of member are appended to it and the type's own list
        // must stay as it is.
        auto all = type->fields();
        all.insert(all.end(), type->properties().begin(), type->properties().end());
        all.insert(all.end(), type->methods().begin(), type->methods().end());
        all.insert(all.end(), type->events().begin(), type->events().end());
        for (const engine::MemberInfo* m : all) {
            Trace(kindName(m) + ">" + m->name());
            if (m->isProperty()) {
                // A property takes two further lines: its name with whether it can be written and
                // whether it is obsolete, then whether it is indexed.
                Trace(kindName(m) + ">" + m->name() + " " + (m->canWrite() ? "True" : "False") + " " +
                      (m->isObsolete() ? "Obsolete" : ""));
                Trace(std::string(isIndexed(m) ? "True" : "False"));
            }
        }
    }
    Trace("====================");
}

// The flags are only printed as a heading and do not filter what is listed.
void Serializer::DispMembers(const engine::TypeInfo* type, const std::string& flags) {
    Trace("====================");
    Trace(flags);
    if (!type) return;
    // A null list marks a group of which only the heading is traced. The others point into the
    // type's own lists, so nothing is copied.
    const std::pair<const char*, const std::vector<const engine::MemberInfo*>*> groups[] = {
        {"Constructors", nullptr},
        {"Fields", &type->fields()},
        {"Methods", &type->methods()},
        {"Properties", &type->properties()},
        {"Members", nullptr}};
    for (auto& [heading, list] : groups) {
        Trace("____________________");
        Trace(heading);
        if (debug && list)
            for (const engine::MemberInfo* m : *list) Trace(m->name());
    }
}

}  // namespace Brelum
