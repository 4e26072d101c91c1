// List blocks: build lists of any values and reduce them to a number.
//
// Lists are shared by reference: a block that changes its `list` changes the
// list every other field holding it sees, and a block that "makes a new
// list" leaves the old one alone. Elements compare by each value's own
// equality (type-sensitive). The reducers read each element as a number the
// loose way (Converter::ToNumeric: a missing element or an empty text is 0,
// "true" is 1) and skip what gives no number; they start from 0.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

using AnyList = engine::List<engine::Value>;

class Concatenate : public Function {
public:
    AnyList list;
    engine::Value item;
    // Appends `item`.
    void Trig() override;
    // Empties the list and clears the item.
    void Init();
    // Removes the first element equal to `item`.
    void Remove();
};

class Insert : public Function {
public:
    AnyList list = AnyList::Null();
    engine::Value item;
    int index = 0;
    void Trig() override;
};

class Remove : public Function {
public:
    AnyList list;
    engine::Value item;
    void Trig() override;
};

class ExcludeList : public Function {
public:
    AnyList list;
    AnyList excludedItems;
    void Trig() override;
    // The items not in `excluded`, in order.
    static AnyList _ExcludeList(const AnyList& items, const AnyList& excluded);
    // The items that are also in `also`, in order.
    static AnyList _AlsoOnList(const AnyList& items, const AnyList& also);
    template <class T>
    static std::vector<T> _ExcludeList(const std::vector<T>& items, const std::vector<T>& excluded) {
        std::vector<T> out;
        for (const T& x : items)
            if (std::find(excluded.begin(), excluded.end(), x) == excluded.end()) out.push_back(x);
        return out;
    }
    template <class T>
    static std::vector<T> _AlsoOnList(const std::vector<T>& items, const std::vector<T>& also) {
        std::vector<T> out;
        for (const T& x : items)
            if (std::find(also.begin(), also.end(), x) != also.end()) out.push_back(x);
        return out;
    }
};

class DistinctList : public Function {
public:
    AnyList list;
    void Trig() override;
};

class SumList : public Function {
public:
    AnyList list;
    double ans = 0;
    void Trig() override;
};

// From 0: a list of negative numbers only gives 0.
class MaxList : public Function {
public:
    AnyList list;
    double ans = 0;
    void Trig() override;
};

// From 0: a list of positive numbers only gives 0.
class MinList : public Function {
public:
    AnyList list;
    double ans = 0;
    void Trig() override;
};

// The sum over the count of all elements, those that give no number included; NaN when empty.
class MeanList : public Function {
public:
    AnyList list;
    double ans = 0;
    void Trig() override;
};

}  // namespace Brelum
