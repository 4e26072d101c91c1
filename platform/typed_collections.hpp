// Shared collections with a typed view: List<T>, Array<T> and Dict<K, V> share
// their storage with every Value that holds them (a list copied into two fields
// is one list), and read and write their items through ValueTraits.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/value.hpp"
#include "platform/value_traits.hpp"

namespace engine {

// A typed list sharing its storage with every Value and List that holds it.
// A default-made List is a new empty list; List<T>::Null() is no list at all.
template <class T>
class List {
public:
    // The new storage is stamped with its element type, because ValueTraits<List<T>>::unbox
    // compares that stamp with TypeOf<T>() and refuses a list that does not match.
    List() : p_(std::make_shared<ValueList>()) { p_->elementType = TypeOf<T>(); }
    List(std::initializer_list<T> init) : List() {
        for (const T& x : init) Add(x);
    }
    static List Null() { return List(std::shared_ptr<ValueList>()); }
    // Wraps the given storage as it is, without looking at its elementType. The unbox function
    // further down makes that test before it calls this.
    explicit List(std::shared_ptr<ValueList> p) : p_(std::move(p)) {}

    bool isNull() const { return !p_; }
    int Count() const { return p_ ? static_cast<int>(p_->items.size()) : 0; }
    size_t size() const { return p_ ? p_->items.size() : 0; }
    bool empty() const { return size() == 0; }
    // Item i (T's default when out of range or not of the type).
    T operator[](size_t i) const {
        T out{};
        if (p_ && i < p_->items.size()) ValueTraits<T>::unbox(p_->items[i], out);
        return out;
    }
    T at(size_t i) const { return (*this)[i]; }
    void Set(size_t i, const T& x) {
        if (p_ && i < p_->items.size()) p_->items[i] = ValueTraits<T>::box(x);
    }
    void Add(const T& x) {
        if (p_) p_->items.push_back(ValueTraits<T>::box(x));
    }
    void push_back(const T& x) { Add(x); }
    void Insert(size_t i, const T& x) {
        // An index equal to the size appends and a larger one is ignored without a report: on
        // three items Insert(3, x) appends and Insert(4, x) does nothing.
        if (p_ && i <= p_->items.size()) p_->items.insert(p_->items.begin() + static_cast<long>(i), ValueTraits<T>::box(x));
    }
    void RemoveAt(size_t i) {
        if (p_ && i < p_->items.size()) p_->items.erase(p_->items.begin() + static_cast<long>(i));
    }
    bool Remove(const T& x) {
        long i = IndexOf(x);
        if (i < 0) return false;
        RemoveAt(static_cast<size_t>(i));
        return true;
    }
    // Boxes x once and compares boxed values, so what counts as equal is decided by Value, not by
    // an operator of T. The first match wins; a Null() list gives -1.
    long IndexOf(const T& x) const {
        if (!p_) return -1;
        Value v = ValueTraits<T>::box(x);
        for (size_t i = 0; i < p_->items.size(); ++i)
            if (p_->items[i] == v) return static_cast<long>(i);
        return -1;
    }
    bool Contains(const T& x) const { return IndexOf(x) >= 0; }
    void Clear() {
        if (p_) p_->items.clear();
    }
    std::vector<T> ToVector() const {
        std::vector<T> out;
        for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
        return out;
    }
    // The raw items.
    std::vector<Value>& values() { return p_->items; }
    const std::shared_ptr<ValueList>& storage() const { return p_; }
    // Same list (identity).
    bool sameAs(const List& o) const { return p_ == o.p_; }

    // Holds a pointer to the List and an index, so the List object must outlive it. A range-for
    // takes end() once: items added during the loop are not visited. Items are read by value;
    // assigning to the loop variable does not change the list.
    class iterator {
    public:
        iterator(const List* l, size_t i) : l_(l), i_(i) {}
        T operator*() const { return (*l_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const List* l_;
        size_t i_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    std::shared_ptr<ValueList> p_;
};

// A typed array: a fixed length, shared like a list.
template <class T>
class Array {
public:
    Array() : Array(0) {}
    // T's default is boxed once and copied into all n slots, so each slot starts out as a value of
    // the element type and not as an empty Value.
    explicit Array(size_t n) : p_(std::make_shared<ValueList>()) {
        p_->elementType = TypeOf<T>();
        p_->items.assign(n, ValueTraits<T>::box(T{}));
    }
    static Array Null() { return Array(std::shared_ptr<ValueList>()); }
    explicit Array(std::shared_ptr<ValueList> p) : p_(std::move(p)) {}
    bool isNull() const { return !p_; }
    int Length() const { return p_ ? static_cast<int>(p_->items.size()) : 0; }
    size_t size() const { return p_ ? p_->items.size() : 0; }
    T operator[](size_t i) const {
        T out{};
        if (p_ && i < p_->items.size()) ValueTraits<T>::unbox(p_->items[i], out);
        return out;
    }
    void Set(size_t i, const T& x) {
        if (p_ && i < p_->items.size()) p_->items[i] = ValueTraits<T>::box(x);
    }
    // Needs a real array: the other accessors test for Null(), this one goes straight to the
    // storage.
    std::vector<Value>& values() { return p_->items; }
    const std::shared_ptr<ValueList>& storage() const { return p_; }

private:
    std::shared_ptr<ValueList> p_;
};

// A typed dictionary (insertion order kept), shared like a list.
template <class K, class V>
class Dict {
public:
    Dict() : p_(std::make_shared<ValueDict>()) {
        p_->keyType = TypeOf<K>();
        p_->valueType = TypeOf<V>();
    }
    static Dict Null() { return Dict(std::shared_ptr<ValueDict>()); }
    explicit Dict(std::shared_ptr<ValueDict> p) : p_(std::move(p)) {}
    bool isNull() const { return !p_; }
    int Count() const { return p_ ? static_cast<int>(p_->size()) : 0; }
    bool ContainsKey(const K& k) const { return p_ && p_->contains(ValueTraits<K>::box(k)); }
    // False means no dictionary, no such key, or a value that does not unbox as V.
    bool TryGetValue(const K& k, V& out) const {
        if (!p_) return false;
        const Value* v = p_->find(ValueTraits<K>::box(k));
        return v && ValueTraits<V>::unbox(*v, out);
    }
    // The fallback also stands in for a value of the wrong type, as TryGetValue does not tell that
    // from a missing key.
    V Get(const K& k, V fallback = V{}) const {
        V out{};
        return TryGetValue(k, out) ? out : fallback;
    }
    void Set(const K& k, const V& v) {
        if (p_) p_->set(ValueTraits<K>::box(k), ValueTraits<V>::box(v));
    }
    // Adds a new key; false when it is already present.
    bool Add(const K& k, const V& v) {
        // A Null() dictionary answers false as well, so false alone does not prove that the key is
        // present.
        if (!p_ || ContainsKey(k)) return false;
        Set(k, v);
        return true;
    }
    bool Remove(const K& k) { return p_ && p_->remove(ValueTraits<K>::box(k)); }
    void Clear() {
        if (p_) p_->clear();
    }
    // Keys that do not unbox as K are left out, so the result can be shorter than Count().
    std::vector<K> Keys() const {
        std::vector<K> out;
        if (p_)
            for (auto& e : p_->entries()) {
                K k{};
                if (ValueTraits<K>::unbox(e.first, k)) out.push_back(k);
            }
        return out;
    }
    const std::shared_ptr<ValueDict>& storage() const { return p_; }

private:
    std::shared_ptr<ValueDict> p_;
};

// These traits let collections nest: the type of List<List<T>> is ListOf(ListOf(T)), worked out
// one level at a time through TypeOf.
template <class T>
struct ValueTraits<List<T>> {
    static const TypeInfo* type() { return Types::ListOf(TypeOf<T>()); }
    // Null() becomes a null Value and unbox turns that back into Null(), so no list and an empty
    // list stay different on the way through a Value.
    static Value box(const List<T>& x) { return x.isNull() ? Value() : Value(ListRef{x.storage()}); }
    static bool unbox(const Value& v, List<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = List<T>::Null();
            return true;
        }
        const ListRef* l = v.get<ListRef>();
        // Comparing pointers is enough, since the registry gives one TypeInfo for the same type.
        // Items are not converted: a list of Int32 does not unbox as a List of Int64.
        if (!l || !l->p || l->p->elementType != TypeOf<T>()) return false;
        out = List<T>(l->p);
        return true;
    }
};
template <class T>
struct ValueTraits<Array<T>> {
    static const TypeInfo* type() { return Types::ArrayOf(TypeOf<T>()); }
    static Value box(const Array<T>& x) { return x.isNull() ? Value() : Value(ArrayRef{x.storage()}); }
    static bool unbox(const Value& v, Array<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = Array<T>::Null();
            return true;
        }
        const ArrayRef* l = v.get<ArrayRef>();
        // Arrays use the same ValueList storage as lists but travel in an ArrayRef, which is what
        // keeps the two kinds of Value apart.
        if (!l || !l->p || l->p->elementType != TypeOf<T>()) return false;
        out = Array<T>(l->p);
        return true;
    }
};
template <class K, class V>
struct ValueTraits<Dict<K, V>> {
    static const TypeInfo* type() { return Types::DictionaryOf(TypeOf<K>(), TypeOf<V>()); }
    static Value box(const Dict<K, V>& x) { return x.isNull() ? Value() : Value(DictRef{x.storage()}); }
    static bool unbox(const Value& v, Dict<K, V>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = Dict<K, V>::Null();
            return true;
        }
        const DictRef* d = v.get<DictRef>();
        // Both the key type and the value type must match exactly. On success out shares the
        // storage, so a later Set through it shows in the Value too.
        if (!d || !d->p || d->p->keyType != TypeOf<K>() || d->p->valueType != TypeOf<V>()) return false;
        out = Dict<K, V>(d->p);
        return true;
    }
};

}  // namespace engine
