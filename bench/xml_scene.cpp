// The XML scene file over a tree of 10,000 cells, each with a transform and a
// PLUS block: reading it back (cells, components, members, links) against
// libxml2's streaming reader alone over the same file (every node visited,
// its name, attributes and text taken), and writing it (walk through the type
// registry, document, file) against libxml2 building and saving the same
// document alone (the elements, attributes and texts known beforehand).
#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlsave.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "blocks/operators.hpp"
#include "persistence/serializer.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/storage.hpp"

namespace {

// Ten branches' worth of numbers would be too few: 100 branches and 100 × 99 = 9,900 leaves make
// the 10,000 decorated cells, and the bare root comes on top of them.
constexpr int kBranches = 100, kLeaves = 99;  // 1 + 100 + 9,900 cells

// The engine is the first member because it must exist before the constructor body asks it for
// services and creates cells.
struct Fixture {
    engine::Engine eng;
    engine::Node* root = nullptr;
    std::string dir, file;
    xmlDocPtr parsed = nullptr;  // the written document, for the hand-made baseline

    // Storage gets its root before anything is saved, and the process id in the folder name keeps
    // runs going on at the same time apart. The file name is taken from the serializer only after
    // Save.
    Fixture() {
        // Setting the variable to any value, even an empty one, turns console logging on.
        engine::Log::SetConsole(getenv("XMLBENCH_LOG") != nullptr);
        dir = (std::filesystem::temp_directory_path() / ("brelum_bench_xml_" + std::to_string(::getpid()))).string();
        eng.service<engine::Storage>().setRoot(dir);
        eng.service<engine::Storage>().EnsureFolders();
        root = engine::Node::Create("Root");
        // Numbering runs on through branches and leaves: branch b gets 100b and its leaf l gets
        // 100b + 1 + l, so the last leaf gets 9,999.
        int n = 0;
        for (int b = 0; b < kBranches; ++b) {
            engine::Node* branch = engine::Node::Create(std::string("B").append(std::to_string(b)), root);
            Decorate(branch, n++);
            for (int l = 0; l < kLeaves; ++l) Decorate(engine::Node::Create(std::string("L").append(std::to_string(l)), branch), n++);
        }
        Brelum::Serializer s;
        s.root = root;
        s.Save();
        file = s.filefullname;
        // Whitespace between elements is dropped here, so Copy does not carry the file's
        // indentation over as text.
        parsed = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NOBLANKS);
    }
    ~Fixture() {
        xmlFreeDoc(parsed);
        std::filesystem::remove_all(dir);
    }
    // Positions repeat while x differs in each cell: n = 23 gives position (6, 0.75, 0) and x =
    // "23".
    static void Decorate(engine::Node* cell, int n) {
        cell->transform()->setLocalPosition({static_cast<float>(n % 17), static_cast<float>(n % 5) * 0.25f, 0});
        auto* plus = cell->AddComponent<Brelum::PLUS>();
        plus->x = std::to_string(n);
        plus->y = "0.5";
    }
};

// Built on the first call and kept until the process ends, so building falls outside the timed
// loops, which begin after F() has returned.
Fixture& F() {
    static Fixture* f = new Fixture();
    return *f;
}

// Destroys what a read made: every top-level cell but the original tree and the owner.
void DropCopies(engine::Node* owner) {
    // The list is copied first, so destroying a root cannot disturb the walk over it.
    const std::vector<engine::Node*> roots = F().eng.activeScene()->roots();
    for (engine::Node* r : roots)
        if (r != F().root && r != owner) engine::Object::DestroyImmediate(r);
}

// The copies are dropped after each load with the clock stopped. Otherwise the scene would grow
// with every iteration, and later loads would run in a fuller one.
void BM_Read(benchmark::State& state) {
    Fixture& f = F();
    engine::Node* owner = engine::Node::Create("Owner");
    int cells = 0, nodes = 0;
    for (auto _ : state) {
        Brelum::Serializer s;
        s.root = owner;
        s.Load();
        cells = s.CellCount;
        nodes = s.NodeCount;
        state.PauseTiming();
        DropCopies(owner);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f.file));
    state.counters["cells"] = cells;
    state.counters["nodes"] = nodes;
    // The owner goes too, so the next benchmark finds just the original tree.
    engine::Object::DestroyImmediate(owner);
}

std::size_t ReadAlone(const std::string& file);

void BM_ReadBaseline(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) benchmark::DoNotOptimize(ReadAlone(f.file));
}

// libxml2's reader alone: every node visited, its name, attributes and text taken.
std::size_t ReadAlone(const std::string& file) {
    {
        // The bytes are declared before the reader and outlive it, as it parses straight from this
        // memory.
        const std::optional<std::string> bytes = engine::Storage::ReadAllBytes(file);
        xmlTextReaderPtr r = xmlReaderForMemory(bytes->data(), static_cast<int>(bytes->size()), file.c_str(),
                                                "UTF-8", XML_PARSE_NOBLANKS | XML_PARSE_NONET);
        // Summing the lengths gives the copied strings a use: <a name="b">xy</a> adds 1 + 1 + 2 =
        // 4.
        std::size_t seen = 0;
        // Read returns 1 for each node, 0 at the end and -1 on an error, so either of the last two
        // ends the loop.
        while (xmlTextReaderRead(r) == 1) {
            const int t = xmlTextReaderNodeType(r);
            if (t == XML_READER_TYPE_ELEMENT) {
                seen += std::string(reinterpret_cast<const char*>(xmlTextReaderConstName(r))).size();
                for (const char* a : {"name", "UID", "type", "Gtype"}) {
                    // This call returns a fresh copy, or null when the attribute is absent, hence
                    // the xmlFree; the Const calls return the reader's own strings, which must not
                    // be freed.
                    xmlChar* v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(a));
                    if (v) seen += std::string(reinterpret_cast<const char*>(v)).size();
                    xmlFree(v);
                }
            } else if (t == XML_READER_TYPE_TEXT) {
                seen += std::string(reinterpret_cast<const char*>(xmlTextReaderConstValue(r))).size();
            }
        }
        xmlFreeTextReader(r);
        return seen;
    }
}

// Both reads in turn in every iteration, so that the machine's load falls on
// both alike; the counters give each one's mean and their ratio.
void BM_ReadPaired(benchmark::State& state) {
    Fixture& f = F();
    engine::Node* owner = engine::Node::Create("Owner");
    double alone = 0, read = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadAlone(f.file));
        // One time stamp ends the first read and starts the second, so making the serializer
        // counts towards the second.
        auto t1 = std::chrono::steady_clock::now();
        Brelum::Serializer s;
        s.root = owner;
        s.Load();
        auto t2 = std::chrono::steady_clock::now();
        alone += std::chrono::duration<double, std::milli>(t1 - t0).count();
        read += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.PauseTiming();
        DropCopies(owner);
        state.ResumeTiming();
    }
    state.counters["alone_ms"] = alone / state.iterations();
    state.counters["read_ms"] = read / state.iterations();
    // A ratio of totals, so longer iterations weigh more than in a mean of per-iteration ratios.
    state.counters["ratio"] = read / alone;
    engine::Object::DestroyImmediate(owner);
}

void BM_Write(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        Brelum::Serializer s;
        s.root = f.root;
        s.Save();
    }
}

// The same document made by hand from the elements, attributes and texts
// read beforehand, then written the same way (text, temporary file, rename).
void Copy(xmlDocPtr doc, xmlNodePtr into, const xmlNode* from, std::vector<xmlNsPtr>& ns) {
    // Children are appended in document order, depth first; node types other than text, comment
    // and element are skipped.
    for (const xmlNode* c = from->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE) {
            xmlNodeAddContent(into, c->content);
        } else if (c->type == XML_COMMENT_NODE) {
            xmlAddChild(into, xmlNewDocComment(doc, c->content));
        } else if (c->type == XML_ELEMENT_NODE) {
            // The match is by prefix among the new root's namespaces, because the source's own
            // belong to the other document. An element without one stays without.
            xmlNsPtr n = nullptr;
            if (c->ns)
                for (xmlNsPtr k : ns)
                    if (xmlStrEqual(k->prefix, c->ns->prefix)) n = k;
            xmlNodePtr e = xmlNewDocNode(doc, n, c->name, nullptr);
            // An attribute with an empty value may have no child node, so null is passed on.
            for (const xmlAttr* a = c->properties; a; a = a->next)
                xmlNewProp(e, a->name, a->children ? a->children->content : nullptr);
            xmlAddChild(into, e);
            Copy(doc, e, c, ns);
        }
    }
}

void BM_WriteBaseline(benchmark::State& state) {
    Fixture& f = F();
    const xmlNode* scene = xmlDocGetRootElement(f.parsed);
    // A file of its own, so the scene file the reads use is left alone.
    const std::string out = f.dir + "/Persistent/Baseline.xml";
    for (auto _ : state) {
        xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, scene->name, nullptr);
        xmlDocSetRootElement(doc, root);
        std::vector<xmlNsPtr> ns;
        // Namespaces are declared on the root before Copy looks them up, and collected anew each
        // time because they are freed with their document.
        for (const xmlNs* n = scene->nsDef; n; n = n->next) ns.push_back(xmlNewNs(root, n->href, n->prefix));
        // Copy handles only what lies below the node it is given, so the root's own attributes are
        // copied here.
        for (const xmlAttr* a = scene->properties; a; a = a->next)
            xmlNewProp(root, a->name, a->children ? a->children->content : nullptr);
        Copy(doc, root, scene, ns);
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
        xmlSaveDoc(ctx, doc);
        // Closing flushes the pending output, so it has to come before the buffer is read.
        xmlSaveClose(ctx);
        engine::Storage::WriteAtomically(
            out, std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        xmlFreeDoc(doc);
    }
}

// Fixed counts keep the library from rerunning these slow benchmarks to find an iteration count.
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadPaired)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
