/*
 * Tests the shared asset store, MemoryManager, through a small derived block. A block references a
 * key when it is enabled, and its run fetches the bytes from the store, a local file, a URL or the
 * asset server, then renames the block to the digest of those bytes. Records, locks and reference
 * counts are static and shared by all blocks, so the fixture resets them around each test. The
 * second half runs the same path against a local HTTPS server that deciphers the queries and
 * answers from a table.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "connectors/web_request.hpp"
#include "https_server.hpp"
#include "persistence/crypt.hpp"
#include "persistence/memory_manager.hpp"
#include "platform/application.hpp"
#include "platform/base64.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "runtime/app.hpp"
#include "runtime/converter.hpp"
#include "runtime/trigger.hpp"
#include "support.hpp"

using namespace Brelum;
namespace fs = std::filesystem;

namespace {

// A block derived from the store as the picture loader is: it runs the store's
// loading, then shares one decoded object per content.
struct Loader : MemoryManager {
    // The counters record which block did the work: loadings and endLoadings go up only in the
    // block whose hooks ran, runs in each block that finished.
    int loadings = 0, endLoadings = 0, destroyHooks = 0, runs = 0;
    bool recordAtHook = false;
    engine::Texture2D* texture = nullptr;
    void Loading() override { ++loadings; }
    void EndLoading() override { ++endLoadings; }
    void onDestroyAsset() override {
        ++destroyHooks;
        Asset* a = nullptr;
        // Looks the record up from inside the hook, which shows whether the record and its cached
        // objects still exist at that moment.
        recordAtHook = TryGetAsset(currentHash, a) && !a->objList.empty();
    }
    engine::Task Do() override {
        co_await MemoryManager::Do();
        // A failed load leaves no bytes, so no texture is made, but runs still goes up and the
        // waiting test can go on.
        if (getBytes()) {
            // The first block to get here creates the texture and caches it under the content; a
            // later block with the same content finds that one.
            texture = getObject<engine::Texture2D>();
            if (!texture) {
                texture = engine::Texture2D::Create(2, 2);
                setObject(texture);
            }
        }
        ++runs;
    }
    const std::string& hash() const { return currentHash; }
};

struct Store : pt::PersistenceTest {
    void SetUp() override {
        pt::PersistenceTest::SetUp();
        // The store's state is static and would otherwise carry records and locks from one test
        // into the next.
        MemoryManager::ResetStatics();
    }
    void TearDown() override {
        MemoryManager::ResetStatics();
        pt::PersistenceTest::TearDown();
    }
    Loader* loader(const std::string& filename, bool debug = true, const char* cell = "picture") {
        engine::Node* n = engine::Node::Create(cell);
        // The cell sleeps while the fields are set, because the enable step already references
        // filename; waking it afterwards runs that step with the right name.
        n->SetActive(false);
        auto* l = n->AddComponent<Loader>();
        l->filename = filename;
        l->debug = debug;
        n->SetActive(true);
        return l;
    }
    // Steps frames until every loader has run `runs` times (network replies come from other threads).
    void RunUntil(const std::function<bool()>& done) {
        // Wall-clock limit rather than a frame count, as replies arrive from other threads. A
        // timeout fails the test, but the assertion only leaves this helper and the caller
        // continues.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            eng.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done()) << log.text();
    }
    std::string localFile(const Bytes& b) {
        // The file is named by the digest of its content, the form in which the store looks for a
        // key on disk.
        std::string key = Hash::SHA256ToString(b);
        fs::create_directories(assets());
        EXPECT_TRUE(engine::Storage::WriteAllBytes(assets() + "/" + key + ".bin", ToText(b)));
        return key;
    }
    // Gives -1 for no record, which keeps it apart from 0, a record that nobody references.
    static int refCount(const std::string& key) {
        MemoryManager::Asset* a = nullptr;
        return MemoryManager::TryGetAsset(key, a) ? a->refCount : -1;
    }
};

}  // namespace

TEST_F(Store, OneKeyInTwoBlocksInOneFrameIsFetchedOnceAndShared) {
    const Bytes content = pt::Pattern(5000, 3);
    const std::string key = localFile(content);
    Loader* a = loader(key);
    Loader* b = loader(key);
    EXPECT_EQ(refCount(key), 2);  // one reference per enabled block
    a->Trig();
    b->Trig();
    RunUntil([&] { return a->runs == 1 && b->runs == 1; });
    // Sums, because the test does not care which of the two blocks did the loading, only that one
    // did.
    EXPECT_EQ(a->loadings + b->loadings, 1);
    EXPECT_EQ(a->endLoadings + b->endLoadings, 1);
    EXPECT_EQ(Count(log.text(), "Trying to Load "), 1);
    EXPECT_EQ(Count(log.text(), "data loaded from local database "), 1);
    EXPECT_EQ(a->hash(), key);
    EXPECT_EQ(b->hash(), key);
    EXPECT_EQ(refCount(key), 2);
    EXPECT_EQ(MemoryManager::database.size(), 1u);
    ASSERT_NE(a->texture, nullptr);
    // Same pointer, so the second block reused the decoded object instead of creating its own.
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_EQ(*a->getBytes(), content);
    EXPECT_TRUE(MemoryManager::lockDct.empty());

    // The last reference goes: the hook runs while the record and its objects are still there.
    engine::Texture2D* shared = a->texture;
    // Two references drop to one: the record stays and b's hook has not run.
    engine::Object::DestroyImmediate(a);
    EXPECT_EQ(refCount(key), 1);
    EXPECT_EQ(b->destroyHooks, 0);
    engine::Object::DestroyImmediate(b);
    EXPECT_EQ(b->destroyHooks, 1);
    EXPECT_TRUE(b->recordAtHook);
    EXPECT_EQ(refCount(key), -1);
    // The cached texture is destroyed along with the record.
    EXPECT_TRUE(shared->destroyed());
    EXPECT_EQ(errors(), 0) << log.text();
}

TEST_F(Store, EnableDisableEnableKeepsOneReference) {
    const std::string key = localFile(pt::Pattern(10));
    Loader* l = loader(key, false);
    // Each round switches off and on twice, once by component and once by cell. Counting a
    // reference at each enable would end at 7 instead of 1.
    for (int i = 0; i < 3; ++i) {
        l->setEnabled(false);
        l->setEnabled(true);
        l->node()->SetActive(false);
        l->node()->SetActive(true);
    }
    EXPECT_EQ(refCount(key), 1);
    engine::Object::DestroyImmediate(l);
    EXPECT_EQ(refCount(key), -1);  // a pooled block frees its asset when it goes
}

TEST_F(Store, SetCurrentHashAndSetAssetMoveTheOneReference) {
    Loader* l = loader("", false);
    Bytes one = pt::Pattern(7, 1), two = pt::Pattern(7, 2);
    // Setting bytes computes their digest, references it and writes it to filename as well.
    l->setAsset(one, true);
    const std::string k1 = Hash::SHA256ToString(one);
    EXPECT_EQ(l->hash(), k1);
    EXPECT_EQ(l->filename, k1);
    EXPECT_EQ(refCount(k1), 1);
    l->setCurrentHash(k1);  // the same key: no second reference
    EXPECT_EQ(refCount(k1), 1);
    // The only reference moves from the first key to the second, so the first record disappears at
    // once.
    l->setAsset(two, true);
    EXPECT_EQ(refCount(k1), -1);
    EXPECT_EQ(refCount(Hash::SHA256ToString(two)), 1);
    // No bytes: the key is released, the name stays.
    l->setAsset(nullptr, true);
    // An empty hash with a kept filename means that nothing is held now but the name can still be
    // loaded again.
    EXPECT_EQ(l->hash(), "");
    EXPECT_EQ(l->filename, Hash::SHA256ToString(two));
    EXPECT_TRUE(MemoryManager::database.size() == 0);

    // Without persistence the key is referenced, no bytes are kept, objects still cache.
    l->setAsset(one, false);
    EXPECT_EQ(refCount(k1), 1);
    // The record exists with a count of 1 but without bytes, so the lookup of the record succeeds
    // while the lookup of data fails.
    EXPECT_EQ(l->getBytes(), nullptr);
    MemoryManager::BytesPtr data;
    EXPECT_FALSE(MemoryManager::TryGetData(k1, data));
    engine::Texture2D* live = engine::Texture2D::Create(1, 1);
    l->setObject(live);
    EXPECT_EQ(l->getObject<engine::Texture2D>(), live);
    // Another object of the type replaces it, destroying the first.
    engine::Texture2D* next = engine::Texture2D::Create(1, 1);
    // One object is kept per type. Replacing an engine object destroys the old one, so callers
    // must not hold on to it.
    l->setObject(next);
    EXPECT_TRUE(live->destroyed());
    EXPECT_EQ(l->getObject<engine::Texture2D>(), next);
    // Setting the object that is cached already must not count as a replacement, or it would
    // destroy itself.
    l->setObject(next);  // the same one stays
    EXPECT_FALSE(next->destroyed());
    // Plain objects are cached by type too.
    using Words = std::map<std::string, std::string>;
    // Not an engine object, so it is held by shared pointer and looked up by its type.
    auto words = std::make_shared<Words>();
    l->setObject(words);
    EXPECT_EQ(l->getObject<Words>(), words);
}

TEST_F(Store, DestroyedAtQuitReleasesNothing) {
    const std::string key = localFile(pt::Pattern(10));
    Loader* enabled = loader(key, true, "enabled");
    Loader* disabled = loader(key, true, "disabled");
    // Disabling does not give the reference back, which is why the count below is still 3.
    disabled->setEnabled(false);
    Loader* later = loader(key, true, "later");
    EXPECT_EQ(refCount(key), 3);
    eng.SendApplicationQuit();  // the enabled ones hear the quit, the disabled one its event
    engine::Object::DestroyImmediate(enabled);
    engine::Object::DestroyImmediate(disabled);
    // After the quit neither destruction lowers the count; before it, each would have taken one
    // off.
    EXPECT_EQ(refCount(key), 3);
    EXPECT_TRUE(log.contains("nothing released"));
    // Holds even though the third block is still alive, so a block does not have to be destroyed
    // to stop listening.
    EXPECT_EQ(eng.service<engine::Application>().quittingListenerCount(), 0);
    (void)later;
}

TEST_F(Store, OnlyOwnLocksAreReleased) {
    const std::string key = localFile(pt::Pattern(10));
    Loader* holder = loader("", false, "holder");
    Loader* other = loader("", false, "other");
    // A lock is not re-entrant: the second attempt fails even for the block that holds it.
    ASSERT_TRUE(holder->TryLock(key));
    EXPECT_FALSE(holder->TryLock(key));
    EXPECT_FALSE(other->TryLock(key));
    // The other block now references the key that the holder has locked. Disabling it must release
    // its own lock and leave this one.
    other->setCurrentHash(key);
    ASSERT_TRUE(other->TryLock("own"));
    other->setEnabled(false);
    EXPECT_TRUE(other->IsLocked(key));  // still the holder's
    // The table maps each locked key to the instance id of its owner, which is how a release tells
    // its own locks from others.
    EXPECT_EQ(MemoryManager::lockDct[key], holder->instanceId());
    EXPECT_FALSE(other->IsLocked("own"));
    holder->setEnabled(false);
    EXPECT_FALSE(holder->IsLocked(key));
}

TEST_F(Store, FileAddressesAreReadOnlyInsideTheDataFolders) {
    const Bytes content = ToBytes("inside");
    const std::string inside = (root.path / "Persistent" / "photo.png").string();
    ASSERT_TRUE(engine::Storage::WriteAllBytes(inside, ToText(content)));
    // A sibling of the test root, so it shares the parent path but lies outside the data folders.
    const fs::path outsideDir = root.path.parent_path() / (root.path.filename().string() + "_outside");
    fs::create_directories(outsideDir);
    const std::string outside = (outsideDir / "secret.txt").string();
    ASSERT_TRUE(engine::Storage::WriteAllText(outside, "secret"));

    // The two names with ".." show that the resolved path decides, not its beginning: both start
    // in the read-only folder, one ends in Persistent and is read, the other climbs out and is
    // refused.
    struct Case {
        std::string name;
        bool read;
    } cases[] = {
        {inside, true},
        {"file://" + inside, true},
        {readOnly() + "/../Persistent/photo.png", true},
        {outside, false},
        {"file://" + outside, false},
        {readOnly() + "/../../" + outsideDir.filename().string() + "/secret.txt", false},
        {"/etc/hostname", false},
    };
    for (const Case& c : cases) {
        // Cleared per case, since the error count and the refusal message are checked for this
        // name alone.
        log.clear();
        Loader* l = loader(c.name, false);
        l->Trig();
        RunUntil([&] { return l->runs == 1; });
        if (c.read) {
            EXPECT_EQ(l->hash(), Hash::SHA256ToString(content)) << c.name;
            // After a successful read the path is replaced by the digest of the content.
            EXPECT_EQ(l->filename, l->hash()) << c.name;
            EXPECT_EQ(errors(), 0) << c.name << log.text();
        } else {
            EXPECT_EQ(l->hash(), "") << c.name;
            EXPECT_EQ(l->filename, c.name) << c.name;  // kept, so a later run tries again
            EXPECT_TRUE(log.contains("inside the data folders only")) << c.name << log.text();
            EXPECT_EQ(l->endLoadings, 1) << c.name;
        }
        // Releases the record, so the next name with the same content starts from an empty store.
        engine::Object::DestroyImmediate(l);
    }
    // Lies beside the root rather than in it, so the test removes it itself.
    fs::remove_all(outsideDir);
}

TEST_F(Store, ImportKeepsStoredKeysAndRefusesMismatchedOnes) {
    Bytes a = pt::Pattern(20, 1), b = pt::Pattern(20, 2), c = pt::Pattern(20, 3);
    const std::string ka = Hash::SHA256ToString(a), kb = Hash::SHA256ToString(b), kc = Hash::SHA256ToString(c);
    Loader* holder = loader("", false);
    holder->setAsset(a, true);
    auto ptr = [](const Bytes& x) { return std::make_shared<const Bytes>(x); };
    // Five entries for five outcomes: only kb is added. The stored ka is passed over without an
    // error, and the other three log one each.
    MemoryManager::importDatabase({
        {ka, ptr(c)},          // stored already: its bytes stay, these are not used
        {kb, ptr(b)},          // new and sound
        {kc, ptr(a)},          // not the digest of its bytes
        {"not a key", ptr(c)}, // no key at all
        {"ABCD", nullptr},
    });
    EXPECT_EQ(*MemoryManager::getBytes(ka), a);
    EXPECT_EQ(*MemoryManager::getBytes(kb), b);
    // An imported record starts with no references and still stays in the store.
    EXPECT_EQ(refCount(kb), 0);
    EXPECT_EQ(refCount(kc), -1);
    EXPECT_EQ(refCount("not a key"), -1);
    EXPECT_EQ(errors(), 3) << log.text();
    // Imported records are not dumped until referenced.
    auto dump = MemoryManager::dumpDatabase();
    // Only ka is dumped, as a block holds it; kb waits with a count of 0.
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].first, ka);
    // Enabling a block with that name is enough to reference the record, no run is needed.
    Loader* user = loader(kb, false);
    EXPECT_EQ(MemoryManager::dumpDatabase().size(), 2u);
    engine::Object::DestroyImmediate(user);
    // Going from 1 back to 0 removes the record, unlike the 0 it had right after the import.
    EXPECT_EQ(refCount(kb), -1);
}

TEST_F(Store, DumpsKeepTheOrderTheKeysCameInAsRecordsComeAndGo) {
    std::vector<Bytes> content;
    std::vector<std::string> keys;
    std::vector<Loader*> holders;
    // Five different contents, each held by its own block, so destroying a block removes exactly
    // one record.
    for (std::uint8_t k = 0; k < 5; ++k) {
        content.push_back(pt::Pattern(30, k + 10));
        keys.push_back(Hash::SHA256ToString(content.back()));
        holders.push_back(loader("", false));
        holders.back()->setAsset(content.back(), true);
    }
    auto order = [] {
        std::vector<std::string> out;
        for (const auto& [key, bytes] : MemoryManager::dumpDatabase()) out.push_back(key);
        return out;
    };
    ASSERT_EQ(order(), keys);
    // The first, a middle and the last record go; the rest keep their order.
    for (int k : {0, 2, 4}) engine::Object::DestroyImmediate(holders[k]);
    EXPECT_EQ(order(), (std::vector<std::string>{keys[1], keys[3]}));
    // A key that comes again comes last; one moved to comes after it.
    holders[0] = loader("", false);
    holders[0]->setAsset(content[0], true);
    // This block held keys[1], so moving it drops that record and appends keys[4] behind the
    // returned keys[0].
    holders[1]->setAsset(content[4], true);
    EXPECT_EQ(order(), (std::vector<std::string>{keys[3], keys[0], keys[4]}));
    EXPECT_EQ(MemoryManager::database.size(), 3u);
}

TEST_F(Store, AddressesOfNames) {
    // 64 hexadecimal characters have the form of a SHA-256 key, so the name maps to a .bin file in
    // the asset folder.
    const std::string key(64, 'a');
    EXPECT_EQ(MemoryManager::getLocalPath(key), assets() + "/" + key + ".bin");
    EXPECT_EQ(MemoryManager::GetAssetURL(key), "file:///" + assets() + "/" + key + ".bin");
    EXPECT_EQ(MemoryManager::GetAssetURL("https://h/x.png"), "https://h/x.png");
    // The prefix ends in three slashes and the path brings its own, hence four.
    EXPECT_EQ(MemoryManager::GetAssetURL("/p/x.png"), "file:////p/x.png");
    // In the web player a plain path is returned as it is, without the file prefix.
    eng.service<engine::Application>().webPlayer = true;
    EXPECT_EQ(MemoryManager::GetAssetURL("/p/x.png"), "/p/x.png");
    // Backslashes become slashes and http becomes https.
    EXPECT_EQ(URI::FormatURL("http:\\\\h\\a"), "https://h/a");
}

// ---------------- the asset request, over HTTPS on 127.0.0.1 ----------------

namespace {

struct AssetRequest : Store {
    std::unique_ptr<pt::HttpsServer> https;
    // A key without an entry is answered with 404.
    std::map<std::string, std::pair<int, std::string>> replies;  // key -> status, body
    std::vector<std::string> asked;  // the deciphered queries
    std::string language;
    // The first 64 characters serve as the cipher key; the tail shows that a longer text is
    // accepted and cut.
    const std::string vers = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef-and-more";
    std::string savedVers;

    void SetUp() override {
        Store::SetUp();
        https = std::make_unique<pt::HttpsServer>();
        // Runs on a server thread and writes to the fixture, so the tests read asked and language
        // after the block's run has ended.
        https->server->Get("/BrORM/BrDAL/Asset/Select/", [this](const httplib::Request& req, httplib::Response& res) {
            language = req.get_header_value("Accept-Language");
            if (req.get_param_value("id") != URI::clientMarker) {
                res.status = 403;
                return;
            }
            // Undoes the client's steps in reverse: hex to bytes, then AES with the version text,
            // giving for example "hash=" followed by the key.
            auto cipher = Converter::HexToBin(req.get_param_value("query"));
            auto plain = Crypt::AES(Crypt::Mode::Decrypt, cipher, vers.substr(0, 64));
            std::string query = plain ? ToText(*plain) : "";
            asked.push_back(query);
            // Five is the length of "hash="; any other query leaves the key empty and normally
            // ends in the 404 below.
            std::string key = query.rfind("hash=", 0) == 0 ? query.substr(5) : "";
            auto it = replies.find(key);
            if (it == replies.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "text/plain");
        });
        https->server->Get("/files/pic.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("picture bytes", "image/png");
        });
        // The version text is static, so the old value is kept and put back in TearDown.
        savedVers = Trigger::vers;
        Trigger::vers = vers;
        App::_production = true;
        App::_ID.clear();
        WRBrelum::apiHost = "127.0.0.1";
        WRBrelum::apiPort = std::to_string(https->port);
    }
    void TearDown() override {
        // Stops the server and joins its thread first, because the handlers use this fixture's
        // members.
        https.reset();
        Trigger::vers = savedVers;
        App::_production = false;
        WRBrelum::apiPort.clear();
        Store::TearDown();
    }
    Loader* fetch(const std::string& name) {
        Loader* l = loader(name);
        l->Trig();
        RunUntil([&] { return l->runs == 1; });
        return l;
    }
};

}  // namespace

TEST_F(AssetRequest, AKeyWithoutLocalFileComesFromTheServerAsBase64) {
    const Bytes content = pt::Pattern(3000, 9);
    const std::string key = Hash::SHA256ToString(content);
    // No local file is written for this key, so the load falls through to the server, which sends
    // the bytes as Base64 text.
    replies[key] = {200, engine::Base64::Encode(ToText(content))};
    Loader* l = fetch(key);
    EXPECT_EQ(l->hash(), key);
    ASSERT_NE(l->getBytes(), nullptr);
    EXPECT_EQ(*l->getBytes(), content);
    EXPECT_EQ(asked, std::vector<std::string>{"hash=" + key});
    EXPECT_EQ(language, "en");
    EXPECT_TRUE(log.contains(" -> data not found on url "));
    EXPECT_TRUE(log.contains(" -> data downloaded from server " + key));
    EXPECT_EQ(l->loadings, 1);
    EXPECT_EQ(l->endLoadings, 1);
    EXPECT_EQ(errors(), 0) << log.text();
    // A second block finds the bytes in the store: no second request.
    Loader* again = fetch(key);
    // The first block still holds the record, so the second finds the bytes there and does not
    // even start a load.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(again->loadings, 0);
}

TEST_F(AssetRequest, ServerFailuresEndWithNoBytesAndBothLocksFree) {
    struct Case {
        const char* what;
        // Status 0 means that no reply is registered, so the server answers 404.
        int status;
        std::string body;
        const char* error;
    } cases[] = {
        {"error status", 500, "server error page", "WRBrelum request is error "},
        {"unknown key", 0, "", "WRBrelum request is error "},
        {"empty reply", 200, "", "WRBrelum request response is null "},
        {"bad Base64", 200, "%%% not base64 %%%", "WRBrelum request response is not Base64 "},
        {"cut Base64", 200, "QUJD\nRA", "WRBrelum request response is not Base64 "},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new seed per case, from 100 up, gives each case a key that the store has not seen.
        const std::string key = Hash::SHA256ToString(pt::Pattern(8, static_cast<unsigned>(100 + n++)));
        if (c.status) replies[key] = {c.status, c.body};
        log.clear();
        Loader* l = fetch(key);
        EXPECT_TRUE(log.contains(c.error)) << c.what << "\n" << log.text();
        EXPECT_TRUE(log.contains("picture (")) << c.what;  // the component's text form follows
        EXPECT_EQ(l->hash(), "") << c.what;
        // The name survives the failure, so a later run can try again.
        EXPECT_EQ(l->filename, key) << c.what;
        EXPECT_EQ(l->getBytes(), nullptr) << c.what;
        EXPECT_EQ(l->loadings, 1) << c.what;
        // The end hook runs on failure too, which keeps it paired with the loading hook.
        EXPECT_EQ(l->endLoadings, 1) << c.what;
        EXPECT_EQ(MemoryManager::lockDct.count(key), 0u) << c.what;
        // An empty table also covers locks taken under a name other than the key.
        EXPECT_TRUE(MemoryManager::lockDct.empty()) << c.what;
        // The reference from the enable step is gone as well, so a failed key leaves no record
        // behind.
        EXPECT_EQ(refCount(key), -1) << c.what;
        engine::Object::DestroyImmediate(l);
    }
}

TEST_F(AssetRequest, AUrlNameEndsAsTheDigestOfItsBytes) {
    const std::string url = https->base() + "/files/pic.png";
    Loader* l = loader(url);
    EXPECT_EQ(refCount(url), 1);  // the enable step references the name itself
    l->Trig();
    RunUntil([&] { return l->runs == 1; });
    const std::string key = Hash::SHA256ToString(ToBytes("picture bytes"));
    EXPECT_EQ(l->hash(), key);
    EXPECT_EQ(l->filename, key);
    // The URL's record existed only as long as the block referenced it by that name.
    EXPECT_EQ(refCount(url), -1);  // released when the key moved
    EXPECT_EQ(refCount(key), 1);
    EXPECT_TRUE(log.contains(" -> data downloaded from url " + url));
    EXPECT_TRUE(asked.empty());  // not a key: no asset request
    // An http address is fetched over https.
    Loader* plain = loader("http://127.0.0.1:" + std::to_string(https->port) + "/files/pic.png");
    plain->Trig();
    RunUntil([&] { return plain->runs == 1; });
    EXPECT_EQ(plain->hash(), key);
}

TEST_F(AssetRequest, ASecuredRequestNeedsThePassPhrase) {
    // Nine characters instead of the 64 needed for the key, so the query cannot be enciphered.
    Trigger::vers = "too short";
    const std::string key = Hash::SHA256ToString(pt::Pattern(8, 77));
    // A good reply is ready, so the failure can only come from the client side.
    replies[key] = {200, engine::Base64::Encode("x")};
    Loader* l = fetch(key);
    EXPECT_TRUE(asked.empty());  // nothing went out in the clear
    EXPECT_TRUE(log.contains("needs the version text"));
    EXPECT_TRUE(log.contains("WRBrelum request is error "));
    EXPECT_EQ(l->hash(), "");
}
