// Engine objects of a line-aligned class get line-aligned memory (the pools
// hand such classes line-aligned slots), and a list of handles tells its
// owner's flag of every edit, never a copy's.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/object.hpp"
#include "platform/ref_list.hpp"

namespace {

struct alignas(64) WideLine : engine::Object {
    char bytes[90] = {};
};
struct alignas(64) OneLine : engine::Object {
    int value = 0;
};
struct alignas(32) HalfLines : engine::Object {
    char bytes[60] = {};
};

template <class T>
bool AlignedTo(const T* p, std::uintptr_t a) {
    return reinterpret_cast<std::uintptr_t>(p) % a == 0;
}

template <class T>
void ExpectAlignedThroughReuse() {
    std::vector<std::unique_ptr<T>> objects;
    for (int i = 0; i < 300; ++i) objects.push_back(std::make_unique<T>());
    for (auto& o : objects) EXPECT_TRUE(AlignedTo(o.get(), alignof(T))) << sizeof(T);
    // Slots given back and handed out again keep the alignment.
    for (size_t i = 0; i < objects.size(); i += 2) objects[i].reset();
    for (size_t i = 0; i < objects.size(); i += 2) objects[i] = std::make_unique<T>();
    for (auto& o : objects) EXPECT_TRUE(AlignedTo(o.get(), alignof(T))) << sizeof(T);
}

}  // namespace

TEST(PoolAlignment, LineAlignedClassesGetLineAlignedObjects) {
    static_assert(sizeof(WideLine) == 128 && sizeof(OneLine) == 64 && sizeof(HalfLines) == 96);
    ExpectAlignedThroughReuse<WideLine>();
    ExpectAlignedThroughReuse<OneLine>();
    ExpectAlignedThroughReuse<HalfLines>();
}

TEST(RefListEdits, EveryEditMarksTheOwnersFlagAndCopiesCarryNoMark) {
    engine::RefList<engine::Object> list;
    bool edited = false;
    list.markEditsIn(&edited);
    OneLine a, b;
    list.push_back(&a);
    EXPECT_TRUE(edited);
    edited = false;
    // Reading through const paths is no edit.
    const auto& read = list;
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].get(), &a);
    for (const auto& r : read) EXPECT_TRUE(r.get());
    EXPECT_FALSE(edited);
    // A copy and a moved-to list belong to nobody: their edits leave the flag alone.
    {
        engine::RefList<engine::Object> copy = list;
        copy.push_back(&b);
        copy[0] = &b;
        engine::RefList<engine::Object> moved = std::move(copy);
        moved.clear();
    }
    EXPECT_FALSE(edited);
    // Assigning into the owned list is an edit of it, whatever the source.
    engine::RefList<engine::Object> other;
    other.push_back(&b);
    list = other;
    EXPECT_TRUE(edited);
    EXPECT_EQ(list[0].getRaw(), &b);
    edited = false;
    other.clear();
    EXPECT_FALSE(edited);
    list.markEditsIn(nullptr);
    list.clear();
    EXPECT_FALSE(edited);
}
