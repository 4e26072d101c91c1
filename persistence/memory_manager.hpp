// The asset store, and the base of every block that loads bytes for a cell.
//
// `MemoryManager` is at once the process-wide store of asset bytes and a
// block. The store keeps each content once, under its key: the 64-digit
// lower-case hexadecimal SHA-256 of the bytes. Each record counts the
// components that reference its key, keeps the bytes (absent for keys
// registered without persistence) and caches the objects decoded from them,
// one per type, so that components showing one content share one object.
// A record goes, with its bytes and its decoded objects, when its count
// drops to zero; an imported record starts at zero and lives until a
// component references it and releases it again.
//
// A store component references its key while it lives: one reference at
// most, taken by its first enable (or by setAsset / setCurrentHash) and
// released when it is destroyed or moves to another key. A component
// destroyed while the application quits releases nothing.
//
// Loading, `Do` (a frame-stepped task; derived blocks run it nested in theirs):
//   1. lock the component (its instance number as lock id) and then the asset
//      name; a held lock is retried once per frame, without limit;
//   2. bytes already in the store under the name: use them;
//   3. otherwise fetch the name's address (a key reads
//      <read-only data>/Assets/<key>.bin; any other name is a URL or a file
//      path) with the platform's URL loader; a file address is read only
//      inside the data folders;
//   4. when that fails and the name is a key, ask the web service
//      ("BrORM/BrDAL/Asset/Select/" with hash = key); its reply is the Base64 of
//      the bytes;
//   5. the bytes become the component's asset (setAsset(bytes, true)): the
//      component then references their key and `filename` names it; without
//      bytes its key is released. Both locks are released.
// Loading() and EndLoading() are called as a pair around a fetch only.
//
// Locks keep two frame-stepped runs apart; they are not thread locks. A
// component releases only the locks it holds, when it is disabled or
// destroyed. Errors are logged whatever the `debug` flag; debug adds the
// progress lines ("Trying to Load ", "data loaded from local database ", ...).
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "persistence/bytes.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace engine {
class UrlLoader;
}

namespace Brelum {

class MemoryManager : public PFunction {
public:
    using BytesPtr = std::shared_ptr<const Bytes>;

    // A decoded object cached for a key: an engine object, or a plain one.
    struct CachedObject {
        engine::Ref<engine::Object> object;
        std::shared_ptr<void> plain;
    };
    // The asset record.
    struct Asset {
        std::int32_t refCount = 0;
        std::map<std::type_index, CachedObject> objList;  // at most one object per type
        BytesPtr data;                                     // absent for keys without persistence
    };
    // Key -> record, enumerated in the order the keys came: one hash-table node a
    // record, holding its key, linked to the records before and after it.
    class Database {
    public:
        Database() : head_(nullptr), tail_(nullptr) {}
        Database(const Database&) = delete;
        Database& operator=(const Database&) = delete;
        Asset* find(std::string_view key);
        // The record of the key, made (with no reference) when there is none; `made`
        // tells which.
        Asset& add(std::string key, bool* made = nullptr);
        void remove(std::string_view key) { (void)take(key); }
        // The record of the key taken out of the store; none when there is none.
        std::optional<Asset> take(std::string_view key);
        size_t size() const { return map_.size(); }
        void clear() {
            map_.clear();
            head_ = tail_ = nullptr;
        }
        // f(key, record) for every record, in the order the keys came.
        template <class F>
        void forEach(F&& f) const {
            for (const Slot* s = head_; s; s = s->next) f(*s->key, s->asset);
        }

    private:
        struct Slot {
            Asset asset;
            Slot* prev = nullptr;
            Slot* next = nullptr;
            const std::string* key = nullptr;
        };
        struct KeyHash {
            using is_transparent = void;
            size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
        };
        std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>> map_;
        Slot* head_;
        Slot* tail_;
    };

    std::string filename;  // the asset's name: a key, a URL or a file path

    static inline Database database;
    static inline std::map<std::string, std::int64_t> lockDct;  // lock id -> instance number of its holder
    static inline std::string fileSuffix = ".bin";

    // ---- the store ----
    // An existing record gains a reference; else a record with `initRef` references is
    // made. The record (none for an empty key).
    static Asset* referenceAsset(const std::string& assetHash, int initRef);
    // The record's bytes become `bytes` (when both exist).
    static void setAssetData(const std::string& hash, BytesPtr bytes);
    static BytesPtr getBytes(const std::string& hash);
    static bool TryGetAsset(const std::string& hash, Asset*& asset);
    // True when the key has a record holding at least one byte; `data` is the record's bytes.
    static bool TryGetData(const std::string& hash, BytesPtr& data);
    // (key, bytes) of every record that holds bytes and is referenced, in store order.
    static std::vector<std::pair<std::string, BytesPtr>> dumpDatabase();
    // Stores each pair whose key is new, with no reference. A pair whose key is not a
    // key, or is not the SHA-256 of its bytes, is skipped with an error.
    static void importDatabase(const std::vector<std::pair<std::string, BytesPtr>>& list);
    // The address Do fetches for a name (before URI::FormatURL).
    static std::string GetAssetURL(const std::string& assetName);
    // <local asset folder>/<filename><fileSuffix>.
    static std::string getLocalPath(const std::string& filename);
    static bool IsValid(const engine::UrlLoader& importer);
    // Removes the lock, whoever holds it.
    static void ReleaseLock(const std::string& id) { lockDct.erase(id); }
    // Empties the store and the lock table (tests, and a new run of the player).
    static void ResetStatics();

    // ---- one component ----
    const std::string& getCurrentHash() const { return currentHash; }
    BytesPtr getBytes() const { return getBytes(currentHash); }
    // Makes the bytes this component's asset; with `persistent` the store keeps them.
    void setAsset(BytesPtr bytes, bool persistent);
    void setAsset(Bytes bytes, bool persistent) { setAsset(std::make_shared<const Bytes>(std::move(bytes)), persistent); }
    void setAsset(std::nullptr_t, bool persistent) { setAsset(BytesPtr(), persistent); }
    // Moves this component's reference to another key (none: releases it).
    void setCurrentHash(const std::string& hash);
    // Releases one reference of the key; at zero the record goes with its objects.
    void unrefAsset(const std::string& assetHash);

    // The decoded object of type T for the current key: an engine object (T*) or a
    // plain object (std::shared_ptr<T>). Setting replaces, destroying another one of T.
    template <class T>
    void setObject(T* obj)
        requires std::is_base_of_v<engine::Object, T>
    {
        storeObject(std::type_index(typeid(T)), CachedObject{engine::Ref<engine::Object>(obj), nullptr},
                    engine::IsAlive(obj));
    }
    template <class T>
    void setObject(std::shared_ptr<T> obj)
        requires(!std::is_base_of_v<engine::Object, T>)
    {
        bool present = static_cast<bool>(obj);
        storeObject(std::type_index(typeid(T)), CachedObject{{}, std::move(obj)}, present);
    }
    template <class T>
    auto getObject() const {
        const CachedObject* c = findObject(std::type_index(typeid(T)));
        if constexpr (std::is_base_of_v<engine::Object, T>)
            return c ? dynamic_cast<T*>(c->object.get()) : static_cast<T*>(nullptr);
        else
            return c ? std::static_pointer_cast<T>(c->plain) : std::shared_ptr<T>();
    }

    engine::Task Do() override;

    bool TryLock(const std::string& id);
    bool IsLocked(const std::string& id) const { return lockDct.count(id) != 0; }
    // Calls TryLock(id) once per frame until it succeeds.
    engine::Task LockWait(std::string id);
    // Releases every lock this component holds (and no other).
    void ReleaseOwnLocks();

    // Hooks for derived blocks.
    virtual void onDestroyAsset() {}
    virtual void Loading() {}
    virtual void EndLoading() {}
    void DestroyLocalFile(const std::string& hash) { (void)hash; }

    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

protected:
    std::string currentHash;  // the key this component references
    bool onApplicationQuit = false;

private:
    bool holdsReference_ = false;  // the one reference this component counts on currentHash
    int quittingListener_ = 0;
    // setCurrentHash, giving the record of the key referenced after it (none for no key).
    Asset* moveTo(std::string hash);
    void storeObject(std::type_index type, CachedObject obj, bool present);
    const CachedObject* findObject(std::type_index type) const;
    void stopListeningToQuit();
    std::string idText() const { return std::to_string(instanceId()); }
    friend void engine_describe_type(engine::TypeTag<MemoryManager>, engine::TypeBuilder<MemoryManager>& r);
};

ENGINE_TYPE(MemoryManager::Asset, engine::NoBase) { r.field("refCount", &MemoryManager::Asset::refCount); }
ENGINE_TYPE(MemoryManager, PFunction) {
    r.field("filename", &MemoryManager::filename)
        .field("currentHash", &MemoryManager::currentHash, engine::MemberFlags::NonPublic)
        .field("onApplicationQuit", &MemoryManager::onApplicationQuit, engine::MemberFlags::NonPublic)
        .staticField("fileSuffix", &MemoryManager::fileSuffix)
        .method("Do", &MemoryManager::Do)
        .method("onDestroyAsset", &MemoryManager::onDestroyAsset)
        .method("Loading", &MemoryManager::Loading)
        .method("EndLoading", &MemoryManager::EndLoading)
        .method("setCurrentHash", &MemoryManager::setCurrentHash)
        .method("unrefAsset", &MemoryManager::unrefAsset)
        .method("TryLock", &MemoryManager::TryLock)
        .method("IsLocked", &MemoryManager::IsLocked)
        .method("DestroyLocalFile", &MemoryManager::DestroyLocalFile);
}

}  // namespace Brelum
