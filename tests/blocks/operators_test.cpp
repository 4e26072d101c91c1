/*
 * Checks the operator blocks: inputs are set, Trig runs, and the output or ans field is compared.
 * PLUS gets the closest look, because it works on texts, depends on what earlier runs read and
 * lays out its sums in its own number format. That format is compared with the C library, and the
 * inputs are changed one at a time. Other tests cover rounding, comparison, missing inputs, form
 * fields and random draws, mostly in small tables. A block is often reused from row to row, so
 * what one case leaves behind is part of what the next one tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <limits>
#include <set>

#include "blocks/operators.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"

using namespace Brelum;
using engine::Node;
using engine::Value;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The test framework builds a new fixture object for each test, so each has an engine of its own.
// Block puts one component on a fresh node, which keeps blocks of one test apart.
class Operators : public ::testing::Test {
protected:
    engine::Engine eng;
    template <class T>
    T* Block() {
        return Node::Create("block")->AddComponent<T>();
    }
};

}  // namespace

TEST_F(Operators, PlusAddsNumbersOrJoinsTexts) {
    // With numeric set, an empty text counts as 0, true as 1, and outer spaces and commas are
    // dropped: " 1,000 " and -0.5 give 999.5. Sums show at most 15 significant digits, which turns
    // 0.30000000000000004 into 0.3. Without numeric the texts are joined with sep, where a
    // backslash followed by n becomes a line break, and an empty second text still gets the
    // separator.
    struct Case {
        const char* x;
        const char* y;
        bool numeric;
        const char* sep;
        const char* out;
    } cases[] = {
        {"1.5", "2", true, "", "3.5"},
        {"0.1", "0.2", true, "", "0.3"},
        {"", "4", true, "", "4"},
        {"true", "1", true, "", "2"},
        {" 1,000 ", "-0.5", true, "", "999.5"},
        {"1e15", "1", true, "", "1E+15"},
        {"0.00001", "0", true, "", "1E-05"},
        {"1", "-1", true, "", "0"},
        {"a", "b", false, "\\n", "a\nb"},
        {"a", "b", false, "", "ab"},
        {"a", "", false, "-", "a-"},
        {"2", "3", false, " + ", "2 + 3"},
    };
    auto* plus = Block<PLUS>();
    for (const Case& c : cases) {
        plus->x = c.x;
        plus->y = c.y;
        plus->numeric = c.numeric;
        plus->sep = c.sep;
        plus->Trig();
        EXPECT_EQ(plus->output, c.out) << c.x << " " << c.y;
    }
    // A text that is no number leaves the last output in place.
    plus->numeric = true;
    plus->x = "3";
    plus->y = "4";
    plus->Trig();
    plus->y = "abc";
    plus->Trig();
    EXPECT_EQ(plus->output, "7");
    // An output written from outside is recomputed by the next run.
    plus->y = "4";
    plus->Trig();
    plus->output = "stale";
    plus->Trig();
    EXPECT_EQ(plus->output, "7");
    // Also when the text written there is as long as the sum's, or differs only in its last place.
    for (const char* stale : {"8", "x"}) {
        plus->output = stale;
        plus->Trig();
        EXPECT_EQ(plus->output, "7") << stale;
    }
    plus->x = "12345678.25";
    plus->Trig();
    // Stops the test if the sum is off, since the stale text below is this sum with its last digit
    // changed.
    ASSERT_EQ(plus->output, "12345682.25");
    plus->output = "12345682.26";
    plus->Trig();
    EXPECT_EQ(plus->output, "12345682.25");

    EXPECT_EQ(PLUS::Plus(0.1, 0.2), "0.3");
    // A match anywhere is enough: the digits in abc123 satisfy the pattern. A pattern that does
    // not compile answers false and does not throw.
    EXPECT_TRUE(PLUS::isPattern("abc123", "[0-9]+"));
    EXPECT_FALSE(PLUS::isPattern("abc", "[A-Z]"));
    EXPECT_FALSE(PLUS::isPattern("abc", "(unclosed"));
    EXPECT_TRUE(PLUS::isMailAddress("JOHN@EXAMPLE.ORG"));
    EXPECT_FALSE(PLUS::isMailAddress("john@example.org"));  // letters are matched case-sensitively
}

TEST_F(Operators, SumTextsAgreeWithTheGeneralLayoutOnEitherSideOfTheWholeNumbers) {
    // From 1E-04 to below 1E+15 the general form with 15 significant digits is the
    // C library's "%.15g"; whole numbers take a shorter way there and must not differ.
    auto reference = [](double v) {
        // Fifteen digits with sign, point and exponent take far fewer than 64 characters, so
        // nothing is cut off.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return std::string(buf);
    };
    // The values sit around the edges: 999999999999999 is the largest whole number with 15 digits,
    // 999999999999999.4 loses its fraction at 15 digits, and 0.0001 is the smallest power of ten
    // that "%g" writes without an exponent.
    const double values[] = {1, -1, 2, 7, 10, 999, 1000, 123456, -123456, 4294967296.0, 999999999999999.0,
                             -999999999999999.0, 999999999999998.0, 100000000000000.0, 0.5, -0.5, 1.25,
                             999999999999999.4, 99999999999999.95, 123456789012345.6, 0.1 + 0.2,
                             12345.000000000002, 0.0001, 0.00010000000000000001, 2.5e-4, 1e14 + 0.5};
    for (double v : values) EXPECT_EQ(PLUS::FormatGeneral15(v), reference(v)) << v;
    // The fixed seed repeats the same draws from run to run, so a failing value can be found
    // again.
    std::mt19937_64 gen(28);
    std::uniform_int_distribution<std::int64_t> whole(-999999999999999, 999999999999999);
    std::uniform_real_distribution<double> frac(-1e6, 1e6);
    for (int i = 0; i < 5000; ++i) {
        // The divisor runs from 1 to 2 to the power 39, which mixes whole numbers with fractions
        // of many sizes. One draw in 40 is divided by 1 and stays whole. Results below 1e-4 are
        // skipped, because there "%g" changes to an exponent with a small e, while the block
        // writes a capital E.
        const double w = static_cast<double>(whole(gen)) / static_cast<double>(std::int64_t{1} << (i % 40));
        if (std::abs(w) >= 1e-4) ASSERT_EQ(PLUS::FormatGeneral15(w), reference(w)) << w;
        const double f = frac(gen);
        if (std::abs(f) >= 1e-4) ASSERT_EQ(PLUS::FormatGeneral15(f), reference(f)) << f;
    }
    // At and past 1E+15 the layout is scientific, whole or not.
    EXPECT_EQ(PLUS::FormatGeneral15(1e15), "1E+15");
    EXPECT_EQ(PLUS::FormatGeneral15(-1e15), "-1E+15");
    // This literal lies between two doubles and is stored as 9007199254740992. The last digit
    // falls away at 15 significant digits in either case.
    EXPECT_EQ(PLUS::FormatGeneral15(9007199254740993.0), "9.00719925474099E+15");
    // The sign of a negative zero is dropped, where "%g" would print -0.
    EXPECT_EQ(PLUS::FormatGeneral15(-0.0), "0");
}

TEST_F(Operators, PlusRereadsOnlyTheInputsThatChanged) {
    // A run that keeps one input's text and changes the other's adds the kept number
    // to the new one; an input that stops being a number stops the sum until it is one again.
    auto* plus = Block<PLUS>();
    // The fifth step matters most: x changes to 11 while y is still abc, so the output stays 7.5.
    // When y becomes 1 the sum must be 12, not 11, which shows that the new x was not lost in the
    // run that gave no sum. Later " 1,0" reads as 10, so 11 makes 21 and true makes 11.
    struct Step {
        const char* x;
        const char* y;
        const char* out;
    } steps[] = {
        {"1", "2", "3"},       {"10", "2", "12"},    {"10", "-2.5", "7.5"}, {"10", "abc", "7.5"},
        {"11", "abc", "7.5"},  {"11", "1", "12"},    {"11", " 1,0", "21"},  {"true", " 1,0", "11"},
        {"0.1", "0.2", "0.3"}, {"0.1", "", "0.1"},   {"x", "", "0.1"},      {"2", "", "2"},
    };
    for (const Step& s : steps) {
        plus->x = s.x;
        plus->y = s.y;
        plus->Trig();
        EXPECT_EQ(plus->output, s.out) << s.x << " + " << s.y;
    }
}

TEST_F(Operators, ArithmeticTable) {
    auto* subs = Block<SUBS>();
    // In doubles 0.3 - 0.1 is 0.19999999999999998. The exact comparison with 0.2 holds only
    // because the block rounds its result. Infinity has to pass through that rounding unchanged.
    subs->x = 0.3;
    subs->y = 0.1;
    subs->Trig();
    EXPECT_EQ(subs->output, 0.2);
    subs->x = std::numeric_limits<double>::infinity();
    subs->Trig();
    EXPECT_TRUE(std::isinf(subs->output));

    // With iso set, the result keeps as many decimals as the input that has more of them, and is
    // rounded down. 1.5 * 1.25 = 1.875 keeps two and gives 1.87, and -1.875 gives -1.88, away from
    // zero. 7 / 2 keeps none and gives 3. Without iso the full 1.875 stays.
    struct Case {
        float x, y;
        bool iso;
        float mult, div;
    } cases[] = {
        {1.5f, 1.25f, true, 1.87f, 1.2f},
        {-1.5f, 1.25f, true, -1.88f, -1.21f},  // -1.2 is a hair below -1.2 in single precision: rounded down
        {7, 2, true, 14, 3},
        {1, 0, true, 0, kInf},
        {1, 3, true, 3, 0},
        {1.5f, 1.25f, false, 1.875f, 1.2f},
        // Many decimals and a large result: 10^precision times the result is no
        // float, so the result is kept unrounded.
        {1e-30f, 1e32f, true, 1e-30f * 1e32f, 1e-30f / 1e32f},
        {1e32f, 1e-30f, true, 1e32f * 1e-30f, 1e32f / 1e-30f},
    };
    auto* mult = Block<MULT>();
    auto* div = Block<DIV>();
    for (const Case& c : cases) {
        mult->x = div->x = c.x;
        mult->y = div->y = c.y;
        mult->isoPrecision = div->isoPrecision = c.iso;
        mult->Trig();
        div->Trig();
        EXPECT_FLOAT_EQ(mult->output, c.mult) << c.x << " * " << c.y;
        if (std::isinf(c.div))
            EXPECT_TRUE(std::isinf(div->output));
        else
            EXPECT_FLOAT_EQ(div->output, c.div) << c.x << " / " << c.y;
    }
    // Members that are not finite have no decimals to count: the run ends.
    for (float f : {kInf, -kInf, kNaN}) {
        // Counting decimals has to end for infinity and NaN as well, and 0 is the answer for them.
        EXPECT_EQ(MULT::GetNbDecimalDigit(f), 0);
        mult->x = f;
        mult->y = 1.5f;
        mult->isoPrecision = true;
        mult->Trig();
        EXPECT_FALSE(std::isfinite(mult->output));
        div->x = 1.5f;
        div->y = f;
        div->isoPrecision = true;
        // No result is compared here: the point is that the run returns with a divisor that is not
        // finite.
        div->Trig();
    }
    // The stored value of 0.1f has many more binary decimals, yet it counts as one, as a person
    // would write it.
    EXPECT_EQ(MULT::GetNbDecimalDigit(0.1f), 1);
    EXPECT_EQ(MULT::GetNbDecimalDigit(1.25f), 2);
    EXPECT_EQ(MULT::GetNbDecimalDigit(3), 0);
    // The last flag chooses the direction: true rounds 1.234 up to 1.24.
    EXPECT_FLOAT_EQ(MULT::SetNbDecimalDigit(1.234f, 2, true), 1.24f);
    // With both flags false the smaller count of decimals is used, the single one of 0.5, and the
    // value is rounded down: 0.678 gives 0.6. Two decimals would give 0.67.
    EXPECT_FLOAT_EQ(MULT::SetPrecision(0.5f, 1.25f, 0.678f, false, false), 0.6f);
    EXPECT_FLOAT_EQ(MULT::SetNbDecimalDigit(100, 38, false), 100);  // 1e38 x 100 is no float
    mult->x = 1e-30f;
    mult->y = 1e32f;
    mult->isoPrecision = true;
    mult->Trig();
    // Neither power of ten is exact in single precision, so the product may miss 100 slightly, and
    // a small tolerance is allowed.
    EXPECT_NEAR(mult->output, 100, 1e-3f);
    div->x = 1e-30f;
    div->y = 1e-32f;
    div->isoPrecision = true;
    div->Trig();
    EXPECT_NEAR(div->output, 100, 1e-3f);

    auto* mod = Block<Modulo>();
    // The result takes the sign of the divisor, unlike std::fmod: -7 is 3 times -3 plus 2, and 7
    // is -3 times -3 minus 2.
    struct M {
        double x, y, out;
    } mods[] = {{-7, 3, 2}, {7, -3, -2}, {6, 3, 0}, {7.5, 2, 1.5}};
    for (const M& m : mods) {
        mod->x = m.x;
        mod->y = m.y;
        mod->Trig();
        EXPECT_DOUBLE_EQ(mod->output, m.out);
    }
    // A zero divisor gives NaN and does not throw.
    mod->y = 0;
    mod->Trig();
    EXPECT_TRUE(std::isnan(mod->output));

    auto* mn = Block<MIN>();
    auto* mx = Block<MAX>();
    mn->x = mx->x = 2;
    mn->y = mx->y = kNaN;
    mn->Trig();
    mx->Trig();
    EXPECT_TRUE(std::isnan(mn->output));  // x < NaN is false: y
    EXPECT_TRUE(std::isnan(mx->output));
    mn->y = mx->y = 5;
    mn->Trig();
    mx->Trig();
    EXPECT_EQ(mn->output, 2);
    EXPECT_EQ(mx->output, 5);

    // Halves go to the even neighbour: 2.5 to 2 and 3.5 to 4. The last value is the largest float
    // below 0.5. Adding 0.5 to it in single precision gives exactly 1, so rounding by adding a
    // half and cutting off would answer 1 instead of 0.
    struct R {
        float in, out;
    } rounds[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {2.6f, 3}, {-2.6f, -3}, {0.49999997f, 0}};
    auto* round = Block<ROUND>();
    for (const R& r : rounds) {
        round->input = r.in;
        round->Trig();
        EXPECT_EQ(round->output, r.out) << r.in;
    }

    auto* sn = Block<SIN>();
    auto* cs = Block<COS>();
    // The inputs are degrees: 30 gives 0.5. The cosine of 90 degrees is compared with a tolerance,
    // since the angle in radians is not exact.
    sn->input = 30;
    cs->input = 90;
    sn->Trig();
    cs->Trig();
    EXPECT_NEAR(sn->output, 0.5f, 1e-6f);
    EXPECT_NEAR(cs->output, 0, 1e-6f);

    auto* circle = Block<CircularEquation>();
    circle->a = 1;
    circle->b = 2;
    circle->r = 5;
    // Traced with these numbers: 2 + sqrt(25 - 9) = 6, the upper of the two solutions. At 10 the
    // root is taken of 25 - 81, which is negative, so the answer is NaN.
    circle->x = 4;
    circle->Trig();
    EXPECT_FLOAT_EQ(circle->y, 6);
    circle->x = 10;
    circle->Trig();
    EXPECT_TRUE(std::isnan(circle->y));
}

TEST_F(Operators, ComparisonTable) {
    // Two texts that both read as numbers are compared as numbers: 10 is above 9, although as text
    // it would sort before it. The orEqual flag only changes the answer for ties.
    struct Case {
        const char* x;
        const char* y;
        bool orEqual, out;
    } cases[] = {
        {"10", "9", false, true},    // numbers
        {"b", "a", false, true},     // texts, by culture
        {"a", "a", false, false},
        {"a", "a", true, true},
        {"2", "2", true, true},
        {"2", "2", false, false},
        {"", "-1", false, true},     // an empty text counts as 0
    };
    auto* sup = Block<SUP>();
    for (const Case& c : cases) {
        sup->x = c.x;
        sup->y = c.y;
        sup->orEqual = c.orEqual;
        sup->Trig();
        EXPECT_EQ(sup->output, c.out) << c.x << " " << c.y;
    }
    auto* soe = Block<SUPOREQ>();
    soe->x = soe->y = 3;
    soe->Trig();
    EXPECT_TRUE(soe->output);

    auto* between = Block<BETWEEN>();
    between->x = 1;
    between->y = 2;
    // The lower bound belongs to the range and the upper one does not: 1 is inside, 2 is outside.
    for (auto [z, out] : {std::pair{1.0f, true}, {1.5f, true}, {2.0f, false}, {0.5f, false}}) {
        between->z = z;
        between->Trig();
        EXPECT_EQ(between->output, out) << z;
    }

    auto* eq = Block<EQUAL>();
    eq->Trig();
    EXPECT_TRUE(eq->output);  // two missing inputs
    // One missing input against a text is not equal, while two missing ones were.
    eq->x = Value(std::string("2"));
    eq->Trig();
    EXPECT_FALSE(eq->output);
    eq->y = Value(2);
    eq->Trig();
    EXPECT_TRUE(eq->output);  // same text forms
    EXPECT_EQ(eq->_x, "2");

    // DIFF is not simply EQUAL turned round: with x missing it answers false whatever EQUAL would
    // say.
    auto* diff = Block<DIFF>();
    diff->Trig();
    EXPECT_FALSE(diff->output);  // a missing x
    diff->x = Value(1);
    diff->y = Value(2);
    diff->Trig();
    EXPECT_TRUE(diff->output);
    diff->y = Value(1);
    diff->Trig();
    EXPECT_FALSE(diff->output);
}

TEST_F(Operators, EqualRestoresAnInputThatWentMissing) {
    Node* n = Node::Create("n");
    // Kept inactive so that both inputs are set before the component wakes. The activation below
    // then computes the output without a call to Trig.
    n->SetActive(false);
    auto* eq = n->AddComponent<EQUAL>();
    eq->x = Value(std::string("abc"));
    eq->y = Value(std::string("abc"));
    n->SetActive(true);
    EXPECT_TRUE(eq->output);
    EXPECT_EQ(eq->_x, "abc");
    n->SetActive(false);
    // The text form remembered in _x is the only trace of abc now. The next activation puts it
    // back into x before comparing, so the output stays true.
    eq->x = Value();
    eq->debug = true;
    engine::LogCapture log;
    n->SetActive(true);
    EXPECT_EQ(eq->x.ToString(), "abc");
    EXPECT_TRUE(eq->output);
    EXPECT_TRUE(log.contains("x is null"));
}

TEST_F(Operators, LogicAndConditions) {
    auto* a = Block<AND>();
    auto* o = Block<OR>();
    auto* nt = Block<NOT>();
    for (int i = 0; i < 4; ++i) {
        // The two low bits of i run through the four input pairs: only 3 has both set, and only 0
        // has neither.
        a->x = o->x = (i & 1) != 0;
        a->y = o->y = (i & 2) != 0;
        a->Trig();
        o->Trig();
        EXPECT_EQ(a->output, i == 3);
        EXPECT_EQ(o->output, i != 0);
    }
    nt->input = true;
    nt->Trig();
    EXPECT_FALSE(nt->output);

    auto* isn = Block<isNull>();
    isn->Trig();
    EXPECT_TRUE(isn->ans);
    Node* subject = Node::Create("subject");
    isn->Subject = subject;
    isn->Trig();
    EXPECT_FALSE(isn->ans);
    // The reference still points to the destroyed node, and the engine's handle reads as null from
    // then on. The immediate form is used so that the next Trig already sees it.
    engine::Object::DestroyImmediate(subject);
    isn->Trig();
    EXPECT_TRUE(isn->ans);

    auto* latch = Block<IF>();
    EXPECT_FALSE(latch->isOn());
    latch->on = true;
    EXPECT_TRUE(latch->isOn());

    auto* negation = Block<no>();
    EXPECT_TRUE(negation->isOn());
    negation->state = latch;
    EXPECT_FALSE(negation->isOn());
}

TEST_F(Operators, AndOrOverTheTruthTextsOfAForm) {
    Node* form = Node::Create("form");
    auto* all = form->AddComponent<AndOperator>();
    auto* any = form->AddComponent<OrOperator>();
    // With nothing to look at, "all are true" holds and "one is true" does not, so the two blocks
    // start from opposite answers.
    all->Trig();
    any->Trig();
    EXPECT_TRUE(all->ans);  // no text inputs
    EXPECT_FALSE(any->ans);

    std::vector<engine::InputField*> fields;
    // Spaces around the word and its case are ignored, but only the word itself counts, not the
    // number 1. The collider on the row is what makes its input part of the form.
    for (const char* text : {" TRUE ", "true", "1"}) {
        Node* row = Node::Create("row", form);
        row->AddComponent<engine::BoxCollider>();
        Node* input = Node::Create("input", row);
        auto* field = input->AddComponent<engine::InputField>();
        field->setText(text);
        fields.push_back(field);
    }
    EXPECT_EQ(AndOperator::GetBoolList(form), (std::vector<bool>{true, true, false}));
    all->Trig();
    any->Trig();
    EXPECT_FALSE(all->ans);  // "1" is not a truth word
    EXPECT_TRUE(any->ans);
    fields[2]->setText("True");
    all->Trig();
    EXPECT_TRUE(all->ans);
    // A field without a collider of a direct child is not part of the form.
    Node* loose = Node::Create("loose", form);
    // Had this text been counted, its "false" would turn the answer below to false.
    Node::Create("deeper", loose)->AddComponent<engine::InputField>()->setText("false");
    all->Trig();
    EXPECT_TRUE(all->ans);
    EXPECT_TRUE(AndOperator::_AndOperator(std::vector<bool>{}));
    EXPECT_FALSE(OrOperator::_OrOperator(std::vector<bool>{false, false}));
}

TEST_F(Operators, Generators) {
    auto* rnd = Block<RAND>();
    rnd->x = "5";
    rnd->y = "5";
    // Equal bounds leave no value to draw, and the block then answers 0, not 5.
    rnd->Trig();
    EXPECT_EQ(rnd->output, 0);
    rnd->x = "1";
    rnd->y = "3";
    std::set<int> seen;
    // The upper bound is excluded, so 1 to 3 can give 1 or 2. With 200 draws both are practically
    // certain to turn up.
    for (int i = 0; i < 200; ++i) {
        rnd->Trig();
        seen.insert(rnd->output);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2}));
    // A text that is no number sets the lower bound to 0; it does not keep the earlier 1.
    rnd->x = "abc";
    rnd->Trig();
    EXPECT_EQ(rnd->_x, 0);

    auto* t = Block<Temperature>();
    for (int i = 0; i < 5; ++i) {
        // Frames have to pass between the runs, 350 in all, so that the refresh time checked at
        // the end has moved on from zero.
        eng.Run(70);
        t->Trig();
        EXPECT_EQ(t->T, 20);
    }
    EXPECT_GT(t->lastrefresh, 0);
}

TEST_F(Operators, RegisteredForSceneData) {
    // Lookups use the full name with its namespace, so a renamed or unregistered block makes this
    // list fail.
    for (const char* name : {"Brelum.PLUS", "Brelum.SUBS", "Brelum.MULT", "Brelum.DIV", "Brelum.SUP",
                             "Brelum.SUPOREQ", "Brelum.AND", "Brelum.OR", "Brelum.NOT", "Brelum.EQUAL",
                             "Brelum.MIN", "Brelum.MAX", "Brelum.Modulo", "Brelum.IF", "Brelum.no"})
        EXPECT_NE(engine::Types::Find(name), nullptr) << name;
    Node* n = Node::Create("n");
    auto* c = n->AddComponent(engine::Types::Find("Brelum.PLUS"));
    ASSERT_NE(c, nullptr);
    // Set answers whether the field was found and written, which is checked before the run depends
    // on it.
    EXPECT_TRUE(engine::Types::Set(c, "x", Value(std::string("40"))));
    EXPECT_TRUE(engine::Types::Set(c, "y", Value(std::string("2"))));
    static_cast<PLUS*>(c)->Trig();
    // The numeric field is never set here, so 42 also shows that adding is the default: joining
    // would give 402.
    EXPECT_EQ(engine::Types::Get(c, "output").ToString(), "42");
}
