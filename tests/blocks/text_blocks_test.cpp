#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/text_blocks.hpp"
#include "platform/engine.hpp"
#include "platform/language.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

using namespace Brelum;
using engine::Node;

namespace {

class TextBlocks : public ::testing::Test {
protected:
    engine::Engine eng;
    template <class T>
    T* Block() {
        return Node::Create("block")->AddComponent<T>();
    }
    void TearDown() override { engine::Device::setSystemLanguage(engine::SystemLanguage::English); }
};

}  // namespace

TEST_F(TextBlocks, SplitKeepsEmptyPiecesInOneRow) {
    auto* split = Block<Split>();
    struct Case {
        const char *line, *sep;
        std::vector<std::string> words;
    } cases[] = {
        {"a|b||c", "|", {"a", "b", "", "c"}},
        {"a, b, c", ", ", {"a", "b", "c"}},
        {"|", "|", {"", ""}},
        {"abc", "", {"abc"}},  // no separator: the whole line
        {"", "|", {""}},
    };
    for (const Case& c : cases) {
        split->line = c.line;
        split->sep = c.sep;
        split->Trig();
        EXPECT_EQ(split->_words, c.words) << c.line;
        ASSERT_EQ(split->words->size(), 1u);
        EXPECT_EQ((*split->words)[0].fields(), c.words) << c.line;
    }
    RowsRef before = split->words;
    split->Trig();
    EXPECT_NE(split->words, before);  // a new list each run
}

// The mask of a date field, typed one character at a time, then deleted back.
TEST_F(TextBlocks, StringParserMasksTheTextAsItIsTyped) {
    auto* mask = Block<StringParser>();
    mask->format = "**/**/****";
    struct Step {
        const char* typed;
        const char* shown;
    } steps[] = {
        {"1", "1"}, {"12", "12/"}, {"12/0", "12/0"}, {"12/03", "12/03/"}, {"12/03/2", "12/03/2"},
        {"12/03/2024", "12/03/2024"}, {"12/03/20245", "12/03/2024"},  // cut to the format
        {"12/03/", "12/03/"}, {"12/03", "12/03"},                      // deleting adds nothing back
        {"12-03", "12-03"},                                            // not grown: left alone
        {"", ""}, {"12-", "12/"},                                      // grown: fixed characters forced in
    };
    for (const Step& s : steps) {
        mask->input = s.typed;
        mask->Trig();
        EXPECT_EQ(mask->input, s.shown) << "typed " << s.typed;
        EXPECT_EQ(mask->prev_input, s.shown);
    }
    // Without predicative nothing is typed ahead, and fixed characters are still forced.
    mask->predicative = false;
    mask->prev_input = "";
    mask->input = "12";
    mask->Trig();
    EXPECT_EQ(mask->input, "12");
    mask->input = "12x";
    mask->Trig();
    EXPECT_EQ(mask->input, "12/");
    // Characters, not bytes; another free-position mark.
    mask->predicative = true;
    mask->format = "€##";
    mask->r_char = u'#';
    mask->prev_input = "";
    mask->input = "x";
    mask->Trig();
    EXPECT_EQ(mask->input, "€");
    // An empty format empties every non-empty text.
    mask->format = "";
    mask->input = "abc";
    mask->Trig();
    EXPECT_EQ(mask->input, "");
}

TEST_F(TextBlocks, MatchRegExTable) {
    auto* m = Block<MatchRegEx>();
    struct Case {
        const char *input, *regex;
        bool output;
    } cases[] = {
        {"abc123", "[0-9]+", true},
        {"abc", "[A-Z]", false},  // letters match case-sensitively
        {"the the cat", "\\b(?<word>\\w+)\\s+(\\k<word>)\\b", true},
        {"the cat", "\\b(?<word>\\w+)\\s+(\\k<word>)\\b", false},
        {"é", "^.$", true},  // one character, not two bytes
        {"", "^$", true},
    };
    for (const Case& c : cases) {
        m->input = c.input;
        m->regex = c.regex;
        m->Trig();
        EXPECT_EQ(m->output, c.output) << c.input << " ~ " << c.regex;
    }
    engine::LogCapture log;
    m->debug = true;
    m->input = "x";
    m->regex = "x";
    m->Trig();
    EXPECT_TRUE(log.contains("input x match regex x -> True"));
    m->debug = false;
    log.clear();
    m->regex = "(unclosed";
    m->Trig();
    EXPECT_FALSE(m->output);
    EXPECT_TRUE(log.contains("Invalid regular expression (unclosed"));
}

// A pattern from the scene that backtracks without end fails with an error
// instead of holding the frame.
TEST_F(TextBlocks, APathologicalPatternStopsAtTheMatchLimit) {
    auto* m = Block<MatchRegEx>();
    m->input = std::string(40, 'a') + "b";
    m->regex = "^(a+)+$";
    m->output = true;
    engine::LogCapture log;
    m->Trig();
    EXPECT_FALSE(m->output);
    EXPECT_TRUE(log.contains("gave up: it reached its match limit")) << log.text();
    // The limit is the block's own, well below the library's default: this
    // search would succeed after some two million backtracking steps.
    log.clear();
    m->input = std::string(20, 'a') + "b";
    m->regex = "^(?:(a+)+x|.*)$";
    m->Trig();
    EXPECT_FALSE(m->output);
    EXPECT_TRUE(log.contains("gave up: it reached its match limit")) << log.text();
}

TEST_F(TextBlocks, CheckMailComparesTheDomainByCulture) {
    auto* mail = Block<CheckMail>();
    struct Case {
        const char *address, *domain;
        bool ans;
    } cases[] = {
        {"john@example.org", "example.org", true},
        {"john@sub.example.org", "example.org", false},
        {"john@EXAMPLE.ORG", "example.org", false},  // case counts
        {"not an address", "", true},               // no domain: always true
        {"jo@e\xCC\x81t\xC3\xA9.fr", "\xC3\xA9t\xC3\xA9.fr", true},  // e + combining accent equals é
    };
    for (const Case& c : cases) {
        mail->address = c.address;
        mail->domain = c.domain;
        mail->Trig();
        EXPECT_EQ(mail->ans, c.ans) << c.address << " / " << c.domain;
    }
}

TEST_F(TextBlocks, ToStringAndFormatListUseTheCurrentCulture) {
    auto* ts = Block<ToString>();
    ts->value = 3.14159f;
    ts->Trig();
    EXPECT_EQ(ts->svalue, "3.14");
    engine::Device::setSystemLanguage(engine::SystemLanguage::French);
    ts->Trig();
    EXPECT_EQ(ts->svalue, "3,14");
    ts->format = "{0:N1} m";
    ts->value = 1234.5f;
    ts->Trig();
    EXPECT_EQ(ts->svalue, "1\u202f234,5 m");
    engine::Device::setSystemLanguage(engine::SystemLanguage::English);
    ts->Trig();
    EXPECT_EQ(ts->svalue, "1,234.5 m");
    // A bad format is reported and the text stays.
    engine::LogCapture log;
    ts->format = "{0:F";
    ts->Trig();
    EXPECT_EQ(ts->svalue, "1,234.5 m");
    EXPECT_TRUE(log.contains("ToString cannot apply the format {0:F"));
    // The block also runs when it is enabled.
    auto* later = Node::Create("later")->AddComponent<ToString>();
    later->setEnabled(false);
    later->value = 2.5f;
    later->setEnabled(true);
    EXPECT_EQ(later->svalue, "2.50");

    auto* fl = Block<FormatList>();
    struct Case {
        const char *format, *firstSep, *sep;
        const char* ans;
    } cases[] = {
        {"{0}", "", " ,", "a ,b ,c"},
        {"'{0}'", "[", ", ", "['a', 'b', 'c'"},
        {"", "", "{0}", "bc"},  // separators are part of the format
        {"{0,3}", "", "", "  a  b  c"},
    };
    fl->list = engine::List<std::string>{"a", "b", "c"};
    for (const Case& c : cases) {
        fl->format = c.format;
        fl->firstSep = c.firstSep;
        fl->Sep = c.sep;
        fl->Trig();
        EXPECT_EQ(fl->ans, c.ans) << c.format;
    }
    fl->list = engine::List<std::string>::Null();
    fl->Trig();
    EXPECT_EQ(fl->ans, "  a  b  c");  // no list: unchanged
    fl->list = engine::List<std::string>{"a"};
    fl->format = "{1}";
    log.clear();
    fl->Trig();
    EXPECT_EQ(fl->ans, "  a  b  c");
    EXPECT_TRUE(log.contains("FormatList cannot apply the format {1}"));
}

TEST_F(TextBlocks, ColorObjectReadsHexadecimalColours) {
    auto* c = Block<ColorObject>();
    c->value = "#FF000080";
    c->Trig();
    EXPECT_FLOAT_EQ(c->color.r, 1.0f);
    EXPECT_FLOAT_EQ(c->color.g, 0.0f);
    EXPECT_NEAR(c->color.a, 128.0f / 255.0f, 1e-6);
    c->value = "nonsense";
    c->Trig();
    EXPECT_FLOAT_EQ(c->color.g, 1.0f);  // white
}

TEST_F(TextBlocks, RegexpCarriesItsSettingsAndDoesNothing) {
    auto* r = Block<Regexp>();
    EXPECT_EQ(r->pattern, "\\b(?<word>\\w+)\\s+(\\k<word>)\\b");
    r->text = "the the";
    r->ans = true;
    r->Trig();
    EXPECT_TRUE(r->ans);
}
