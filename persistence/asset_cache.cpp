/*
 * Keeps one live table that turns an asset into its identifier and back. Join settles which
 * component owns `instance`, and FillDictionariesFromList then rebuilds both maps from the two
 * lists; the static look-ups go through that owner. InitAssetDatabase fills the table from a node
 * tree instead, handing the assets it finds in component members to SetAsset, which extends maps
 * and lists together.
 */
#include "persistence/asset_cache.hpp"

#include <unordered_map>

#include "persistence/snapshot_members.hpp"
#include "runtime/debugger.hpp"

namespace Brelum::SerializerMed {

void AssetCache::OnEnable() { Join(); }

void AssetCache::OnReload() {
    DNA::OnReload();
    Join();
}

// Runs on enabling and again on reload, so it must accept being the owner already: in that case it
// only rebuilds the maps.
void AssetCache::Join() {
    AssetCache* live = instance.get();
    if (!live) {
        instance = this;
        live = this;
    }
    if (live != this) {
        engine::Object::DestroyImmediate(this);
        // Nothing of this object may be touched once it has been destroyed, so the maps are filled
        // only by the owner.
        return;
    }
    FillDictionariesFromList();
}

// guidList sets the length: assets past its end are ignored, and with five identifiers and three
// assets the last two count as missing. The maps are emptied first so that no entry of an earlier
// fill remains.
void AssetCache::FillDictionariesFromList() {
    assetCache = {};
    guidCache = {};
    const size_t count = guidList.size();
    int missing = 0;
    for (size_t i = 0; i < count; ++i) {
        engine::Ref<engine::Object> asset = i < assetList.size() ? assetList[i] : engine::Ref<engine::Object>();
        if (!asset) {
            ++missing;
            continue;
        }
        const std::string id = guidList[i];
        assetCache.Set(id, asset);
        guidCache.Set(asset, id);
    }
    if (missing)
        Debugger::LogWarning("AssetCache: " + std::to_string(missing) + " of " + std::to_string(count) +
                             " identifiers have no asset and resolve to none");
    // Counts distinct assets, not identifiers.
    elementCount = guidCache.Count();
}

std::string AssetCache::GetGUID(const engine::Object* asset) {
    AssetCache* live = instance.get();
    if (!live || !engine::IsAlive(asset)) return {};
    std::string id;
    // The cast only serves to build a key of the map's type; the asset is not changed.
    return live->guidCache.TryGetValue(engine::Ref<engine::Object>(const_cast<engine::Object*>(asset)), id) ? id
                                                                                                              : std::string();
}

engine::Object* AssetCache::GetAsset(const std::string& identifier) {
    AssetCache* live = instance.get();
    if (!live) return nullptr;
    engine::Ref<engine::Object> asset;
    return live->assetCache.TryGetValue(identifier, asset) ? asset.get() : nullptr;
}

void AssetCache::ResetAssetDatabase() {
    // The lists go too, since a later fill would otherwise bring the old entries back.
    assetList = {};
    guidList = {};
    assetCache = {};
    guidCache = {};
}

void AssetCache::InitAssetDatabase() {
    if (AssetCache* live = instance.get())
        if (engine::Node* cell = live->node()) live->InitAssetDatabase(cell->root());
}

void AssetCache::SetAsset(engine::Object* asset) {
    if (!engine::IsAlive(asset)) return;
    engine::Ref<engine::Object> key(asset);
    // An asset met many times in the tree gets a single entry in the lists.
    if (guidCache.ContainsKey(key)) return;
    const std::string id = Common::GetAssetGUID(asset);
    if (id.empty()) return;
    assetCache.Set(id, key);
    guidList.Add(id);
    assetList.Add(key);
    guidCache.Set(key, id);
}

namespace {
bool HoldsAssets(const engine::TypeInfo* t) {
    if (!t) return false;
    if (Common::IsAsset(t)) return true;
    return (t->isArray() || t->isList()) && Common::IsAsset(t->elementType());
}
}  // namespace

void AssetCache::InitAssetDatabase(engine::Node* root) {
    if (!root) return;
    // Each component type is searched for asset members once; a type without such members keeps an
    // empty list and costs nothing more.
    std::unordered_map<const engine::TypeInfo*, std::vector<FastInvoke>> members;
    root->ForEachInSubtree(
        [&](engine::Node* cell) {
            const std::vector<engine::Component*> components = cell->components();
            for (engine::Component* c : components) {
                if (!engine::IsAlive(c) || !c->typeInfo()) continue;
                auto [it, made] = members.try_emplace(c->typeInfo());
                if (made)
                    for (const engine::MemberInfo* m : Custom::GetMembers(c->typeInfo()))
                        if (Common::IsValidMember(m) && HoldsAssets(m->type())) it->second.emplace_back(m);
                engine::Value object(c);
                for (const FastInvoke& member : it->second) {
                    // Caught for each member, so one that throws a standard exception is logged
                    // and the walk goes on with the next.
                    try {
                        Common::currentWorkingObject = object;
                        engine::Value v = member.Get(object);
                        if (Common::IsNull(v)) continue;
                        if (v.kind() == engine::Value::Kind::Object) {
                            SetAsset(v.asObject());
                        } else if (engine::ValueList* items = v.asList()) {
                            for (const engine::Value& e : items->items)
                                if (engine::Object* o = e.asObject()) SetAsset(o);
                        }
                    } catch (const std::exception& ex) {
                        Debugger::LogError(ex.what());
                    }
                }
            }
        },
        true);
    // Cleared so that it does not go on naming the last component read.
    Common::currentWorkingObject = {};
    elementCount = guidCache.Count();
}

}  // namespace Brelum::SerializerMed
