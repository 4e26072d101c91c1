/*
 * Checks the list blocks by setting their fields, calling Trig and reading the answer back from
 * ans or from the list field. The first test runs four reducers over one table of inputs. The
 * other two separate blocks that change a list in place from blocks that build a new one. An
 * AnyList is a handle, so a second handle kept aside shows which of the two happened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blocks/list_blocks.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"

using namespace Brelum;
using engine::Node;
using engine::Value;

namespace {

class ListBlocks : public ::testing::Test {
protected:
    engine::Engine eng;
    template <class T>
    T* Block() {
        return Node::Create("block")->AddComponent<T>();
    }
    static AnyList Of(std::vector<Value> v) {
        AnyList l;
        l.values() = std::move(v);
        return l;
    }
};

}  // namespace

TEST_F(ListBlocks, ReducerTable) {
    const double nan = std::nan("");
    // A value that is no number adds 0 but still counts for the mean: 1, 2 and x give 3 / 3 = 1.
    // Maximum and minimum start from 0, not from the first value, so -3 and -5 have the maximum 0,
    // and 3 and 5 the minimum 0. An empty list divides 0 by 0, hence the NaN mean, while a missing
    // list answers 0.
    struct Case {
        const char* what;
        AnyList list;
        double sum, max, min, mean;
    } cases[] = {
        {"missing list", AnyList::Null(), 0, 0, 0, 0},
        {"empty list", Of({}), 0, 0, 0, nan},
        {"numbers and a word", Of({Value(1), Value("2"), Value("x")}), 3, 2, 0, 1},
        {"all negative", Of({Value(-3), Value(-5.0)}), -8, 0, -5, -4},
        {"all positive", Of({Value(3.0f), Value("5")}), 8, 5, 0, 4},
        {"empty text, true, nothing", Of({Value(""), Value("true"), Value()}), 1, 1, 0, 1.0 / 3},
        {"loose number texts", Of({Value(" 1,000 "), Value("2.5")}), 1002.5, 1000, 0, 501.25},
    };
    auto* sum = Block<SumList>();
    auto* max = Block<MaxList>();
    auto* min = Block<MinList>();
    auto* mean = Block<MeanList>();
    for (const Case& c : cases) {
        sum->list = max->list = min->list = mean->list = c.list;
        sum->Trig();
        max->Trig();
        min->Trig();
        mean->Trig();
        EXPECT_DOUBLE_EQ(sum->ans, c.sum) << c.what;
        EXPECT_DOUBLE_EQ(max->ans, c.max) << c.what;
        EXPECT_DOUBLE_EQ(min->ans, c.min) << c.what;
        if (std::isnan(c.mean))
            EXPECT_TRUE(std::isnan(mean->ans)) << c.what;
        else
            EXPECT_DOUBLE_EQ(mean->ans, c.mean) << c.what;
    }
    engine::LogCapture log;
    sum->debug = true;
    sum->list = Of({Value("4"), Value("x")});
    sum->Trig();
    EXPECT_TRUE(log.contains("4 = 4"));
    EXPECT_TRUE(log.contains("x = "));
}

TEST_F(ListBlocks, ConcatenateInsertRemoveChangeTheSharedList) {
    auto* cat = Block<Concatenate>();
    auto* ins = Block<Insert>();
    auto* rem = Block<Remove>();
    AnyList shared;
    cat->list = ins->list = rem->list = shared;
    cat->item = Value("a");
    cat->Trig();
    cat->item = Value(2);
    cat->Trig();
    ins->item = Value("first");
    ins->index = 0;
    ins->Trig();
    ins->item = Value("last");
    // An index equal to the size is allowed and appends: the list is first, a, 2 by now, so 3 is
    // its end.
    ins->index = 3;
    ins->Trig();
    EXPECT_EQ(shared.size(), 4u);
    EXPECT_EQ(shared.values()[0], Value("first"));
    EXPECT_EQ(shared.values()[3], Value("last"));
    engine::LogCapture log;
    ins->index = 9;
    ins->Trig();
    EXPECT_EQ(shared.size(), 4u);
    EXPECT_TRUE(log.contains("Insert: the index 9 is outside 0 to 4"));
    rem->item = Value(2);
    rem->Trig();
    rem->item = Value("2");  // equality is the value's own: the text is not the number
    rem->Trig();
    EXPECT_EQ(shared.size(), 3u);
    // Remove takes the block's own item out of the list, the reverse of its Trig.
    cat->item = Value("a");
    cat->Remove();
    EXPECT_EQ(shared.size(), 2u);
    // Init empties the list in place, so the other handle sees it empty too, and it also drops the
    // item.
    cat->Init();
    EXPECT_TRUE(shared.empty());
    EXPECT_TRUE(cat->item.isNull());
    // A missing list: Remove makes one, Concatenate too.
    rem->list = AnyList::Null();
    rem->Trig();
    EXPECT_FALSE(rem->list.isNull());
    cat->list = AnyList::Null();
    cat->debug = true;
    cat->item = Value();
    log.clear();
    cat->Trig();
    EXPECT_EQ(cat->list.size(), 1u);
    EXPECT_TRUE(log.contains("item = null"));
}

TEST_F(ListBlocks, ExcludeAndDistinctMakeNewLists) {
    auto* ex = Block<ExcludeList>();
    AnyList original = Of({Value(1), Value(2), Value(3), Value(2)});
    ex->list = original;
    // One excluded value removes its repeats as well, so both 2s go. The text 3 does not equal the
    // number 3, which stays.
    ex->excludedItems = Of({Value(2), Value("3")});
    ex->Trig();
    EXPECT_EQ(ex->list.values(), (std::vector<Value>{Value(1), Value(3)}));
    EXPECT_EQ(original.size(), 4u);  // the old list is left alone
    ex->excludedItems = AnyList::Null();
    ex->Trig();
    EXPECT_EQ(ex->list.size(), 2u);

    // _AlsoOnList keeps the order and the repeats of its first argument: both 2s stay here, and
    // {1, 2, 3} against {3, 1} below gives 1, 3.
    EXPECT_EQ(ExcludeList::_AlsoOnList(original, Of({Value(2), Value(9)})).values(),
              (std::vector<Value>{Value(2), Value(2)}));
    EXPECT_EQ(ExcludeList::_ExcludeList(std::vector<std::string>{"a", "b", "c"}, std::vector<std::string>{"b"}),
              (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ExcludeList::_AlsoOnList(std::vector<int>{1, 2, 3}, std::vector<int>{3, 1}), (std::vector<int>{1, 3}));

    auto* d = Block<DistinctList>();
    // The first of equal values keeps its place and later ones are dropped. The text 1 is a value
    // of its own, so five values become four.
    d->list = Of({Value(1), Value(2), Value(1), Value(3), Value("1")});
    AnyList before = d->list;
    d->Trig();
    EXPECT_EQ(d->list.values(), (std::vector<Value>{Value(1), Value(2), Value(3), Value("1")}));
    EXPECT_EQ(before.size(), 5u);
    engine::LogCapture log;
    d->debug = true;
    d->list = AnyList::Null();
    d->Trig();
    EXPECT_TRUE(log.contains("Empty List"));
}
