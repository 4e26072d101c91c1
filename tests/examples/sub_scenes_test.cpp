#include <gtest/gtest.h>

#include <string>

#include "tests/player_fixture.hpp"

// A click computes 40 + 2 in the first scene; a binder carries the sum to a
// lazy loader, which loads the sub-scene sub_scenes_1 beside it, merges it,
// writes the sum into the remote cell's PLUS and runs that cell's trigger.
using SubScenesPlayer = Player;

TEST_F(SubScenesPlayer, AClickCarriesTheSumIntoALevelLoadedOnTheWay) {
    std::string text;
    ASSERT_EQ(playExample("sub_scenes_0", 20, &text), 0);
    const size_t sum = text.find("40 + 2 = 42");
    const size_t loading = text.find("Loading sub_scenes_1");
    const size_t remote = text.find(" -> Far (Brelum.PLUS), gene :x");
    const size_t delivered = text.find("42 + 1 = 43");
    ASSERT_NE(sum, std::string::npos) << text;
    ASSERT_NE(loading, std::string::npos) << text;
    ASSERT_NE(remote, std::string::npos) << text;
    ASSERT_NE(delivered, std::string::npos) << text;
    EXPECT_LT(sum, loading);
    EXPECT_LT(remote, delivered);
    EXPECT_EQ(text.find("Loading sub_scenes_1", loading + 1), std::string::npos) << "loaded once";
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
}
