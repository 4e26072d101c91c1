/*
 * Works on XML in two ways: a streaming walk that numbers a file's nodes and logs what it ignores,
 * and an in-memory edit of an Android manifest. The walk calls itself for child elements over one
 * shared reader, carrying the running number down and back. The manifest is loaded by its
 * constructor, changed in the tree, and reaches the disk when Save is called.
 */
#include "runtime/xml_tools.hpp"

#include "platform/types.hpp"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>
#include <vector>

#include "platform/log.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {
// Null becomes an empty text, since libxml2 returns null for absent values and a std::string must
// not be built from null.
std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }
// The pointer borrows the string's buffer and is valid only as long as that string is.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
}  // namespace

// ---------------- XMLparser ----------------

int XMLparser::Deserialize(const std::string& path) {
    // XML_PARSE_NONET keeps the parser from fetching external parts over the network.
    xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (!reader) {
        engine::Log::Error("Cannot read XML file " + path);
        return 0;
    }
    int n = Parse(reader, 0);
    xmlFreeTextReader(reader);
    return n;
}

int XMLparser::Parse(_xmlTextReader* reader, int n) { return walk(reader, n, false); }

// Handles one element and its subtree, returning the running number. A start adds 1, a text takes
// 1 off, an end adds 1: from 0, an element holding just text goes 1, 0, 1, and an empty element
// also ends at 1.
int XMLparser::walk(_xmlTextReader* reader, int n, bool atCurrent) {
    const int first = n;
    int count = 0, ignoredNodes = 0, ignoredAttrs = 0;
    bool firstElement = true;
    int startDepth = -1;
    // When called for a child, the reader already stands on its start tag; reading first would
    // skip it.
    bool useCurrent = atCurrent;
    while (useCurrent || xmlTextReaderRead(reader) == 1) {
        useCurrent = false;
        ++count;
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
            if (firstElement) {
                firstElement = false;
                startDepth = xmlTextReaderDepth(reader);
                ++n;
                // Asked before moving to the attributes, because the reader answers this for the
                // element it stands on.
                const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
                if (xmlTextReaderMoveToFirstAttribute(reader) == 1) {
                    do {
                        std::string name = str(xmlTextReaderConstName(reader));
                        if (name == "name" || name == "UID") continue;
                        ++ignoredAttrs;
                        engine::Log::Info(Cat("[", n, "]|[ignored]", name, "=", str(xmlTextReaderConstValue(reader))));
                    } while (xmlTextReaderMoveToNextAttribute(reader) == 1);
                    xmlTextReaderMoveToElement(reader);
                }
                // An empty element produces no end tag, so without this stop the loop would run on
                // into its siblings.
                if (empty) break;  // the subtree is this element alone
            } else {
                // The call consumes everything up to the child's end tag, so this level goes on
                // with the next sibling or its own end.
                n = walk(reader, n, true);  // the element's subtree
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            ++n;
            if (xmlTextReaderDepth(reader) == startDepth) break;
        } else if (type == XML_READER_TYPE_TEXT) {
            --n;
        } else if (type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
        } else {
            // Comments, CDATA sections and processing instructions arrive here; whitespace has its
            // own empty branch above, so indentation is not reported.
            ++ignoredNodes;
            engine::Log::Info(Cat("[", n, "][ignored]", str(xmlTextReaderConstValue(reader))));
        }
    }
    // Guards the division in the percentage, which is cut to a whole number: 1 of 3 prints 33%.
    if (count > 0) {
        auto report = [&](const char* what, int k) {
            engine::Log::Info(Cat("[", first, "-", n, "]", what, "[(", k, ")", k * 100 / count, "%]"));
        };
        if (ignoredNodes) report("XML Node not parsed", ignoredNodes);
        if (ignoredAttrs) report("XML Attr not parsed", ignoredAttrs);
    }
    return n;
}

// ---------------- XmlExtension ----------------

_xmlAttr* Utilities::XmlExtension::WithValue(_xmlAttr* attribute, const std::string& value) {
    // Passing null through lets a caller hand in the result of an attribute search untested. The
    // value is read as XML content, so a literal ampersand must arrive escaped.
    if (!attribute) return nullptr;
    xmlNodeSetContent(reinterpret_cast<xmlNodePtr>(attribute), x(value));
    return attribute;
}

// ---------------- AndroidManifest ----------------

namespace BuildPipeLine {

AndroidManifest::AndroidManifest(const std::string& p) : path(p) {
    // Dropping blank nodes lets Save indent the tree afresh. The document belongs to this object
    // and is freed in the destructor.
    doc_ = xmlReadFile(p.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc_) throw std::runtime_error("Cannot load the XML document " + p);
}

AndroidManifest::~AndroidManifest() {
    if (doc_) xmlFreeDoc(doc_);
}

std::string AndroidManifest::GetBuildManifest(const std::string& basePath) {
    return basePath + "/" + "src" + "/" + "main" + "/" + "AndroidManifest.xml";
}

void AndroidManifest::Save() {
    if (xmlSaveFormatFileEnc(path.c_str(), doc_, "UTF-8", 1) < 0)
        throw std::runtime_error("Cannot save the XML document " + path);
}

namespace {
// True when the intent filter announces the application's launcher entry.
bool isLauncher(xmlNodePtr filter, const xmlChar* ns) {
    bool main = false, launcher = false;
    for (xmlNodePtr c = filter->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        xmlChar* v = xmlGetNsProp(c, x("name"), ns);
        std::string name = str(v);
        // xmlGetNsProp returns a copy that the caller must free; the text was copied into name
        // first.
        xmlFree(v);
        if (str(c->name) == "action" && name == "android.intent.action.MAIN") main = true;
        if (str(c->name) == "category" && name == "android.intent.category.LAUNCHER") launcher = true;
    }
    // Both marks must be in the same filter, in either order.
    return main && launcher;
}
}  // namespace

// Newer Android targets require a component with an intent filter to state whether it is exported.
// This adds the missing attribute: true for a launcher entry, false otherwise.
void AndroidManifest::FixNotExportedNodeWithIntentFilter() {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
    xmlXPathObjectPtr res = xmlXPathEvalExpression(x("//intent-filter"), ctx);
    std::vector<xmlNodePtr> filters;
    if (res && res->nodesetval)
        for (int i = 0; i < res->nodesetval->nodeNr; ++i) filters.push_back(res->nodesetval->nodeTab[i]);
    // The result can be freed before the edits, since the nodes collected belong to the document.
    if (res) xmlXPathFreeObject(res);
    xmlXPathFreeContext(ctx);

    const xmlChar* ns = x(ANDROID_XMLNS);
    for (xmlNodePtr filter : filters) {
        xmlNodePtr parent = filter->parent;
        if (!parent || parent->type != XML_ELEMENT_NODE) continue;
        xmlChar* nameV = xmlGetNsProp(parent, x("name"), ns);
        const std::string message = str(parent->name) + " " + str(nameV);
        xmlFree(nameV);
        // An existing value is kept, whatever it says.
        if (xmlHasNsProp(parent, x("exported"), ns)) {
            xmlChar* v = xmlGetNsProp(parent, x("exported"), ns);
            Debugger::Log(message, "Exported=" + str(v));
            xmlFree(v);
            continue;
        }
        // Several filters on one component: the first decides, later ones see the attribute.
        const bool exported = [&] {
            // Looks at all filters of the component, not just the current one, so a launcher
            // filter in second place still gives true.
            for (xmlNodePtr c = parent->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && str(c->name) == "intent-filter" && isLauncher(c, ns)) return true;
            return false;
        }();
        xmlNsPtr nsp = xmlSearchNsByHref(doc_, parent, ns);
        // Declared on the root, so later components find the namespace instead of declaring it
        // again.
        if (!nsp) nsp = xmlNewNs(xmlDocGetRootElement(doc_), ns, x(ANDROID_PREFIX));
        const std::string value = exported ? "true" : "false";
        xmlNewNsProp(parent, nsp, x("exported"), x(value));
        Debugger::Log(message, "Exported=" + value + " (added)");
    }
}

// Registers the members under names spelled out as strings, so renaming a member in C++ does not
// change its registered name.
ENGINE_TYPE(AndroidManifest, engine::NoBase) {
    r.field("path", &AndroidManifest::path)
        .constant("ANDROID_PREFIX", AndroidManifest::ANDROID_PREFIX)
        .constant("ANDROID_XMLNS", AndroidManifest::ANDROID_XMLNS)
        .method("GetBuildManifest", &AndroidManifest::GetBuildManifest)
        .method("Save", &AndroidManifest::Save)
        .method("FixNotExportedNodeWithIntentFilter", &AndroidManifest::FixNotExportedNodeWithIntentFilter);
}

}  // namespace BuildPipeLine

ENGINE_TYPE(XMLparser, engine::NoBase) { r.method("Deserialize", &XMLparser::Deserialize); }

namespace Utilities {
ENGINE_TYPE(XmlExtension, engine::NoBase) {}
}  // namespace Utilities

}  // namespace Brelum
