/*
 * Turns type names held as text into registered types, and finds a value's public members by name.
 * GetType tries the cache, then the registry's plain search, then the last dot read as nesting,
 * then a search inside the library the name points to, and remembers the outcome. Generic names
 * are cut into a definition and parameters, whose parts go back through GetType and so share its
 * cache. A failed look-up is answered with null, and the steps are traced in the log while the
 * debug flag is set.
 */
#include "runtime/typing.hpp"

#include "runtime/debugger.hpp"

namespace Brelum {

namespace {

constexpr const char* kOwnLibrary = "Brelum";
const std::string q = "\"";

// Strips spaces at both ends but keeps inner ones: "  a b " gives "a b". The early return for a
// text of spaces alone keeps npos out of the length sum below.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// "Library:Ns.Name[:...]" becomes "Ns.Name,Library"; other texts stay.
std::string rewriteStored(const std::string& name) {
    // "Lib:Ns.A:x" splits into "Lib" and "Ns.A:x"; the second cut leaves "Ns.A", so the result is
    // "Ns.A,Lib". That is the comma form standardLookup splits, so both spellings take one path.
    size_t c = name.find(':');
    if (c == std::string::npos) return name;
    std::string library = name.substr(0, c);
    std::string rest = name.substr(c + 1);
    size_t c2 = rest.find(':');
    if (c2 != std::string::npos) rest = rest.substr(0, c2);  // only the first two parts count
    return rest + "," + library;
}

// The position of the first comma outside square brackets.
size_t topLevelComma(const std::string& s) {
    // The depth keeps a comma between generic parameters from being taken for the one before the
    // library: in "A[B,C],D" the comma at index 3 is at depth 1, so 6 is returned.
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        else if (s[i] == ']') --depth;
        else if (s[i] == ',' && depth == 0) return i;
    }
    return std::string::npos;
}

}  // namespace

std::unordered_map<std::string, const engine::TypeInfo*>& Typing::types() {
    // Built on the first call, so a look-up made while another file's statics are being
    // initialised still finds a constructed map.
    static std::unordered_map<std::string, const engine::TypeInfo*> m;
    return m;
}

// The platform's standard look-up: a namespace-qualified name (nested types
// written with "+"), optionally followed by "," and the library's name; the
// program's own library first, then every registered library.
const engine::TypeInfo* Typing::standardLookup(const std::string& name0) {
    std::string name = rewriteStored(name0);
    const engine::TypeInfo* t = nullptr;
    std::string typeName = name;
    size_t comma = topLevelComma(name);
    // A name that gives its library is searched for there alone; the fall-back to other libraries
    // belongs to names without one.
    if (comma != std::string::npos) {
        typeName = trimmed(name.substr(0, comma));
        std::string library = name.substr(comma + 1);
        // Details after a second comma are dropped: "Ns.A, Lib, More" is searched for as "Ns.A" in
        // "Lib".
        size_t c2 = library.find(',');
        if (c2 != std::string::npos) library = library.substr(0, c2);
        t = engine::Types::Find(typeName, trimmed(library));
    } else {
        t = engine::Types::Find(typeName, kOwnLibrary);
        if (!t) t = engine::Types::Find(typeName);
    }
    // The standard form writes nesting with "+": a dotted nested name is the nested step's.
    if (t && t->isNested() && typeName.find('+') == std::string::npos) return nullptr;
    return t;
}

// A later step runs only when the earlier ones gave null, so a plain match wins over a nested
// reading of the same text. The steps call standardLookup or the registry, not GetType, so the
// outer names they try do not enter the cache.
const engine::TypeInfo* Typing::GetType(const std::string& name) {
    auto& cache = types();
    // The iterator is tested, not the pointer it holds: a remembered null is a hit and ends the
    // search here.
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    const engine::TypeInfo* t = standardLookup(name);
    if (t) {
        if (debug) Debugger::Log(name + " loaded as is");
    } else {
        if (debug) Debugger::Log(name + " not default type");
        t = GetNestedType(name);
        if (!t) {
            if (debug) Debugger::Log(name + " not default nested type");
            size_t c = name.find(':');
            // The searches below take the library as a separate argument, so "Lib:Ns.A" has to be
            // reduced to "Ns.A".
            std::string typePart = c == std::string::npos ? name : name.substr(c + 1);
            std::optional<std::string> library = LoadAssemblyInFullPath(name);
            if (!library) {
                if (debug) Debugger::LogError("Type " + q + typePart + q + " is not contained in any assembly");
            } else {
                t = engine::Types::Find(typePart, *library);
                if (t) {
                    if (debug) Debugger::Log("Type " + q + typePart + " loaded from assembly " + *library);
                } else {
                    if (debug)
                        Debugger::LogError("Type " + q + typePart + q + " is not known in assembly " + q + *library + q);
                    // Last attempt: the type part may write its nesting with a dot, so "Ns.A.B" is
                    // tried as "Ns.A+B" inside the same library.
                    t = GetNestedType(*library, typePart);
                }
            }
        }
    }
    remember(name, t);
    return t;
}

// Clearing before the insertion keeps the map within its bound: with 4096 names held, the next one
// leaves a map of one entry. Iterators into types() do not survive that. The map does not own the
// types it points to, so clearing it destroys none of them.
void Typing::remember(const std::string& name, const engine::TypeInfo* t) {
    if (name.size() > kMaxRememberedName) return;  // answered, but not kept
    auto& cache = types();
    if (cache.size() >= kMaxRemembered) cache.clear();  // start afresh: every answer can be found again
    cache.emplace(name, t);
}

// Reads the last dot as nesting: "Ns.A.B" looks up "Ns.A", then asks for "Ns.A+B". The outer name
// goes through standardLookup, which refuses dotted nesting, so deeper levels must be written with
// "+", as in "Ns.A+B.C". A "Lib:" prefix stays on the outer name and is rewritten there.
const engine::TypeInfo* Typing::GetNestedType(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return nullptr;
    std::string outerName = name.substr(0, dot), inner = name.substr(dot + 1);
    const engine::TypeInfo* outer = standardLookup(outerName);
    if (!outer) {
        if (debug) Debugger::LogError("Type " + q + outerName + q + " is not a type in default assembly");
        return nullptr;
    }
    const engine::TypeInfo* t = engine::Types::Find(outer->fullName() + "+" + inner);
    // The search above names no library, so it could find a type of the same full name elsewhere;
    // comparing the declaring type ties the result to this outer type.
    if (!t || t->declaringType() != outer) {
        if (debug)
            Debugger::LogError("Type " + q + inner + q + " is not a nested type of " + outerName + " in default assembly");
        return nullptr;
    }
    if (debug) Debugger::Log("Type " + q + inner + " loaded from default assembly  as a nested type of " + outerName);
    return t;
}

// Same reading as the other overload, but both searches stay inside the given library, and the
// name must come without a "Lib:" prefix. A name with no dot has no outer type and gives null.
const engine::TypeInfo* Typing::GetNestedType(const std::string& library, const std::string& name) {
    size_t dot = name.rfind('.');
    std::string outerName = dot == std::string::npos ? std::string() : name.substr(0, dot);
    std::string inner = dot == std::string::npos ? name : name.substr(dot + 1);
    const engine::TypeInfo* outer = outerName.empty() ? nullptr : engine::Types::Find(outerName, library);
    if (!outer) {
        if (debug) Debugger::LogError("Type " + q + outerName + q + " is not a type in assembly " + q + library + q);
        return nullptr;
    }
    const engine::TypeInfo* t = engine::Types::Find(outer->fullName() + "+" + inner, library);
    if (!t || t->declaringType() != outer) {
        if (debug)
            Debugger::LogError("Type " + q + inner + q + " is not a nested type of " + outerName + " in assembly " + q +
                               library + q);
        return nullptr;
    }
    if (debug)
        Debugger::Log("Type " + q + inner + " loaded from assembly " + library + " as a " + "private" +
                      " nested type of " + outerName);
    return t;
}

std::optional<std::string> Typing::LoadAssemblyInFullPath(const std::string& name) {
    if (debug) Debugger::Log("Initial Assembly Name " + name);
    auto tryLoad = [](const std::string& library) -> std::optional<std::string> {
        if (debug) Debugger::Log("Assembly to be loaded" + library);
        if (engine::Types::LoadLibrary(library)) return library;
        if (debug) Debugger::LogError(q + library + q + " is not an assembly");
        return std::nullopt;
    };
    size_t c = name.find(':');
    if (c != std::string::npos) {
        std::string library = name.substr(0, c);
        if (debug) Debugger::Log("Explicit Naming Assembly " + library, name.substr(c + 1));
        // An explicit library is the sole candidate: if it fails, the prefixes of the type name
        // are not tried.
        return tryLoad(library);
    }
    std::string rest = name;
    for (;;) {
        size_t dot = rest.rfind('.');
        if (dot == std::string::npos) return std::nullopt;
        // Drops the last part and tries what is left, longest prefix first: "A.B.C" tries "A.B",
        // then "A". A name without a dot offers no candidate.
        rest = rest.substr(0, dot);
        if (auto l = tryLoad(rest)) return l;
        if (rest.find('.') == std::string::npos) return std::nullopt;
    }
}

bool Typing::isNested(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string outer = dot == std::string::npos ? std::string() : name.substr(0, dot);
    return engine::Types::LoadLibrary(outer) == nullptr;
}

namespace {
// Reported whatever the debug flag says: the name cannot be read at all.
void reportTooDeep(const std::string& name) {
    // Names come from data and can be very long, so at most 64 bytes are quoted.
    Debugger::LogError("Type name \"" + name.substr(0, 64) + (name.size() > 64 ? "..." : "") +
                       "\" nests generic names more than " + std::to_string(Typing::kMaxGenericNesting) +
                       " levels deep");
}
}  // namespace

// Starts the recursion at depth 0 with a fresh flag. The levels below just set the flag, so a name
// that is too deep is reported once, here, with the outermost text.
const engine::TypeInfo* Typing::GetGenericType(const std::string& name) {
    bool tooDeep = false;
    const engine::TypeInfo* t = genericType(name, 0, tooDeep);
    if (tooDeep) reportTooDeep(name);
    return tooDeep ? nullptr : t;
}

// Entries keep the order of the list, and one that cannot be resolved is a null in its place, so
// callers must test each entry.
std::vector<const engine::TypeInfo*> Typing::GetGenericParams(const std::string& list) {
    std::vector<const engine::TypeInfo*> out;
    bool tooDeep = false;
    genericParams(list, 0, tooDeep, out);
    if (tooDeep) reportTooDeep(list);
    return out;
}

// A level reads the generic part (before the first "["), then its parameter
// list (between that "[" and the last character). Plain parameters are split
// off at commas; a parameter that is itself generic takes the rest of the list
// and is read as the next level down. Every level works on views of the one
// text, so the name is read once, whatever its length.
const engine::TypeInfo* Typing::genericType(std::string_view name, int depth, bool& tooDeep) {
    // Depths 0 to 15 are read, which makes 16 levels; the check comes before any look-up at the
    // refused level.
    if (depth >= kMaxGenericNesting) {
        tooDeep = true;
        return nullptr;
    }
    size_t open = name.find('[');
    // At least one character must follow the bracket, or the length computed below would wrap
    // around: "A[" has size 2 and needs 3.
    if (open == std::string_view::npos || name.size() < open + 2) return nullptr;
    std::string_view generic = name.substr(0, open);
    // The last character is taken to be the closing bracket. "List`1[System.String]" has 21
    // characters and its bracket at 6, so 21 - 6 - 2 = 13 characters remain: "System.String".
    std::string_view list = name.substr(open + 1, name.size() - open - 2);
    if (debug) Debugger::Log("Generic = " + std::string(generic), "SubType = " + std::string(list));
    const engine::TypeInfo* definition = GetType(std::string(generic));
    if (!definition) return nullptr;
    std::vector<const engine::TypeInfo*> params;
    genericParams(list, depth, tooDeep, params);
    // One unresolved parameter fails the whole type, so MakeGeneric is not handed a null.
    for (const auto* p : params)
        if (!p) return nullptr;
    return engine::Types::MakeGeneric(definition, params);
}

void Typing::genericParams(std::string_view list, int depth, bool& tooDeep,
                           std::vector<const engine::TypeInfo*>& out) {
    // Reads at most ten parameters. A trailing comma leaves an empty rest and adds no entry.
    while (!list.empty() && out.size() < 10 && !tooDeep) {
        size_t bracket = list.find('['), comma = list.find(',');
        // A bracket before the first comma means the next parameter is generic. In "A,B[C,D]" the
        // comma comes first, so A is split off; then "B[C,D]" goes down a level whole. A generic
        // parameter must therefore be the last in its list.
        if (bracket != std::string_view::npos && (comma == std::string_view::npos || bracket < comma)) {
            if (debug) Debugger::Log("Generic Type");
            const engine::TypeInfo* t = genericType(list, depth + 1, tooDeep);
            // Not readable as a generic name: the text itself is looked up, as a plain parameter is.
            if (!t && !tooDeep) t = GetType(std::string(list));
            if (debug) Debugger::Log(t ? t->fullName() : std::string(list), "");
            out.push_back(t);
            return;
        }
        std::string_view param = list, rest;
        if (comma != std::string_view::npos) {
            if (debug) Debugger::Log("MultiDimension");
            param = list.substr(0, comma);
            rest = list.substr(comma + 1);
        }
        if (debug) Debugger::Log(std::string(param), std::string(rest));
        out.push_back(GetType(std::string(param)));
        list = rest;
    }
}

// Takes one step through a list: "A,B,C" gives "A" and "B,C", while "A" gives "A" and an empty
// rest. A generic first parameter uses up the whole list and comes back as the resolved type's
// full name, or as the unchanged text if it does not resolve.
std::pair<std::string, std::string> Typing::GetNextParam(const std::string& list) {
    size_t bracket = list.find('['), comma = list.find(',');
    if (bracket != std::string::npos && (comma == std::string::npos || bracket < comma)) {
        if (debug) Debugger::Log("Generic Type");
        const engine::TypeInfo* t = GetGenericType(list);
        return {t ? t->fullName() : list, ""};
    }
    if (comma != std::string::npos) {
        if (debug) Debugger::Log("MultiDimension");
        return {list.substr(0, comma), list.substr(comma + 1)};
    }
    return {list, ""};
}

// Strings count as non-reference here, together with value types and null.
bool Typing::isRefType(const engine::TypeInfo* type) {
    return type && !type->isValueType() && type != engine::Types::String();
}

const engine::TypeInfo* Typing::TypeOfObject(const engine::Value& object) {
    // The object's own type comes first, as it can be more exact than the type recorded in the
    // value; that one serves when the object has none.
    if (engine::Object* o = object.asObject()) return o->typeInfo() ? o->typeInfo() : object.type();
    return object.type();
}

// The object is tested first, so a null object with an empty name logs just the error. These
// messages do not depend on the debug flag. True tells the caller to stop.
bool Typing::errorMember(const engine::Value& object, const std::string& gene) {
    if (object.isNull()) {
        Debugger::LogError("GOD.get| " + (object.kind() == engine::Value::Kind::Null ? std::string("null") : object.ToString()) +
                           " is null");
        return true;
    }
    if (gene.empty()) {
        Debugger::LogWarning("The gene is null");
        return true;
    }
    return false;
}

const engine::MemberInfo* Typing::getMember(const engine::Value& object, const std::string& gene) {
    if (errorMember(object, gene)) return nullptr;
    const engine::TypeInfo* t = TypeOfObject(object);
    if (!t) return nullptr;
    // A field that is not public does not end the search: a public property of the same name can
    // still be found.
    if (const engine::MemberInfo* f = t->field(gene); f && f->isPublic()) return f;
    if (const engine::MemberInfo* p = t->property(gene); p && p->isPublic()) return p;
    return nullptr;
}

// Accepts null so that the overloads can pass on getMember's result untested; members other than
// fields and properties also give null.
const engine::TypeInfo* Typing::getMemberType(const engine::MemberInfo* member) {
    if (!member || !(member->isField() || member->isProperty())) return nullptr;
    return member->type();
}

}  // namespace Brelum
