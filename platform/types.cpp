/*
 * Keeps the registered types in one Registry object and answers look-ups by name, by C++ type and
 * by member. Types enter through builtin, RegisterBuilt and the makers of arrays and generics, and
 * each addition raises a generation counter. The next look-up by name sees the change and runs
 * ensureIndex, which works out the names and rebuilds the name maps; a second counter renews the
 * member views of a type in the same lazy way. Access by name goes from Types to MemberInfo, where
 * Resolve turns the target into a pointer to the declaring type before the raw accessor runs.
 */
#include "platform/types.hpp"

#include <algorithm>
#include <map>
#include <typeinfo>
#include <unordered_map>

#include "platform/log.hpp"

namespace engine {

namespace {
// Together with std::equal_to<>, is_transparent lets the maps keyed by std::string be searched
// with a string_view, without making a temporary string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// The members of one type, inherited ones included, sorted by kind and indexed by name.
// TypeInfo::views() builds it whole and replaces it whole; it is not updated in place.
struct TypeInfo::Views {
    std::vector<const MemberInfo*> fields, properties, methods, events;
    std::unordered_map<std::string, const MemberInfo*, StringHash, std::equal_to<>> fieldByName, propByName,
        methodByName, eventByName;
    // All overloads of a name, the most derived first; within one type the one declared last comes
    // first. methodByName holds the first of each list.
    std::unordered_map<std::string, std::vector<const MemberInfo*>, StringHash, std::equal_to<>> methodsByName;
    // Copies of inherited members that know the type they were found on (for overload counts).
    std::vector<std::unique_ptr<MemberInfo>> none;
};

namespace {

constexpr const char* kLibraryVersion = ", Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// Owns the TypeInfos: slots has one for each C++ type, madeAtRunTime those without one. The other
// containers hold plain pointers into these two. The pointers stay good because each TypeInfo is
// allocated on its own and none is removed.
struct Registry {
    // A slot can exist before its type is registered, so finding one here is not enough: ByCppType
    // also tests isRegistered().
    std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> slots;
    std::vector<std::unique_ptr<TypeInfo>> madeAtRunTime;
    std::vector<TypeInfo*> order;  // registered, in registration order
    std::unordered_map<std::string, const TypeInfo*, StringHash, std::equal_to<>> byFullName;
    std::unordered_map<std::string, const TypeInfo*, StringHash, std::equal_to<>> bySimpleName;
    std::unordered_map<std::string, const TypeInfo*, StringHash, std::equal_to<>> byCppName;
    std::map<std::pair<const TypeInfo*, std::vector<const TypeInfo*>>, const TypeInfo*> generics;
    std::map<const TypeInfo*, const TypeInfo*> arrays;
    std::unordered_map<const TypeInfo*, const TypeInfo*> lists;
    std::map<std::string, const TypeInfo*> definedGenerics;
    std::map<const TypeInfo*, std::function<void(TypeInfo&)>> instantiators;
    std::uint64_t generation = 1;  // types added
    std::uint64_t memberGen = 1;   // members or base links added
    // The generation for which the name maps were last built. It starts at 0 and generation at 1,
    // so the first look-up builds them.
    std::uint64_t indexed = 0;
    // Member views replaced after a late registration; kept so that no walk of an old view dangles.
    std::vector<std::unique_ptr<TypeInfo::Views>> retiredViews;
    // Set while ensureIndex runs, so that a name accessor called from inside it returns at once
    // and does not start a second rebuild.
    bool indexing = false;

    // Base-library types.
    TypeInfo *object, *valueType, *enumType, *arrayType, *typeType, *string, *boolean, *character, *sbyte, *byte,
        *int16, *uint16, *int32, *uint32, *int64, *uint64, *single, *dbl, *decimal, *dateTime, *dbNull, *ienumerable,
        *icollection, *ilist, *idictionary, *listDef, *dictDef, *ilistDef, *ienumerableDef;

    Registry();
    // Finds or makes the TypeInfo of a C++ type. A new one is not registered yet, which lets other
    // types point at it, as a base for instance, before its own registration fills in the same
    // object.
    TypeInfo* slot(std::type_index ti) {
        auto it = slots.find(ti);
        if (it != slots.end()) return it->second.get();
        auto t = std::make_unique<TypeInfo>();
        t->cppType_ = ti;
        TypeInfo* raw = t.get();
        slots.emplace(ti, std::move(t));
        return raw;
    }
    // Fills in and registers a base-library type by hand. It runs inside the Registry constructor,
    // where RegisterBuilt cannot be used: that calls reg(), whose static object is still being
    // made.
    TypeInfo* builtin(std::type_index ti, const char* ns, const char* name, const TypeInfo* base, std::uint32_t flags,
                      Value::Kind kind = Value::Kind::Null) {
        // typeid(void) marks a type with no C++ counterpart. Each such call makes a new TypeInfo;
        // through slot() they would all share one.
        TypeInfo* t = ti == std::type_index(typeid(void)) ? runtimeType() : slot(ti);
        t->ns_ = ns;
        t->name_ = name;
        t->library_ = "mscorlib";
        t->nameSet_ = t->nsSet_ = t->librarySet_ = true;
        t->base_ = base;
        t->flags_ |= flags | TypeInfo::kRegistered;
        t->valueKind_ = kind;
        order.push_back(t);
        ++generation;
        return t;
    }
    TypeInfo* runtimeType() {
        madeAtRunTime.push_back(std::make_unique<TypeInfo>());
        return madeAtRunTime.back().get();
    }
    void ensureIndex();
};

// Made on the first call, so static initialisers in other source files can register types in
// whatever order they run.
Registry& reg() {
    static Registry r;
    return r;
}
}  // namespace

const detail::BuiltinTypes& detail::MakeBuiltins() {
    // Called for its effect: the Registry constructor fills g_builtins as its last step. Until
    // then code run by that constructor must not ask for Types::Int32() and the like, since a null
    // pointer there leads back to this call.
    reg();
    return g_builtins;
}

namespace {

struct OpaqueTag {};
template <int N>
struct Tag {};

// The order matters: builtin stores the base pointer it is given, and the interface links store
// theirs, so each type must be made before the ones that point at it.
Registry::Registry() {
    using K = Value::Kind;
    const auto V = TypeInfo::kValueType;
    // Decimal and DateTime get V instead of P: they are value types but do not count as primitive.
    const auto P = TypeInfo::kPrimitive | TypeInfo::kValueType;
    object = builtin(typeid(void), "System", "Object", nullptr, 0);
    valueType = builtin(typeid(void), "System", "ValueType", object, TypeInfo::kAbstract);
    enumType = builtin(typeid(void), "System", "Enum", valueType, TypeInfo::kAbstract);
    arrayType = builtin(typeid(void), "System", "Array", object, TypeInfo::kAbstract);
    typeType = builtin(typeid(const TypeInfo*), "System", "Type", object, TypeInfo::kAbstract, K::Type);
    ienumerable = builtin(typeid(void), "System.Collections", "IEnumerable", nullptr, TypeInfo::kInterface);
    icollection = builtin(typeid(void), "System.Collections", "ICollection", nullptr, TypeInfo::kInterface);
    ilist = builtin(typeid(void), "System.Collections", "IList", nullptr, TypeInfo::kInterface);
    idictionary = builtin(typeid(void), "System.Collections", "IDictionary", nullptr, TypeInfo::kInterface);
    // A link with a null cast counts for type tests such as implements(), but castTo skips it, as
    // there is no C++ interface pointer to produce.
    icollection->ifaces_.push_back({ienumerable, nullptr});
    ilist->ifaces_.push_back({icollection, nullptr});
    idictionary->ifaces_.push_back({icollection, nullptr});
    arrayType->ifaces_.push_back({ilist, nullptr});
    string = builtin(typeid(std::string), "System", "String", object, 0, K::String);
    string->ifaces_.push_back({ienumerable, nullptr});
    boolean = builtin(typeid(bool), "System", "Boolean", valueType, P, K::Bool);
    character = builtin(typeid(char16_t), "System", "Char", valueType, P, K::Char);
    sbyte = builtin(typeid(std::int8_t), "System", "SByte", valueType, P, K::SByte);
    byte = builtin(typeid(std::uint8_t), "System", "Byte", valueType, P, K::Byte);
    int16 = builtin(typeid(std::int16_t), "System", "Int16", valueType, P, K::Int16);
    uint16 = builtin(typeid(std::uint16_t), "System", "UInt16", valueType, P, K::UInt16);
    int32 = builtin(typeid(std::int32_t), "System", "Int32", valueType, P, K::Int32);
    uint32 = builtin(typeid(std::uint32_t), "System", "UInt32", valueType, P, K::UInt32);
    int64 = builtin(typeid(std::int64_t), "System", "Int64", valueType, P, K::Int64);
    uint64 = builtin(typeid(std::uint64_t), "System", "UInt64", valueType, P, K::UInt64);
    single = builtin(typeid(float), "System", "Single", valueType, P, K::Float);
    dbl = builtin(typeid(double), "System", "Double", valueType, P, K::Double);
    decimal = builtin(typeid(Decimal), "System", "Decimal", valueType, V, K::Decimal);
    dateTime = builtin(typeid(DateTime), "System", "DateTime", valueType, V, K::DateTime);
    dbNull = builtin(typeid(void), "System", "DBNull", object, 0);
    listDef = builtin(typeid(void), "System.Collections.Generic", "List`1", object, TypeInfo::kGenericDefinition);
    listDef->genericParams_ = 1;
    // The link sits on the definition only. interfaces() also reads the links of genericDef_, so
    // each constructed list has IList without storing it again.
    listDef->ifaces_.push_back({ilist, nullptr});
    dictDef =
        builtin(typeid(void), "System.Collections.Generic", "Dictionary`2", object, TypeInfo::kGenericDefinition);
    dictDef->genericParams_ = 2;
    dictDef->ifaces_.push_back({idictionary, nullptr});
    // MakeGeneric gives each constructed list the matching IList`1 and IEnumerable`1, made from
    // these two definitions.
    ilistDef = builtin(typeid(void), "System.Collections.Generic", "IList`1", nullptr,
                       TypeInfo::kGenericDefinition | TypeInfo::kInterface);
    ilistDef->genericParams_ = 1;
    ienumerableDef = builtin(typeid(void), "System.Collections.Generic", "IEnumerable`1", nullptr,
                             TypeInfo::kGenericDefinition | TypeInfo::kInterface);
    ienumerableDef->genericParams_ = 1;
    // Numbers can be created by type: their zero.
    boolean->create_ = [] { return Value(false); };
    character->create_ = [] { return Value(char16_t(0)); };
    sbyte->create_ = [] { return Value(std::int8_t(0)); };
    byte->create_ = [] { return Value(std::uint8_t(0)); };
    int16->create_ = [] { return Value(std::int16_t(0)); };
    uint16->create_ = [] { return Value(std::uint16_t(0)); };
    int32->create_ = [] { return Value(std::int32_t(0)); };
    uint32->create_ = [] { return Value(std::uint32_t(0)); };
    int64->create_ = [] { return Value(std::int64_t(0)); };
    uint64->create_ = [] { return Value(std::uint64_t(0)); };
    single->create_ = [] { return Value(0.0f); };
    dbl->create_ = [] { return Value(0.0); };
    decimal->create_ = [] { return Value(Decimal()); };
    dateTime->create_ = [] { return Value(DateTime()); };
    // Creating System.Object succeeds with a null Value, the same thing create() returns on
    // failure, so only the error text tells the two apart.
    object->create_ = [] { return Value(); };
    // Filled at the end, when all the pointers are set. The accessors in Types test these fields
    // for null to decide whether the registry still has to be made.
    detail::g_builtins.object = object;
    detail::g_builtins.boolean = boolean;
    detail::g_builtins.character = character;
    detail::g_builtins.sbyte = sbyte;
    detail::g_builtins.byte = byte;
    detail::g_builtins.int16 = int16;
    detail::g_builtins.uint16 = uint16;
    detail::g_builtins.int32 = int32;
    detail::g_builtins.uint32 = uint32;
    detail::g_builtins.int64 = int64;
    detail::g_builtins.uint64 = uint64;
    detail::g_builtins.single = single;
    detail::g_builtins.dbl = dbl;
    detail::g_builtins.decimal = decimal;
    detail::g_builtins.string = string;
    detail::g_builtins.dateTime = dateTime;
    detail::g_builtins.typeType = typeType;
    detail::g_builtins.valueType = valueType;
    detail::g_builtins.enumType = enumType;
    detail::g_builtins.arrayType = arrayType;
    detail::g_builtins.dbNull = dbNull;
    detail::g_builtins.ienumerable = ienumerable;
    detail::g_builtins.listDef = listDef;
    detail::g_builtins.dictDef = dictDef;
}

// Splits a C++ qualified name at the top-level "::".
std::vector<std::string> SplitCpp(const std::string& s) {
    std::vector<std::string> out;
    // Counts open "<" and "(", so that a "::" inside template arguments does not split:
    // "A::B<C::D>::E" gives "A", "B<C::D>" and "E".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<' || c == '(') ++depth;
        if (c == '>' || c == ')') --depth;
        if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out.push_back(s.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    out.push_back(s.substr(start));
    // Anonymous namespaces do not name anything.
    std::erase_if(out, [](const std::string& p) { return p == "{anonymous}" || p == "(anonymous namespace)"; });
    return out;
}

// Cuts at the first "<": "Pair<int>" becomes "Pair", and a name without one is returned whole.
std::string StripTemplateArgs(const std::string& s) {
    size_t lt = s.find('<');
    return lt == std::string::npos ? s : s.substr(0, lt);
}

// Works out name, namespace, library and full name in one of four ways: for an array, a
// constructed generic, a type with no C++ name, and a type named after its C++ name. Types that
// the name is built from are done first by recursion. The last way searches byCppName, which
// ensureIndex must have filled before.
void ComputeNames(TypeInfo* t, Registry& r) {
    if (t->namesGen_ == r.generation) return;
    // Stamped before the work and not after it, so a chain of types that leads back to this one
    // ends here.
    t->namesGen_ = r.generation;
    if (t->isArray() && t->underlying_) {
        auto* e = const_cast<TypeInfo*>(t->underlying_);
        ComputeNames(e, r);
        t->name_ = e->name_ + "[]";
        t->ns_ = e->ns_;
        t->library_ = e->library_;
        t->fullName_ = e->fullName_ + "[]";
        return;
    }
    if (t->genericDef_) {
        auto* d = const_cast<TypeInfo*>(t->genericDef_);
        ComputeNames(d, r);
        // A constructed type keeps the simple name of its definition, "List`1" for a list of
        // Int32. FindSimple still answers the definition, which is registered earlier and so
        // enters the map first.
        t->name_ = d->name_;
        t->ns_ = d->ns_;
        t->library_ = d->library_;
        std::string full = d->fullName_ + "[";
        for (size_t i = 0; i < t->typeArgs_.size(); ++i) {
            auto* a = const_cast<TypeInfo*>(t->typeArgs_[i]);
            ComputeNames(a, r);
            full += (i ? ",[" : "[") + a->fullName_ + ", " + a->library_ + kLibraryVersion + "]";
        }
        t->fullName_ = full + "]";
        return;
    }
    // Base-library types and definitions from DefineGeneric come this way: their name and
    // namespace were set when they were made, so only the full name has to be joined.
    if (t->cppName_.empty()) {
        if (!t->declaring_)
            t->fullName_ = t->ns_.empty() ? t->name_ : t->ns_ + "." + t->name_;
        else
            t->fullName_ = t->declaring_->fullName_ + "+" + t->name_;
        return;
    }
    std::vector<std::string> parts = SplitCpp(t->cppName_);
    if (!t->nameSet_) t->name_ = StripTemplateArgs(parts.back());
    // The longest prefix that names a registered class makes this a nested type.
    const TypeInfo* outer = nullptr;
    size_t nsParts = parts.size() - 1;
    // For "Game::Ui::Panel::State" it tries "Game::Ui::Panel", then "Game::Ui", then "Game". A
    // name of one part skips the loop, and stopping at 1 keeps the unsigned k from wrapping.
    for (size_t k = parts.size() - 1; k >= 1; --k) {
        std::string prefix;
        for (size_t i = 0; i < k; ++i) prefix += (i ? "::" : "") + parts[i];
        auto it = r.byCppName.find(prefix);
        if (it != r.byCppName.end() && it->second != t) {
            outer = it->second;
            nsParts = 0;
            break;
        }
    }
    t->declaring_ = outer;
    t->declaringResolved_ = outer;
    if (outer) {
        // The outer type goes first because its full name is the start of this one: with
        // "Game.Ui.Panel" outside, State becomes "Game.Ui.Panel+State". Namespace and library are
        // taken from it unless they were set by hand.
        ComputeNames(const_cast<TypeInfo*>(outer), r);
        if (!t->nsSet_) t->ns_ = outer->ns_;
        if (!t->librarySet_) t->library_ = outer->library_;
        t->fullName_ = outer->fullName_ + "+" + t->name_;
    } else {
        // With no outer class the C++ namespaces become the namespace and its first part the
        // library: "Game::Ui::Panel" gives "Game.Ui" and "Game". A type outside any namespace goes
        // to "Brelum".
        if (!t->nsSet_) {
            std::string ns;
            for (size_t i = 0; i < nsParts; ++i) ns += (i ? "." : "") + parts[i];
            t->ns_ = ns;
        }
        if (!t->librarySet_) {
            size_t dot = t->ns_.find('.');
            t->library_ = t->ns_.empty() ? "Brelum" : t->ns_.substr(0, dot);
        }
        t->fullName_ = t->ns_.empty() ? t->name_ : t->ns_ + "." + t->name_;
    }
}

// Brings names and name maps up to date, and costs one comparison when nothing was registered
// since. The steps depend on each other: byCppName must be full before ComputeNames looks for
// outer classes, and the names must be known before they are indexed.
void Registry::ensureIndex() {
    if (indexed == generation || indexing) return;
    indexing = true;
    byCppName.clear();
    for (TypeInfo* t : order)
        if (!t->cppName_.empty()) byCppName.emplace(t->cppName_, t);
    for (TypeInfo* t : order) ComputeNames(t, *this);
    // A class declared with a base that never declared itself cannot be reached as that base: say so once.
    for (TypeInfo* t : order)
        if (t->base_ && !t->base_->isRegistered() && !t->baseReported_) {
            t->baseReported_ = true;
            Log::Error("Type registry: the base class of " + t->fullName_ + " is not registered (" + t->cppName_ +
                       "); declare it with ENGINE_TYPE");
        }
    // Rebuilt from nothing, because a late registration can change the names of older types:
    // "Game.Panel.State" becomes "Game.Panel+State" once Panel itself is registered.
    byFullName.clear();
    bySimpleName.clear();
    for (TypeInfo* t : order) {
        // emplace keeps the entry that is already there, so of two types with the same name the
        // one registered first is found.
        byFullName.emplace(t->fullName_, t);
        bySimpleName.emplace(t->name_, t);
    }
    indexed = generation;
    indexing = false;
}

// The argument list of a constructed generic name: "[[A, Lib],[B, Lib]]" or "[A,B]".
std::vector<std::string> SplitGenericArgs(std::string_view list) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); ++i) {
        // One step past the end counts as a comma, which closes the last argument without extra
        // code. An empty argument comes out as an empty text, and FindImpl answers that with null.
        char c = i < list.size() ? list[i] : ',';
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            std::string_view a = list.substr(start, i - start);
            while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
            while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
            // Takes off one pair of brackets: "[System.Int32, mscorlib]" becomes "System.Int32,
            // mscorlib". An argument with a library needs this pair, since its comma would
            // otherwise split it in two. An array such as "A[]" does not start with "[" and stays
            // whole.
            if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
            out.emplace_back(a);
            start = i + 1;
        }
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

const TypeInfo* FindImpl(std::string_view name, int depth);

// "Name, Library, Version=..." -> the name and the library's simple name.
bool SplitQualified(std::string_view name, std::string_view& type, std::string_view& library) {
    // Commas inside brackets belong to generic arguments. In "List`1[[A, L]], mscorlib" the first
    // comma at depth 0 is the one after "]]", so the library is "mscorlib".
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '[') ++depth;
        if (name[i] == ']') --depth;
        if (name[i] == ',' && depth == 0) {
            type = Trim(name.substr(0, i));
            std::string_view rest = name.substr(i + 1);
            // Whatever follows the library's simple name is dropped, so version, culture and key
            // are not compared.
            size_t comma = rest.find(',');
            library = Trim(comma == std::string_view::npos ? rest : rest.substr(0, comma));
            return true;
        }
    }
    type = Trim(name);
    library = {};
    return false;
}

// Tries the written forms of a name one after another: full name, library prefix, library suffix,
// array, constructed generic, nested with a dot. A look-up can register something new: an array or
// constructed generic that was not asked for before is made here.
const TypeInfo* FindImpl(std::string_view name, int depth) {
    // depth grows with each array suffix, definition or argument taken off below, and past 8 the
    // name is not found. Qualified names go through Types::Find, which starts again at 0 but with
    // a shorter text.
    if (depth > 8 || name.empty()) return nullptr;
    Registry& r = reg();
    r.ensureIndex();
    // The common case first: a plain full name.
    if (auto it = r.byFullName.find(name); it != r.byFullName.end()) return it->second;
    name = Trim(name);
    // "Library:Ns.Name" (only the first two parts count).
    if (size_t colon = name.find(':'); colon != std::string_view::npos && name.find('[') > colon) {
        // A colon counts only before the first "[", so one inside the generic arguments is left
        // for the look-up of that argument. "Game:Game.Panel:x" is read as library "Game" and type
        // "Game.Panel".
        std::string_view lib = name.substr(0, colon);
        std::string_view rest = name.substr(colon + 1);
        if (size_t c2 = rest.find(':'); c2 != std::string_view::npos) rest = rest.substr(0, c2);
        return Types::Find(rest, lib);
    }
    std::string_view type, library;
    bool qualified = SplitQualified(name, type, library);
    // A comma with nothing before or after it, as in "Game.Panel,", makes the name invalid; it is
    // not treated as a name without a library.
    if (qualified) return library.empty() || type.empty() ? nullptr : Types::Find(type, library);
    if (auto it = r.byFullName.find(type); it != r.byFullName.end()) return it->second;
    // Arrays.
    if (type.size() > 2 && type.substr(type.size() - 2) == "[]") {
        // Takes off one pair at a time, so "System.Int32[][]" is an array of "System.Int32[]".
        // This must come before the generic case, because an array of a constructed generic also
        // ends in "]".
        const TypeInfo* e = FindImpl(type.substr(0, type.size() - 2), depth + 1);
        return e ? Types::ArrayOf(e) : nullptr;
    }
    // Constructed generics.
    if (size_t lb = type.find('['); lb != std::string_view::npos && type.back() == ']') {
        // "System.Collections.Generic.List`1[System.Int32]" has 47 characters and its first
        // bracket at 33. The definition is the first 33 characters, and the argument list is the
        // 12 from position 34, without the outer brackets.
        const TypeInfo* def = FindImpl(type.substr(0, lb), depth + 1);
        if (!def || !def->isGenericDefinition()) return nullptr;
        std::vector<const TypeInfo*> args;
        for (const std::string& a : SplitGenericArgs(type.substr(lb + 1, type.size() - lb - 2))) {
            const TypeInfo* at = FindImpl(a, depth + 1);
            if (!at) return nullptr;
            args.push_back(at);
        }
        return Types::MakeGeneric(def, args);
    }
    // One level of nesting written with ".".
    if (size_t dot = type.rfind('.'); dot != std::string_view::npos) {
        // Only the last dot is replaced: "Game.Panel.State" is tried as "Game.Panel+State". Deeper
        // nesting has to be written with "+".
        std::string nested = std::string(type.substr(0, dot)) + "+" + std::string(type.substr(dot + 1));
        if (auto it = r.byFullName.find(nested); it != r.byFullName.end()) return it->second;
    }
    return nullptr;
}

}  // namespace

// ---------------- MemberInfo ----------------

MemberInfo::MemberInfo(Kind k, std::string name, const TypeInfo* declaring, const TypeInfo* type,
                       std::uint32_t flags)
    : kind_(k), name_(std::move(name)), declaring_(declaring), type_(type), flags_(flags) {}
MemberInfo::~MemberInfo() = default;

namespace {
std::string TypeNameOrNone(const TypeInfo* t) { return t ? t->fullName() : std::string("null"); }

// Returns false so that functions with a bool result can report and return in one statement; the
// others call it for the text alone. A caller that wants no text passes null.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// A pointer to the declaring type's object inside `target`, or null with an error.
void* Resolve(const MemberInfo& m, Instance target, std::string* error) {
    // A static member needs no object, so a null result is not an error there. That is why the
    // callers test both the pointer and isStatic().
    if (m.isStatic()) return target.ptr;  // may be null
    if (!target.ptr) {
        Fail(error, "'" + m.name() + "' of " + TypeNameOrNone(m.declaringType()) + ": the target is null");
        return nullptr;
    }
    const TypeInfo* d = m.declaringType();
    if (d->isEngineObject()) {
        if (!target.type || target.type->isEngineObject()) {
            // When the declaring type is an engine object, ptr is read as an Object*, even if the
            // Instance has no type. Whoever fills an Instance by hand must store the Object
            // pointer itself, not one to a derived part.
            auto* o = static_cast<Object*>(target.ptr);
            if (o->destroyed()) {
                Fail(error, "'" + m.name() + "': the target object is destroyed");
                return nullptr;
            }
            // The registered dynamic type is the declaring type or derives from it: a static cast does.
            if (target.type && (target.type == d || target.type->isSubclassOf(d))) return d->downcast_(o);
            // Reached when the type of the target is unknown or not derived from d according to
            // the registry. The type's own conversion then decides, and a null from it means a
            // wrong target.
            void* p = d->fromObject_ ? d->fromObject_(o) : nullptr;
            if (!p) Fail(error, "'" + m.name() + "': the target is not a " + d->fullName());
            return p;
        }
    }
    // Other targets are raw pointers that say nothing about themselves, so without a type there is
    // no way to tell whether the member fits.
    if (!target.type) {
        Fail(error, "'" + m.name() + "': the target's type is unknown");
        return nullptr;
    }
    void* p = target.type->castTo(target.ptr, d);
    if (!p) Fail(error, "'" + m.name() + "': a " + target.type->fullName() + " is not a " + d->fullName());
    return p;
}
}  // namespace

namespace detail {
// Returns before any text is put together when the caller did not ask for one.
void SetWrongKind(const MemberInfo& m, const Value& v, std::string* error) {
    if (!error) return;
    const TypeInfo* vt = v.type();
    *error = "'" + m.name() + "' of " + TypeNameOrNone(m.declaringType()) + " takes a " + TypeNameOrNone(m.type()) +
             ", not a " + (v.kind() == Value::Kind::Null ? std::string("null") : TypeNameOrNone(vt));
}

// Takes the type name out of a function signature text that contains "T = ". Both "[with T =
// Game::Panel; ...]" and "[T = Game::Panel]" give "Game::Panel". Without "T = " the result is
// empty.
std::string CppNameFromSignature(const char* pf) {
    std::string s(pf);
    size_t p = s.find("T = ");
    if (p == std::string::npos) return {};
    p += 4;
    int depth = 0;
    size_t e = p;
    for (; e < s.size(); ++e) {
        char c = s[e];
        if (c == '<' || c == '(' || c == '[') ++depth;
        if (c == '>' || c == ')') --depth;
        // A "]" with nothing open ends the name, while one that closes a "[" belongs to it. In "T
        // = int [3]]" the first "]" brings depth from 1 to 0, the second ends the text, and the
        // name is "int [3]".
        if (c == ']') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ';' && depth == 0) break;
    }
    return s.substr(p, e - p);
}

// Puts a filled-in TypeInfo into the registry. A second call for the same type changes nothing.
// The name is not worked out here, because outer classes and bases may still be waiting for their
// own registration.
void RegisterBuilt(TypeInfo* t, const TypeInfo* base, std::string cppName) {
    Registry& r = reg();
    if (t->isRegistered()) return;
    t->cppName_ = std::move(cppName);
    // A type without a stated base gets one by its kind; interfaces stay without. Enumerations are
    // tested before value types, so a type marked as both gets System.Enum.
    if (!base && !t->isInterface()) {
        if (t->isEnum())
            base = r.enumType;
        else if (t->isValueType())
            base = r.valueType;
        else
            base = r.object;
    }
    t->base_ = base;
    t->flags_ |= TypeInfo::kRegistered;
    r.order.push_back(t);
    ++r.generation;
    // The new base link can bring inherited members to this type and to types derived from it, so
    // member views built earlier must count as old.
    ++r.memberGen;
}

// Appends to own_, which fixes the declaration order that the views and member lists follow. The
// raised memberGen makes the views of all types old, since types derived from t show the new
// member too.
MemberInfo& AddMember(TypeInfo* t, MemberInfo::Kind k, std::string name, const TypeInfo* type,
                      std::uint32_t flags) {
    // NonPublic wins when a caller passes both marks.
    if (flags & MemberFlags::NonPublic) flags &= ~static_cast<std::uint32_t>(MemberFlags::Public);
    // Each member is allocated on its own, so the returned reference stays good while more members
    // are added to the same type.
    t->ownStore_.push_back(std::make_unique<MemberInfo>(k, std::move(name), t, type, flags));
    MemberInfo* m = t->ownStore_.back().get();
    t->own_.push_back(m);
    ++reg().memberGen;
    return *m;
}
}  // namespace detail

Value MemberInfo::get(Instance target, std::string* error) const {
    if (!rawGet || !canRead()) {
        Fail(error, "'" + name_ + "' of " + TypeNameOrNone(declaring_) + " cannot be read");
        return Value();
    }
    if (isIndexed()) {
        Fail(error, "'" + name_ + "' takes an index");
        return Value();
    }
    // Resolve has already written the error when it returns null for an instance member. For a
    // static member null is normal and the read goes on.
    void* self = Resolve(*this, target, error);
    if (!self && !isStatic()) return Value();
    return rawGet(*this, self);
}

// Answers null without an error text for whatever cannot be reached in place. The address points
// into the target and is good only as long as that object lives.
void* MemberInfo::fieldAddress(Instance target) const {
    if (!isField() || isStatic() || isIndexed() || !rawAddress) return nullptr;
    void* self = Resolve(*this, target, nullptr);
    return self ? rawAddress(*this, self) : nullptr;
}

// Checks the target once and binds the setter to the resolved pointer, so later writes through it
// skip those checks. It must not be used after the target is gone. An empty result means that the
// property cannot be written this way.
MemberInfo::TextSetter MemberInfo::textSetter(Instance target) const {
    if (!isProperty() || isStatic() || isIndexed() || !rawSetText || !canWrite() || isConst()) return {};
    void* self = Resolve(*this, target, nullptr);
    if (!self) return {};
    return {rawSetText, self};
}

bool MemberInfo::set(Instance target, const Value& v, std::string* error) const {
    if (!rawSet || !canWrite() || isConst())
        return Fail(error, "'" + name_ + "' of " + TypeNameOrNone(declaring_) + " cannot be written");
    if (isIndexed()) return Fail(error, "'" + name_ + "' takes an index");
    void* self = Resolve(*this, target, error);
    if (!self && !isStatic()) return false;
    return rawSet(*this, self, v, error);
}

// Counts on the type where the look-up was made, when there was one, because a derived type can
// add overloads that the declaring type does not know.
int MemberInfo::overloadCount() const {
    const TypeInfo* t = foundOn_ ? foundOn_ : declaring_;
    return static_cast<int>(t->methodsNamed(name_).size());
}

Value MemberInfo::invoke(Instance target, const std::vector<Value>& args, std::string* error) const {
    // rawCall takes a place for a task whatever the method returns. It is dropped here at the end
    // of the call; a caller that needs the task uses invokeTask.
    Task t;
    Value v;
    if (!isMethod() || !rawCall) {
        Fail(error, "'" + name_ + "' is not a method");
        return Value();
    }
    if (args.size() != params_.size()) {
        Fail(error, "'" + name_ + "' takes " + std::to_string(params_.size()) + " argument(s), not " +
                        std::to_string(args.size()));
        return Value();
    }
    void* self = Resolve(*this, target, error);
    if (!self && !isStatic()) return Value();
    // Errors are collected in a local text, because the caller's pointer may be null. The caller's
    // text is touched only on failure and not cleared on success, so one that is used again must
    // be cleared before the call.
    std::string err;
    v = rawCall(*this, self, args.data(), &t, &err);
    if (!err.empty()) Fail(error, err);
    return v;
}

Task MemberInfo::invokeTask(Instance target, const std::vector<Value>& args, std::string* error) const {
    Task t;
    if (!isMethod() || !rawCall) {
        Fail(error, "'" + name_ + "' is not a method");
        return t;
    }
    if (returnKind_ != ReturnKind::Task) {
        Fail(error, "'" + name_ + "' does not return a task");
        return t;
    }
    if (args.size() != params_.size()) {
        Fail(error, "'" + name_ + "' takes " + std::to_string(params_.size()) + " argument(s), not " +
                        std::to_string(args.size()));
        return t;
    }
    void* self = Resolve(*this, target, error);
    if (!self && !isStatic()) return t;
    std::string err;
    rawCall(*this, self, args.data(), &t, &err);
    if (!err.empty()) Fail(error, err);
    return t;
}

Value MemberAccessor::get(Instance target, std::string* error) const {
    if (!m_) {
        Fail(error, "no member");
        return Value();
    }
    return m_->get(target, error);
}

// Makes one full write and then prepares the short way for the next ones. What is remembered
// depends on the member and the type of the target, not on whether this value was accepted, so the
// result of the write is returned either way.
bool MemberAccessor::setChecked(Instance target, const Value& v, std::string* error) const {
    if (!m_) return Fail(error, "no member");
    bool ok = m_->set(target, v, error);
    // Remember an engine-object type on which the member resolved: later writes on it go straight through.
    const TypeInfo* d = m_->declaringType();
    if (m_->rawSet && m_->canWrite() && !m_->isConst() && !m_->isIndexed() && !m_->isStatic() && target.type &&
        target.ptr && d->isEngineObject() && target.type->isEngineObject() &&
        (target.type == d || target.type->isSubclassOf(d))) {
        // The static cast from the object to the declaring type moves the pointer by the
        // same amount for every object of this type: kept as an offset, no call per write.
        auto* o = static_cast<Object*>(target.ptr);
        // One type is remembered at a time: a target of another type that passes these tests
        // replaces it, along with the offsets and the field kind.
        checkedType_ = target.type;
        // If the Object part lies 16 bytes inside the declaring type, the cast moves the pointer
        // back and the offset is -16. It is 0 when both start at the same place.
        downcastOffset_ = static_cast<char*>(d->downcast_(o)) - reinterpret_cast<char*>(o);
        // A plain field is written in place from then on: its place is the same in every object of the type.
        fieldKind_ = kNoField;
        const TypeInfo* ft = m_->type();
        // Null stands for a type that is not written in place. Only the five kinds tested below
        // are, and fields of other types keep going through the member's own setter.
        Value::Kind k = Value::Kind::Null;
        if (ft == TypeOf<bool>()) k = Value::Kind::Bool;
        else if (ft == TypeOf<std::int32_t>()) k = Value::Kind::Int32;
        else if (ft == TypeOf<std::int64_t>()) k = Value::Kind::Int64;
        else if (ft == TypeOf<float>()) k = Value::Kind::Float;
        else if (ft == TypeOf<double>()) k = Value::Kind::Double;
        if (k != Value::Kind::Null && m_->isField() && m_->rawAddress) {
            fieldKind_ = static_cast<std::uint8_t>(k);
            // Measured from the Object pointer and not from the declaring type, so both the cast
            // and the place of the field are covered by a single addition.
            fieldOffset_ = static_cast<char*>(m_->rawAddress(*m_, reinterpret_cast<char*>(o) + downcastOffset_)) -
                           reinterpret_cast<char*>(o);
        }
    }
    return ok;
}

// ---------------- Instance ----------------

Instance Instance::Of(Object* o) {
    if (!o) return {};
    return Instance{o, o->typeInfo()};
}

// Points at what v holds and copies nothing, so a write through the Instance changes v itself. The
// Instance must not be used after v is gone or has been given another value.
Instance Instance::Of(Value& v) {
    switch (v.kind()) {
        case Value::Kind::Object:
            return Of(v.asObject());
        case Value::Kind::Plain: {
            auto* p = v.get<PlainRef>();
            return Instance{p->ptr.get(), p->type};
        }
        case Value::Kind::Struct: {
            auto* s = v.get<StructBox>();
            return Instance{s->ptr.get(), s->type};
        }
        case Value::Kind::Vector2: return Instance{v.get<Vector2>(), TypeOf<Vector2>()};
        case Value::Kind::Vector3: return Instance{v.get<Vector3>(), TypeOf<Vector3>()};
        case Value::Kind::Vector4: return Instance{v.get<Vector4>(), TypeOf<Vector4>()};
        case Value::Kind::Quaternion: return Instance{v.get<Quaternion>(), TypeOf<Quaternion>()};
        case Value::Kind::Color: return Instance{v.get<Color>(), TypeOf<Color>()};
        case Value::Kind::Color32: return Instance{v.get<Color32>(), TypeOf<Color32>()};
        case Value::Kind::Rect: return Instance{v.get<Rect>(), TypeOf<Rect>()};
        case Value::Kind::Bounds: return Instance{v.get<Bounds>(), TypeOf<Bounds>()};
        // Numbers, texts, collections and null have no members to reach this way. The empty
        // Instance makes Resolve report a null target.
        default:
            return {};
    }
}

// ---------------- TypeInfo ----------------

TypeInfo::TypeInfo() = default;
// Defined here, where Views is a complete type, because the pointer that owns the views cannot
// delete an incomplete one.
TypeInfo::~TypeInfo() = default;

// Returns the member lists of this type, building them on first use and again after memberGen has
// moved. One late member anywhere makes each type rebuild its lists the next time it is asked.
const TypeInfo::Views& TypeInfo::views() const {
    std::uint64_t gen = reg().memberGen;
    if (views_ && viewsGen_ == gen) return *views_;
    if (views_) reg().retiredViews.push_back(std::move(views_));
    auto v = std::make_unique<Views>();
    std::vector<const TypeInfo*> chain;
    // Runs from this type up to the root and is then reversed. With the base first, the lists
    // follow the documented order and a derived field or property replaces the base's in the maps.
    for (const TypeInfo* t = this; t; t = t->base_) chain.push_back(t);
    // Interfaces contribute their methods and events after the classes.
    std::reverse(chain.begin(), chain.end());
    for (const TypeInfo* t : chain)
        for (const MemberInfo* m : t->own_) {
            switch (m->kind()) {
                case MemberInfo::Kind::Field: v->fields.push_back(m); break;
                case MemberInfo::Kind::Property: v->properties.push_back(m); break;
                case MemberInfo::Kind::Method: v->methods.push_back(m); break;
                case MemberInfo::Kind::Event: v->events.push_back(m); break;
            }
        }
    // Most derived first for look-ups: later (derived) declarations replace earlier ones.
    for (const MemberInfo* m : v->fields) v->fieldByName[m->name()] = m;
    for (const MemberInfo* m : v->properties) v->propByName[m->name()] = m;
    for (const MemberInfo* m : v->events) v->eventByName[m->name()] = m;
    // Methods are walked backwards so that overload lists start with the most derived. With Run()
    // in the base and Run(int) in the derived type, methods holds Run(), Run(int) and the list for
    // "Run" holds Run(int), Run(). emplace then keeps the first one met.
    for (auto it = v->methods.rbegin(); it != v->methods.rend(); ++it) {
        v->methodsByName[(*it)->name()].push_back(*it);
        v->methodByName.emplace((*it)->name(), *it);
    }
    views_ = std::move(v);
    viewsGen_ = gen;
    return *views_;
}

// Names are worked out late, so this accessor and the others like it update the index first. A
// later registration may rewrite the text behind the returned reference; copy it if it has to stay
// the same.
const std::string& TypeInfo::name() const {
    reg().ensureIndex();
    return name_;
}
const std::string& TypeInfo::namespaceName() const {
    reg().ensureIndex();
    return ns_;
}
const std::string& TypeInfo::fullName() const {
    reg().ensureIndex();
    return fullName_;
}
const std::string& TypeInfo::library() const {
    reg().ensureIndex();
    return library_;
}
std::string TypeInfo::libraryFullName() const { return library() + kLibraryVersion; }
std::string TypeInfo::assemblyQualifiedName() const { return fullName() + ", " + libraryFullName(); }
const TypeInfo* TypeInfo::base() const { return base_; }
const TypeInfo* TypeInfo::declaringType() const {
    reg().ensureIndex();
    return declaring_;
}

// For a constructed generic this is the first type argument, so a dictionary answers its key type
// here.
const TypeInfo* TypeInfo::elementType() const {
    if (isArray()) return underlying_;
    if (!typeArgs_.empty()) return typeArgs_[0];
    return nullptr;
}
// True for constructed lists only: the definition List`1 has no genericDef_ of its own and answers
// false.
bool TypeInfo::isList() const { return genericDef_ == reg().listDef; }
bool TypeInfo::isDictionary() const { return genericDef_ == reg().dictDef; }

// Starts at the base, so a type is not a subclass of itself. Interfaces do not count.
bool TypeInfo::isSubclassOf(const TypeInfo* other) const {
    if (!other) return false;
    for (const TypeInfo* b = base_; b; b = b->base_)
        if (b == other) return true;
    return false;
}

bool TypeInfo::implements(const TypeInfo* iface) const {
    if (!iface) return false;
    for (const TypeInfo* t : interfaces())
        if (t == iface) return true;
    return false;
}

// Goes from the cheap tests to the dear one, as implements() collects the whole interface list on
// each call. Type arguments must be the same: a list of a derived class is not assignable to a
// list of its base.
bool TypeInfo::isAssignableTo(const TypeInfo* other) const {
    if (!other) return false;
    if (other == this || other == reg().object) return true;
    if (isSubclassOf(other)) return true;
    return other->isInterface() && implements(other);
}

// Collects interfaces from this type up to the root, those of generic definitions included. A list
// of Int32 gives IList`1 and IEnumerable`1 of Int32, then IList, ICollection and IEnumerable from
// the definition.
std::vector<const TypeInfo*> TypeInfo::interfaces() const {
    std::vector<const TypeInfo*> out;
    // The lambda receives itself as an argument so that it can recurse. The test for interfaces
    // already in the list avoids duplicates and also ends a loop of interfaces that name each
    // other.
    auto add = [&](auto&& self, const TypeInfo* i) -> void {
        if (std::find(out.begin(), out.end(), i) != out.end()) return;
        out.push_back(i);
        for (const Iface& j : i->ifaces_) self(self, j.type);
        if (i->genericDef_)
            for (const Iface& j : i->genericDef_->ifaces_) self(self, j.type);
    };
    for (const TypeInfo* t = this; t; t = t->base_) {
        for (const Iface& i : t->ifaces_) add(add, i.type);
        if (t->genericDef_)
            for (const Iface& i : t->genericDef_->ifaces_) add(add, i.type);
    }
    return out;
}

// Needs an exact match. When two names share a value the one declared first is given, and a
// combination of flags without an entry gives an empty text.
std::string TypeInfo::enumName(std::int64_t v) const {
    for (const EnumEntry& e : enumEntries_)
        if (e.value == v) return e.name;
    return {};
}

// The comparison is case-sensitive, and out keeps its old value when the name is not found.
bool TypeInfo::enumValue(std::string_view n, std::int64_t& out) const {
    for (const EnumEntry& e : enumEntries_)
        if (e.name == n) {
            out = e.value;
            return true;
        }
    return false;
}

// A reference from these four stays readable after a late registration, since old views are
// retired and not deleted, but it does not show the new members.
const std::vector<const MemberInfo*>& TypeInfo::fields() const { return views().fields; }
const std::vector<const MemberInfo*>& TypeInfo::properties() const { return views().properties; }
const std::vector<const MemberInfo*>& TypeInfo::methods() const { return views().methods; }
const std::vector<const MemberInfo*>& TypeInfo::events() const { return views().events; }

namespace {
template <class M>
const MemberInfo* FindIn(const M& map, std::string_view n) {
    auto it = map.find(n);
    return it == map.end() ? nullptr : it->second;
}
}  // namespace

const MemberInfo* TypeInfo::field(std::string_view n) const { return FindIn(views().fieldByName, n); }
const MemberInfo* TypeInfo::property(std::string_view n) const { return FindIn(views().propByName, n); }
// A field wins over a property of the same name, even when the property is declared on a more
// derived type.
const MemberInfo* TypeInfo::member(std::string_view n) const {
    const Views& v = views();
    if (const MemberInfo* m = FindIn(v.fieldByName, n)) return m;
    return FindIn(v.propByName, n);
}
// Gives the most derived method of that name, whatever its parameters are.
const MemberInfo* TypeInfo::method(std::string_view n) const {
    const Views& v = views();
    auto it = v.methodsByName.find(n);
    if (it == v.methodsByName.end() || it->second.empty()) return nullptr;
    // Tells overloadCount() where the search began. The MemberInfo is shared by all types that
    // inherit it, so the last look-up decides; ask for the count right after looking up.
    const_cast<MemberInfo*>(it->second.front())->foundOn_ = this;
    return it->second.front();
}
// Compares only the number of parameters, not their types. Of several that fit, the first in the
// overload list is taken, which is the most derived.
const MemberInfo* TypeInfo::method(std::string_view n, int count) const {
    for (const MemberInfo* m : methodsNamed(n))
        if (m->parameterCount() == count) {
            const_cast<MemberInfo*>(m)->foundOn_ = this;
            return m;
        }
    return nullptr;
}
std::vector<const MemberInfo*> TypeInfo::methodsNamed(std::string_view n) const {
    const Views& v = views();
    auto it = v.methodsByName.find(n);
    if (it == v.methodsByName.end()) return {};
    return it->second;
}
const MemberInfo* TypeInfo::event(std::string_view n) const { return FindIn(views().eventByName, n); }

// Also true for a type that has only addTo_, so a true answer does not promise that create()
// works: components are refused there and go through addComponentTo.
bool TypeInfo::canCreate() const {
    if (isAbstract() || isGenericDefinition()) return false;
    return static_cast<bool>(create_) || static_cast<bool>(addTo_);
}

Value TypeInfo::create(std::string* error) const {
    if (isAbstract() || isGenericDefinition()) {
        Fail(error, fullName() + " is abstract and cannot be created");
        return Value();
    }
    // Tested before create_, so that a component gets the message that says what to do instead.
    if (isComponent()) {
        Fail(error, fullName() + " is a component: add it to a node");
        return Value();
    }
    if (!create_) {
        Fail(error, fullName() + " cannot be created by type");
        return Value();
    }
    return create_();
}

// The counterpart of create() for components. The node is tested first, then the kind of type,
// then the way to add it, each with its own text.
Component* TypeInfo::addComponentTo(Node* node, std::string* error) const {
    if (!IsAlive(node)) {
        Fail(error, "cannot add a " + fullName() + " to a missing node");
        return nullptr;
    }
    if (!isComponent()) {
        Fail(error, fullName() + " is not a component type");
        return nullptr;
    }
    if (isAbstract() || !addTo_) {
        Fail(error, fullName() + " cannot be added by type");
        return nullptr;
    }
    return addTo_(node);
}

// Walks from this type towards the root, and toBase_ moves the pointer at each step, so the result
// is right even where a base does not start at the same address. p must point to an object of
// exactly this type.
void* TypeInfo::castTo(void* p, const TypeInfo* target) const {
    if (!p || !target) return nullptr;
    const TypeInfo* t = this;
    while (t) {
        if (t == target) return p;
        // The casts of a level expect a pointer to that level, which p is at this moment. Links
        // without a cast are passed over.
        for (const Iface& i : t->ifaces_)
            if (i.type == target && i.cast) return i.cast(p);
        // Without toBase_ there is no way to move the pointer further up, so bases above this
        // level cannot be reached and the answer is null.
        if (!t->toBase_) break;
        p = t->toBase_(p);
        t = t->base_;
    }
    if (t == target) return p;
    return nullptr;
}

// ---------------- Types ----------------

const TypeInfo* Types::Find(std::string_view name) { return FindImpl(name, 0); }

// Looks the name up among all types and then compares the library of the one found. An empty
// library accepts any. An array belongs to the library of its element.
const TypeInfo* Types::Find(std::string_view name, std::string_view library) {
    const TypeInfo* t = FindImpl(name, 0);
    if (!t) return nullptr;
    if (library.empty() || t->library() == library) return t;
    // Constructed generics and arrays live in the library of their definition.
    return nullptr;
}

const TypeInfo* Types::FindSimple(std::string_view simpleName) {
    Registry& r = reg();
    r.ensureIndex();
    auto it = r.bySimpleName.find(simpleName);
    return it == r.bySimpleName.end() ? nullptr : it->second;
}

// A copy, so types registered while the caller walks it do not disturb the walk.
std::vector<const TypeInfo*> Types::All() {
    Registry& r = reg();
    r.ensureIndex();
    return {r.order.begin(), r.order.end()};
}

// In order of first appearance, which puts "mscorlib" first: the base-library types are registered
// when the registry is made.
std::vector<std::string> Types::Libraries() {
    std::vector<std::string> out;
    for (const TypeInfo* t : All())
        if (std::find(out.begin(), out.end(), t->library()) == out.end()) out.push_back(t->library());
    return out;
}

const void* Types::LoadLibrary(std::string_view) { return nullptr; }

// No element type means a list of any value: ListOf(nullptr) and ListOf(ObjectType()) are the same
// TypeInfo.
const TypeInfo* Types::ListOf(const TypeInfo* element) {
    Registry& r = reg();
    if (!element) element = r.object;
    // Asked for by every list value's type(): a map by element avoids building a key each time.
    auto it = r.lists.find(element);
    if (it != r.lists.end()) return it->second;
    const TypeInfo* t = MakeGeneric(r.listDef, {element});
    r.lists.emplace(element, t);
    return t;
}

// Has no map of its own; MakeGeneric finds a dictionary type made earlier in generics.
const TypeInfo* Types::DictionaryOf(const TypeInfo* key, const TypeInfo* value) {
    if (!key) key = reg().object;
    if (!value) value = reg().object;
    return MakeGeneric(reg().dictDef, {key, value});
}

const TypeInfo* Types::ArrayOf(const TypeInfo* element) {
    Registry& r = reg();
    if (!element) element = r.object;
    auto it = r.arrays.find(element);
    if (it != r.arrays.end()) return it->second;
    TypeInfo* t = r.runtimeType();
    t->nameSet_ = t->nsSet_ = t->librarySet_ = true;
    t->base_ = r.arrayType;
    t->underlying_ = element;
    t->flags_ = TypeInfo::kArray | TypeInfo::kRegistered;
    t->valueKind_ = Value::Kind::Array;
    t->ifaces_.push_back({r.ilist, nullptr});
    t->create_ = [element] { return Value::NewArray(element, 0); };
    r.arrays.emplace(element, t);
    r.order.push_back(t);
    // Only generation is raised. The new array type has no views yet and nothing derives from it,
    // so existing member views stay right.
    ++r.generation;
    return t;
}

const TypeInfo* Types::MakeGeneric(const TypeInfo* def, const std::vector<const TypeInfo*>& args,
                                   std::string* error) {
    Registry& r = reg();
    if (!def || !def->isGenericDefinition()) {
        Fail(error, (def ? def->fullName() : std::string("null")) + " is not a generic type definition");
        return nullptr;
    }
    if (static_cast<int>(args.size()) != def->genericParams_) {
        Fail(error, def->fullName() + " takes " + std::to_string(def->genericParams_) + " type argument(s), not " +
                        std::to_string(args.size()));
        return nullptr;
    }
    for (const TypeInfo* a : args)
        if (!a) {
            Fail(error, def->fullName() + ": a type argument is null");
            return nullptr;
        }
    auto key = std::make_pair(def, args);
    if (auto it = r.generics.find(key); it != r.generics.end()) return it->second;
    TypeInfo* t = r.runtimeType();
    t->nameSet_ = t->nsSet_ = t->librarySet_ = true;
    t->base_ = def->base_;
    t->genericDef_ = def;
    t->typeArgs_ = args;
    // The marks of the definition are copied except the two that would stop the constructed type
    // from being created.
    t->flags_ = (def->flags_ & ~(TypeInfo::kGenericDefinition | TypeInfo::kAbstract)) | TypeInfo::kRegistered;
    if (def->isInterface()) t->flags_ |= TypeInfo::kInterface;
    if (def == r.listDef) {
        t->valueKind_ = Value::Kind::List;
        const TypeInfo* e = args[0];
        t->create_ = [e] { return Value::NewList(e); };
        // Calls this function again for the two interfaces. That goes one level deep only, as
        // neither is the list definition, and both are registered before the list itself.
        t->ifaces_.push_back({MakeGeneric(r.ilistDef, {e}), nullptr});
        t->ifaces_.push_back({MakeGeneric(r.ienumerableDef, {e}), nullptr});
    } else if (def == r.dictDef) {
        t->valueKind_ = Value::Kind::Dictionary;
        const TypeInfo *k = args[0], *v = args[1];
        t->create_ = [k, v] { return Value::NewDictionary(k, v); };
    }
    // Stored before the hook runs, so a hook that asks for this same type gets t back and does not
    // start making it again.
    r.generics.emplace(key, t);
    // Runs once for each constructed type, at the moment it is made.
    if (auto it = r.instantiators.find(def); it != r.instantiators.end()) it->second(*t);
    r.order.push_back(t);
    ++r.generation;
    ++r.memberGen;
    return t;
}

const TypeInfo* Types::DefineGeneric(const std::string& library, const std::string& fullName, int count,
                                     bool isInterface) {
    Registry& r = reg();
    // Neither the library nor isInterface is part of the key: a second call with the same name and
    // count gets the first definition, even if those differ.
    std::string key = fullName + "`" + std::to_string(count);
    if (auto it = r.definedGenerics.find(key); it != r.definedGenerics.end()) return it->second;
    TypeInfo* t = r.runtimeType();
    size_t dot = fullName.rfind('.');
    // "Brelum.Analytics.UpgradeFrom" with one parameter becomes the name "UpgradeFrom`1" in the
    // namespace "Brelum.Analytics". A name without a dot has an empty namespace.
    t->name_ = (dot == std::string::npos ? fullName : fullName.substr(dot + 1)) + "`" + std::to_string(count);
    t->ns_ = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
    t->library_ = library;
    t->nameSet_ = t->nsSet_ = t->librarySet_ = true;
    t->genericParams_ = count;
    t->flags_ = TypeInfo::kGenericDefinition | TypeInfo::kRegistered |
                (isInterface ? TypeInfo::kInterface | TypeInfo::kAbstract : 0u);
    t->base_ = isInterface ? nullptr : r.object;
    r.definedGenerics.emplace(key, t);
    r.order.push_back(t);
    ++r.generation;
    return t;
}

// Must be set before the first type is made from def, because types that already exist are not
// filled again. A second hook for the same definition replaces the first.
void Types::SetGenericInstantiator(const TypeInfo* def, std::function<void(TypeInfo&)> fill) {
    if (def) reg().instantiators[def] = std::move(fill);
}

// Answers null without saying why. Get and Set do their own tests, so that each failure has its
// own text.
const MemberInfo* Types::GetMember(const Object* o, std::string_view name) {
    if (!IsAlive(o)) return nullptr;
    const TypeInfo* t = o->typeInfo();
    return t ? t->member(name) : nullptr;
}

Value Types::Get(const Object* o, std::string_view member, std::string* error) {
    if (!o) {
        Fail(error, "cannot read '" + std::string(member) + "' of a null object");
        return Value();
    }
    if (o->destroyed()) {
        Fail(error, "cannot read '" + std::string(member) + "' of a destroyed object");
        return Value();
    }
    const TypeInfo* t = o->typeInfo();
    if (!t) {
        Fail(error, "the type of '" + o->name() + "' is not registered");
        return Value();
    }
    const MemberInfo* m = t->member(member);
    if (!m) {
        Fail(error, t->fullName() + " has no field or property '" + std::string(member) + "'");
        return Value();
    }
    // The const is dropped because an Instance serves reading and writing alike; here it is only
    // used to read.
    return m->get(Instance{const_cast<Object*>(o), t}, error);
}

bool Types::Set(Object* o, std::string_view member, const Value& v, std::string* error) {
    if (!o) return Fail(error, "cannot write '" + std::string(member) + "' of a null object");
    if (o->destroyed()) return Fail(error, "cannot write '" + std::string(member) + "' of a destroyed object");
    const TypeInfo* t = o->typeInfo();
    if (!t) return Fail(error, "the type of '" + o->name() + "' is not registered");
    const MemberInfo* m = t->member(member);
    if (!m) return Fail(error, t->fullName() + " has no field or property '" + std::string(member) + "'");
    return m->set(Instance{o, t}, v, error);
}

Value Types::Invoke(Object* o, std::string_view method, const std::vector<Value>& args, std::string* error) {
    if (!IsAlive(o)) {
        Fail(error, "cannot call '" + std::string(method) + "' on a missing object");
        return Value();
    }
    const TypeInfo* t = o->typeInfo();
    if (!t) {
        Fail(error, "the type of '" + o->name() + "' is not registered");
        return Value();
    }
    // The overload is chosen by the number of arguments, so the count test inside invoke passes.
    // Whether the values fit is left to the call itself.
    const MemberInfo* m = t->method(method, static_cast<int>(args.size()));
    if (!m) {
        Fail(error, t->fullName() + " has no method '" + std::string(method) + "' taking " +
                        std::to_string(args.size()) + " argument(s)");
        return Value();
    }
    return m->invoke(Instance::Of(o), args, error);
}


// Base-library kinds come from the registry's own pointers. The vector, colour and similar kinds
// are not made by its constructor and are asked for through TypeOf.
const TypeInfo* Types::OfKind(Value::Kind k) {
    Registry& r = reg();
    using K = Value::Kind;
    switch (k) {
        case K::Bool: return r.boolean;
        case K::Char: return r.character;
        case K::SByte: return r.sbyte;
        case K::Byte: return r.byte;
        case K::Int16: return r.int16;
        case K::UInt16: return r.uint16;
        case K::Int32: return r.int32;
        case K::UInt32: return r.uint32;
        case K::Int64: return r.int64;
        case K::UInt64: return r.uint64;
        case K::Float: return r.single;
        case K::Double: return r.dbl;
        case K::Decimal: return r.decimal;
        case K::String: return r.string;
        case K::DateTime: return r.dateTime;
        case K::Vector2: return TypeOf<Vector2>();
        case K::Vector3: return TypeOf<Vector3>();
        case K::Vector4: return TypeOf<Vector4>();
        case K::Quaternion: return TypeOf<Quaternion>();
        case K::Color: return TypeOf<Color>();
        case K::Color32: return TypeOf<Color32>();
        case K::Rect: return TypeOf<Rect>();
        case K::Bounds: return TypeOf<Bounds>();
        case K::Matrix4x4: return TypeOf<Matrix4x4>();
        default: return nullptr;
    }
}

// Passes on the base and C++ name already stored in t. An empty base is then filled in by kind.
void Types::Register(TypeInfo* t) { detail::RegisterBuilt(t, t->base_, t->cppName_); }
TypeInfo* Types::SlotFor(std::type_index ti) { return reg().slot(ti); }
// Unlike SlotFor this makes nothing, and it hides a slot that other types refer to but that was
// not registered itself.
const TypeInfo* Types::ByCppType(std::type_index ti) {
    Registry& r = reg();
    auto it = r.slots.find(ti);
    if (it == r.slots.end() || !it->second->isRegistered()) return nullptr;
    return it->second.get();
}

namespace {
// Object::typeInfo is asked for on every access by name: a cache keyed by the
// address of the class's type_info (hashing a type_index hashes its name).
const TypeInfo* ByTypeInfoAddress(const std::type_info& ti) {
    struct Cache {
        std::unordered_map<const std::type_info*, const TypeInfo*> map;
        std::uint64_t gen = 0;
    };
    static Cache cache;
    Registry& r = reg();
    // A class that is not registered is cached as null, so the cache must be emptied when types
    // are added; otherwise a class registered late would stay unknown.
    if (cache.gen != r.generation) {
        cache.map.clear();
        cache.gen = r.generation;
    }
    auto it = cache.map.find(&ti);
    if (it != cache.map.end()) return it->second;
    // A miss goes by type_index, which compares types and not addresses. If one class has two
    // type_info objects, each gets its own entry and both lead to the same TypeInfo.
    const TypeInfo* t = Types::ByCppType(std::type_index(ti));
    cache.map.emplace(&ti, t);
    return t;
}
}  // namespace
// Rises with each type added, so code that caches look-ups can compare it to learn when to ask
// again, as the cache above does.
std::uint64_t Types::Generation() { return reg().generation; }

// ---------------- Object::typeInfo ----------------

const TypeInfo* Object::typeInfo() const { return ByTypeInfoAddress(typeid(*this)); }

}  // namespace engine
