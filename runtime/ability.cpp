/*
 * Stores ability texts on cells and answers whether a cell carries a text, a filter or a verb
 * form. Convert moves a component from references to texts, and most queries branch on that state
 * through find. A filter test goes from Is to IsContainedIn, which compares references before
 * conversion, and afterwards tries the filter's name and then its verb through IsFoundIn. The verb
 * queries build a text and hand it to implicitForm, which accepts unless refused, or explicitForm,
 * which needs the text present.
 */
#include "runtime/ability.hpp"

#include <algorithm>

#include "runtime/check.hpp"
#include "platform/types.hpp"
#include "runtime/debugger.hpp"

namespace Brelum::Varevor {

namespace {
const std::string kFilter = "Filter ";
// The prefix may be missing on either side: "Wall" and "Filter Wall" match in both directions. One
// prefix at most is bridged, so "Filter Filter Wall" does not match "Wall".
bool matches(const std::string& entry, const std::string& text) {
    return entry == text || entry == kFilter + text || kFilter + entry == text;
}
// A dead component becomes a null cell, which the queries treat like a cell without abilities.
engine::Node* cellOf(engine::Component* c) { return engine::IsAlive(c) ? c->node() : nullptr; }
}  // namespace

// ---------------- the component ----------------

void Ability::Start() {
    Function::Start();
    Convert();
}

void Ability::Convert() {
    // Runs once per component; references added to `abilities` afterwards are not turned into
    // texts.
    if (converted) return;
    converted = true;
    // A component with references becomes a carrier: its list is rebuilt from the names of the
    // referenced cells and its own name is cleared. One without references becomes a definition
    // named after its cell, with an empty list. Both branches discard texts stored before
    // conversion.
    if (!abilities.empty()) {
        filterList.clear();
        for (auto& a : abilities)
            if (!Check::isNull(a.get())) filterList.push_back(a->node()->name());
        filterName.clear();
    } else {
        filterName = node() ? node()->name() : std::string();
        filterList.clear();
    }
}

bool Ability::Contains(const std::string& text) const {
    for (const auto& e : filterList)
        if (matches(e, text)) return true;
    return false;
}

bool Ability::ContainsFragment(const std::string& fragment) const {
    for (const auto& e : filterList)
        if (e.find(fragment) != std::string::npos) return true;
    return false;
}

std::optional<std::string> Ability::GetSubfilter(const std::string& subFilter, const std::string& separator) const {
    for (const auto& e : filterList) {
        if (e.find(subFilter) == std::string::npos) continue;
        // With "Only" and " " the cut is 5 characters, so "Only Teacher" yields "Teacher". An
        // entry of exactly that length yields an empty string rather than none.
        size_t n = subFilter.size() + separator.size();
        if (e.size() < n) return std::nullopt;
        return e.substr(n);
    }
    return std::nullopt;
}

void Ability::AddFilter(const std::string& text) {
    // Duplicates are found by exact comparison, not by the matching rule, so "Wall" and "Filter
    // Wall" can both be listed.
    if (std::find(filterList.begin(), filterList.end(), text) == filterList.end()) filterList.push_back(text);
}

bool Ability::IsContainedIn(engine::Node* c) const {
    Ability* comp = nullptr;
    // With nothing to inspect, the form decides: an implicit filter accepts the cell and an
    // explicit one refuses it.
    if (Check::isNull(c) || !(comp = c->GetComponent<Ability>())) return form == Ability_Form::Implicit;
    // Names can be compared only once both sides are converted. Until then the cell passes if it
    // references this very component, and the verb is not consulted.
    if (!comp->converted || !converted) {
        for (auto& a : comp->abilities)
            if (a.get() == this) return true;
        return false;
    }
    // The empty check matters because conversion clears the name of a filter that lists
    // references; such a filter is decided by its verb alone.
    if (!filterName.empty() && comp->Contains(filterName)) return true;
    return IsFoundIn(c);
}

bool Ability::IsFoundIn(engine::Node* c) const {
    const bool imp = form == Ability_Form::Implicit;
    // With verb "Click", an explicit Can looks for "Can Click", while an explicit Is looks for
    // "Clickable".
    switch (type) {
        case Ability_Type::Is: return imp ? Ability_::IsImplicitly(c, verb) : Ability_::IsExplicitly(c, verb);
        case Ability_Type::IsNot: return imp ? Ability_::IsNotImplicitly(c, verb) : Ability_::IsNotExplicitly(c, verb);
        case Ability_Type::Can: return imp ? Ability_::CanImplicitly(c, verb) : Ability_::CanExplicitly(c, verb);
        case Ability_Type::CanNot:
            return imp ? Ability_::CanNotImplicitly(c, verb) : Ability_::CanNotExplicitly(c, verb);
    }
    // Reached only when `type` holds a number outside the enumeration.
    return false;
}

void Ability::Trig() {
    engine::Node* c = cell.get();
    // A missing cell gives false even for an implicit filter, although IsContainedIn would accept
    // a null cell.
    ans = c ? IsContainedIn(c) : false;
    if (debug)
        Debugger::Log((c ? c->name() : std::string()) + "is " + (node() ? node()->name() : std::string()) + ": " +
                          (ans ? "True" : "False"),
                      node());
}

void Ability::Add() {
    if (engine::Node* c = cell.get()) Ability_::AddAbility(c, filterName);
}

void Ability::Remove() {
    if (engine::Node* c = cell.get()) Ability_::RemoveAbility(c, filterName);
}

// ---------------- static queries ----------------

Ability_::Lookup Ability_::find(engine::Node* cell, Ability*& out) {
    // `out` is null exactly when the result is None; for Unconverted it is still set, so callers
    // must check the state before relying on its texts.
    out = Check::isNull(cell) ? nullptr : cell->GetComponent<Ability>();
    if (!out) return Lookup::None;
    return out->converted ? Lookup::Converted : Lookup::Unconverted;
}

void Ability_::logEntries(engine::Node* cell) {
    Ability* a = nullptr;
    find(cell, a);
    Log(a);
}

void Ability_::Log(const Ability* ability) {
    if (!engine::IsAlive(ability)) return;
    for (const auto& e : ability->filterList) Debugger::Log("Ability = " + e, ability->node());
}

bool Ability_::Is(engine::Node* cell, const std::string& text) {
    Ability* a = nullptr;
    Lookup k = find(cell, a);
    if (debug && a)
        for (const auto& e : a->filterList) Debugger::Log("Ability = " + e, cell);
    // An unconverted component answers false even if its list already holds the text.
    return k == Lookup::Converted && a->Contains(text);
}
bool Ability_::Is(engine::Component* c, const std::string& text) { return Is(cellOf(c), text); }

bool Ability_::Is(engine::Node* cell, const Ability* ability) {
    // A missing filter places no restriction, so every cell passes, a null one included.
    if (Check::isNull(ability)) return true;
    return ability->IsContainedIn(cell);
}
bool Ability_::Is(engine::Component* c, const Ability* ability) { return Is(cellOf(c), ability); }

bool Ability_::Contains(engine::Node* cell, const std::string& fragment) {
    Ability* a = nullptr;
    return find(cell, a) == Lookup::Converted && a->ContainsFragment(fragment);
}

Ability* Ability_::GetAbility(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    Ability* a = cell->GetComponent<Ability>();
    // Asking for the ability of a live cell creates the component when there is none, so this is
    // not a plain lookup.
    if (!a) a = cell->AddComponent<Ability>();
    return a;
}

void Ability_::AddAbility(engine::Node* cell, const std::string& text) {
    Ability* a = GetAbility(cell);
    if (!a) return;
    // Conversion must come before the push: it clears the list, so a text added earlier would be
    // lost when Start converts. The duplicate test below also needs the converted state, as Is
    // otherwise answers false.
    a->Convert();
    // The matching rule applies here, so adding "Wall" does nothing when "Filter Wall" is present.
    if (!Is(cell, text)) a->filterList.push_back(text);
}

void Ability_::RemoveAbility(engine::Node* cell, const std::string& text) {
    Ability* a = nullptr;
    find(cell, a);
    while (a && a->Contains(text)) {
        auto& l = a->filterList;
        // Contains uses the same rule as this erase, so one pass removes every match and the
        // loop's next test ends it.
        l.erase(std::remove_if(l.begin(), l.end(), [&](const std::string& e) { return matches(e, text); }), l.end());
    }
}

// ---------------- verb forms ----------------

bool Ability_::implicitForm(engine::Node* cell, const std::string& refused) {
    if (debug) logEntries(cell);
    Ability* a = nullptr;
    // No component means nothing is refused. An unconverted one answers false because its refusals
    // are not yet known as texts.
    switch (find(cell, a)) {
        case Lookup::None: return true;
        case Lookup::Unconverted: return false;
        case Lookup::Converted: return !a->Contains(refused);
    }
    return false;
}

bool Ability_::explicitForm(engine::Node* cell, const std::string& wanted) {
    if (debug) logEntries(cell);
    Ability* a = nullptr;
    // Both a missing and an unconverted component answer false, so permission has to be stated by
    // a converted text.
    return find(cell, a) == Lookup::Converted && a->Contains(wanted);
}

// For verb "Click" the implicit form is refused by "Not Clickable", and the explicit form needs
// "Clickable".
bool Ability_::IsImplicitly(engine::Node* cell, const std::string& v) { return implicitForm(cell, Not + v + Object); }
bool Ability_::IsExplicitly(engine::Node* cell, const std::string& v) { return explicitForm(cell, v + Object); }
// The negated forms prepend "Not " to the verb and reuse the positive ones: the implicit one is
// refused by "Not Not Clickable", the explicit one needs "Not Clickable".
bool Ability_::IsNotImplicitly(engine::Node* cell, const std::string& v) { return IsImplicitly(cell, Not + v); }
bool Ability_::IsNotExplicitly(engine::Node* cell, const std::string& v) { return IsExplicitly(cell, Not + v); }
// Here the word order differs: "Can Not Click" refuses the implicit form, and "Can Click" grants
// the explicit one.
bool Ability_::CanImplicitly(engine::Node* cell, const std::string& v) { return implicitForm(cell, Subject + Not + v); }
bool Ability_::CanExplicitly(engine::Node* cell, const std::string& v) { return explicitForm(cell, Subject + v); }
bool Ability_::CanNotImplicitly(engine::Node* cell, const std::string& v) { return CanImplicitly(cell, Not + v); }
// Builds "Can Not Click", the same text that refuses CanImplicitly.
bool Ability_::CanNotExplicitly(engine::Node* cell, const std::string& v) { return CanExplicitly(cell, Not + v); }

// Through these overloads a dead component gets true from the implicit forms and false from the
// explicit ones.
bool Ability_::IsImplicitly(engine::Component* c, const std::string& v) { return IsImplicitly(cellOf(c), v); }
bool Ability_::IsExplicitly(engine::Component* c, const std::string& v) { return IsExplicitly(cellOf(c), v); }
bool Ability_::IsNotImplicitly(engine::Component* c, const std::string& v) { return IsNotImplicitly(cellOf(c), v); }
bool Ability_::IsNotExplicitly(engine::Component* c, const std::string& v) { return IsNotExplicitly(cellOf(c), v); }
bool Ability_::CanImplicitly(engine::Component* c, const std::string& v) { return CanImplicitly(cellOf(c), v); }
bool Ability_::CanExplicitly(engine::Component* c, const std::string& v) { return CanExplicitly(cellOf(c), v); }
bool Ability_::CanNotImplicitly(engine::Component* c, const std::string& v) { return CanNotImplicitly(cellOf(c), v); }
bool Ability_::CanNotExplicitly(engine::Component* c, const std::string& v) { return CanNotExplicitly(cellOf(c), v); }

}  // namespace Brelum::Varevor

namespace Brelum::Varevor {

// The names registered from here on are string literals, so renaming a C++ member or enumerator
// does not change them.
ENGINE_ENUM(Ability::Ability_Type) {
    r.value("Is", Ability::Ability_Type::Is)
        .value("IsNot", Ability::Ability_Type::IsNot)
        .value("Can", Ability::Ability_Type::Can)
        .value("CanNot", Ability::Ability_Type::CanNot);
}
ENGINE_ENUM(Ability::Ability_Form) {
    r.value("Implicit", Ability::Ability_Form::Implicit).value("Explicit", Ability::Ability_Form::Explicit);
}
ENGINE_TYPE(Ability, Function) {
    r.namespaceName("Brelum.Varevor")
        .field("verb", &Ability::verb)
        .field("type", &Ability::type)
        .field("form", &Ability::form)
        .field("filterName", &Ability::filterName)
        .field("filterList", &Ability::filterList)
        .field("abilities", &Ability::abilities)
        .field("cell", &Ability::cell)
        .field("ans", &Ability::ans)
        .field("converted", &Ability::converted)
        .method("Convert", &Ability::Convert)
        .method("Contains", &Ability::Contains)
        .method("ContainsFragment", &Ability::ContainsFragment)
        .method("AddFilter", &Ability::AddFilter)
        .method("IsContainedIn", &Ability::IsContainedIn)
        .method("IsFoundIn", &Ability::IsFoundIn)
        .method("Add", &Ability::Add)
        .method("Remove", &Ability::Remove);
}

}  // namespace Brelum::Varevor
