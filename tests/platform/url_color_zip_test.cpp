// URL escaping, HTML colour texts and in-memory zip archives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/html_color.hpp"
#include "platform/url_escape.hpp"
#include "platform/zip_archive.hpp"

namespace {

// Each row is checked in both directions, so the expected escape must also decode back to the
// exact input bytes. The rows fix the output form: a blank becomes "+", hexadecimal digits are
// lower case, and a literal "+" has to become "%2b" or it would read back as a blank.
TEST(UrlEscape, EscapesBlanksReservedAndNonPrintableBytes) {
    struct Case {
        std::string text, escaped;
    } cases[] = {
        {"a/b #1", "a%2fb+%231"},
        {"plain-Name_1.x~*()", "plain-Name_1.x~*()"},
        {"\xc3\xa9", "%c3%a9"},                   // é: its UTF-8 bytes
        {std::string("t\x01\x7f", 3), "t%01%7f"},  // below 32 and above 126
        {"@&;:<=>?\"'/\\!#%+$,{}|^[]`", "%40%26%3b%3a%3c%3d%3e%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::Url::Escape(c.text), c.escaped) << c.text;
        EXPECT_EQ(engine::Url::Unescape(c.escaped), c.text) << c.escaped;
    }
    // Upper-case digits read too; a "%" without two hexadecimal digits stays.
    EXPECT_EQ(engine::Url::Unescape("%2F%c3%A9"), "/\xc3\xa9");
    EXPECT_EQ(engine::Url::Unescape("100%"), "100%");
    EXPECT_EQ(engine::Url::Unescape("%g1%2"), "%g1%2");
}

TEST(HtmlColor, WritesEightUpperCaseDigitsRoundedAndLimited) {
    // Channels are scaled by 255 and rounded: 0.5 gives 127.5, which is written as 128, or 80.
    EXPECT_EQ(engine::ColorUtility::ToHtmlStringRGBA({1, 0.5f, 0, 1}), "FF8000FF");
    // Out-of-range channels are limited before conversion, so -1 gives 00 and 2 gives FF; 0.2
    // gives 51, or 33.
    EXPECT_EQ(engine::ColorUtility::ToHtmlStringRGBA({-1, 2, 0.2f, 0}), "00FF3300");
    // NaN counts as zero. The next two values straddle the rounding boundary: 0.0019 * 255 is
    // about 0.48 and gives 00, while 0.0021 * 255 is about 0.54 and gives 01.
    EXPECT_EQ(engine::ColorUtility::ToHtmlStringRGBA({std::nanf(""), 0.0019f, 0.0021f, 1}), "000001FF");
    EXPECT_EQ(engine::ColorUtility::ToHtmlStringRGB({0, 0, 1, 0.5f}), "0000FF");
}

// Short forms double each digit, so "#f80" reads as FF8800, and a text without alpha digits gets
// alpha FF. Names match in either case but must match whole: "reddish" fails although it starts
// with a known name.
TEST(HtmlColor, ReadsHexadecimalFormsAndNamesAndLeavesOthersAlone) {
    struct Case {
        const char* text;
        std::string back;  // the colour read, written again; "" when it does not parse
    } cases[] = {
        {"#FF800080", "FF800080"}, {"#ff8000", "FF8000FF"}, {"#f80", "FF8800FF"}, {"#f808", "FF880088"},
        {"Red", "FF0000FF"},       {"teal", "008080FF"},    {"#12345", ""},        {"FF8000FF", ""},
        {"#GG0000", ""},           {"", ""},                {"#", ""},             {"reddish", ""},
    };
    for (const Case& c : cases) {
        // A starting value no row parses to: 0.25 * 255 rounds to 64, or 40, so "40404040" after a
        // failed parse proves that the colour was not written.
        engine::Color color(0.25f, 0.25f, 0.25f, 0.25f);
        const bool ok = engine::ColorUtility::TryParseHtmlString(c.text, color);
        EXPECT_EQ(ok, !c.back.empty()) << c.text;
        EXPECT_EQ(engine::ColorUtility::ToHtmlStringRGBA(color), ok ? c.back : "40404040") << c.text;
    }
}

// Packs name and content pairs in the order given. The checks are EXPECT because ASSERT returns
// without a value and cannot be used in a function that returns one.
std::vector<std::uint8_t> Archive(const std::vector<std::pair<std::string, std::string>>& entries, int level = 3) {
    engine::ZipWriter w;
    for (const auto& [name, data] : entries) EXPECT_TRUE(w.Add(name, data.data(), data.size(), level));
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(w.Finish(out, &error)) << error;
    return out;
}

TEST(ZipArchive, WritesEntriesInOrderAndReadsThemBackWhole) {
    const std::string big(100000, 'z');
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"data.json", "{}"}, {"StreamingAssets/abc", big}, {"empty", ""}};
    const std::vector<std::uint8_t> bytes = Archive(entries);
    EXPECT_LT(bytes.size(), 2000u);  // deflated
    EXPECT_EQ(Archive(entries), bytes);  // the same entries give the same archive

    engine::ZipReader r;
    std::string error;
    ASSERT_TRUE(r.Open(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_EQ(r.count(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        engine::ZipReader::Entry e;
        ASSERT_TRUE(r.entry(i, e));
        EXPECT_EQ(e.name, entries[i].first);
        EXPECT_EQ(e.size, entries[i].second.size());
        std::vector<std::uint8_t> data;
        // The third argument caps the inflated size; 1 << 20 is well above the 100000 bytes of the
        // largest entry.
        ASSERT_TRUE(r.Read(i, data, 1 << 20, &error)) << error;
        EXPECT_EQ(std::string(data.begin(), data.end()), entries[i].second);
    }
    engine::ZipReader::Entry none;
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(r.entry(3, none));
}

TEST(ZipArchive, RefusesWhatIsNoArchiveEntriesPastTheCapAndFalseSizes) {
    engine::ZipReader r;
    std::string error;
    // Begins with the first two bytes of a zip signature, so those letters alone must not be
    // enough to open it.
    const std::string junk = "PK not really";
    EXPECT_FALSE(r.Open(junk.data(), junk.size(), &error));
    EXPECT_NE(error.find("not a zip archive"), std::string::npos) << error;
    EXPECT_EQ(r.count(), 0u);
    EXPECT_FALSE(r.Open(nullptr, 0));

    const std::string body(5000, 'q');
    std::vector<std::uint8_t> bytes = Archive({{"a", body}});
    ASSERT_TRUE(r.Open(bytes.data(), bytes.size()));
    std::vector<std::uint8_t> data;
    // One byte below the 5000 the entry holds, so a cap equal to the size is not what is refused
    // here.
    EXPECT_FALSE(r.Read(0, data, 4999, &error));
    EXPECT_NE(error.find("more than the 4999 allowed"), std::string::npos) << error;
    EXPECT_TRUE(data.empty());

    // The archive records fewer bytes than the entry inflates to (both headers agree).
    auto patch = [&](const char* signature, size_t sizeOffset) {
        // Overwrites the size field of the first header that carries the signature. Adding 4 to
        // the index, rather than subtracting it from the size, keeps the unsigned arithmetic from
        // wrapping on a short buffer.
        for (size_t at = 0; at + 4 <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, signature, 4) == 0) {
                const std::uint32_t smaller = 4000;
                std::memcpy(bytes.data() + at + sizeOffset, &smaller, 4);
                return;
            }
        FAIL() << "no header";
    };
    // The uncompressed size lies 22 bytes into a local file header and 24 bytes into a central
    // directory header. Both must change, or the two records would disagree with each other
    // instead of with the data.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    engine::ZipReader tampered;
    ASSERT_TRUE(tampered.Open(bytes.data(), bytes.size(), &error)) << error;
    engine::ZipReader::Entry e;
    ASSERT_TRUE(tampered.entry(0, e));
    EXPECT_EQ(e.size, 4000u);
    // The cap is far above 5000 here, so the refusal comes from the recorded 4000 and not from the
    // limit.
    EXPECT_FALSE(tampered.Read(0, data, 1 << 20, &error));
    EXPECT_TRUE(data.empty());
    EXPECT_NE(error.find("the entry a "), std::string::npos) << error;
}

}  // namespace
