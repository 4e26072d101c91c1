/*
 * Exercises the storing of single asset files and the packing of a whole folder into one gzip
 * stream and back. A pack is a run of records, each a data length, the data, a name length and the
 * name; the tests either let the library write such a pack or build the raw records by hand and
 * compress them with zlib, which allows damaged ones. Results are read from the folder listing,
 * the loaded bytes and the log. File names that could lead out of the folder are tried both
 * directly and from inside a pack. Size texts, rounding and array cutting are checked at the end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persistence/asset_folders.hpp"
#include "platform/language.hpp"
#include "platform/storage.hpp"
#include "support.hpp"

using namespace Brelum;
namespace fs = std::filesystem;

namespace {

struct Folders : pt::PersistenceTest {
    void write(const std::string& name, const Bytes& b) {
        fs::create_directories(assets());
        // A failed ASSERT in a helper returns from the helper only; the test that called it is
        // marked as failed but goes on.
        ASSERT_TRUE(engine::Storage::WriteAllBytes(assets() + "/" + name, ToText(b)));
    }
    // Sorted, because a directory iterator gives no particular order. A folder that does not exist
    // counts as empty, which the tests that remove it rely on.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        if (fs::is_directory(assets()))
            for (auto& e : fs::directory_iterator(assets())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The gzip form of raw record content, made with zlib directly.
Bytes Gzip(const std::string& raw) {
    // Zero initialisation leaves the allocator pointers null, which makes zlib use its own.
    z_stream z{};
    // 31 is the largest window, 15, plus 16, which makes zlib write a gzip header and trailer
    // instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflate is called once with Z_FINISH, so the whole result must fit; the 128 extra bytes
    // leave room for the wrapper and for short input that grows.
    Bytes out(raw.size() + 128);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really produced; unused zeros at the end would count as garbage
    // after the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
// Writes a number as four bytes, lowest first: 5 becomes 05 00 00 00. The detour through unsigned
// gives negative lengths a defined pattern, so -1 becomes FF FF FF FF.
std::string Le(std::int32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(n) >> (8 * i)) & 0xFF);
    return s;
}
// One record in pack form. Rec("a", "b") is ten bytes: length 1, a, length 1, b.
std::string Rec(const std::string& data, const std::string& name) { return Le(static_cast<std::int32_t>(data.size())) + data + Le(static_cast<std::int32_t>(name.size())) + name; }

}  // namespace

TEST_F(Folders, FolderPathsFollowTheStorageRoot) {
    EXPECT_EQ(AssetManager::rootpath(), readOnly());
    EXPECT_EQ(AssetManager::assetpath(), readOnly() + "/Assets");
    EXPECT_EQ(AssetManager::varpath(), readOnly() + "/VAR");
    EXPECT_EQ(AssetManager::projectpath(), readOnly() + "/Projects");
    // Packing works on the same folder in which single assets are saved and loaded.
    EXPECT_EQ(Pack::localpath(), assets());
    EXPECT_EQ(AssetManager::AssetFilePath("a.bin"), assets() + "/a.bin");
    EXPECT_EQ(AssetManager::GetFilePath("x", "y"), "x/y");
}

TEST_F(Folders, SaveAndLoadAssetsRefusingNamesThatLeaveTheFolder) {
    EXPECT_TRUE(AssetManager::SaveAsset("a.bin", pt::Pattern(100)));
    EXPECT_EQ(AssetManager::LoadAsset("a.bin"), pt::Pattern(100));
    // Without overwrite an existing file stays.
    EXPECT_FALSE(AssetManager::SaveAsset("a.bin", pt::Pattern(5), false));
    EXPECT_EQ(AssetManager::LoadAsset("a.bin"), pt::Pattern(100));
    EXPECT_TRUE(AssetManager::SaveAsset("a.bin", pt::Pattern(5)));
    EXPECT_EQ(AssetManager::LoadAsset("a.bin"), pt::Pattern(5));
    // Refusing to overwrite is an ordinary answer and not logged as an error.
    EXPECT_EQ(errors(), 0);
    // Both kinds of slash, an absolute path, the empty name and the dot names are refused, and so
    // is x..y: two dots in a row are enough, even inside a name.
    for (const char* bad : {"../outside.bin", "..", ".", "", "sub/a.bin", "sub\\a.bin", "/etc/passwd", "x..y"}) {
        log.clear();
        EXPECT_FALSE(AssetManager::SaveAsset(bad, pt::Pattern(3))) << bad;
        EXPECT_EQ(AssetManager::LoadAsset(bad), std::nullopt) << bad;
        // One error from the save and one from the load.
        EXPECT_EQ(errors(), 2) << bad;
    }
    // The place where the first bad name would have ended up.
    EXPECT_FALSE(fs::exists(root.path / "StreamingAssets" / "outside.bin"));
    EXPECT_EQ(AssetManager::LoadAsset("missing.bin"), std::nullopt);
}

TEST_F(Folders, PackRoundTripRestoresEveryFileByteForByte) {
    // 70000 bytes do not fit a 16-bit length, and the next two files cover no content at all and
    // content made of zero bytes.
    write("one.bin", pt::Pattern(70000, 1));
    write("empty.bin", {});
    write("zeros.bin", Bytes(300, 0));
    write("caf\xC3\xA9.txt", ToBytes("UTF-8 name"));
    fs::create_directories(assets() + "/sub");  // sub-folders are left out
    const std::string pack = (root.path / "Persistent" / "assets.pack").string();
    ASSERT_TRUE(Pack::PackAssets(pack));
    auto bytes = engine::Storage::ReadAllBytes(pack);
    ASSERT_TRUE(bytes);
    // 1f 8b are the two bytes that open a gzip stream. The casts matter because a plain char may
    // be signed, and 8b would then compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[1]), 0x8b);

    std::vector<std::string> names;
    ASSERT_TRUE(Pack::ReadRecords(AsBytes(*bytes), [&](Pack::Record&& r) { names.push_back(r.name); }));
    // Records come in name order, not in the order of writing above, and the sub-folder leaves
    // none.
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9.txt", "empty.bin", "one.bin", "zeros.bin"}));

    // The folder itself goes too, so unpacking has to create it again.
    fs::remove_all(assets());
    ASSERT_TRUE(Pack::UnPackAssets(pack));
    EXPECT_EQ(listing(), (std::vector<std::string>{"caf\xC3\xA9.txt", "empty.bin", "one.bin", "zeros.bin"}));
    EXPECT_EQ(AssetManager::LoadAsset("one.bin"), pt::Pattern(70000, 1));
    EXPECT_EQ(AssetManager::LoadAsset("empty.bin"), Bytes{});
    EXPECT_EQ(AssetManager::LoadAsset("zeros.bin"), Bytes(300, 0));
    // Unpacking replaces what is there.
    write("one.bin", pt::Pattern(3));
    ASSERT_TRUE(Pack::UnPackAssets(pack));
    EXPECT_EQ(AssetManager::LoadAsset("one.bin"), pt::Pattern(70000, 1));
    EXPECT_EQ(errors(), 0) << log.text();
}

TEST_F(Folders, EmptyFolderPacksToAValidEmptyGzip) {
    const std::string pack = (root.path / "Persistent" / "empty.pack").string();
    ASSERT_TRUE(Pack::PackAssets(pack));
    auto bytes = engine::Storage::ReadAllBytes(pack);
    ASSERT_TRUE(bytes);
    // The header takes at least 10 bytes and the trailer 8. A pack without records is therefore
    // still a stream, unlike the empty file that is refused further down.
    EXPECT_GE(bytes->size(), 18u);  // gzip header and trailer
    int records = 0;
    EXPECT_TRUE(Pack::ReadRecords(AsBytes(*bytes), [&](Pack::Record&&) { ++records; }));
    EXPECT_EQ(records, 0);
    EXPECT_TRUE(Pack::UnPackAssets(pack));
    EXPECT_TRUE(listing().empty());
    EXPECT_EQ(errors(), 0);
}

TEST_F(Folders, BadOrCutRecordsEndUnpackingWithAnError) {
    // A whole record comes first in most cases, so that the damage is met after reading has begun.
    const std::string good = Rec("first", "first.bin");
    std::string cutGzip;
    {
        Bytes g = Gzip(good + Rec(std::string(5000, 'x'), "second.bin"));
        // Half of the compressed bytes: the stream breaks off before its trailer.
        cutGzip.assign(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(g.size() / 2));
    }
    // Lengths come from the file and may claim anything: 1 << 30 promises a gigabyte with three
    // bytes behind it, and a name may be one longer than the limit. Other rows end the content
    // inside a field, or damage the gzip wrapper itself.
    struct Case {
        const char* what;
        Bytes pack;
    } cases[] = {
        {"negative data length", Gzip(good + Le(-1) + "xx")},
        {"data longer than the stream", Gzip(good + Le(1 << 30) + "abc")},
        {"huge data length", Gzip(good + Le(0x7fffffff))},
        {"cut inside a length", Gzip(good + "\x03\x00")},
        {"cut before the name", Gzip(good + Le(3) + "abc")},
        {"negative name length", Gzip(good + Le(1) + "a" + Le(-5))},
        {"name longer than any file name", Gzip(good + Le(1) + "a" + Le(Pack::kMaxNameLength + 1) + "n")},
        {"cut inside the name", Gzip(good + Le(1) + "a" + Le(10) + "abc")},
        {"gzip stream cut short", Bytes(cutGzip.begin(), cutGzip.end())},
        {"garbage after the stream", [&] { Bytes g = Gzip(good); g.push_back(0x42); return g; }()},
        {"not gzip at all", ToBytes(good)},
        {"empty file", {}},
    };
    const std::string pack = (root.path / "Persistent" / "bad.pack").string();
    for (const Case& c : cases) {
        // Starts each case from an empty folder, so the listing shows only what this pack wrote.
        fs::remove_all(assets());
        std::string error;
        // Read from memory first, where the reason comes back in error, then through a file, where
        // it goes to the log.
        EXPECT_FALSE(Pack::ReadRecords(c.pack, [](Pack::Record&&) {}, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        ASSERT_TRUE(engine::Storage::WriteAllBytes(pack, ToText(c.pack)));
        log.clear();
        EXPECT_FALSE(Pack::UnPackAssets(pack)) << c.what;
        EXPECT_TRUE(log.contains("damaged")) << c.what << "\n" << log.text();
        // Whole records before the bad one are kept; nothing else is written.
        for (const std::string& f : listing()) EXPECT_EQ(f, "first.bin") << c.what;
    }
    // The first record is written when the damage comes after it.
    fs::remove_all(assets());
    ASSERT_TRUE(engine::Storage::WriteAllBytes(pack, ToText(Gzip(good + Le(-1)))));
    EXPECT_FALSE(Pack::UnPackAssets(pack));
    // Records are written as they are read, not after the whole pack has been checked, so a failed
    // unpacking can leave files behind.
    EXPECT_EQ(AssetManager::LoadAsset("first.bin"), ToBytes("first"));
    // A pack file that does not exist gives false as well.
    EXPECT_FALSE(Pack::UnPackAssets((root.path / "none.pack").string()));
}

TEST_F(Folders, RecordsWhoseNameIsNoPlainFileNameAreSkipped) {
    // Five names that must not be written come before the good one, so kept.bin appears only if
    // reading goes on after each of them.
    const std::string raw = Rec("evil", "../outside.bin") + Rec("evil", "/tmp/brelum_abs.bin") + Rec("x", "") +
                            Rec("x", "..") + Rec("x", "sub/inner.bin") + Rec("kept", "kept.bin");
    const std::string pack = (root.path / "Persistent" / "names.pack").string();
    ASSERT_TRUE(engine::Storage::WriteAllBytes(pack, ToText(Gzip(raw))));
    // A refused name does not make the pack a damaged one: the result is still true.
    EXPECT_TRUE(Pack::UnPackAssets(pack));
    EXPECT_EQ(listing(), (std::vector<std::string>{"kept.bin"}));
    EXPECT_FALSE(fs::exists(root.path / "StreamingAssets" / "outside.bin"));
    EXPECT_FALSE(fs::exists("/tmp/brelum_abs.bin"));
}

TEST_F(Folders, SizeTextsAndTruncation) {
    // Units change above 1000, not at it: 1000 stays 1000o and 1001 becomes 1.001ko. Trailing
    // zeros are dropped, so 1001 with one digit is 1ko, and a negative size stays in the smallest
    // unit.
    struct Case {
        std::int64_t size;
        int digits;
        const char* text;
    } cases[] = {
        {0, 1, "0o"},          {1000, 1, "1000o"},        {1001, 3, "1.001ko"},     {1001, 1, "1ko"},
        {1500, 1, "1.5ko"},    {1000000, 1, "1000ko"},    {1000001, 3, "1Mo"},      {1500000, 1, "1.5Mo"},
        {123456789, 3, "123.457Mo"}, {1000000000, 1, "1000Mo"}, {2500000000LL, 1, "2.5Go"}, {-5, 1, "-5o"},
    };
    for (const Case& c : cases) EXPECT_EQ(Pack::GentleSizeFormat(c.size, c.digits), c.text) << c.size;
    EXPECT_EQ(Pack::GentleSizeFormat(std::int32_t{1500000}, 1), "1.5Mo");
    // The current culture writes the number.
    engine::Device::setSystemLanguage(engine::SystemLanguage::French);
    // French writes a decimal comma. The language is set back right after, since it applies to
    // every later number text.
    EXPECT_EQ(Pack::GentleSizeFormat(std::int64_t{1500000}, 1), "1,5Mo");
    engine::Device::setSystemLanguage(engine::SystemLanguage::English);

    // Ties go to the even digit: 2.25 gives 2.2 and 2.75 gives 2.8, and below 0.5 gives 0 while
    // 1.5 gives 2. These inputs are exact in binary, so they are real ties.
    EXPECT_FLOAT_EQ(Pack::Truncate(2.25f, 1), 2.2f);
    EXPECT_FLOAT_EQ(Pack::Truncate(2.75f, 1), 2.8f);
    EXPECT_FLOAT_EQ(Pack::Truncate(0.5f, 0), 0.0f);
    EXPECT_FLOAT_EQ(Pack::Truncate(1.5f, 0), 2.0f);
    EXPECT_FLOAT_EQ(Pack::Truncate(3.14159f, 2), 3.14f);
}

TEST_F(Folders, HeadTailAndPrependCutAndJoinArrays) {
    // With 16 elements the tail is empty, with 17 it is a single element; joining head and tail
    // must give the array back in each case.
    for (size_t n : {16u, 17u, 48u}) {
        Bytes a = pt::Pattern(n);
        EXPECT_EQ(STDLib::Prepend(STDLib::Tail(a, n - 16), STDLib::Head(a, 16)), a) << n;
    }
    std::vector<int> v{1, 2, 3};
    EXPECT_EQ(STDLib::Head(v, 0), std::vector<int>{});
    // Tail counts from the end: it returns the last two, not what follows the first two.
    EXPECT_EQ(STDLib::Tail(v, 2), (std::vector<int>{2, 3}));
    // Asking for more elements than there are throws instead of returning a shorter array.
    EXPECT_THROW(STDLib::Head(v, 4), std::out_of_range);
}
