// Abilities: plain texts carried by a cell that other code tests by name.
//
// Texts that begin with "Filter " put a cell into a group, "Only " and "Not "
// serve the role and device profiles, "Can Not " refuses an operation. The
// texts live in one Varevor::Ability component per cell; the same component
// serves as a filter that a block holds by reference. Varevor::Ability_
// answers the questions the rest of the system asks.
//
// Ability texts are cell names: a definition cell is named with the text and
// its component lists no abilities; a carrying cell's component lists the
// definition components, and conversion (once, at start or at the first
// AddAbility) turns those references into texts. Until then every text test
// answers false and the filter test falls back to the reference list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/node.hpp"
#include "runtime/dna.hpp"

namespace Brelum::Varevor {

class Ability : public Function {
public:
    enum class Ability_Type : std::int32_t { Is = 0, IsNot = 1, Can = 2, CanNot = 3 };
    enum class Ability_Form : std::int32_t { Implicit = 0, Explicit = 1 };

    std::string verb;
    Ability_Type type = Ability_Type::Is;
    Ability_Form form = Ability_Form::Explicit;
    std::string filterName;
    std::vector<std::string> filterList;
    std::vector<engine::Ref<Ability>> abilities;
    engine::Ref<engine::Node> cell;
    bool ans = false;
    bool converted = false;

    void Start() override;
    void Trig() override;

    void Convert();
    // The matching rule: an entry equals the text, or "Filter " + text, or
    // "Filter " + entry equals the text. Everything else is exact.
    bool Contains(const std::string& text) const;
    bool ContainsFragment(const std::string& fragment) const;
    // The first entry containing `subFilter`, less its first
    // len(subFilter) + len(separator) characters; none when no entry contains
    // it or that entry is too short to hold both.
    std::optional<std::string> GetSubfilter(const std::string& subFilter, const std::string& separator) const;
    void AddFilter(const std::string& text);
    bool IsContainedIn(engine::Node* cell) const;
    bool IsFoundIn(engine::Node* cell) const;
    void Add();
    void Remove();
};

class Ability_ {
public:
    static inline bool debug = false;
    static inline const std::string Not = "Not ";
    static inline const std::string Subject = "Can ";
    static inline const std::string Object = "able";

    static bool Is(engine::Node* cell, const std::string& text);
    static bool Is(engine::Component* c, const std::string& text);
    static bool Is(engine::Node* cell, const Ability* ability);
    static bool Is(engine::Component* c, const Ability* ability);
    static bool Contains(engine::Node* cell, const std::string& fragment);
    static void AddAbility(engine::Node* cell, const std::string& text);
    static void RemoveAbility(engine::Node* cell, const std::string& text);
    static Ability* GetAbility(engine::Node* cell);
    static void Log(const Ability* ability);

    // The components, in order, whose cell carries `ability`; the list as it
    // is when the filter is missing.
    template <class T>
    static std::vector<T*> WhereAbility(const std::vector<T*>& components, const Ability* ability) {
        if (!engine::IsAlive(ability)) return components;
        std::vector<T*> out;
        for (T* c : components)
            if (engine::IsAlive(c) && Is(c->node(), ability)) out.push_back(c);
        return out;
    }

    static bool IsImplicitly(engine::Node* cell, const std::string& verb);
    static bool IsExplicitly(engine::Node* cell, const std::string& verb);
    static bool IsNotImplicitly(engine::Node* cell, const std::string& verb);
    static bool IsNotExplicitly(engine::Node* cell, const std::string& verb);
    static bool CanImplicitly(engine::Node* cell, const std::string& verb);
    static bool CanExplicitly(engine::Node* cell, const std::string& verb);
    static bool CanNotImplicitly(engine::Node* cell, const std::string& verb);
    static bool CanNotExplicitly(engine::Node* cell, const std::string& verb);
    static bool IsImplicitly(engine::Component* c, const std::string& verb);
    static bool IsExplicitly(engine::Component* c, const std::string& verb);
    static bool IsNotImplicitly(engine::Component* c, const std::string& verb);
    static bool IsNotExplicitly(engine::Component* c, const std::string& verb);
    static bool CanImplicitly(engine::Component* c, const std::string& verb);
    static bool CanExplicitly(engine::Component* c, const std::string& verb);
    static bool CanNotImplicitly(engine::Component* c, const std::string& verb);
    static bool CanNotExplicitly(engine::Component* c, const std::string& verb);

private:
    enum class Lookup { None, Unconverted, Converted };
    static Lookup find(engine::Node* cell, Ability*& out);
    static void logEntries(engine::Node* cell);
    static bool implicitForm(engine::Node* cell, const std::string& refused);
    static bool explicitForm(engine::Node* cell, const std::string& wanted);
};

}  // namespace Brelum::Varevor
