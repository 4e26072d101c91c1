// A list of weak handles whose every edit is seen.
//
// RefList<T> offers the usual interface of a std::vector of handles. Reading
// it through a const path changes nothing; every non-const access
// (assignment, push, erase, clear, a non-const element or iterator) counts as
// an edit. Its owner, which keeps what it found in the list (such as the live
// objects of a trigger's block list), learns of edits without reading the
// list's storage: every edit sets the list's own edit mark (`edited()`, which
// the owner clears with `clearEdits()` once it has looked), and the flag (or
// the bit of a byte of flags) the owner may hand it with markEditsIn. While
// the mark is clear, the owner may trust what it kept. A copy or a move of a
// list does not carry the flag: it belongs to the list it was given to; a new
// list starts marked.
//
// The handles live out of line in storage made at the first edit, so an owner
// that holds several short or empty lists stays small; the list itself holds
// the storage's address with the mark, and where its owner's flag is. An
// owner whose hot fields are elsewhere never needs to read the list object
// while it is not edited.
//
// A reference or iterator obtained through a non-const access serves for the
// edit it was taken for; keeping it and writing through it after a later run
// of the list's owner is not seen.
//
// The registry sees it as an array of T, exactly like std::vector<Ref<T>>.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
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
    RefList(std::initializer_list<Ref<T>> l) { storage().v = l; }
    RefList(Items v) { storage().v = std::move(v); }  // NOLINT: a list is made from its items
    RefList(const RefList& o) {
        if (!o.items().empty()) storage().v = o.items();
    }
    // Takes o's storage; o is left empty. A list handed a flag keeps it (and
    // its owner sees the edit); the moved-to list belongs to nobody.
    RefList(RefList&& o) noexcept : word_(o.word_ | kMark) {
        o.word_ = kMark;
        o.tellOwner();
    }
    ~RefList() { delete block(); }
    RefList& operator=(const RefList& o) {
        if (this != &o) mut() = o.items();
        return *this;
    }
    RefList& operator=(RefList&& o) {
        if (this == &o) return *this;
        if (o.block())
            mut() = std::move(o.mut());
        else
            mut().clear();
        return *this;
    }
    RefList& operator=(Items v) {
        mut() = std::move(v);
        return *this;
    }
    RefList& operator=(std::initializer_list<Ref<T>> l) {
        mut() = l;
        return *this;
    }

    // Every edit from now on sets *flag (null: none is set).
    void markEditsIn(bool* flag) { markEditsIn(reinterpret_cast<std::uint8_t*>(flag), 1); }
    // Every edit from now on sets `bit` in *flags (null: none is set).
    void markEditsIn(std::uint8_t* flags, std::uint8_t bit) {
        owner_ = flags;
        ownerBit_ = bit;
    }
    // Whether the list was edited since the last clearEdits() (a new list is).
    bool edited() const { return (word_ & kMark) != 0; }
    void clearEdits() { word_ &= ~kMark; }

    // ---- reading ----
    const Items& items() const {
        const Block* b = block();
        return b ? b->v : none();
    }
    operator const Items&() const { return items(); }  // NOLINT: read wherever a vector is read
    size_type size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const Ref<T>& operator[](size_type i) const { return items()[i]; }
    const Ref<T>& front() const { return items().front(); }
    const Ref<T>& back() const { return items().back(); }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }
    const_iterator cbegin() const { return items().cbegin(); }
    const_iterator cend() const { return items().cend(); }

    // ---- editing: each call counts as an edit ----
    Items& mut() {
        Block& b = storage();
        word_ |= kMark;
        tellOwner();
        return b.v;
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
    void reserve(size_type n) { storage().v.reserve(n); }  // no element changes

    friend bool operator==(const RefList& a, const RefList& b) { return a.items() == b.items(); }

private:
    struct Block {
        Items v;
    };
    static constexpr std::uintptr_t kMark = 1;  // the edit mark, in the word's low bit
    static const Items& none() {
        static const Items kNone;
        return kNone;
    }
    Block* block() const { return reinterpret_cast<Block*>(word_ & ~kMark); }
    Block& storage() {
        if (Block* b = block()) return *b;
        auto* b = new Block();
        word_ = reinterpret_cast<std::uintptr_t>(b) | (word_ & kMark);
        return *b;
    }
    void tellOwner() {
        if (owner_) *owner_ |= ownerBit_;
    }
    std::uintptr_t word_ = kMark;  // the storage's address (none until the first edit) and the mark
    std::uint8_t* owner_ = nullptr;  // the owner's flags, of which every edit sets ownerBit_
    std::uint8_t ownerBit_ = 0;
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
