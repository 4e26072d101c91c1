/*
 * Gives the shell small actions, most of them started through Trig: logging, switching a panel,
 * comparing category lists and calling OnBuild on the components that offer it. The task tests
 * start coroutines that log one line per frame, which shows how they interleave. BashReader is
 * used apart from these: Read fills a map from a file's quoted assignments, and GetValue and
 * OutputDictionary serve that map until the next Read clears it.
 */
#include "runtime/shell_aids.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

void Speaker::Trig() { Debugger::Log(message, node()); }
// The argument is ignored; the logged text is fixed.
void Speaker::truc(const std::string&) { Debugger::Log("ha ouais ca marchait depuis le début "); }

void HelloWorld::Trig() { engine::Log::Info(message); }
void HelloWorld::SayTruc() { engine::Log::Info("Truc"); }

void TestLanguage::Update() { engine::Log::Info(engine::SystemLanguageName(LNG)); }

namespace {
// Yields "0" when no engine is current, so the log lines can be built without one.
std::string frameStamp() {
    auto* e = engine::Engine::current();
    return std::to_string(e ? e->clock.frameCount() : 0);
}
}  // namespace

void TestParallele::Update() {
    if (go) Trig();
    // Cleared after the run, so one setting of go launches one run, and a go set again during Trig
    // is dropped.
    go = false;
}

void TestParallele::Trig() {
    engine::Log::Info(frameStamp() + " | Launcher avant bifurcation");
    // Neither task is awaited: Trig goes on to its last log line while both loops still have
    // frames to go.
    StartTask(PARA(), "PARA");
    StartTask(WAIT(), "WAIT");
    engine::Log::Info(frameStamp() + " | Launcher après bifurcation");
}

engine::Task TestParallele::PARA() {
    // N is read again on each pass, so changing it while the loop runs lengthens or shortens the
    // loop. With N at 0 or below nothing is logged.
    for (int i = 0; i < N; ++i) {
        engine::Log::Info(frameStamp() + " | Parallel Loop i = " + std::to_string(i));
        co_await engine::NextFrame{};
    }
}

engine::Task TestParallele::WAIT() {
    for (int i = 0; i < N; ++i) {
        engine::Log::Info(frameStamp() + " | Wait Loop i = " + std::to_string(i));
        co_await engine::NextFrame{};
    }
}

engine::Task TestParallele::Fork() {
    engine::Log::Info(frameStamp() + " | Fork avant break");
    co_await engine::NextFrame{};
    engine::Log::Info(frameStamp() + " | Fork après break");
    // Started but not awaited, so the closing line below does not wait for the N passes of the
    // loop.
    StartTask(PARA(), "PARA");
    engine::Log::Info(frameStamp() + " | Fork fin parallel loop");
}

// ---------------- BashReader ----------------

namespace {
// Tests ASCII ranges only, whatever the locale. An underscore is not accepted, so it ends a run of
// key characters.
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The first match of [a-zA-Z0-9]+=".*"$ in the line: the key and the value
// between the quotes; false when the line has none.
bool matchAssignment(const std::string& line, std::string& key, std::string& value) {
    // The closing quote must be the line's last character; a trailing space or comment rules the
    // line out.
    if (line.empty() || line.back() != '"') return false;
    // The search may begin in mid-word: MY_KEY="x" fails at M and Y, whose run stops at the
    // underscore, then matches from K and yields the key KEY with the value x.
    for (size_t i = 0; i < line.size(); ++i) {
        if (!alnum(line[i])) continue;
        size_t j = i;
        while (j < line.size() && alnum(line[j])) ++j;
        // The run from i must be followed by =" and the closing quote must be another one.
        if (j + 1 < line.size() && line[j] == '=' && line[j + 1] == '"' && line.size() - 1 > j + 1) {
            key = line.substr(i, j - i);
            // The value runs to the last quote, so inner quotes stay in it: A="b"c" gives b"c.
            // A="" gives an empty value, while A=" has no second quote and does not match.
            value = line.substr(j + 2, line.size() - 1 - (j + 2));
            return true;
        }
    }
    return false;
}
}  // namespace

BashReader::BashReader(const std::string& filename) {
    if (!filename.empty()) Read(filename);
}

void BashReader::Read(const std::string& file) {
    // Emptied before the file is checked, so a missing file leaves no values from an earlier read.
    output.clear();
    std::error_code ec;
    const std::string full = std::filesystem::absolute(file, ec).string();
    if (!std::filesystem::is_regular_file(file, ec)) {
        Debugger::Log("Error in Reading from bash : " + full + " does not exist.");
        return;
    }
    Debugger::Log("Reading from bash file : " + full);
    // Binary mode keeps the line ends as stored; the loop below splits them itself.
    std::ifstream in(file, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each byte above 127 becomes two bytes in UTF-8. Keys are ASCII and keep their bytes.
    std::string text = engine::Storage::Latin1ToUtf8(raw);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string key, value;
        if (matchAssignment(line, key, value) && !key.empty() && !output.count(key)) output[key] = value;
        if (end == std::string::npos) break;
        // Steps over a CR LF pair as one break and over a lone CR or LF as one. A final line end
        // puts start at text.size(), which gives one last empty line before the loop breaks.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

std::string BashReader::GetValue(const std::string& key) const {
    auto it = output.find(key);
    // An unknown key and a key defined as "" both give an empty string; use output to tell them
    // apart.
    return it == output.end() ? std::string() : it->second;
}

// ---------------- Category ----------------

bool Category::LeftContainsRight(std::vector<std::string>* left, std::vector<std::string>& right) {
    // Both lists are sorted in place, so the caller's order is lost. Duplicates do not count: {a}
    // contains {a, a}. A null left list contains only an empty right list.
    if (left) std::sort(left->begin(), left->end());
    std::sort(right.begin(), right.end());
    for (const auto& r : right)
        if (!left || std::find(left->begin(), left->end(), r) == left->end()) return false;
    return true;
}

bool Category::Equals(std::vector<std::string>& a, std::vector<std::string>& b) {
    // Order is ignored but duplicates count: {a, b} equals {b, a}, while {a, a} differs from {a}.
    // Both arguments stay sorted afterwards.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

void Category::Trig() {
    engine::Node* c = cell.get();
    Category* other = c ? c->GetComponent<Category>() : nullptr;
    // False when the cell is unset or has no Category, even if this type list is empty. Otherwise
    // the comparison reorders the lists of both components.
    ans = other && LeftContainsRight(&other->type, type);
}

// ---------------- BlockStore, PreBuild ----------------

void BlockStore::Trig() {
    if (engine::Node* p = panel.get()) p->SetActive(true);
}

void BlockStore::Close() {
    if (engine::Node* p = panel.get()) p->SetActive(false);
    if (engine::Node* b = Block.get()) b->SetActive(true);
}

void PreBuild::Trig() {
    // Gathered in full before the first OnBuild, so a call that changes the scene cannot disturb
    // the walk. References are kept instead of raw pointers because an earlier call may destroy a
    // later entry.
    std::vector<engine::Ref<DNA>> all;
    if (auto* e = engine::Engine::current())
        for (engine::Scene* s : e->scenes())
            for (engine::Node* r : s->roots())
                if (engine::IsAlive(r))
                    for (DNA* d : r->GetComponentsInChildren<DNA>(false)) all.emplace_back(d);
    Debugger::Log("#DNAs = " + std::to_string(all.size()), node());
    for (auto& r : all)
        if (auto* p = dynamic_cast<IPreBuild*>(r.get())) p->OnBuild();
}

engine::Dict<std::string, std::string> BashReader::OutputDictionary() const {
    engine::Dict<std::string, std::string> d;
    for (const auto& [k, v] : output) d.Set(k, v);
    return d;
}

// ---------------- registration ----------------

ENGINE_TYPE(Speaker, Function) {
    r.field("message", &Speaker::message).field("list", &Speaker::list).method("Trig", &Speaker::Trig).method("truc", &Speaker::truc);
}
ENGINE_TYPE(HelloWorld, Function) {
    r.field("message", &HelloWorld::message).method("Trig", &HelloWorld::Trig).method("SayTruc", &HelloWorld::SayTruc);
}
ENGINE_TYPE(TestLanguage, engine::Component) { r.field("LNG", &TestLanguage::LNG); }
ENGINE_TYPE(TestParallele, Function) {
    r.field("go", &TestParallele::go)
        .field("N", &TestParallele::N)
        .method("Trig", &TestParallele::Trig)
        .method("PARA", &TestParallele::PARA)
        .method("WAIT", &TestParallele::WAIT)
        .method("Fork", &TestParallele::Fork);
}
ENGINE_TYPE(intro, engine::Component) {}
ENGINE_TYPE(BashReader, engine::NoBase) {
    // Both the property and GetOutput hand out a new dictionary here, so editing it does not
    // change the reader, whereas the C++ GetOutput returns the map itself by reference.
    r.property("output", &BashReader::OutputDictionary)
        .method("Read", &BashReader::Read)
        .method("GetValue", &BashReader::GetValue)
        .method("GetOutput", &BashReader::OutputDictionary);
}
ENGINE_TYPE(Category, Function) {
    r.field("type", &Category::type).field("cell", &Category::cell).field("ans", &Category::ans).method("Trig", &Category::Trig);
}
ENGINE_TYPE(BlockStore, Function) {
    r.field("panel", &BlockStore::panel)
        .field("Block", &BlockStore::Block)
        .method("Trig", &BlockStore::Trig)
        .method("Close", &BlockStore::Close);
}
ENGINE_TYPE(Breaker, Function) { r.method("Trig", &Breaker::Trig); }
ENGINE_TYPE(PreBuild, Function) { r.method("Trig", &PreBuild::Trig); }

}  // namespace Brelum
