/*
 * Checks how addresses become file contents or errors, which paths count as inside the data
 * folders, and how strictly Base64 text is decoded. The loader cases start a load, poll until it
 * is done and then compare its bytes and error text. The file-system tests work in temporary
 * folders named after the process id, so parallel runs do not collide, and remove them at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base64.hpp"
#include "platform/engine.hpp"
#include "platform/storage.hpp"
#include "platform/url_loader.hpp"

namespace fs = std::filesystem;

namespace {
// Polls about once a millisecond, for up to 10000 rounds, so a stuck load fails the test instead
// of hanging it. A failed ASSERT leaves this helper only; the calling test goes on.
void Wait(const engine::UrlLoader& l) {
    for (int i = 0; i < 10000 && !l.isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(l.isDone());
}
}  // namespace

TEST(UrlLoader, FileAddressesInEveryFormAndTheirErrors) {
    fs::path dir = fs::temp_directory_path() / ("brelum_url_" + std::to_string(::getpid()));
    fs::create_directories(dir / "with space");
    const std::string file = (dir / "with space" / "a.bin").string();
    // The explicit length keeps the zero byte and what follows it, so a loader that treated the
    // content as a C string would be caught.
    ASSERT_TRUE(engine::Storage::WriteAllBytes(file, std::string("x\0y", 3)));
    std::string escaped = file;
    escaped.replace(escaped.find("with space"), 10, "with%20space");
    // The path itself starts with a slash, so these forms carry from one to four slashes before
    // the first folder name. The last one must have its %20 turned back into a blank to find the
    // file.
    for (const std::string& url : {file, "file://" + file, "file:///" + file, "file:" + file, "file://localhost" + file,
                                   "file://" + escaped}) {
        engine::UrlLoader l(url);
        Wait(l);
        EXPECT_EQ(l.error(), "") << url;
        EXPECT_EQ(l.bytes(), std::string("x\0y", 3)) << url;
        EXPECT_EQ(engine::UrlLoader::FilePathOf(url), file) << url;
    }
    struct Case {
        std::string url, error;
    } cases[] = {
        {file + ".missing", "Cannot read file"},
        {dir.string(), "is a folder"},
        {"ftp://127.0.0.1/x", "Unsupported address"},
        {"jar:file:///x", "Unsupported address"},
        {"file://otherhost/x", "Unsupported address"},
        {"", "Unsupported address"},
    };
    for (const Case& c : cases) {
        engine::UrlLoader l(c.url);
        Wait(l);
        EXPECT_NE(l.error().find(c.error), std::string::npos) << c.url << ": " << l.error();
        EXPECT_EQ(l.bytes(), "") << c.url;
    }
    EXPECT_TRUE(engine::UrlLoader::IsNetworkAddress("HTTPS://h"));
    EXPECT_FALSE(engine::UrlLoader::FilePathOf("https://h/x"));
    // A drive letter followed by a colon is taken as a path, not as an address scheme.
    EXPECT_EQ(engine::UrlLoader::FilePathOf("C:/data/x"), "C:/data/x");
    fs::remove_all(dir);
}

TEST(Storage, DataFolderConfinementResolvesDotsAndLinks) {
    engine::Engine eng;
    fs::path root = fs::temp_directory_path() / ("brelum_conf_" + std::to_string(::getpid()));
    fs::create_directories(root);
    engine::Storage& s = eng.service<engine::Storage>();
    s.setRoot(root.string());
    // Has to come before the link is made, since the link is placed inside the Persistent folder.
    s.EnsureFolders();
    fs::create_symlink("/etc", root / "Persistent" / "link");
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {s.readOnlyDataPath() + "/Assets/x.bin", true},
        {s.persistentDataPath() + "/new/file", true},
        {s.dataPath(), true},
        {s.readOnlyDataPath() + "/../Data/x", true},
        {s.readOnlyDataPath() + "/../../x", false},
        {root.string() + "/StreamingAssetsX/x", false},
        {s.persistentDataPath() + "/link/hostname", false},
        {"/etc/hostname", false},
    };
    // The verdict depends on where a path ends up, not on its text: "link/hostname" starts inside
    // but leads to /etc. A folder whose name merely begins with StreamingAssets is outside too.
    for (const Case& c : cases) EXPECT_EQ(s.IsInDataFolders(c.path), c.inside) << c.path;
    // Removes the link itself without following it, so /etc is untouched.
    fs::remove_all(root);
}

TEST(Base64, StandardAlphabetStrictDecoding) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    // The bytes ff fe 00 split into the six-bit values 63, 63, 56 and 0, giving "//4A".
    for (const Case& c : cases) {
        EXPECT_EQ(engine::Base64::Encode(c.bytes), c.text);
        EXPECT_EQ(engine::Base64::Decode(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(engine::Base64::Decode("Zm9v\r\nYmFy"), "foobar");
    // These cover lengths that are not a multiple of four, a lone digit before padding, data after
    // padding, and characters outside the standard alphabet, including the "-" and "_" of the URL
    // variant.
    for (const char* bad : {"Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm-v", "Zm_v", "%%%%", "Z=g="})
        EXPECT_EQ(engine::Base64::Decode(bad), std::nullopt) << bad;
}
