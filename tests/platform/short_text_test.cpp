// The in-line comparison and copy of short texts must answer exactly as
// std::string's own equality and assignment, for every length on either side
// of the word sizes they load and with a difference at every place.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/short_text.hpp"

namespace {

// Texts of every length up to past the in-line limit, and the same text with
// one byte changed at each place (a NUL and a high byte among the changes).
std::vector<std::pair<std::string, std::string>> Pairs() {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t n = 0; n <= engine::kShortText + 9; ++n) {
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('a' + i % 26));
        out.emplace_back(a, a);
        for (std::size_t at = 0; at < n; ++at)
            for (char c : {'A', '\0', '\xe9'}) {
                std::string b = a;
                b[at] = c;
                out.emplace_back(a, b);
            }
        out.emplace_back(a, a + "z");  // one longer
        if (n > 0) out.emplace_back(a, a.substr(1));
    }
    return out;
}

TEST(ShortText, CompareAndCopyAgreeWithTheStringsOwnWay) {
    for (const auto& [a, b] : Pairs()) {
        EXPECT_EQ(engine::SameText(a, b), a == b) << a.size() << " '" << a << "' '" << b << "'";
        EXPECT_EQ(engine::SameText(b, a), a == b) << a.size();
        // Into a text of the same length, a different length and an empty one.
        for (std::string to : {std::string(b.size(), '#'), b, std::string(a.size() + 3, '#'), std::string()}) {
            engine::AssignText(to, a);
            EXPECT_EQ(to, a) << a.size() << " into " << b.size();
            EXPECT_EQ(to.size(), a.size());
        }
    }
}

TEST(ShortText, RandomTextsAndACopyOntoItself) {
    std::mt19937 gen(28);
    std::uniform_int_distribution<int> len(0, 40), byte(0, 3);
    for (int i = 0; i < 20000; ++i) {
        std::string a(static_cast<std::size_t>(len(gen)), '\0'), b(a.size() + (i % 3 == 0), '\0');
        for (char& c : a) c = static_cast<char>('0' + byte(gen));
        for (char& c : b) c = static_cast<char>('0' + byte(gen));
        ASSERT_EQ(engine::SameText(a, b), a == b) << a << " " << b;
        std::string to = b;
        engine::AssignText(to, a);
        ASSERT_EQ(to, a);
    }
    std::string self = "twelve bytes";
    engine::AssignText(self, self);
    EXPECT_EQ(self, "twelve bytes");
}

}  // namespace
