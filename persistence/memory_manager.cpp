/*
 * Holds the bytes of assets in one process-wide table and ties each component to at most one
 * record by a reference count. A load starts in Do, which takes two locks, looks in the table,
 * then tries the address of the name and, for a key, the web service. What it obtains goes to
 * setAsset, which hashes the bytes and lets moveTo release the old key and reference the new one.
 * The count reaching zero in unrefAsset removes the record and destroys its decoded objects.
 * Tables and locks are static, so every step between two co_await points runs without another load
 * interleaving.
 */
#include "persistence/memory_manager.hpp"

#include "connectors/web_request.hpp"
#include "persistence/asset_folders.hpp"
#include "persistence/crypt.hpp"
#include "platform/application.hpp"
#include "platform/base64.hpp"
#include "platform/storage.hpp"
#include "platform/url_loader.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// Callers detach the entry from the store first, so nothing can look it up while it is being
// destroyed.
void destroyObject(const std::string& key, MemoryManager::CachedObject& c, bool debug) {
    try {
        if (engine::Object* o = c.object.get()) engine::Object::DestroyImmediate(o);
        c.plain.reset();
    } catch (...) {
        // One failure leaves the other objects to be destroyed.
    }
    if (debug) Debugger::Log("MemoryManager Destroy Object " + key);
}

}  // namespace

// ---------------- the database ----------------

MemoryManager::Asset* MemoryManager::Database::find(std::string_view key) {
    // The transparent hash lets a string_view be looked up without building a string. The pointer
    // returned stays valid while other keys come and go, because the map's nodes do not move on a
    // rehash.
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second.asset;
}

MemoryManager::Asset& MemoryManager::Database::add(std::string key, bool* made) {
    // try_emplace leaves the key unmoved when the record exists, and then neither the links nor
    // the count change.
    auto [it, fresh] = map_.try_emplace(std::move(key));
    if (made) *made = fresh;
    Slot& s = it->second;
    if (!fresh) return s.asset;
    // The slot points at the key text inside its own map node, which stays put until the node is
    // taken out, so forEach can give keys without a second copy.
    s.key = &it->first;
    s.prev = tail_;
    (tail_ ? tail_->next : head_) = &s;
    tail_ = &s;
    return s.asset;
}

std::optional<MemoryManager::Asset> MemoryManager::Database::take(std::string_view key) {
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    // The slot is unlinked before its node leaves the map. Taking B from A, B, C makes A.next
    // point at C and C.prev at A; at either end, head_ or tail_ moves instead.
    Slot& s = it->second;
    (s.prev ? s.prev->next : head_) = s.next;
    (s.next ? s.next->prev : tail_) = s.prev;
    auto node = map_.extract(it);
    return std::move(node.mapped().asset);
}

// ---------------- the store ----------------

void MemoryManager::ResetStatics() {
    // Counts vanish with the records. A component that still believes it holds a reference does no
    // harm on release if its key is absent, since unrefAsset returns when it finds no record.
    database.clear();
    lockDct.clear();
    fileSuffix = ".bin";
}

MemoryManager::Asset* MemoryManager::referenceAsset(const std::string& assetHash, int initRef) {
    if (assetHash.empty()) return nullptr;
    if (Asset* a = database.find(assetHash)) {
        ++a->refCount;
        return a;
    }
    Asset& a = database.add(assetHash);
    // `initRef` matters for a new record only; an existing one gains exactly one, whatever was
    // passed.
    a.refCount = initRef;
    return &a;
}

void MemoryManager::setAssetData(const std::string& hash, BytesPtr bytes) {
    if (!bytes) return;
    if (Asset* a = database.find(hash)) a->data = std::move(bytes);
}

MemoryManager::BytesPtr MemoryManager::getBytes(const std::string& hash) {
    if (hash.empty()) return nullptr;
    Asset* a = database.find(hash);
    return a ? a->data : nullptr;
}

bool MemoryManager::TryGetAsset(const std::string& hash, Asset*& asset) {
    asset = database.find(hash);
    return asset != nullptr;
}

bool MemoryManager::TryGetData(const std::string& hash, BytesPtr& data) {
    data.reset();
    if (hash.empty()) return false;
    Asset* a = database.find(hash);
    if (!a) return false;
    data = a->data;
    // A record with zero bytes returns false yet leaves `data` non-null, so callers must go by the
    // result and not by the pointer.
    return data && !data->empty();
}

std::vector<std::pair<std::string, MemoryManager::BytesPtr>> MemoryManager::dumpDatabase() {
    std::vector<std::pair<std::string, BytesPtr>> out;
    database.forEach([&](const std::string& key, const Asset& a) {
        if (a.data && a.refCount > 0) out.emplace_back(key, a.data);
    });
    return out;
}

void MemoryManager::importDatabase(const std::vector<std::pair<std::string, BytesPtr>>& list) {
    for (const auto& [key, bytes] : list) {
        // Tested before the digest is computed, so keys already present cost no hashing.
        if (database.find(key)) continue;  // the stored bytes stay
        if (!Converter::IsHash(key)) {
            Debugger::LogError("MemoryManager importDatabase skips \"" + key + "\": not an asset key");
            continue;
        }
        if (!bytes || Hash::SHA256ToString(*bytes) != key) {
            Debugger::LogError("MemoryManager importDatabase skips " + key + ": the bytes do not have that digest");
            continue;
        }
        // The key is known to be new here, so this makes a record with count 0. The first
        // component to move to it raises the count to 1.
        referenceAsset(key, 0)->data = bytes;
    }
}

std::string MemoryManager::getLocalPath(const std::string& filename) {
    return AssetManager::GetFilePath(Pack::localpath(), filename + fileSuffix);
}

std::string MemoryManager::GetAssetURL(const std::string& assetName) {
    std::string name = Converter::IsHash(assetName) ? getLocalPath(assetName) : assetName;
    engine::Application* app = engine::Application::current();
    if (name.find("://") != std::string::npos || (app && app->webPlayer)) return name;
    return "file:///" + name;
}

bool MemoryManager::IsValid(const engine::UrlLoader& importer) { return importer.isDone() && importer.error().empty(); }

// ---------------- one component ----------------

void MemoryManager::unrefAsset(const std::string& assetHash) {
    if (assetHash.empty()) return;
    Asset* a = database.find(assetHash);
    if (!a) return;
    // An imported record can stand at 0, and releasing it then gives -1, which is treated like
    // zero and removes it.
    --a->refCount;
    if (debug) Debugger::Log("MemoryManager unrefAsset (" + std::to_string(a->refCount) + ") : " + assetHash);
    if (a->refCount > 0) return;
    // The hook runs while the record is still stored and, when called from moveTo, before
    // currentHash changes, so a derived block can still reach its decoded objects with getObject.
    onDestroyAsset();
    // The record leaves the store before its objects are destroyed.
    std::optional<Asset> gone = database.take(assetHash);
    // The hook may itself have removed the record.
    if (!gone) return;
    for (auto& [type, obj] : gone->objList) destroyObject(assetHash, obj, debug);
}

void MemoryManager::setCurrentHash(const std::string& hash) { moveTo(hash); }

MemoryManager::Asset* MemoryManager::moveTo(std::string hash) {
    Asset* record = nullptr;
    // Staying on a key whose record exists changes no count, so running Do again does not add a
    // second reference. If the record has gone, the branch is taken and makes it anew.
    if (hash != currentHash || !TryGetAsset(hash, record)) {
        if (holdsReference_) unrefAsset(currentHash);
        holdsReference_ = false;
        // Copied before `hash` is moved into the table below.
        currentHash = hash;
        record = nullptr;
        if (!hash.empty()) {
            // referenceAsset, handing the key text to a new record instead of copying it.
            bool made = false;
            record = &database.add(std::move(hash), &made);
            record->refCount = made ? 1 : record->refCount + 1;
            holdsReference_ = true;
        }
    }
    // Releasing the key leaves `filename` as it was, so a load that failed can be tried again
    // under the same name.
    if (!currentHash.empty()) filename = currentHash;
    return record;
}

void MemoryManager::setAsset(BytesPtr bytes, bool persistent) {
    if (!bytes) {
        setCurrentHash("");
        return;
    }
    Asset* record = moveTo(Hash::SHA256ToString(*bytes));
    // Without `persistent` the component still references the digest, but the record gets no bytes
    // from this call.
    if (persistent && record) record->data = std::move(bytes);
}

void MemoryManager::storeObject(std::type_index type, CachedObject obj, bool present) {
    if (currentHash.empty()) return;
    Asset* a = database.find(currentHash);
    if (!a) return;
    auto it = a->objList.find(type);
    if (it != a->objList.end()) {
        // Storing the object already held must not destroy it. Engine objects are compared by
        // reference, plain ones by pointer.
        bool same = obj.object.wasAssigned() ? it->second.object == obj.object : it->second.plain == obj.plain;
        if (!same) {
            // The entry is moved out and erased before destruction, so a callback that asks for
            // this type finds nothing rather than a dying object.
            CachedObject old = std::move(it->second);
            a->objList.erase(it);
            destroyObject(currentHash, old, false);
            a = database.find(currentHash);  // destruction callbacks may touch the store
            if (!a) return;
        }
    }
    if (present) a->objList[type] = std::move(obj);
}

const MemoryManager::CachedObject* MemoryManager::findObject(std::type_index type) const {
    if (currentHash.empty()) return nullptr;
    Asset* a = database.find(currentHash);
    if (!a) return nullptr;
    auto it = a->objList.find(type);
    return it == a->objList.end() ? nullptr : &it->second;
}

bool MemoryManager::TryLock(const std::string& id) {
    // A lock is refused even to its own holder, so a second Do on one component waits until the
    // first has finished.
    if (lockDct.count(id)) return false;
    lockDct[id] = instanceId();
    return true;
}

engine::Task MemoryManager::LockWait(std::string id) {
    while (!TryLock(id)) co_await engine::NextFrame{};
}

void MemoryManager::ReleaseOwnLocks() {
    const std::int64_t me = instanceId();
    for (auto it = lockDct.begin(); it != lockDct.end();) it = it->second == me ? lockDct.erase(it) : std::next(it);
}

engine::Task MemoryManager::Do() {
    // A copy, because `filename` can change while the task is suspended and the same name must be
    // used to unlock.
    const std::string name = filename;
    if (debug) Debugger::Log("Memory Manager DO " + name);
    const std::string id = idText();
    if (!TryLock(id)) co_await LockWait(id);

    BytesPtr data;
    if (!name.empty()) {
        // Loads of one name queue here. Once the first has stored bytes under a key, the next
        // finds them in the table and skips the fetch.
        if (!TryLock(name)) co_await LockWait(name);
        if (TryGetData(name, data)) {
            if (debug) Debugger::Log("data loaded from local database " + name);
            ReleaseLock(name);
        } else {
            // TryGetData may have left an empty buffer here, which would look like a result and
            // keep the web service from being asked.
            data.reset();
            Loading();
            if (debug) Debugger::Log("Trying to Load " + name);
            const std::string address = URI::FormatURL(GetAssetURL(name));
            std::optional<std::string> local = engine::UrlLoader::FilePathOf(address);
            engine::Storage& storage = engine::Engine::get().service<engine::Storage>();
            // A refused path leaves `data` null without ending the load, so a key can still be
            // asked for from the web service.
            if (!engine::UrlLoader::IsNetworkAddress(address) && local && !storage.IsInDataFolders(*local)) {
                Debugger::LogError("MemoryManager reads files inside the data folders only, not " + *local, this);
            } else {
                engine::UrlLoader loader(address);
                while (!loader.isDone()) co_await engine::NextFrame{};
                if (IsValid(loader)) {
                    if (debug) Debugger::Log(" -> data downloaded from url " + address);
                    // The bytes are copied out because the loader ends with this block. An empty
                    // file still gives a non-null buffer, so the service is not asked.
                    data = std::make_shared<const Bytes>(loader.bytes().begin(), loader.bytes().end());
                } else if (debug) {
                    Debugger::Log(" -> data not found on url " + address);
                }
            }
            if (!data && Converter::IsHash(name)) {
                WRBrelum request;
                request.debug = debug;
                request.path = "BrORM/BrDAL/Asset/Select/";
                request.query.Set("hash", name);
                // A null request skips the wait and goes straight to GetResponse.
                engine::HttpRequest* op = request.Send();
                while (op && !op->isDone()) co_await engine::NextFrame{};
                request.GetResponse();
                if (request.IsError()) {
                    Debugger::LogError("WRBrelum request is error " + Text(this), this);
                } else {
                    if (debug) Debugger::Log(" -> data downloaded from server " + name);
                    if (request.response.empty()) {
                        Debugger::LogError("WRBrelum request response is null " + Text(this), this);
                    } else if (auto decoded = engine::Base64::Decode(request.response)) {
                        data = std::make_shared<const Bytes>(decoded->begin(), decoded->end());
                    } else {
                        Debugger::LogError("WRBrelum request response is not Base64 " + Text(this), this);
                    }
                }
            }
            EndLoading();
            // Nothing suspends between this release and setAsset, so a waiter cannot get in before
            // the bytes are stored.
            ReleaseLock(name);
        }
    }
    // Reached with null data when the name is empty or the fetches failed, which releases the
    // component's current key.
    setAsset(data, true);
    ReleaseLock(id);
}

// ---------------- lifecycle ----------------

void MemoryManager::stopListeningToQuit() {
    if (quittingListener_ == 0) return;
    // The engine may already be gone at teardown; the listener number is cleared all the same.
    if (engine::Engine* e = engine::Engine::current())
        e->service<engine::Application>().RemoveQuittingListener(quittingListener_);
    quittingListener_ = 0;
}

void MemoryManager::OnEnable() {
    stopListeningToQuit();
    // The name may be a URL or path, in which case the reference is held under that text until a
    // load moves it to the digest.
    if (currentHash.empty() && !filename.empty()) currentHash = filename;
    // One reference per component: enabling again after a disable adds none.
    if (!holdsReference_ && !currentHash.empty()) {
        referenceAsset(currentHash, 1);
        holdsReference_ = true;
    }
    if (debug) Debugger::Log("MemoryManager OnEnable " + currentHash);
}

void MemoryManager::OnDisable() {
    PFunction::OnDisable();
    if (quittingListener_ == 0) {
        // The listener captures a Ref instead of `this`, so a call after the component's
        // destruction finds null.
        engine::Ref<MemoryManager> self(this);
        quittingListener_ = engine::Engine::get().service<engine::Application>().AddQuittingListener([self] {
            if (MemoryManager* m = self.get()) m->onApplicationQuit = true;
        });
    }
    // Locks go but the reference stays, so the record and its decoded objects are still there at
    // the next enable.
    ReleaseOwnLocks();
    if (debug) Debugger::Log("MemoryManager OnDisable " + currentHash);
}

void MemoryManager::OnApplicationQuit() {
    onApplicationQuit = true;
    if (debug) Debugger::Log("MemoryManager OnApplicationQuit " + currentHash);
}

void MemoryManager::OnDestroy() {
    // Done before the early return, so both ways out remove the listener.
    stopListeningToQuit();
    if (onApplicationQuit) {
        if (debug) Debugger::Log("MemoryManager OnDestroy at quit, nothing released " + currentHash);
        return;
    }
    // Without this test the release would take away a reference counted for another component.
    if (holdsReference_) unrefAsset(currentHash);
    holdsReference_ = false;
    ReleaseOwnLocks();
    if (debug) Debugger::Log("MemoryManager OnDestroy " + currentHash);
}

}  // namespace Brelum
