// List blocks.
#include "blocks/list_blocks.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/log.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// Whether the list holds a value equal to `v` (the value's own equality).
bool Has(const AnyList& l, const engine::Value& v) {
    // A null list holds nothing, so Filtered() with a null `other` keeps all items when excluding
    // and none when intersecting.
    if (l.isNull()) return false;
    for (const engine::Value& x : l.storage()->items)
        if (x == v) return true;
    return false;
}

// Builds a new list and leaves both inputs alone; order and duplicates survive. Items 1, 2, 2, 3
// against a list holding 2 give 1, 3 with keepWhenIn false and 2, 2 with it true. Each item scans
// `other` from the start, so the cost grows with the product of the two sizes.
AnyList Filtered(const AnyList& items, const AnyList& other, bool keepWhenIn) {
    AnyList out;
    if (items.isNull()) return out;
    for (const engine::Value& x : items.storage()->items)
        if (Has(other, x) == keepWhenIn) out.values().push_back(x);
    return out;
}

// Edits the shared list in place. It returns right after the erase, which invalidates the
// iterator, so later equal elements stay: a, b, a without a becomes b, a.
bool RemoveFirst(AnyList& list, const engine::Value& item) {
    if (list.isNull()) return false;
    auto& items = list.values();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (*it == item) {
            items.erase(it);
            return true;
        }
    return false;
}

enum class Reduce { Sum, Max, Min, Mean };

// The reducers' walk: each element read as a double the loose way, those that
// give no number skipped; with `debug`, each element and its number logged.
double Reduced(const AnyList& list, Reduce op, bool debug) {
    // A null list gives 0 for every reduction, the mean included, unlike an empty list.
    if (list.isNull()) return 0;
    double acc = 0;
    for (const engine::Value& x : list.storage()->items) {
        engine::Value v = Converter::ToNumeric(x, engine::Types::Double());
        const double* d = v.get<double>();
        if (debug) engine::Log::Info(Cat(x.ToString(), " = ", d ? Text(*d) : std::string()));
        if (!d) continue;
        // The numbers -5, 1 and 7 give a sum of 3, a maximum of 7, a minimum of -5 and a mean of
        // 1. A NaN element turns the sum and mean into NaN, but max and min pass over it, because
        // comparisons with NaN are false and `acc` is the first argument.
        switch (op) {
            case Reduce::Sum:
            case Reduce::Mean: acc += *d; break;
            case Reduce::Max: acc = std::max(acc, *d); break;
            case Reduce::Min: acc = std::min(acc, *d); break;
        }
    }
    if (op == Reduce::Mean) {
        // Counts the skipped elements too: 2, 4 and one element without a number give 6 / 3 = 2.
        size_t n = list.size();
        return n == 0 ? std::numeric_limits<double>::quiet_NaN() : acc / static_cast<double>(n);
    }
    return acc;
}

}  // namespace

void Concatenate::Trig() {
    if (list.isNull()) list = AnyList();
    list.values().push_back(item);
    if (debug) engine::Log::Info(item.isNull() ? std::string("item = null") : "item = " + item.ToString());
}

// Empties the list in place, so other holders of the same list see it empty as well.
void Concatenate::Init() {
    if (list.isNull()) list = AnyList();
    list.Clear();
    item = engine::Value();
}

void Concatenate::Remove() { RemoveFirst(list, item); }

void Insert::Trig() {
    // The field starts out null, so the block does nothing until it is given a list.
    if (list.isNull()) return;
    // An index equal to the size is valid and appends: a list of 3 accepts 0 to 3. The check must
    // come before the insert, since an iterator beyond end() is undefined behaviour.
    if (index < 0 || static_cast<size_t>(index) > list.size()) {
        Debugger::LogError(Cat("Insert: the index ", index, " is outside 0 to ", list.size()), node());
        return;
    }
    auto& items = list.values();
    items.insert(items.begin() + index, item);
}

void Remove::Trig() {
    // A null list becomes an empty one, which also gives the debug loop below a storage to read.
    if (list.isNull()) list = AnyList();
    RemoveFirst(list, item);
    if (debug) {
        engine::Log::Info(Cat("Remove List ", list.size()));
        for (const engine::Value& x : list.storage()->items) engine::Log::Info(x.ToString());
    }
}

AnyList ExcludeList::_ExcludeList(const AnyList& items, const AnyList& excluded) { return Filtered(items, excluded, false); }

AnyList ExcludeList::_AlsoOnList(const AnyList& items, const AnyList& also) { return Filtered(items, also, true); }

void ExcludeList::Trig() {
    if (list.isNull() || excludedItems.isNull()) return;
    // Points the field at a new list; other holders of the old one keep it unfiltered. If either
    // list is null, `list` is left as it was.
    list = _ExcludeList(list, excludedItems);
}

void DistinctList::Trig() {
    if (list.isNull()) {
        if (debug) Debugger::Log("Empty List", node());
        return;
    }
    AnyList out;
    // insert() reports true only for a value not yet seen, so the first occurrence stays in its
    // place: 3, 1, 3, 2, 1 becomes 3, 1, 2. The hash must agree with the values' equality, or
    // equal elements would both stay.
    std::unordered_set<engine::Value, engine::ValueHash> seen;
    for (const engine::Value& x : list.storage()->items)
        if (seen.insert(x).second) {
            out.values().push_back(x);
            if (debug) Debugger::Log(" >> " + x.ToString(), node());
        }
    // Assigned only after the loop, which is still reading the old list's storage.
    list = out;
}

void SumList::Trig() { ans = Reduced(list, Reduce::Sum, debug); }
void MaxList::Trig() { ans = Reduced(list, Reduce::Max, debug); }
void MinList::Trig() { ans = Reduced(list, Reduce::Min, debug); }
void MeanList::Trig() { ans = Reduced(list, Reduce::Mean, debug); }

ENGINE_TYPE(Concatenate, Function) {
    r.field("list", &Concatenate::list)
        .field("item", &Concatenate::item)
        .method("Trig", &Concatenate::Trig)
        .method("Init", &Concatenate::Init)
        .method("Remove", &Concatenate::Remove);
}
ENGINE_TYPE(Insert, Function) {
    r.field("list", &Insert::list).field("item", &Insert::item).field("index", &Insert::index).method("Trig", &Insert::Trig);
}
ENGINE_TYPE(Remove, Function) {
    r.field("list", &Remove::list).field("item", &Remove::item).method("Trig", &Remove::Trig);
}
// The static helpers are for C++ callers; only Trig is registered by name.
ENGINE_TYPE(ExcludeList, Function) {
    r.field("list", &ExcludeList::list).field("excludedItems", &ExcludeList::excludedItems).method("Trig", &ExcludeList::Trig);
}
ENGINE_TYPE(DistinctList, Function) { r.field("list", &DistinctList::list).method("Trig", &DistinctList::Trig); }
ENGINE_TYPE(SumList, Function) { r.field("list", &SumList::list).field("ans", &SumList::ans).method("Trig", &SumList::Trig); }
ENGINE_TYPE(MaxList, Function) { r.field("list", &MaxList::list).field("ans", &MaxList::ans).method("Trig", &MaxList::Trig); }
ENGINE_TYPE(MinList, Function) { r.field("list", &MinList::list).field("ans", &MinList::ans).method("Trig", &MinList::Trig); }
ENGINE_TYPE(MeanList, Function) {
    r.field("list", &MeanList::list).field("ans", &MeanList::ans).method("Trig", &MeanList::Trig);
}

}  // namespace Brelum
