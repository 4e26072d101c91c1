/*
 * Tests a profiling clock, the text formatting of its report and a component that shows times.
 * Start opens a cycle at checkpoint 0 and each Record moves on to the next one, reusing
 * checkpoints by position. Every checkpoint keeps a call count and a running mean of its interval,
 * from which Table builds the rows. Several tests fill checkpoints by hand, because measured times
 * would vary from run to run.
 */
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/clock.hpp"
#include "runtime/text_format.hpp"

using Brelum::Analytics::Clock;

TEST(AnalyticsClock, CheckpointsAreReusedAcrossCycles) {
    Clock c;
    for (int cycle = 0; cycle < 2; ++cycle) {
        c.Start("a");
        c.Record("b");
        c.Record("c");
    }
    // The second cycle goes back to the first slot instead of appending, so two cycles of three
    // labels leave three checkpoints.
    ASSERT_EQ(c.checkpoints.size(), 3u);
    for (auto& p : c.checkpoints) EXPECT_EQ(p.Ncalls, 2);
    EXPECT_EQ(c.checkpoints[0].label, "a");
    EXPECT_EQ(c.checkpoints[2].label, "c");
    EXPECT_EQ(c.current, 2);
    // Checkpoint 0's mean is half the time between the two starts plus the
    // near-zero first sample, so it cannot exceed that span.
    EXPECT_LE(c.checkpoints[0].dt, c.checkpoints[0].t);
}

TEST(AnalyticsClock, RunningMeanTruncatesTowardsZero) {
    // Update takes the previous time, forms t minus that time, and folds it in as (interval + dt *
    // Ncalls) / (Ncalls + 1). The last case gives -8 / 3, which integer division cuts to -2, where
    // rounding down would give -3.
    Clock::CheckPoint p;
    p.t = 10;
    p.Update(0);  // interval 10
    EXPECT_EQ(p.dt, 10);
    p.t = 13;
    p.Update(10);  // interval 3 -> (3 + 10) / 2 = 6
    EXPECT_EQ(p.dt, 6);
    EXPECT_EQ(p.Ncalls, 2);
    p.t = 0;
    p.Update(20);  // interval -20 -> (-20 + 12) / 3 = -2 (towards zero)
    EXPECT_EQ(p.dt, -2);
}

TEST(AnalyticsClock, ShorterCycleLeavesLaterCheckpointsAndTableListsThem) {
    Clock c;
    c.Start("cycle");
    c.Record("one");
    c.Record("two");
    // The second cycle stops one step early, so "two" keeps its single call from the first cycle
    // and still gets a row.
    c.Start("cycle");
    c.Record("one");
    EXPECT_EQ(c.checkpoints[2].Ncalls, 1);
    EXPECT_EQ(c.checkpoints[1].Ncalls, 2);
    std::string table = c.Table();
    EXPECT_NE(table.find("two"), std::string::npos);
    // Each row begins with a line break, so the number of breaks equals the number of checkpoints.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
}

TEST(AnalyticsClock, TableLayoutAndShares) {
    Clock c;
    c.checkpoints.resize(3);
    // The values are label, t, Ncalls and dt, with dt in nanoseconds. The first row ignores its
    // own dt of 0 and shows the sum of the others, 1 s + 3 s = 4 s, as 100%; "load" then gets 1/4
    // = 25%.
    c.checkpoints[0] = {"cycle", 0, 4, 0};
    c.checkpoints[1] = {"load", 0, 4, 1'000'000'000};  // 1 s
    c.checkpoints[2] = {"draw", 0, 4, 3'000'000'000};  // 3 s
    std::string table = c.Table();
    EXPECT_EQ(table,
              "\n100% 4 calls cycle                                   4"
              "\n 25% 4 calls load                                    1"
              "\n 75% 4 calls draw                                    3");
}

TEST(AnalyticsClock, TableWithNoMeasuredTimeHasNoUndefinedShares) {
    // Every step took no time: the shares would be 0/0.
    Clock c;
    c.checkpoints.resize(2);
    c.checkpoints[0] = {"cycle", 0, 1, 0};
    c.checkpoints[1] = {"step", 0, 1, 0};
    std::string table = c.Table();
    EXPECT_EQ(table.find("nan"), std::string::npos);
    EXPECT_EQ(table.find("NaN"), std::string::npos);
    // The first row prints 100% even though the sum is 0, and the step falls back to 0%.
    EXPECT_NE(table.find("100% 1 calls cycle"), std::string::npos);
    EXPECT_NE(table.find("  0% 1 calls step"), std::string::npos);
}

TEST(AnalyticsClock, PercentRoundsHalfToEven) {
    Clock c;
    c.checkpoints.resize(3);
    c.checkpoints[0] = {"c", 0, 1, 0};
    // The sum is 5 + 195 = 200, so both shares end in exactly one half. Rounding both upwards
    // would give 3% and 98%, which add up to 101%.
    c.checkpoints[1] = {"a", 0, 1, 5};    // 2.5% -> 2%
    c.checkpoints[2] = {"b", 0, 1, 195};  // 97.5% -> 98%
    std::string table = c.Table();
    EXPECT_NE(table.find("\n  2% 1 calls a"), std::string::npos) << table;
    EXPECT_NE(table.find("\n 98% 1 calls b"), std::string::npos) << table;
}

TEST(TextFormat, FloatShortForms) {
    // The cases sit on both sides of the switch to exponent form: 0.0001 stays plain and 0.00001
    // does not, 1234567 stays plain and 1e7 does not. Exponents carry a sign and at least two
    // digits.
    struct Case {
        float f;
        const char* text;
    } cases[] = {{0, "0"},          {1, "1"},           {0.5f, "0.5"},   {-2.25f, "-2.25"},
                 {0.0001f, "0.0001"}, {0.00001f, "1E-05"}, {1e7f, "1E+07"}, {1234567, "1234567"},
                 {1.5e-6f, "1.5E-06"}, {100, "100"}};
    for (auto& c : cases) EXPECT_EQ(Brelum::TextFormat::Float(c.f), c.text) << c.f;
}

TEST(TextFormat, PaddingCountsCharacters) {
    // é takes two bytes in UTF-8 but counts as one character, so two spaces are added; counting
    // bytes would add one.
    EXPECT_EQ(Brelum::TextFormat::PadLeft("é", 3), "  é");
    EXPECT_EQ(Brelum::TextFormat::PadRight("ab", 4), "ab  ");
    // A text longer than the width is returned whole, never cut.
    EXPECT_EQ(Brelum::TextFormat::PadLeft("abcdef", 3), "abcdef");
}

TEST(AnalyticsClock, LogWritesTheTableAsOneEntry) {
    engine::Engine eng;
    engine::LogCapture log;
    Clock c;
    c.Start("cycle");
    c.Record("step");
    c.Log(nullptr);
    EXPECT_TRUE(log.contains("100% 1 calls cycle"));
    EXPECT_TRUE(log.contains("calls step"));
}

#include "platform/text_mesh.hpp"

TEST(Timestamp, RunningTimesAtStartThenRates) {
    engine::Engine eng;
    eng.clock.fixedFrameDelta = 0.05f;  // 20 frames per second
    eng.clock.fixedDeltaTime = 0.02f;   // 50 physics steps per second
    // These frames move the clock before the component exists, so Start has running times to show.
    eng.Run(3);
    engine::Node* n = engine::Node::Create("stamp");
    auto* own = n->AddComponent<engine::TextMesh>();
    auto* t2 = engine::Node::Create("t2", n)->AddComponent<engine::TextMesh>();
    auto* t3 = engine::Node::Create("t3", n)->AddComponent<engine::TextMesh>();
    auto* ts = n->AddComponent<Brelum::timestamp>();
    ts->t2 = t2;
    ts->t3 = t3;
    ts->Start();
    EXPECT_FALSE(own->text.empty());
    EXPECT_EQ(t2->text, Brelum::TextFormat::Float(static_cast<float>(eng.clock.time())));
    EXPECT_EQ(t3->text, Brelum::TextFormat::Float(static_cast<float>(eng.clock.timeSinceLevelLoad())));
    // From the first frame on, the times give way to rates: t2 shows 1 / 0.02 = 50 and t3 shows 1
    // / 0.05 = 20.
    eng.Step();
    EXPECT_EQ(t2->text, "50");
    EXPECT_EQ(t3->text, "20");
}
