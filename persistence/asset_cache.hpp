// The table between the text identifiers a binary snapshot stores for
// platform assets (sprites, meshes, materials, physics materials, fonts, the
// text package's font assets, textures, shaders) and the assets themselves.
//
// The table is authored with the scene as two parallel lists on one
// `SerializerMed::AssetCache` component (`guidList` item i names `assetList`
// item i); enabling the component makes them into the two lookup maps. One
// cache is active at a time (`instance`): the first one enabled holds it until
// it is destroyed; a later one destroys itself when enabled. The snapshot
// writer asks `GetGUID`, the reader `GetAsset`; without a live cache every
// identifier is empty and every look-up none.
//
// An identifier whose list position has no asset (a short `assetList`, or an
// empty slot) is skipped with a warning: it resolves to none.
#pragma once

#include <string>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum::SerializerMed {

class AssetCache : public Function {
public:
    engine::Dict<std::string, engine::Ref<engine::Object>> assetCache;  // identifier -> asset
    engine::Dict<engine::Ref<engine::Object>, std::string> guidCache;  // asset -> identifier
    engine::List<engine::Ref<engine::Object>> assetList;               // authored, parallel to guidList
    engine::List<std::string> guidList;                                // authored identifiers
    int elementCount = 0;
    static inline engine::Ref<AssetCache> instance;

    void OnEnable() override;
    void OnReload() override;
    void Trig() override {}

    void FillDictionariesFromList();
    static std::string GetGUID(const engine::Object* asset);
    static engine::Object* GetAsset(const std::string& identifier);
    void ResetAssetDatabase();
    static void InitAssetDatabase();
    void InitAssetDatabase(engine::Node* root);
    void SetAsset(engine::Object* asset);

private:
    void Join();
};

ENGINE_TYPE(AssetCache, Function) {
    r.field("assetCache", &AssetCache::assetCache)
        .field("guidCache", &AssetCache::guidCache)
        .field("assetList", &AssetCache::assetList)
        .field("guidList", &AssetCache::guidList)
        .field("elementCount", &AssetCache::elementCount)
        .staticField("instance", &AssetCache::instance)
        .method("OnReload", &AssetCache::OnReload)
        .method("FillDictionariesFromList", &AssetCache::FillDictionariesFromList)
        .method("ResetAssetDatabase", &AssetCache::ResetAssetDatabase)
        .method("GetGUID", &AssetCache::GetGUID)
        .method("GetAsset", &AssetCache::GetAsset)
        .method("SetAsset", &AssetCache::SetAsset);
}

}  // namespace Brelum::SerializerMed
