/*
 * Rebuilds saved changes under a world cell from a zip archive held in memory. Trig reads the JSON
 * description and the assets, releases the world's old children, copies model cells for the
 * recorded entities and then sets the recorded members on those copies. Entities come before diffs
 * because a diff record finds its copy through the id stored when the copy was made. Sprites and
 * fonts are found by name among those collected from the scene just before. The JSON values are
 * views into parsers kept in `json`, so a parser must not be used again while its values are still
 * needed. The lookup tables serve one load and are emptied by free.
 */
#include "persistence/serializer_lit_load.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <simdjson.h>

#include "persistence/destructor.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/scene_diff_format.hpp"
#include "persistence/scene_diff_members.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "platform/url_escape.hpp"
#include "platform/zip_archive.hpp"
#include "presentation/police_drop_list.hpp"
#include "runtime/binder.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// A JSON value of the parsed description (a view into its parser's document).
class DiffJson {
public:
    using E = simdjson::dom::element_type;
    // Stands for a missing value: ok_ stays false, and the kind tests answer from that without
    // touching e_, which belongs to no document.
    DiffJson() = default;
    explicit DiffJson(simdjson::dom::element e) : e_(e), ok_(true) {}
    E type() const { return ok_ ? e_.type() : E::NULL_VALUE; }
    bool is_object() const { return ok_ && type() == E::OBJECT; }
    bool is_array() const { return ok_ && type() == E::ARRAY; }
    bool is_string() const { return ok_ && type() == E::STRING; }
    bool is_boolean() const { return ok_ && type() == E::BOOL; }
    bool is_null() const { return !ok_ || type() == E::NULL_VALUE; }
    // simdjson reports an integer as unsigned only when it exceeds the signed 64-bit range, so 42
    // is not "unsigned" here while 9223372036854775808 is.
    bool is_number_unsigned() const { return ok_ && type() == E::UINT64; }
    bool is_number_integer() const { return ok_ && (type() == E::INT64 || type() == E::UINT64); }
    bool is_number_float() const { return ok_ && type() == E::DOUBLE; }
    bool is_number() const { return is_number_integer() || is_number_float(); }
    // This and the getters below ask the element directly, so test the kind first. On a value of
    // another kind they give false, zero or an empty text.
    bool boolean() const {
        bool b = false;
        return e_.get(b) ? false : b;
    }
    std::int64_t integer() const {
        std::int64_t v = 0;
        return e_.get(v) ? 0 : v;
    }
    std::uint64_t unsignedInteger() const {
        std::uint64_t v = 0;
        return e_.get(v) ? 0 : v;
    }
    // Any number as a double.
    double number() const {
        switch (type()) {
            case E::INT64: return static_cast<double>(integer());
            case E::UINT64: return static_cast<double>(unsignedInteger());
            case E::DOUBLE: {
                double d = 0;
                return e_.get(d) ? 0 : d;
            }
            default: return 0;
        }
    }
    std::string_view text() const {
        std::string_view v;
        return e_.get(v) ? std::string_view() : v;
    }
    // An object's value under `key`; a null Json when there is none.
    DiffJson find(std::string_view key) const {
        // A value that is not an object, a failed access and an absent key all end in the same
        // null Json, so lookups can be chained without tests between them.
        simdjson::dom::object o;
        simdjson::dom::element v;
        if (!is_object() || e_.get(o) || o.at_key(key).get(v)) return DiffJson();
        return DiffJson(v);
    }
    bool has(std::string_view key) const { return find(key).ok_; }
    // An array's items.
    std::vector<DiffJson> items() const {
        std::vector<DiffJson> out;
        simdjson::dom::array a;
        if (!is_array() || e_.get(a)) return out;
        out.reserve(a.size());
        for (simdjson::dom::element x : a) out.emplace_back(x);
        return out;
    }
    bool empty() const {
        simdjson::dom::array a;
        // Anything that is not an array counts as empty, which makes front usable after a single
        // test.
        return !is_array() || e_.get(a) || a.size() == 0;
    }
    DiffJson front() const {
        simdjson::dom::array a;
        if (!is_array() || e_.get(a) || a.size() == 0) return DiffJson();
        return DiffJson(*a.begin());
    }
    std::string dump() const {
        if (!ok_) return "null";
        return simdjson::to_string(e_);
    }

private:
    simdjson::dom::element e_;
    bool ok_ = false;
};

// The parsed description of a load, and the parser of the small JSON texts of its entries.
struct SerializerLitLoad::Parsed {
    // Two parsers, because a simdjson parser's next parse invalidates the values of its last one.
    // The small texts are parsed while the description is still being walked.
    simdjson::dom::parser document;
    simdjson::dom::parser values;
    DiffJson top;
};

using engine::Component;
using engine::MemberInfo;
using engine::Node;
using engine::Value;
using Json = DiffJson;

namespace {

// Parses a small JSON text of an entry; a null Json (and `ok` false) when it is no JSON.
Json ParseSmall(simdjson::dom::parser& parser, std::string_view text, bool& ok) {
    // The last argument lets simdjson copy the text to get the padding it needs. The result lasts
    // only until the same parser parses again.
    simdjson::dom::element e;
    ok = !parser.parse(text.data(), text.size(), true).get(e);
    return ok ? Json(e) : Json();
}

using K = Value::Kind;

// Whole division, so parts of a millisecond are dropped: at 10,000,000 ticks a second there are
// 10,000 per millisecond, and 25,000 ticks give 2. The frequency must be at least 1000.
std::int64_t ElapsedMs(std::int64_t since) {
    return (engine::Stopwatch::GetTimestamp() - since) / (engine::Stopwatch::Frequency() / 1000);
}

// The text under `key`, or none.
std::optional<std::string> TextAt(const Json& object, const char* key) {
    // A value of another kind counts as absent too: the number 5 under the key gives none, not
    // "5".
    const Json v = object.find(key);
    if (!v.is_string()) return std::nullopt;
    return std::string(v.text());
}

// The items of the list under `key`, or none.
std::optional<std::vector<Json>> ListAt(const Json& object, const char* key) {
    const Json v = object.find(key);
    if (!v.is_array()) return std::nullopt;
    return v.items();
}

std::string Describe(const engine::Object* o) { return o ? Text(o) : std::string("null"); }

bool IsNumberKind(K k) {
    switch (k) {
        case K::SByte: case K::Byte: case K::Int16: case K::UInt16: case K::Int32: case K::UInt32:
        case K::Int64: case K::UInt64: case K::Float: case K::Double: case K::Decimal: return true;
        default: return false;
    }
}

// A JSON number, boolean or text converted to a number of the kind `k`;
// false when it is none of these or does not fit.
bool ToNumber(const Json& j, K k, Value& out, std::string& why) {
    // The exact integer is kept in i, or in u when unsigned, next to the double d. `whole` says
    // that the integer is set; fractional numbers and texts fill only d and are tested again
    // further down.
    double d = 0;
    bool whole = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    bool isUnsigned = false;
    if (j.is_boolean()) {
        i = j.boolean() ? 1 : 0;
        d = static_cast<double>(i);
        whole = true;
    } else if (j.is_number_unsigned()) {
        u = j.unsignedInteger();
        isUnsigned = true;
        d = static_cast<double>(u);
        whole = true;
    } else if (j.is_number_integer()) {
        i = j.integer();
        d = static_cast<double>(i);
        whole = true;
    } else if (j.is_number_float()) {
        d = j.number();
    } else if (j.is_string()) {
        const std::string_view s = j.text();
        const char* b = s.data();
        const char* e = b + s.size();
        while (b < e && *b == ' ') ++b;
        while (e > b && e[-1] == ' ') --e;
        // The whole trimmed text must be used up, so "12px" and an empty text are refused. The
        // reading does not depend on the locale.
        auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e) {
            why = "not a number";
            return false;
        }
    } else {
        why = "not a number, a boolean or a text";
        return false;
    }
    if (k == K::Float) {
        // Refuses 1e39, which is finite but beyond a float, yet lets infinity and NaN through as
        // they are.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
            why = "out of range";
            return false;
        }
        out = Value(static_cast<float>(d));
        return true;
    }
    if (k == K::Double) {
        out = Value(d);
        return true;
    }
    if (k == K::Decimal) {
        const std::optional<engine::Decimal> dec = engine::Decimal::FromDouble(d);
        if (!dec) {
            why = "out of range";
            return false;
        }
        out = Value(*dec);
        return true;
    }
    // Integers: whole and in range.
    if (!whole) {
        // For fractional numbers and texts: "3.0" passes and "3.5" does not. The limit lies just
        // below 2^63 (about 9.22e18), because converting a larger double to a signed 64-bit
        // integer is undefined.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) {
            why = "not a whole number";
            return false;
        }
        i = static_cast<std::int64_t>(d);
    }
    auto fits = [&](long double lo, long double hi) {
        // One wide type lets signed and unsigned values be compared with the same limits.
        const long double v = isUnsigned ? static_cast<long double>(u) : static_cast<long double>(i);
        return v >= lo && v <= hi;
    };
    auto box = [&](auto type) {
        using T = decltype(type);
        // The range is tested before the cast, which would otherwise wrap: 300 for a byte is
        // refused against 255 instead of becoming 44, and -1 fails for an unsigned type. The
        // argument serves only to name the type.
        if (!fits(static_cast<long double>(std::numeric_limits<T>::min()),
                  static_cast<long double>(std::numeric_limits<T>::max()))) {
            why = "out of range";
            return false;
        }
        out = Value(isUnsigned ? static_cast<T>(u) : static_cast<T>(i));
        return true;
    };
    switch (k) {
        case K::SByte: return box(std::int8_t{});
        case K::Byte: return box(std::uint8_t{});
        case K::Int16: return box(std::int16_t{});
        case K::UInt16: return box(std::uint16_t{});
        case K::Int32: return box(std::int32_t{});
        case K::UInt32: return box(std::uint32_t{});
        case K::Int64: return box(std::int64_t{});
        case K::UInt64: return box(std::uint64_t{});
        default: why = "not a number type"; return false;
    }
}

// The JSON of a "value" entry as a value of the member's type: numbers,
// booleans and texts only. A member that holds any value takes the JSON
// number, boolean or text as it is (whole numbers as 32-bit integers when
// they fit); every other JSON value and every other member type is refused.
bool ValueForMember(const Json& j, const engine::TypeInfo* type, Value& out, std::string& why) {
    // The member's type picks the conversion, and `out` is meaningful only when the result is
    // true; otherwise `why` holds the reason for the log.
    if (!type) {
        why = "the member has no type";
        return false;
    }
    if (type == engine::Types::ObjectType()) {
        if (j.is_null()) {
            out = Value();
        } else if (j.is_boolean()) {
            out = Value(j.boolean());
        } else if (j.is_string()) {
            out = Value(std::string(j.text()));
        } else if (j.is_number_unsigned()) {
            // Only whole numbers past the signed 64-bit range come here, and they are kept as
            // doubles.
            out = Value(j.number());
        } else if (j.is_number_integer()) {
            // For example, 7 becomes a 32-bit integer and 3000000000 a 64-bit one.
            if (const std::int64_t i = j.integer(); i >= INT32_MIN && i <= INT32_MAX)
                out = Value(static_cast<std::int32_t>(i));
            else
                out = Value(i);
        } else if (j.is_number_float()) {
            out = Value(j.number());
        } else {
            why = "only numbers, booleans and texts are restored";
            return false;
        }
        return true;
    }
    if (type == engine::Types::String()) {
        if (j.is_string()) {
            out = Value(std::string(j.text()));
            return true;
        }
        if (j.is_null()) {
            out = Value(std::string());
            return true;
        }
        why = "not a text";
        return false;
    }
    if (type == engine::Types::Bool()) {
        if (j.is_boolean()) {
            out = Value(j.boolean());
            return true;
        }
        if (j.is_number()) {
            out = Value(j.number() != 0);
            return true;
        }
        if (j.is_string()) {
            const std::string_view s = j.text();
            // Only these two spellings of each word are taken; "TRUE" or "1" as a text is refused,
            // while the number 1 was accepted above.
            if (s == "true" || s == "True") return out = Value(true), true;
            if (s == "false" || s == "False") return out = Value(false), true;
        }
        why = "not a boolean";
        return false;
    }
    // Enumerations are turned away even if their kind is a number: applyMember restores them by
    // name under "enum".
    if (IsNumberKind(type->valueKind()) && !type->isEnum()) return ToNumber(j, type->valueKind(), out, why);
    why = "only numbers, booleans and texts are restored";
    return false;
}

bool IsTextInputField(const Component* c) { return dynamic_cast<const engine::InputField*>(c) != nullptr; }

}  // namespace

// Both are defined here because Parsed is complete only in this file, and destroying the pointer
// to it needs the complete type.
SerializerLitLoad::SerializerLitLoad() = default;
SerializerLitLoad::~SerializerLitLoad() = default;

// ---------------- members ----------------

std::vector<const MemberInfo*> SerializerLitLoad::RestorableMembers(const Component* component) {
    if (!engine::IsAlive(component)) return {};
    return SceneDiff::RestorableMembers(SceneDiff::PlanOf(component->typeInfo()), component);
}

// ---------------- paths and indexes ----------------

engine::Vector3 SerializerLitLoad::stringToVector3(const std::string& text) {
    // A text that cannot be parsed gives the default vector. The load calls the SceneDiff parsers
    // directly instead, so that such a text leaves the member alone.
    return SceneDiff::ParseVector3(text).value_or(engine::Vector3{});
}
engine::Quaternion SerializerLitLoad::stringToQuaternion(const std::string& text) {
    return SceneDiff::ParseQuaternion(text).value_or(engine::Quaternion{});
}
engine::Vector2 SerializerLitLoad::stringToVector2(const std::string& text) {
    return SceneDiff::ParseVector2(text).value_or(engine::Vector2{});
}

std::string SerializerLitLoad::getPathBetweenGO(Node* from, Node* to) {
    return SceneDiff::PathBetween(from, to).value_or(std::string());
}

std::string SerializerLitLoad::getGoIndex(engine::Transform* transform) {
    return transform ? SceneDiff::SiblingSuffix(transform->node()).value_or(std::string()) : std::string();
}

Component* SerializerLitLoad::getComponentByIndex(Node* cell, const std::string& index) {
    return SceneDiff::ComponentByIndex(cell, index);
}

// Walks the path one segment at a time from `from`; an empty path is `from` itself. With
// `pattern`, a step that fails is followed by a search by name for a model, as instantiateEntity
// needs; without it the answer is null.
Node* SerializerLitLoad::getGoByPath(Node* from, const std::string& path, bool pattern) {
    if (Check::isNull(from)) return nullptr;
    if (path.empty()) return from;
    Node* at = from;
    size_t begin = 0;
    for (;;) {
        const size_t slash = path.find('/', begin);
        const std::string_view segment =
            std::string_view(path).substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        // An empty segment counts as not found, so "A//B" and "A/" do not resolve by steps.
        Node* next = segment.empty() ? nullptr : SceneDiff::NodeByPath(at, segment);
        if (!next) {
            // A failed step upwards has no name to search for.
            if (!pattern || segment == "..") return nullptr;
            // The model is no longer where it was saved: the first model of
            // the path's last name among the children of where the walk stopped.
            const size_t last = path.rfind('/');
            std::string_view tail = std::string_view(path).substr(last == std::string::npos ? 0 : last + 1);
            // The suffix is cut before unescaping, so an escaped "#" inside the name survives:
            // "A%23B#1" becomes "A%23B" and then "A#B".
            tail = tail.substr(0, tail.find('#'));
            const std::string name = engine::Url::Unescape(tail);
            for (Node* child : at->children()) {
                if (Check::isNull(child) || child->name() != name) continue;
                fractal* f = GetOwn<fractal>(child);
                // Only cells marked as patterns qualify. Copies lose that mark in
                // instantiateEntity and so are not mistaken for models.
                if (!f || !f->pattern) continue;
                if (debug) Debugger::LogWarning("GO found by fractal : " + child->name(), child);
                return child;
            }
            return nullptr;
        }
        at = next;
        if (slash == std::string::npos) return at;
        begin = slash + 1;
    }
}

// ---------------- the load ----------------

void SerializerLitLoad::ClearBlk() {
    if (blk) blk->Clear();
    blk.reset();
}

// Ends the working state of one load; Trig calls it on its early exits after reading as well as at
// the end. `json` is kept, so its parsers serve the next load.
void SerializerLitLoad::free() {
    objectIDGeneratorById.clear();
    sceneObjectScan.clear();
    fontList = engine::List<engine::Ref<engine::TextFontAsset>>::Null();
    copies_.clear();
    plans_.clear();
}

// False means a limit was exceeded and the load must stop. True covers reading errors as well: the
// caller goes on with whatever was read, and an empty text then stops it.
bool SerializerLitLoad::readArchive(std::string& text,
                                    std::vector<std::pair<std::string, std::shared_ptr<const Bytes>>>& assets) {
    engine::ZipReader zip;
    std::string error;
    if (!zip.Open(blk->bytesArray.data(), blk->bytesArray.size(), &error)) {
        Debugger::LogError(error, this);
        return true;  // nothing read: the description is missing
    }
    const std::uint64_t count = zip.count();
    if (count > maxEntries) {
        Debugger::LogError("The archive holds " + std::to_string(count) + " entries, more than " +
                               std::to_string(maxEntries) + ": nothing is loaded",
                           this);
        return false;
    }
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        engine::ZipReader::Entry entry;
        if (!zip.entry(i, entry, &error)) {
            Debugger::LogError(error, this);
            return true;
        }
        const bool isData = entry.name == SceneDiff::kDataEntry;
        const bool isAsset = entry.name.starts_with(SceneDiff::kAssetPrefix);
        // Entries of other names are skipped before the size test, so they count towards the
        // number of entries but not towards the total size.
        if (!isData && !isAsset) continue;
        // Sizes are tested before anything is inflated. The test per entry comes first, so the sum
        // adds at most maxEntrySize to a total already within its limit.
        if (entry.size > maxEntrySize || total + entry.size > maxTotalSize) {
            Debugger::LogError("The archive's entry " + entry.name + " inflates to " + std::to_string(entry.size) +
                                   " bytes, past what a load reads (" + std::to_string(maxEntrySize) +
                                   " per entry, " + std::to_string(maxTotalSize) + " in all): nothing is loaded",
                               this);
            return false;
        }
        total += entry.size;
        std::vector<std::uint8_t> bytes;
        if (!zip.Read(i, bytes, maxEntrySize, &error)) {
            // A damaged entry ends the reading; what was read before it stays.
            Debugger::LogError(error, this);
            return true;
        }
        if (isData) {
            // ASCII: a byte past 127 reads as "?".
            text.assign(bytes.begin(), bytes.end());
            for (char& c : text)
                if (static_cast<unsigned char>(c) > 127) c = '?';
        } else {
            assets.emplace_back(SceneDiff::AssetKeyOfEntry(entry.name),
                                std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
        }
    }
    return true;
}

void SerializerLitLoad::Trig() {
    // 1-2
    if (Check::isNull(world.get())) {
        if (debug) Debugger::Log("Missing source GO. Stoped.");
        return;
    }
    if (!blk || blk->bytesArray.empty()) {
        if (debug) Debugger::Log("blk is null or empty. Stoped.");
        return;
    }
    Node* w = world.get();
    // 3-4
    const std::int64_t unzipStart = engine::Stopwatch::GetTimestamp();
    objectIDGeneratorById.clear();
    sceneObjectScan.clear();
    std::vector<std::pair<std::string, std::shared_ptr<const Bytes>>> assets;
    std::string text;
    if (!readArchive(text, assets)) {
        free();
        return;
    }
    // 5 and 10: the description is read before the world is touched, so that
    // an archive whose description is no JSON object leaves the world whole.
    if (text.empty()) {
        if (debug) Debugger::Log("Error reading data.json ");
        free();
        return;
    }
    if (!json) json = std::make_unique<Parsed>();
    simdjson::dom::element doc;
    const bool parsedOk = !json->document.parse(text.data(), text.size(), true).get(doc);
    // Set on failure too, so that `top` does not keep a view into the document the parser has just
    // given up.
    json->top = parsedOk ? Json(doc) : Json();
    if (!json->top.is_object()) {
        Debugger::LogError("Error reading data.json ", "the description is not a JSON object: nothing is loaded", this);
        free();
        return;
    }
    // The parsed values live in the parser's own buffers, so the source text is no longer needed.
    text.clear();
    // 6
    if (debug) Debugger::Log("Time to unzip : " + std::to_string(ElapsedMs(unzipStart)) + " ms ");
    // 7
    const std::int64_t loadStart = engine::Stopwatch::GetTimestamp();
    // From here on the load cannot be called off: the tests that end it early all stand above this
    // line.
    Destructor::DestructChildren(w, false);  // "destructchildren", then every child at the end of the frame
    MemoryManager::importDatabase(assets);
    assets.clear();
    // 8-9
    // One walk of the top cell's subtree (inactive cells included) for both:
    // every sprite shown, and the first font drop-down.
    Node* top = w->root();
    PoliceDropList* drop = nullptr;
    top->ForEachInSubtree([&](Node* n) {
        for (Component* c : n->components()) {
            if (!engine::IsAlive(c)) continue;
            if (auto* r = engine::detail::ComponentCast<engine::SpriteRenderer>(c)) {
                // When several sprites share a name, the one met last is the one diffs get.
                if (engine::Sprite* s = r->sprite()) sceneObjectScan[s->name()] = engine::Ref<engine::Sprite>(s);
            } else if (!drop) {
                drop = engine::detail::ComponentCast<PoliceDropList>(c);
            }
        }
    });
    if (drop) fontList = drop->fontList;
    // 11
    entities.clear();
    copies_.clear();
    depth_ = 0;
    // Makes all the copies, nested ones included, before the first diff, so a diff may refer to a
    // cell of an entity that stands later in the description.
    instantiateEntities(json->top, w);
    // There is no starting cell at the top level, so a record there has to name its copy with
    // "entity_id"; one without it is dropped.
    applyDiff(json->top, nullptr);
    // 12
    Debugger::Log("After applydiff serializeload");
    // 13
    const std::vector<engine::Ref<Node>> made = std::move(entities);
    entities.clear();
    // Copies are switched on only now, with their members restored, an outer copy before those
    // nested in it. Activation may run scene code, so each reference is resolved again in case its
    // cell is gone.
    for (const engine::Ref<Node>& copy : made)
        if (Node* n = copy.get()) n->SetActive(true);
    // 14-15
    Identity::UpgradeAll(w);
    // The world is tested again because the steps above may have destroyed it.
    if (!Check::isNull(w))
        if (fractal* f = GetOwn<fractal>(w)) f->SystemicUpdate();
    // 16-17
    free();
    if (!Check::isNull(w))
        w->ForEachInSubtree([](Node* n) {  // a clean-up changes no cell or component
            for (Component* c : n->components())
                if (engine::IsAlive(c))
                    if (auto* t = engine::detail::ComponentCast<Trigger>(c)) t->ShadowConnectionCleanUp();
        });
    // 18
    if (debug) Debugger::Log("Time to load : " + std::to_string(ElapsedMs(loadStart)) + " ms");
}

// ---------------- entities ----------------

bool SerializerLitLoad::insideCopies(const Node* cell) const {
    // Walks up the parents, so a copy itself counts as inside, and so does any cell below one.
    for (const Node* n = cell; n; n = n->parent())
        if (copies_.count(n)) return true;
    return false;
}

void SerializerLitLoad::eachNested(const Json& record, const char* key, Node* root,
                                   void (SerializerLitLoad::*each)(const Json&, Node*)) {
    const auto list = ListAt(record, key);
    if (!list) return;
    // Entities and diffs share this counter. If kMaxDepth were 2, lists at the first and second
    // level would be read and those at the third skipped. Returning before the increment keeps the
    // count balanced.
    if (depth_ >= kMaxDepth) {
        Debugger::LogError(std::string("Records of \"") + key + "\" nested deeper than " + std::to_string(kMaxDepth) +
                               " levels are skipped",
                           this);
        return;
    }
    ++depth_;
    for (const Json& item : *list) (this->*each)(item, root);
    --depth_;
}

void SerializerLitLoad::instantiateEntities(const Json& record, Node* root) {
    eachNested(record, "entities", root, &SerializerLitLoad::instantiateEntity);
}

// Makes the copy for one entity record. "src_path" starts at the top cell of the scene and "path"
// at the cell the record belongs to. A record that fails a test makes no copy, and its nested
// entities are skipped with it.
void SerializerLitLoad::instantiateEntity(const Json& e, Node* root) {
    if (Check::isNull(root)) return;
    const auto srcPath = TextAt(e, "src_path");
    const auto path = TextAt(e, "path");
    // 1: the model
    Node* model = srcPath ? getGoByPath(root->root(), *srcPath, true) : nullptr;
    if (!model) {
        if (debug) Debugger::Log("Cannot get source GO from path " + (srcPath ? *srcPath : std::string("null")));
        return;
    }
    Node* w = world.get();
    // A model that contains the world would bring along the copies already made there, so each
    // entity would multiply them.
    if (model == w || (w && w->IsChildOf(model)) || insideCopies(model)) {
        Debugger::LogError("The model " + model->name() + " of an entity holds the world or lies in a copy of this load: skipped", this);
        return;
    }
    // 2: the parent
    Node* parent = path ? getGoByPath(root, *path, false) : nullptr;
    if (!parent) {
        if (debug) Debugger::Log("Cannot get parent GO from path " + (path ? *path : std::string("null")), root);
        return;
    }
    // A saved entity hangs below the cell its record is read from (the world,
    // or the copy that holds it): a path that climbs out of it would put a copy
    // outside the world, where no later load releases it.
    if (!parent->IsChildOf(root)) {
        Debugger::LogError("The parent of an entity lies outside " + root->name() + ", where its record is read: skipped", this);
        return;
    }
    const Json id = e.find("id");
    // The id is the key of a table of ints. Unsigned values must be refused before integer is
    // called, since it gives 0 for them and they would pass as id 0. If an id is repeated, the
    // later copy takes it and receives its diffs.
    if (!id.is_number_integer() || id.is_number_unsigned() || id.integer() < INT32_MIN || id.integer() > INT32_MAX) {
        if (debug) Debugger::Log("Entity without a whole number id skipped", root);
        return;
    }
    // 3: the copy, inactive
    const bool wasActive = model->activeSelf();
    // The model is switched off for the moment of copying so that the copy starts out inactive,
    // then gets its former state back. Without this the copy's components could start before their
    // members are restored.
    model->SetActive(false);
    Node* copy = Node::Instantiate(model);
    model->SetActive(wasActive);
    if (!copy) return;
    // Two records of the same copy: `entities` is the list Trig activates at the end, `copies_`
    // the set that insideCopies looks in. Both are filled before nested entities are made.
    entities.emplace_back(copy);
    copies_.insert(copy);
    // 4-5
    objectIDGeneratorById[static_cast<int>(id.integer())] = engine::Ref<Node>(copy);
    copy->SetParent(parent, true);
    // Paths and the model search go by name, so the copy has to carry the model's own.
    copy->setName(model->name());
    // 6
    if (fractal* f = GetOwn<fractal>(copy)) {
        // Takes the copy out of the model search in getGoByPath.
        f->pattern = false;
        f->SystemicUpdate();
    }
    // 7: what the saved copy had lost, looked for inside the copy only
    if (const auto removed = ListAt(e, "removeList"))
        for (const Json& r : *removed) {
            if (!r.is_string()) continue;
            Node* gone = getGoByPath(copy, std::string(r.text()), false);
            // A path may climb with "..", so the result is checked to lie below the copy and not
            // be the copy itself. Destruction is immediate, so each later path is resolved in the
            // tree the earlier removals left.
            if (gone && gone != copy && gone->IsChildOf(copy)) engine::Object::DestroyImmediate(gone);
        }
    // 8-9
    instantiateEntities(e, copy);
    Identity::SetIdentity(copy, model, false);
}

// ---------------- diffs ----------------

void SerializerLitLoad::applyDiff(const Json& record, Node* root) {
    eachNested(record, "diffs", root, &SerializerLitLoad::applyDiffRecord);
}

// Finds the record's cell in two steps, first the starting cell (the copy named by "entity_id",
// else `root`) and then "path" from there. Its components are changed next, and nested records
// start from the cell found.
void SerializerLitLoad::applyDiffRecord(const Json& d, Node* root) {
    if (!d.is_object()) return;
    Node* cell = root;
    // The presence of the key decides, not its value: a record with an unusable id is dropped and
    // does not fall back to `root`.
    if (const Json id = d.find("entity_id"); d.has("entity_id")) {
        Node* copy = nullptr;
        if (id.is_number_integer() && !id.is_number_unsigned() && id.integer() >= INT32_MIN && id.integer() <= INT32_MAX) {
            auto it = objectIDGeneratorById.find(static_cast<int>(id.integer()));
            if (it != objectIDGeneratorById.end()) copy = it->second.get();
        }
        if (!copy) {
            if (debug) Debugger::Log("Entity not found by this id : " + id.dump());
            return;
        }
        cell = copy;
    }
    const auto path = TextAt(d, "path");
    if (path) {
        Node* found = getGoByPath(cell, *path, false);
        if (!found) {
            if (debug) Debugger::Log("Cannot get Go by path " + *path + " in " + Describe(cell), cell);
            return;
        }
        cell = found;
    }
    if (Check::isNull(cell)) return;
    // Differences apply to the copies of this load and their cells only. The
    // cell a record starts from is one (a copy, or the cell of the record
    // that holds this one): a path of down steps alone stays inside it.
    const bool down = !path || path->find("..") == std::string::npos;
    // For example, "../B" from a copy leads to a neighbour and is accepted only if that neighbour
    // lies in a copy as well. The test is a plain text search, so a name containing ".." is
    // checked too.
    if (!down && !insideCopies(cell)) {
        Debugger::LogError("A diff record addresses " + cell->name() + ", outside the copies of this load: skipped", this);
        return;
    }
    if (const auto cpnts = ListAt(d, "cpnts"))
        for (const Json& c : *cpnts) {
            // A component that is not found costs only its own entries; the other components and
            // the nested records are still handled.
            const auto index = TextAt(c, "cpnt_id");
            Component* component = index ? getComponentByIndex(cell, *index) : nullptr;
            if (!component) {
                if (debug)
                    Debugger::Log("Component not found : " + (index ? *index : std::string("null")) + " in " + Describe(cell),
                                  cell);
                continue;
            }
            if (const Json entries = c.find("diff"); entries.is_array()) applyDiffComponent(entries, component);
        }
    applyDiff(d, cell);
}

void SerializerLitLoad::applyDiffComponent(const Json& entries, Component* component) {
    if (!entries.is_array() || Check::isNull(component)) return;
    if (dynamic_cast<engine::Transform*>(component)) {
        // A transform keeps its state in a single entry, so only the first is read.
        if (!entries.empty()) applyTransform(entries.front(), component);
        return;
    }
    // What the writer compares for this type, and nothing else.
    const engine::TypeInfo* type = component->typeInfo();
    // The plan depends on the type alone and is kept until free, while the list of allowed members
    // is worked out for each component.
    auto plan = plans_.find(type);
    if (plan == plans_.end()) plan = plans_.emplace(type, SceneDiff::PlanOf(type)).first;
    const std::vector<const MemberInfo*> allowed = SceneDiff::RestorableMembers(plan->second, component);
    for (const Json& entry : entries.items())
        if (entry.is_object()) applyMember(entry, component, allowed);
}

void SerializerLitLoad::applyTransform(const Json& entry, Component* component) {
    auto* t = dynamic_cast<engine::Transform*>(component);
    if (!t || !entry.is_object()) return;
    // Position, scale and rotation are independent: a part that is missing or cannot be parsed
    // leaves that value as it is.
    if (const auto p = TextAt(entry, "position"))
        if (auto v = SceneDiff::ParseVector3(*p)) t->setLocalPosition(*v);
    if (const auto s = TextAt(entry, "scale"))
        if (auto v = SceneDiff::ParseVector3(*s)) t->setLocalScale(*v);
    if (const auto r = TextAt(entry, "rotation"))
        if (auto q = SceneDiff::ParseQuaternion(*r)) t->setLocalRotation(*q);
    // The size delta of the cell's rectangle, each part a text holding a JSON number.
    const auto sdx = TextAt(entry, "sdx");
    const auto sdy = TextAt(entry, "sdy");
    auto* rect = t->node()->GetComponent<engine::RectTransform>();
    // The size needs both parts; with one missing or unusable, the rectangle keeps its size.
    if (!rect || !sdx || !sdy) return;
    Value vx, vy;
    std::string why;
    bool ok = false;
    const Json x = ParseSmall(json->values, *sdx, ok);
    if (!ok || !x.is_number() || !ToNumber(x, K::Float, vx, why)) return;
    // This parse ends the life of `x`, whose number has already been copied to `vx`.
    const Json y = ParseSmall(json->values, *sdy, ok);
    if (!ok || !y.is_number() || !ToNumber(y, K::Float, vy, why)) return;
    rect->sizeDelta = engine::Vector2{static_cast<float>(vx.asDouble()), static_cast<float>(vy.asDouble())};
}

// Restores one member. The value keys are tried in a fixed order and the first one present
// decides, even if its value then turns out unusable. A key whose value is of the wrong JSON kind
// counts as absent.
void SerializerLitLoad::applyMember(const Json& entry, Component* component,
                                    const std::vector<const MemberInfo*>& allowed) {
    const engine::TypeInfo* type = component->typeInfo();
    const auto fieldName = TextAt(entry, "field");
    const auto propertyName = TextAt(entry, "property");
    const MemberInfo* member = nullptr;
    if (type && propertyName) member = type->property(*propertyName);
    // The field is looked up only when the entry has no "property" key, so a property that is not
    // found does not fall back to a field.
    if (type && !member && fieldName && !propertyName) member = type->field(*fieldName);
    // Members are compared by pointer with the allowed ones, so a name that exists on the type but
    // lies outside the plan is treated as not found.
    if (member && std::find(allowed.begin(), allowed.end(), member) == allowed.end()) member = nullptr;
    if (!member) {
        if (debug) Debugger::Log("Field not found in component " + Describe(component), component);
        return;
    }
    const std::string& name = member->name();
    const std::string kindText = member->isField() ? "field" : "property";
    const engine::Instance at = engine::Instance::Of(component);
    Node* cell = component->node();
    std::string error;
    auto assign = [&](const Value& v) {
        // A refused value is not an error for the load: it is logged in debug and the next entry
        // follows.
        if (!member->set(at, v, &error) && debug)
            Debugger::Log("cannot restore " + v.ToString() + " to " + name + " :" + kindText + " " + error, component);
    };
    // A component reference: from the component's own cell.
    auto componentAt = [&](const std::optional<std::string>& path, const std::optional<std::string>& index) -> Component* {
        // Both parts are needed: a missing path is a failure and does not mean the component's own
        // cell, which is written as an empty path.
        Node* target = path ? getGoByPath(cell, *path, false) : nullptr;
        if (!target) {
            if (debug) Debugger::Log("Cannot get Go by path " + (path ? *path : std::string("null")) + " in " + Describe(cell), cell);
            return nullptr;
        }
        Component* found = index ? getComponentByIndex(target, *index) : nullptr;
        if (!found && debug)
            Debugger::Log("Cannot get Component " + (index ? *index : std::string("null")) + " in " + Describe(target), target);
        return found;
    };

    if (const auto t = TextAt(entry, "type")) {
        // The full name is tried before the simple one. A name neither lookup knows sets the
        // member to null.
        const engine::TypeInfo* named = engine::Types::Find(*t);
        if (!named) named = engine::Types::FindSimple(*t);
        assign(named ? Value(named) : Value());
        return;
    }
    if (const auto e = TextAt(entry, "enum")) {
        const engine::TypeInfo* et = member->type();
        if (!et || !et->isEnum()) return;
        std::int64_t v = 0;
        size_t begin = 0;
        // Takes a list such as "A, B": each name is trimmed and looked up, and the values are
        // joined bit by bit, so 1 and 4 give 5. One unknown name drops the whole entry.
        for (;;) {
            const size_t comma = e->find(',', begin);
            std::string_view part = std::string_view(*e).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            std::int64_t one = 0;
            if (!et->enumValue(part, one)) {
                if (debug) Debugger::Log("cannot restore " + *e + " to " + name + " :" + kindText + " no such name", component);
                return;
            }
            v |= one;
            if (comma == std::string::npos) break;
            begin = comma + 1;
        }
        assign(Value::Enum(et, v));
        return;
    }
    if (const auto l = TextAt(entry, "lstring")) {
        bool ok = false;
        const Json list = ParseSmall(json->values, *l, ok);
        const engine::TypeInfo* mt = member->type();
        // A text that is no JSON gives a null Json, which is no array, so `ok` needs no test of
        // its own.
        if (!list.is_array() || !mt || (!mt->isList() && !mt->isArray()) || mt->elementType() != engine::Types::String())
            return;
        // An array starts with length 0 and is filled through the same item list as a list. Items
        // that are not texts become null, which keeps the positions of the others.
        Value v = mt->isArray() ? Value::NewArray(engine::Types::String(), 0) : Value::NewList(engine::Types::String());
        for (const Json& item : list.items())
            v.asList()->items.push_back(item.is_string() ? Value(std::string(item.text())) : Value());
        assign(v);
        return;
    }
    if (const auto text = TextAt(entry, "value")) {
        bool ok = false;
        // The text itself holds JSON. For a 32-bit integer member the text 5 gives the number 5,
        // and a quoted "5" inside the text gives 5 as well, through ToNumber.
        const Json parsed = ParseSmall(json->values, *text, ok);
        Value v;
        std::string why = ok ? "" : "not JSON";
        if (!ok || !ValueForMember(parsed, member->type(), v, why)) {
            if (debug) Debugger::Log("cannot restore " + *text + " to " + name + " :" + kindText + " " + why, component);
            return;
        }
        assign(v);
        return;
    }
    if (const auto font = TextAt(entry, "fontAsset")) {
        // Fonts are matched by name in the list of the drop-down found by Trig. With no list or no
        // match, the member keeps its value.
        if (fontList.isNull()) return;
        for (size_t i = 0; i < fontList.size(); ++i)
            if (engine::TextFontAsset* f = fontList[i].get(); f && f->name() == *font) {
                assign(Value(f));
                return;
            }
        return;
    }
    if (const auto v2 = TextAt(entry, "vector2")) {
        if (auto v = SceneDiff::ParseVector2(*v2)) assign(Value(*v));
        return;
    }
    if (const auto v3 = TextAt(entry, "vector3")) {
        if (auto v = SceneDiff::ParseVector3(*v3)) assign(Value(*v));
        return;
    }
    if (const auto sprite = TextAt(entry, "sprite")) {
        // The table was filled before the entities were made. Its reference may have become empty
        // since, which counts as not found.
        auto it = sceneObjectScan.find(*sprite);
        if (it == sceneObjectScan.end() || !it->second.get()) {
            if (debug) Debugger::Log("cannot find Sprite by name : " + *sprite, component);
            return;
        }
        assign(Value(it->second.get()));
        return;
    }
    if (const auto color = TextAt(entry, "color")) {
        // A text that is no colour keeps the member as it is.
        if (auto c = SceneDiff::ParseColor(*color)) assign(Value(*c));
        return;
    }
    if (const auto list = ListAt(entry, "cpnt_list")) {
        const engine::TypeInfo* mt = member->type();
        if (!mt || (!mt->isList() && !mt->isArray())) return;
        const engine::TypeInfo* element = mt->elementType();
        // Created from the member's own type, so that it fits whether that is a list or an array.
        // If creation fails, the member keeps its value.
        Value v = mt->create(&error);
        if (!v.asList()) return;
        for (const Json& item : *list) {
            // A null item keeps its place, but one that cannot be resolved is left out: of three
            // items with the second unresolved, two remain and the third moves up.
            if (item.is_null()) {
                v.asList()->items.push_back(Value());
                continue;
            }
            Component* found = componentAt(TextAt(item, "cpnt_path"), TextAt(item, "cpnt_id"));
            // Only blocks join a list of blocks; anything else adds nothing.
            auto* block = dynamic_cast<Function*>(found);
            if (!block || (element && !block->typeInfo()->isAssignableTo(element))) continue;
            v.asList()->items.push_back(Value(block));
        }
        assign(v);
        return;
    }
    // Both keys must be texts; with only one, the entry goes on to the tests below. A component
    // that is not found leaves the member as it was.
    if (const auto path = TextAt(entry, "cpnt_path"); path && TextAt(entry, "cpnt_id")) {
        if (Component* found = componentAt(path, TextAt(entry, "cpnt_id"))) assign(Value(found));
        return;
    }
    if (const auto path = TextAt(entry, "go_path")) {
        Node* target = getGoByPath(cell, *path, false);
        if (!target) {
            if (debug) Debugger::Log("Cannot get Go by path " + *path + " in " + Describe(cell), cell);
            return;
        }
        assign(Value(target));
        return;
    }
    // None of the value keys: the member was cleared.
    if (member->isProperty() && name == "text" && IsTextInputField(component)) {
        assign(Value(std::string()));
        return;
    }
    // A text member holds none as the empty text.
    const Value none = member->type() == engine::Types::String() ? Value(std::string()) : Value();
    // Reached when no value key applies. If the member refuses the empty value, that is noted only
    // in debug and the load goes on.
    if (!member->set(at, none, &error) && debug)
        Debugger::Log("cannot set property to Null to " + name + " :" + kindText + " " + error, component);
}

}  // namespace Brelum
