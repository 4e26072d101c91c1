// Engine objects of a line-aligned class get line-aligned memory (the pools
// hand such classes line-aligned slots), a class whose objects are all gone
// hands out its memory again in address order, and a list of handles tells its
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
// A size no other test's objects share, so the class is empty between its uses.
struct Roomy : engine::Object {
    char bytes[3000] = {};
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

// A scene torn down and built again gets its objects in the order of the first
// build, not in the scattered order the teardown freed them: the next build's
// walk then reads memory in address order again.
TEST(PoolAlignment, AClassEmptiedHandsOutItsMemoryAgainInAddressOrder) {
    constexpr int kCount = 60;  // three chunks of this size
    std::vector<std::unique_ptr<Roomy>> objects;
    for (int i = 0; i < kCount; ++i) objects.push_back(std::make_unique<Roomy>());
    if (engine::Object::poolStats().chunks == 0) GTEST_SKIP() << "objects come from the global heap in this build";
    std::vector<const void*> first;
    for (auto& o : objects) first.push_back(o.get());
    const std::size_t chunks = engine::Object::poolStats().chunks;
    // Freed out of order: odd places first, then the even ones backwards.
    for (int i = 1; i < kCount; i += 2) objects[i].reset();
    for (int i = kCount - 2; i >= 0; i -= 2) objects[i].reset();
    for (int i = 0; i < kCount; ++i) objects[i] = std::make_unique<Roomy>();
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(objects[i].get(), first[i]) << "object " << i;
    EXPECT_EQ(engine::Object::poolStats().chunks, chunks);  // nothing new taken
    // While one lives, freed slots are reused first, as before.
    const void* freed = objects[5].get();
    objects[5].reset();
    EXPECT_EQ(std::make_unique<Roomy>().get(), freed);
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
