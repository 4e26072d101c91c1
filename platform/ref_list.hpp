// A list of weak handles whose every edit is seen.
//
// RefList<T> holds its handles in a std::vector and offers the vector's usual
// interface. Reading it through a const path changes nothing; every non-const
// access (assignment, push, erase, clear, a non-const element or iterator)
// counts as an edit. The list's owner, which keeps what it found in the list
// (such as the live objects of a trigger's block list), hands the list a flag
// of its own (markEditsIn): every edit sets it. While the flag is clear and
// the scene's structure version (which moves whenever an object is destroyed)
// is unchanged, the owner may trust what it kept without reading the list, or
// anything else beside its own fields. A copy or a move of a list does not
// carry the flag: it belongs to the list it was given to.
//
// A reference or iterator obtained through a non-const access serves for the
// edit it was taken for; keeping it and writing through it after a later run
// of the list's owner is not seen.
//
// The registry sees it as an array of T, exactly like std::vector<Ref<T>>.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/object.hpp"
#include "platform/types.hpp"

namespace engine {

template <class T>
class RefList {
public:
    using value_type = Ref<T>;
    using Items = std::vector<Ref<T>>;
    using iterator = typename Items::iterator;
    using const_iterator = typename Items::const_iterator;
    using size_type = typename Items::size_type;

    RefList() = default;
    RefList(std::initializer_list<Ref<T>> l) : v_(l) {}
    RefList(Items v) : v_(std::move(v)) {}  // NOLINT: a list is made from its items
    RefList(const RefList& o) : v_(o.v_) {}
    RefList(RefList&& o) noexcept : v_(std::move(o.v_)) {}
    RefList& operator=(const RefList& o) {
        edited();
        v_ = o.v_;
        return *this;
    }
    RefList& operator=(RefList&& o) noexcept {
        edited();
        v_ = std::move(o.v_);
        return *this;
    }
    RefList& operator=(Items v) {
        edited();
        v_ = std::move(v);
        return *this;
    }
    RefList& operator=(std::initializer_list<Ref<T>> l) {
        edited();
        v_ = l;
        return *this;
    }

    // Every edit from now on sets *flag (null: none is set).
    void markEditsIn(bool* flag) { edited_ = flag; }

    // ---- reading ----
    const Items& items() const { return v_; }
    operator const Items&() const { return v_; }  // NOLINT: read wherever a vector is read
    size_type size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    const Ref<T>& operator[](size_type i) const { return v_[i]; }
    const Ref<T>& front() const { return v_.front(); }
    const Ref<T>& back() const { return v_.back(); }
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    const_iterator cbegin() const { return v_.cbegin(); }
    const_iterator cend() const { return v_.cend(); }

    // ---- editing: each call counts as an edit ----
    Items& mut() {
        edited();
        return v_;
    }
    Ref<T>& operator[](size_type i) { return mut()[i]; }
    Ref<T>& front() { return mut().front(); }
    Ref<T>& back() { return mut().back(); }
    iterator begin() { return mut().begin(); }
    iterator end() { return mut().end(); }
    void push_back(const Ref<T>& r) { mut().push_back(r); }
    template <class... A>
    Ref<T>& emplace_back(A&&... a) {
        return mut().emplace_back(std::forward<A>(a)...);
    }
    iterator insert(const_iterator at, const Ref<T>& r) { return mut().insert(at, r); }
    iterator erase(const_iterator at) { return mut().erase(at); }
    iterator erase(const_iterator from, const_iterator to) { return mut().erase(from, to); }
    void pop_back() { mut().pop_back(); }
    void clear() { mut().clear(); }
    void resize(size_type n) { mut().resize(n); }
    void reserve(size_type n) { v_.reserve(n); }  // no element changes

    friend bool operator==(const RefList& a, const RefList& b) { return a.v_ == b.v_; }

private:
    void edited() {
        if (edited_) *edited_ = true;
    }
    Items v_;
    bool* edited_ = nullptr;
};

namespace detail {
template <class T>
struct IsWrapper<RefList<T>> : std::true_type {};
}  // namespace detail

template <class T>
struct ValueTraits<RefList<T>> {
    using Vec = std::vector<Ref<T>>;
    static const TypeInfo* type() { return ValueTraits<Vec>::type(); }
    static Value box(const RefList<T>& x) { return ValueTraits<Vec>::box(x.items()); }
    static bool unbox(const Value& v, RefList<T>& out) {
        Vec tmp;
        if (!ValueTraits<Vec>::unbox(v, tmp)) return false;
        out = std::move(tmp);
        return true;
    }
};

}  // namespace engine
