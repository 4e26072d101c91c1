// The XML reader: streams the data file once with libxml2's reader, makes an
// object for every element, sets the member the element names, and binds the
// collected links once the whole file is read.
//
// A file that opens with an XML declaration is read as the format has it:
// the declaration is the file's first node, which is skipped, so "Scene" is
// then taken as content (and, naming no type, ends the reading). libxml2's
// reader does not report the declaration, so the file's first bytes tell.
#include <libxml/xmlreader.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "persistence/serializer.hpp"
#include "persistence/xml_text.hpp"
#include "platform/camera.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/resources.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

namespace {

// Node type that nodeType() answers while a subtree stands on the declaration step it makes up
// itself. It matches neither the text test nor the element test of the loops below, so a loop that
// meets it passes over it.
constexpr int kDeclaration = XML_READER_TYPE_XML_DECLARATION;

// The element an array or list item stands in: its names and its type.
struct ItemHead {
    // Kept between two reads: an item's text arrives as a later node than its element, when the
    // element's attributes are no longer under the reader, so name, type and escape flag wait here
    // until the next item replaces them.
    std::string elementName, member, typeAttr, uid;
    bool escaped = false;
    const engine::TypeInfo* type = nullptr;
    // Must run while the reader stands on the item's element. attributes() comes back to that
    // element when it is done, which MarkUp2Type needs because it may still ask for "Gtype".
    void Read(XmlSubtree& R) {
        elementName = R.name();
        R.attributes(member, uid, typeAttr, escaped);
        type = Serializer::MarkUp2Type(R, elementName);
    }
    // Whether the item holds a leaf (a text, a number, a boolean, a character),
    // whose text may be made of blanks only.
    bool leaf() const { return type && (type->isPrimitive() || type == engine::Types::String()); }
};

// A text node of the reader; with `blanks`, a node made only of blanks too
// (the one text of a leaf element whose value is blanks).
bool IsText(int nodeType, bool blanks) {
    // Blanks are refused by default because the indentation between elements would otherwise
    // overwrite the value being built; only a leaf asks for them, so that a text such as a single
    // space survives.
    return nodeType == XML_READER_TYPE_TEXT || nodeType == XML_READER_TYPE_CDATA ||
           (blanks && (nodeType == XML_READER_TYPE_WHITESPACE || nodeType == XML_READER_TYPE_SIGNIFICANT_WHITESPACE));
}

// Whether a value is a leaf: read from its element's text.
bool IsLeaf(const engine::Value& v) {
    using K = engine::Value::Kind;
    // Relies on the order in which Kind is declared: all kinds from Bool through String count as
    // leaves, so a kind inserted between them would change which elements take blanks as their
    // value.
    return v.kind() >= K::Bool && v.kind() <= K::String;
}

// The arrays read, in the order of `Serializer::arrays`.
std::vector<engine::Value> arrayValues;

// libxml2 gives null for a name, value or attribute that is absent; it becomes an empty text here,
// so callers cannot tell an absent attribute from an empty one.
std::string Str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Cuts at the first colon only: "a:b" gives "b", "a:b:c" gives "b:c", and a name without a colon
// is returned whole. Used for the trace flags, not for finding types.
std::string LocalTypeName(const std::string& elementName) {
    size_t c = elementName.find(':');
    return c == std::string::npos ? elementName : elementName.substr(c + 1);
}

bool IsCell(const engine::Value& v) { return dynamic_cast<engine::Node*>(v.asObject()) != nullptr; }

// Whether a list or array of element type `element` may hold `v`.
bool Fits(const engine::ValueList* l, const engine::Value& v) {
    // Without an element type, or with the object type, anything is accepted, null included.
    // Otherwise null fits reference types only, and a value that has no type is refused.
    if (!l->elementType || l->elementType == engine::Types::ObjectType()) return true;
    if (v.kind() == engine::Value::Kind::Null) return !l->elementType->isValueType();
    const engine::TypeInfo* t = v.type();
    return t && t->isAssignableTo(l->elementType);
}

// The reader's own messages (errors of a malformed file) are kept for the report.
void KeepReaderError(void* arg, const char* msg, xmlParserSeverities severity, xmlTextReaderLocatorPtr locator) {
    // Warnings are let through silently: only the two error severities may become the reason given
    // for a failed load.
    if (severity != XML_PARSER_SEVERITY_ERROR && severity != XML_PARSER_SEVERITY_VALIDITY_ERROR) return;
    auto* out = static_cast<std::string*>(arg);
    // Only the first error is kept, since later ones are often mere consequences of it.
    // XmlSubtree::Read throws this text when the reader fails.
    if (out->empty()) {
        *out = msg ? msg : "malformed XML";
        while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
        if (locator) *out += " (line " + std::to_string(xmlTextReaderLocatorLineNumber(locator)) + ")";
    }
}

}  // namespace

// ---------------- subtrees ----------------

XmlSubtree::XmlSubtree(_xmlTextReader* reader)
    : r_(reader),
      depth_(reader ? xmlTextReaderDepth(reader) : 0),
      empty_(!reader || xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT ||
             xmlTextReaderIsEmptyElement(reader) == 1) {}

// Describes the whole document instead of one element. It starts from a null reader so that the
// constructor does not ask for a depth or node type before the first node is read; `file_` then
// turns off the two rules of element subtrees, the free first step and the stop at the own end
// tag.
XmlSubtree XmlSubtree::File(_xmlTextReader* reader, bool declaration) {
    XmlSubtree s(nullptr);
    s.r_ = reader;
    s.depth_ = -1;
    s.empty_ = false;
    s.file_ = true;
    s.declaration_ = declaration;
    return s;
}

// Steps through the subtree with `state_` 0 before the start, 1 under way and 2 finished. An
// element's subtree gives its own start tag first, then its content, then its end tag, and then
// false. It stops without moving past the end tag, so the enclosing loop, which shares the same
// reader, goes on with the next sibling.
bool XmlSubtree::Read() {
    if (state_ == 0) {
        state_ = 1;
        // The reader already stands on the element when a subtree is made for it; moving here
        // would lose its first child.
        if (!file_) return true;  // the subtree's own element
        if (declaration_) {
            onDeclaration_ = true;
            return true;
        }
    } else if (state_ == 2) {
        return false;
    } else if (!file_ && (empty_ || ended_)) {
        // An empty element has no end tag in the stream, so it gives one node and finishes without
        // moving; waiting for an end tag would swallow its siblings.
        state_ = 2;
        return false;
    }
    // From here on the answers come from the real reader again and no longer from the made-up
    // declaration.
    onDeclaration_ = false;
    const int rc = xmlTextReaderRead(r_);
    if (rc == 0) {
        state_ = 2;
        return false;
    }
    // The state is set before the throw, so a caller that catches the error and reads on gets
    // false instead of touching the failed reader again.
    if (rc < 0) {
        state_ = 2;
        throw std::runtime_error(error_ && !error_->empty() ? *error_ : std::string("malformed XML"));
    }
    const int t = xmlTextReaderNodeType(r_);
    // Ends the reading at the first such node, so a file cannot define entities that would expand
    // into large texts or point outside the file.
    if (t == XML_READER_TYPE_DOCUMENT_TYPE || t == XML_READER_TYPE_ENTITY_REFERENCE || t == XML_READER_TYPE_ENTITY)
        throw std::runtime_error("Document types and entities are not read");
    // Deserialize calls itself for nested elements, so this bound on the depth of the file is also
    // what bounds the call stack.
    if (xmlTextReaderDepth(r_) > Serializer::maxDepth)
        throw std::runtime_error("Elements nested deeper than " + std::to_string(Serializer::maxDepth) + " levels");
    // Descendants lie deeper than `depth_`, so the first end tag at that depth is the subtree's
    // own. It is still handed out, and the next call finishes.
    if (!file_ && t == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r_) == depth_) ended_ = true;
    return true;
}

// While the declaration step lasts, the accessors answer for it themselves: the reader has not
// been moved yet and has no current node to ask.
int XmlSubtree::nodeType() const { return onDeclaration_ ? kDeclaration : xmlTextReaderNodeType(r_); }
bool XmlSubtree::isEmptyElement() const { return !onDeclaration_ && xmlTextReaderIsEmptyElement(r_) == 1; }
std::string XmlSubtree::name() const { return onDeclaration_ ? "xml" : Str(xmlTextReaderConstName(r_)); }
std::string XmlSubtree::value() const { return onDeclaration_ ? "" : Str(xmlTextReaderConstValue(r_)); }
std::string XmlSubtree::attribute(const char* name) const {
    if (onDeclaration_) return {};
    // Unlike the Const calls above, this one returns a copy that the caller owns, hence the
    // xmlFree; freeing the null of an absent attribute does nothing.
    xmlChar* v = xmlTextReaderGetAttribute(r_, reinterpret_cast<const xmlChar*>(name));
    std::string out = Str(v);
    xmlFree(v);
    return out;
}

// Collects the known attributes in one pass, in whatever order the file has them. The outputs are
// cleared first because ItemHead passes the same strings again for the next item, and an attribute
// missing there must not keep the former value.
void XmlSubtree::attributes(std::string& name, std::string& uid, std::string& type, bool& escaped) const {
    name.clear();
    uid.clear();
    type.clear();
    escaped = false;
    if (onDeclaration_ || xmlTextReaderHasAttributes(r_) != 1) return;
    for (int more = xmlTextReaderMoveToFirstAttribute(r_); more == 1; more = xmlTextReaderMoveToNextAttribute(r_)) {
        const char* n = reinterpret_cast<const char*>(xmlTextReaderConstName(r_));
        std::string* into = std::strcmp(n, "name") == 0 ? &name
                            : std::strcmp(n, "UID") == 0 ? &uid
                            : std::strcmp(n, "type") == 0 ? &type
                                                           : nullptr;
        // Other attributes are ignored here; "Gtype" is asked for separately by the code that
        // needs it.
        if (into)
            into->assign(Str(xmlTextReaderConstValue(r_)));
        else if (std::strcmp(n, XmlText::kAttribute) == 0)
            escaped = true;
    }
    // Walking the attributes moves the reader off the element. Without this step name(),
    // isEmptyElement() and later attribute calls would answer for the last attribute.
    xmlTextReaderMoveToElement(r_);
    // Done after the loop because the escape mark may stand after the name. Only the name is
    // decoded here; the element's text is decoded by whoever reads it.
    if (escaped) name = XmlText::Unescape(name);
}

std::string Serializer::ReadText(std::string text, bool escaped) {
    return escaped ? XmlText::Unescape(text) : text;
}

// ---------------- Load ----------------

void Serializer::Load() {
    if (!Setfilefullname()) return;
    extension = GetExtensions();
    engine::Log::Info("Load " + filefullname);
    if (!engine::Storage::Exists(filefullname)) {
        engine::Log::Error(filefullname + " does not exist");
        return;
    }
    // Everything a former load collected is dropped, or old UIDs would satisfy the links of this
    // file. `arrays` and `arrayValues` are read by the same index and so must be emptied together.
    NodeCount = CellCount = DNACount = 0;
    IDMap.clear();
    obj2bind.clear();
    arrays.clear();
    arrayValues.clear();
    engine::Stopwatch clock;
    clock.Start();
    log = OpenTrace(TracePath(filefullname));
    Typing::debug = false;
    auto status = [](const std::string& line) {
        engine::Log::Info(line);
        Trace(line);
    };
    status("Loading");
    status("Creating");
    // Catches its own failures. A file that breaks off half way therefore still reaches the
    // binding below, and what was created before the break gets its links.
    Deserialize();
    status("Created in " + std::to_string(clock.ElapsedMilliseconds()) + " ms");
    status("Binding");
    try {
        // Has to come before the arrays are set again: they were assigned while being read, when
        // slots waiting for a link were still empty. The second assignment hands over the filled
        // array, which matters to a member that copies what it is given.
        Binder();
        for (size_t i = 0; i < arrays.size(); ++i) {
            try {
                // Caught one by one, so a member that refuses its array does not keep the
                // following ones from theirs. An error that escapes Binder lands in the outer
                // handler instead and skips this loop altogether.
                SetSelected(arrays[i].parent, arrays[i].name, arrayValues[i]);
            } catch (const std::exception& ex) {
                Trace("<ERROR> " + std::string(ex.what()));
            }
        }
    } catch (const std::exception& ex) {
        engine::Log::Error(ex.what());
        engine::Log::Error("Binding Aborted");
    }
    status("Bound");
    clock.Stop();
    status("Loaded in " + std::to_string(clock.ElapsedMilliseconds()) + " ms");
    status(std::to_string(CellCount) + " Cells");
    status(std::to_string(DNACount) + " Chromosoms");
    status(std::to_string(NodeCount) + " Nodes");
    if (log) log->close();
    log.reset();
}

void Serializer::Deserialize() {
    // What is read goes under the given root, or else under the node found by the name "root";
    // with neither, nothing is read and no error is logged.
    engine::Node* owner = root ? root.get() : engine::Node::Find("root");
    if (!owner) return;
    std::string failure;
    try {
        const std::optional<std::string> bytes = engine::Storage::ReadAllBytes(filefullname);
        if (!bytes) throw std::runtime_error(filefullname + " cannot be read");
        // Checked before the parser is made, because the size is cast to int for libxml2 below:
        // the cap must stay within what an int can hold.
        if (static_cast<std::int64_t>(bytes->size()) > maxFileBytes)
            throw std::runtime_error(filefullname + " is larger than " + std::to_string(maxFileBytes) + " bytes");
        // compare() clamps to the length of the text, so an empty or very short file gives false
        // and does not throw.
        const bool declaration = bytes->compare(0, 5, "<?xml") == 0;
        // No network, no entity substitution, no external document type; blanks between nodes dropped.
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes->data(), static_cast<int>(bytes->size()),
                                                     filefullname.c_str(), "UTF-8",
                                                     XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOCDATA);
        if (!reader) throw std::runtime_error(filefullname + " cannot be read as XML");
        // The error handler writes through a pointer to this string, so it must live at least as
        // long as the reader that reports into it.
        std::string readerError;
        xmlTextReaderSetErrorHandler(reader, KeepReaderError, &readerError);
        // The inner handler keeps the message and lets control reach xmlFreeTextReader; a throw
        // that left this block directly would leak the reader. The outer handler takes the
        // failures from before the reader exists.
        try {
            XmlSubtree whole = XmlSubtree::File(reader, declaration);
            whole.setErrorText(&readerError);
            // The result is not needed: the objects reach the owner through the creation and the
            // member assignments made on the way.
            Deserialize(whole, engine::Value(owner));
        } catch (const std::exception& ex) {
            failure = ex.what();
        }
        xmlFreeTextReader(reader);
    } catch (const std::exception& ex) {
        failure = ex.what();
    }
    // Reported, not undone: objects and members set before the failure stay in the scene.
    if (!failure.empty()) {
        engine::Log::Error(failure);
        engine::Log::Error("Deserialization Aborted");
        Trace("<ERROR> " + failure);
    }
    if (log) log->flush();
}

// ---------------- one element's subtree ----------------

engine::Value Serializer::Deserialize(XmlSubtree& R, engine::Value O) {
    // A null parent is normal for links, whose text is read without an object, and also occurs
    // when CreateInstance could make nothing; the subtree is walked all the same.
    if (debug && O.isNull()) Trace("<WARNING>: The parent object is null");
    if (!R.Read()) return O;  // the subtree's own first node
    bool rotationRead = false;  // a transform's "localRotation", which its Euler angles only repeat
    while (R.Read()) {
        if (debug && log) Debugger::LogXML(*log, R.reader());
        const int nt = R.nodeType();
        // IsLeaf looks at the current `O`, so blanks count as a value only inside a leaf such as a
        // text, while those between the members of an object are ignored.
        if (IsText(nt, IsLeaf(O))) {
            if (debug) LogNode("<LEAF>", O, "", nullptr, "", "", "", engine::Value(R.value()));
            O = engine::Value(R.value());
            continue;
        }
        if (nt != XML_READER_TYPE_ELEMENT) continue;
        ++NodeCount;
        const std::string elementName = R.name();
        std::string member, uid, typeAttr;
        bool escaped = false;
        R.attributes(member, uid, typeAttr, escaped);
        const engine::TypeInfo* T = MarkUp2Type(R, elementName);
        if (!T) Trace("<ERROR> Cannot convert " + elementName + " as a type");
        if (debug) LogNode("<ELEM>", O, member, T, elementName, uid, typeAttr, engine::Value());
        if (member == "activeSelf" && IsCell(O)) member = "active";
        const bool empty = R.isEmptyElement();
        // Made while the reader still stands on the child, because the constructor notes the
        // child's depth and whether it is empty. Later, the end tag is recognised by that depth.
        XmlSubtree sub(R.reader());
        sub.setErrorText(R.errorText());

        // Written from the rotation, a transform's Euler angles would turn it
        // once more (by a rounding) at every load: the rotation is kept.
        const bool angles = member == "localEulerAngles" && rotationRead;
        // The subtree must still be walked to its end: leaving it unread would make this loop take
        // its inner elements for members of `O`.
        if (Skipped(O, member, T, elementName) || angles) {
            Waste(sub);
            continue;
        }
        if (member == "localRotation" && dynamic_cast<engine::Transform*>(O.asObject())) rotationRead = true;
        // Nothing has to be consumed first: an empty element has no end tag, so the next Read goes
        // straight to its sibling.
        if (empty) continue;  // the member keeps the value it has
        if (typeAttr == "link") {
            if (debug) Trace("#" + std::to_string(obj2bind.size() + 1) + " Bind");
            // Read with a null parent so that the text itself comes back. It is queued, not looked
            // up, because the target may stand later in the file. A link without text is queued
            // with an empty UID, for which FindObj gives null.
            engine::Value text = Deserialize(sub, engine::Value());
            obj2bind.push_back(Bind{O, T, member,
                                    text.kind() == engine::Value::Kind::String ? ReadText(text.asString(), escaped) : ""});
            continue;
        }
        if (T == engine::Types::ArrayType()) {
            const std::string gtype = R.attribute("Gtype");
            const engine::TypeInfo* et = Typing::GetType(gtype);
            // An unknown element type ends the whole reading by this throw, whereas a member that
            // cannot be set is only traced and the loop goes on.
            if (!et) throw std::runtime_error("Cannot convert " + gtype + " as an array's element type");
            // This array of length zero only carries the element type to DeserializeArray, which
            // returns another one once the number of items is known.
            engine::Value A = engine::Value::NewArray(et, 0);
            if (debug) Trace("<INFO> Array of " + et->fullName());
            engine::Value read = DeserializeArray(sub, A);
            try {
                SetSelected(O, member, read);
                // Recorded only after the first assignment has succeeded, and always together with
                // its value, so that index i means the same array in both lists when Load sets
                // them again.
                arrays.push_back(Bind{O, et, member, ""});
                arrayValues.push_back(read);
            } catch (const std::exception& ex) {
                Trace("<ERROR> " + std::string(ex.what()));
            }
            continue;
        }
        if (typeAttr == "list") {
            engine::Value L = T ? T->create() : engine::Value();
            // Checked before any item is read, because DeserializeList uses the list without
            // testing it.
            if (!L.asList() || L.kind() != engine::Value::Kind::List)
                throw std::runtime_error("Cannot make a list of " + elementName);
            if (debug) Trace("<INFO> List of " + T->fullName());
            engine::Value read = DeserializeList(sub, L);
            try {
                SetSelected(O, member, read);
            } catch (const std::exception& ex) {
                Trace("<ERROR> " + std::string(ex.what()));
            }
            continue;
        }
        if (!T) throw std::runtime_error("Cannot create an object of the unknown type " + elementName);
        // The parent and the member name are passed along because an extension class may need them
        // to make the object.
        engine::Value B = CreateInstance(T, O, member);
        // Values of value types are not registered, as a link needs an object to share. When a UID
        // occurs twice, try_emplace keeps the first object, and links to that UID go there.
        if (!B.isNull() && isRefType(B) && !uid.empty()) {
            if (debug) Trace("Binding Reference : " + uid + " ==> " + Text(B));
            IDMap.try_emplace(uid, B);
        }
        ++NodeCount;
        if (T == engine::TypeOf<engine::Node>()) ++CellCount;
        if (T == engine::TypeOf<engine::Component>()) ++DNACount;
        if (debug) LogNode("<NODE>", O, member, T, elementName, uid, typeAttr, B);
        engine::Value V;
        const engine::TypeInfo* x = GetExtensionClass(T);
        if (auto ext = MakeExtension(x); ext && ext->offersDeserialize()) {
            Trace("Deserialization from extension class " + x->fullName());
            ext->debug = debug;
            // The extension takes over the whole subtree and must read `sub` to its end; whatever
            // it left would be read here as members of `O`.
            V = ext->Deserialize(sub, B);
        } else {
            V = Deserialize(sub, B);
        }
        // Decoded by the caller, since the escape mark belongs to this element and the recursive
        // call does not see it.
        if (escaped && V.kind() == engine::Value::Kind::String) V = engine::Value(XmlText::Unescape(V.asString()));
        // The text of an asset element is a resource name, so the resource takes its place. One
        // that cannot be found gives null, and null is then what the member is set to.
        if (V.kind() == engine::Value::Kind::String && T->isEngineObject() && isAsset(T->fullName())) {
            engine::Log::Info("Find a resource");
            V = FindResource(V.asString(), T);
        }
        engine::Object* vo = V.asObject();
        const engine::TypeInfo* vt = vo ? vo->typeInfo() : nullptr;
        if (vt && (vt->isComponent() || vt == engine::TypeOf<engine::Node>()) && IsCell(O)) {
            Trace("<LOG> GOD.Set of a component or a cell in a cell: placed, not assigned");
        } else if (const engine::EnumValue* e = O.get<engine::EnumValue>(); e && member == "value__") {
            // An enumeration's one member is its integer value.
            engine::Value n;
            // `O` itself is replaced, and the caller receives it as the result: with the text "2"
            // it becomes the value 2 of the same enumeration. A text that is no integer leaves it
            // as it was.
            if (engine::ChangeType(V, engine::Types::Int64(), n)) O = engine::Value::Enum(e->type, n.asInt64());
        } else {
            try {
                SetSelected(O, member, V);
            } catch (const std::exception& ex) {
                Trace("<ERROR> " + std::string(ex.what()));
            }
        }
        if (debug) LogNode("</NODE>", O, member, T, elementName, uid, typeAttr, V);
    }
    return O;
}

// Reads the items in one flat loop. Texts are queued as links under their slot number, the array
// is made when the count is known, and the queued links are then turned towards it.
engine::Value Serializer::DeserializeArray(XmlSubtree& R, engine::Value A) {
    int index = -1;
    std::vector<size_t> links;
    std::vector<engine::Value> values;
    ItemHead head;
    // These are references into `head`, so they follow each head.Read and describe the item last
    // begun.
    const engine::TypeInfo*& type = head.type;
    const std::string& elementName = head.elementName;
    const std::string& member = head.member;
    const std::string& typeAttr = head.typeAttr;
    // Steps over the array's own element, which would otherwise be counted as its first item.
    R.Read();
    while (R.Read()) {
        if (debug && log) Debugger::LogXML(*log, R.reader());
        const int nt = R.nodeType();
        if (nt == XML_READER_TYPE_ELEMENT && !R.isEmptyElement()) {
            head.Read(R);
            if (debug) LogNode("<ARRAY>", A, member, type, elementName, "", typeAttr, engine::Value());
            ++index;
        } else if (IsText(nt, false)) {
            const std::string text = ReadText(R.value(), head.escaped);
            // The slot number travels as text in the bind's name field, where the other kinds of
            // parent keep a member name; Binder parses it back.
            obj2bind.push_back(Bind{A, type, std::to_string(index), text});
            // Positions are kept instead of pointers because obj2bind grows and may move its
            // elements.
            links.push_back(obj2bind.size() - 1);
            // Assets can be fetched at once by name. Other items stay null until Binder, when the
            // objects they name have been read.
            values.push_back(type && isAsset(type->fullName()) ? FindResource(text, type) : engine::Value());
            if (debug)
                Trace("#" + std::to_string(obj2bind.size()) + " Bind " + Text(A) + "[" + std::to_string(index) + "] (" +
                      (type ? type->fullName() : std::string()) + ") = " + text);
        } else if (nt == XML_READER_TYPE_END_ELEMENT && debug) {
            LogNode("</ARRAY>", A, member, type, elementName, "", typeAttr, engine::Value());
        }
    }
    const engine::ValueList* a = A.asList();
    // `index` starts at -1 and names the last item begun, hence the +1: two items leave it at 1
    // and give length 2, and no item gives length 0.
    engine::Value final = engine::Value::NewArray(a ? a->elementType : nullptr, static_cast<size_t>(index + 1));
    engine::ValueList* f = final.asList();
    // A value that does not fit, such as null in an array of a value type, leaves the slot with
    // what NewArray put there.
    for (size_t i = 0; i < values.size() && i < f->items.size(); ++i)
        if (Fits(f, values[i])) f->items[i] = values[i];
    // The links were queued against the placeholder, which has no slots; without this, Binder
    // would refuse them all.
    for (size_t at : links) obj2bind[at].parent = final;
    return final;
}

// Fills the given list in place. Nested objects and texts are appended while reading, links only
// when Binder runs, so in a mixed list the links come after the other items: text "a", a link,
// text "b" ends as "a", "b", linked object.
engine::Value Serializer::DeserializeList(XmlSubtree& R, engine::Value L) {
    engine::ValueList* list = L.asList();
    ItemHead head;
    const engine::TypeInfo*& type = head.type;
    const std::string& elementName = head.elementName;
    const std::string& member = head.member;
    const std::string& typeAttr = head.typeAttr;
    R.Read();
    while (R.Read()) {
        if (debug && log) Debugger::LogXML(*log, R.reader());
        const int nt = R.nodeType();
        if (nt == XML_READER_TYPE_ELEMENT && !R.isEmptyElement()) {
            head.Read(R);
            if (debug) {
                Trace("Listes");
                LogNode("<LIST>", L, member, type, elementName, "", typeAttr, engine::Value());
            }
            if (isNode(elementName, typeAttr)) {
                Trace("Désérialisation d'un noeud en tant qu'item d'une liste " + elementName);
                if (!type) throw std::runtime_error("Cannot create a list item of the unknown type " + elementName);
                // The list is passed as the parent, and the item is appended only once its content
                // has been read. The recursive call stops at the item's end tag, so the loop goes
                // on with the next item.
                engine::Value X = CreateInstance(type, L, member);
                XmlSubtree sub(R.reader());
                sub.setErrorText(R.errorText());
                engine::Value V = Deserialize(sub, X);
                if (!V.isNull() && Fits(list, V))
                    list->items.push_back(V);
                else
                    Trace("Error: Null List Node Item");
            }
        } else if (IsText(nt, head.leaf())) {
            const std::string text = ReadText(R.value(), head.escaped);
            // A bare "null" stands for no item, and nothing is appended for it. The same word on
            // an element marked as escaped is real text and is kept.
            if (text == "null" && !head.escaped) {
                if (debug) Trace("<SKIPPED> Element null");
            } else if (typeAttr == "link") {
                if (debug) Trace("List Element is Link");
                obj2bind.push_back(Bind{L, type, member, text});
                if (debug)
                    Trace("Parent=" + Text(L) + "<" + (type ? type->fullName() : std::string()) + " name=" + member +
                          " UID=" + text + ">");
            } else if (Fits(list, engine::Value(text))) {
                if (debug) Trace("List Element is not a Link");
                list->items.push_back(engine::Value(text));
            } else {
                // Lists of simple values other than texts are not restored.
                Trace("<SKIPPED> " + text + " does not fit a list of " +
                      (list->elementType ? list->elementType->fullName() : std::string()));
            }
        } else if (nt == XML_READER_TYPE_END_ELEMENT && debug) {
            LogNode("</LIST>", L, member, type, elementName, "", typeAttr, engine::Value());
        }
    }
    return L;
}

// Resolves an element name to its type. For the enumerable type the name is not enough, and
// "Gtype" names the concrete generic type; if that cannot be resolved the result is null, without
// falling back to the enumerable type. The reader must stand on the element.
const engine::TypeInfo* Serializer::MarkUp2Type(XmlSubtree& R, const std::string& elementName) {
    const engine::TypeInfo* T = Typing::GetType(elementName);
    if (T == engine::Types::IEnumerable()) {
        const std::string gtype = R.attribute("Gtype");
        if (!gtype.empty()) {
            T = Typing::GetGenericType(gtype);
            if (T && T->isGeneric() && debug) Trace("<INFO> Conversion OK");
        }
    }
    return T;
}

// An extension class that offers creation goes first. Otherwise a string starts empty and other
// types use their own constructor where they have one. Null is a possible result, which callers
// accept: the content is still read, but has no object to land in.
engine::Value Serializer::CreateInstance(const engine::TypeInfo* T, const engine::Value& O, const std::string& N) {
    engine::Value result;
    const engine::TypeInfo* x = GetExtensionClass(T);
    if (auto ext = MakeExtension(x); ext && ext->offersCreateInstance()) {
        Trace("Instantiation from extension class " + x->fullName());
        result = ext->CreateInstance(T, O, N);
    } else {
        Trace("Instantiation from parameterless constructor");
        if (T == engine::Types::String())
            result = engine::Value(std::string());
        else if (T && T->canCreate())
            result = T->create();
    }
    if (result.isNull()) Trace("<WARNING>: Instantiation null");
    return result;
}

// Decides by the owner, the member name and the type together, so a member of the same name on
// another kind of object is still read.
bool Serializer::Skipped(const engine::Value& O, const std::string& M, const engine::TypeInfo* T,
                         const std::string& N) {
    engine::Object* o = O.asObject();
    // All three conditions must hold, and the owner's type is compared exactly: a type derived
    // from Camera does not match.
    if (o && o->typeInfo() == engine::TypeOf<engine::Camera>() && T == engine::TypeOf<engine::Matrix4x4>() &&
        (M == "cullingMatrix" || M == "nonJitteredProjectionMatrix" || M == "projectionMatrix" ||
         M == "worldToCameraMatrix"))
        return true;
    if (T && T == engine::TypeOf<engine::TableWidget>()) return true;
    if (dynamic_cast<engine::InputField*>(o) &&
        (M == "caretPosition" || M == "selectionAnchorPosition" || M == "selectionFocusPosition"))
        return true;
    if (N == "block.MyClass") return true;
    // A transform's world pose follows from its local pose and its parent, which is
    // bound after reading: only the local pose is read.
    if (dynamic_cast<engine::Transform*>(o) && (M == "position" || M == "rotation" || M == "eulerAngles"))
        return true;
    return false;
}

// Reads a subtree to its end and drops it. Nothing in it reaches IDMap, so a link elsewhere to an
// object in here finds nothing, and links inside it are not queued.
void Serializer::Waste(XmlSubtree& R) {
    R.Read();
    while (R.Read()) {
        if (debug && log) {
            Debugger::LogXML(*log, R.reader());
            Trace("<SKIPPED>");
        }
    }
}

// ---------------- binding ----------------

void Serializer::Binder() {
    // Runs after the reading, when IDMap holds all the objects it will get, so a link may name an
    // object that stood later in the file. Binds are handled in the order they were queued, which
    // sets the order of the links appended to a list.
    if (debug) {
        Trace(std::to_string(IDMap.size()) + " objects mapped");
        for (auto& [uid, object] : IDMap) Trace(uid + " ==> " + Text(object));
        Trace(std::to_string(obj2bind.size()) + " objects to be bound");
        if (log) log->flush();
    }
    int n = 0;
    for (Bind& b : obj2bind) {
        ++n;
        // The link belonged to an object that could not be created, so there is nothing to set.
        if (b.parent.kind() == engine::Value::Kind::Null) continue;
        const std::string typeName = b.type ? b.type->fullName() : std::string();
        auto found = [&](const engine::Value& o) { return o.isNull() ? " Binding Not Found : " : " Binding Found     : "; };
        if (b.parent.kind() == engine::Value::Kind::List) {
            engine::ValueList* l = b.parent.asList();
            engine::Value O = FindReference(b.UID, b.type);
            if (debug)
                Trace("#" + std::to_string(n) + found(O) + Text(b.parent) + "." + b.name + "[" +
                      std::to_string(l->items.size()) + "](" + typeName + ") = " + b.UID);
            // A link not found is null here; a list of a reference type takes it as a null item,
            // while a list of a value type refuses it with a trace line.
            if (Fits(l, O))
                l->items.push_back(O);
            else
                Trace("Error Binding List " + b.UID);
        } else if (b.parent.kind() == engine::Value::Kind::Array) {
            engine::ValueList* a = b.parent.asList();
            if (debug)
                Trace("Tableau de type " + (a->elementType ? a->elementType->fullName() : std::string()) +
                      " - Item de type " + typeName);
            engine::Value O = FindReference(b.UID, b.type);
            if (debug) Trace("#" + std::to_string(n) + found(O) + Text(b.parent) + "[" + b.name + "] (" + typeName + ") = " + b.UID);
            // The whole name must parse as a slot within the array. "3" is refused by an array of
            // 3 items, and so is "-1", the index of a text that came before any item, because an
            // unsigned from_chars takes no minus sign.
            size_t slot = 0;
            auto [p, ec] = std::from_chars(b.name.data(), b.name.data() + b.name.size(), slot);
            if (ec != std::errc() || p != b.name.data() + b.name.size() || slot >= a->items.size() || !Fits(a, O))
                Trace("Error Binding Array " + b.UID);
            else
                a->items[slot] = O;
        } else {
            engine::Value O = FindReference(b.UID, b.type);
            if (debug) Trace("#" + std::to_string(n) + found(O) + Text(b.parent) + "." + b.name + "(" + typeName + ") = " + b.UID);
            try {
                auto* t = dynamic_cast<engine::Transform*>(b.parent.asObject());
                if (t && b.name == "parent") {
                    // The local pose was read as written: it stays as it is under the parent.
                    auto* p = dynamic_cast<engine::Transform*>(O.asObject());
                    // Null is let through and gives SetParent a null parent; an object that is not
                    // a transform is refused, where the cast alone would have turned it into null
                    // as well.
                    if (!O.isNull() && !p) throw std::runtime_error("not a transform");
                    t->SetParent(p, false);
                } else {
                    SetSelected(b.parent, b.name, O);
                }
            } catch (const std::exception&) {
                Trace("Error Binding Object " + b.UID);
            }
        }
    }
}

// The declared type decides how the text is understood: for an asset type it is a resource name,
// otherwise a UID of this file. Without a type the link stays null.
engine::Value Serializer::FindReference(const std::string& uid, const engine::TypeInfo* type) {
    if (!type) return {};
    if (isAsset(type->fullName())) return FindResource(uid, type);
    return FindObj(uid);
}

engine::Value Serializer::FindObj(const std::string& uid) {
    if (uid.empty()) return {};
    auto it = IDMap.find(uid);
    return it == IDMap.end() ? engine::Value() : it->second;
}

// Built-in resources are tried first, so they win over one of the same name in the resource
// folder. Null comes back for the text "null", without a current resource set, or when neither
// place has the name.
engine::Value Serializer::FindResource(const std::string& name, const engine::TypeInfo* type) {
    if (name == "null") return {};
    engine::Value r = FindBuiltInResource(name);
    std::string label = "Built-In";
    if (r.isNull()) {
        engine::Resources* res = engine::Resources::current();
        engine::Object* o = res ? res->Load(name, type) : nullptr;
        if (!o) return {};
        r = engine::Value(o);
        label = "Resource";
    }
    if (debug) Trace(label);
    return r;
}

// The engine's built-in resources each have a carrier template of their own
// name in the resource folder; the resource is taken from the carrier's
// component that its group names.
engine::Value Serializer::FindBuiltInResource(const std::string& name) {
    // A name without a carrier template is no built-in resource; this is the ordinary way out for
    // other resources, which FindResource then loads by name and type.
    engine::Resources* res = engine::Resources::current();
    engine::Node* carrier = res ? res->LoadTemplate(name) : nullptr;
    if (!carrier) return {};
    static const std::vector<std::string> imageSprites = {"Knob",     "DropdownArrow", "UISprite",
                                                          "InputFieldBackground", "UIMask", "Checkmark"};
    static const std::vector<std::string> meshes = {"Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad"};
    auto in = [&](const std::vector<std::string>& group) {
        for (const std::string& n : group)
            if (n == name) return true;
        return false;
    };
    // Stays null when the carrier lacks the expected component. That case is not logged, unlike a
    // carrier whose name belongs to no group; in both, FindResource still tries the ordinary load.
    engine::Object* found = nullptr;
    bool grouped = true;
    if (in(imageSprites)) {
        if (auto* i = carrier->GetComponent<engine::Image>()) found = i->sprite();
    } else if (name == "Background") {
        if (auto* s = carrier->GetComponent<engine::SpriteRenderer>()) found = s->sprite();
    } else if (name == "Sprites-Default") {
        if (auto* r = carrier->GetComponent<engine::Renderer>()) found = r->sharedMaterial();
    } else if (name == "Default-Material" || name == "Font Material") {
        if (auto* r = carrier->GetComponent<engine::MeshRenderer>()) found = r->sharedMaterial();
    } else if (name == "Default UI Material") {
        if (auto* i = carrier->GetComponent<engine::Image>()) found = i->material();
    } else if (in(meshes)) {
        if (auto* f = carrier->GetComponent<engine::MeshFilter>()) found = f->sharedMesh();
    } else {
        grouped = false;
    }
    if (!grouped) engine::Log::Info("Error: Built-In Resource not found in " + name);
    return found ? engine::Value(found) : engine::Value();
}

// ---------------- trace lines ----------------

namespace {
// Ends with "I=False" on purpose: the item flag depends on the member name, which is not known
// here, and LogNode overwrites it.
std::string Flags(const std::string& elementName, const std::string& typeAttr) {
    auto b = [](bool v) { return std::string(v ? "True" : "False"); };
    return "N=" + b(Serializer::isNode(elementName, typeAttr)) + " S=" + b(Serializer::isArray(typeAttr)) +
           " L=" + b(Serializer::isList(typeAttr)) + " P=" + b(Serializer::isPrimitive(elementName)) +
           " A=" + b(Serializer::isAsset(LocalTypeName(elementName))) +
           " L=" + b(Serializer::isLink(elementName, typeAttr)) + " I=" + b(false);
}
}  // namespace

void Serializer::LogNode(const std::string& header, const engine::Value& owner, const std::string& member,
                         const engine::TypeInfo* type, const std::string& elementName, const std::string& uid,
                         const std::string& typeAttr, const engine::Value& value) {
    if (!debug) return;
    Trace(header + " " + Text(owner) + "<" + (type ? type->fullName() : std::string()) + " name=" + member +
          " UID=" + uid + " > = " + Text(value));
    std::string flags = Flags(elementName, typeAttr);
    // Replaces the last five characters, which are the closing "False" of Flags. This holds only
    // while the item flag stays last and is written as False there.
    flags.replace(flags.size() - 5, 5, isItem(member) ? "True" : "False");
    Trace(flags);
}

// A shorter form of LogNode without UID or value; here the item flag keeps the False that Flags
// gives it.
void Serializer::NodeLog(const engine::Value& owner, const std::string& member, const engine::TypeInfo* type,
                         const std::string& elementName, const std::string& typeAttr) {
    if (!debug) return;
    Trace(Flags(elementName, typeAttr));
    Trace("Parent=" + Text(owner) + "<" + elementName + "(" + (type ? type->fullName() : std::string()) +
          ") name=" + member + ">");
}

}  // namespace Brelum
