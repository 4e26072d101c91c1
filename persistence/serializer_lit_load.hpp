// The scene diff reader: rebuilds a world from a zipped scene diff (see
// scene_diff_format.hpp for the archive and its texts).
//
// One run of Trig, within one frame:
//    1-2  no world, or no archive in `blk`: nothing happens;
//    3-6  the archive is read: "data.json" whole, and every
//         "StreamingAssets/<key>" entry as an asset; other entries are
//         skipped. The description is parsed before anything is touched;
//    7    the world's children are destroyed at the end of the frame (they
//         stay beside the new copies until then); the assets join the store,
//         each under its digest;
//    8-9  the sprites shown in the scene and the fonts of its font drop-down
//         are gathered, so that members can get them back by name;
//   10-11 every entity is re-created by copying its model (found by path from
//         the top cell, or by name among the models where the path stopped),
//         the cells the saved copy had lost are removed, and the recorded
//         differences are applied member by member;
//   12-13 the copies, inactive until now, are activated in creation order;
//   14-18 every identity of the world upgrades itself, the systemic state is
//         refreshed and the trigger links that leave their cells are cut.
//
// Archives come from the network, so the reader trusts nothing in them:
//  - at most `maxEntries` entries (65,536), each read whole by its recorded
//    size (at most `maxEntrySize`, 256 MiB, checked against what it inflates
//    to), at most `maxTotalSize` (512 MiB) read in all; past a cap the load stops and the
//    world is left as it was. So does a description that is not a JSON object;
//  - a member is set only when the writer compares it for that type (the one
//    plan of scene_diff_members.hpp, of which only what can be written): public
//    instance fields, a fractal's five settings, a binder's carried content
//    and the listed properties of texts, input fields, box colliders and
//    sprite renderers; never a static or secret member;
//  - "type" names registered types only; "value" gives only numbers,
//    booleans and texts, converted to the member's type;
//  - removed cells are looked for only inside their copy, diff records apply
//    only to a copy and its cells, and a model may not hold the world or lie
//    inside a copy of this load (each copy would hold all the ones before);
//    records nest at most `kMaxDepth` levels;
//  - assets are kept only under the digest of their bytes.
// Whatever cannot be found, parsed or set is skipped (told in the log when
// `debug` is set); the load goes on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "persistence/scene_diff_members.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class DiffJson;  // a value of the parsed description

class SerializerLitLoad : public Function {
public:
    // The caps of a load (see above); tests and fuzzing may lower them.
    static inline std::uint64_t maxEntries = 65536;
    static inline std::uint64_t maxEntrySize = 256ull << 20;  // inflated bytes of one entry
    static inline std::uint64_t maxTotalSize = 512ull << 20;  // inflated bytes of all entries read
    static constexpr int kMaxDepth = 256;                     // nesting of entity and diff records

    engine::Ref<engine::Node> world;  // the world root to rebuild
    std::shared_ptr<Blk> blk;         // the archive

    SerializerLitLoad();
    ~SerializerLitLoad() override;

    // ---- working state ----
    struct Parsed;
    std::unique_ptr<Parsed> json;  // the parsed description of the last load
    std::map<int, engine::Ref<engine::Node>> objectIDGeneratorById;
    std::map<std::string, engine::Ref<engine::Sprite>> sceneObjectScan;
    engine::List<engine::Ref<engine::TextFontAsset>> fontList = engine::List<engine::Ref<engine::TextFontAsset>>::Null();
    std::vector<engine::Ref<engine::Node>> entities;

    void Trig() override;
    void ClearBlk();
    void free();
    void instantiateEntities(const DiffJson& record, engine::Node* root);
    void applyDiff(const DiffJson& record, engine::Node* root);
    void applyDiffComponent(const DiffJson& entries, engine::Component* component);

    static engine::Vector3 stringToVector3(const std::string& text);
    static engine::Quaternion stringToQuaternion(const std::string& text);
    static engine::Vector2 stringToVector2(const std::string& text);
    engine::Node* getGoByPath(engine::Node* from, const std::string& path, bool pattern);
    static engine::Component* getComponentByIndex(engine::Node* cell, const std::string& index);
    static std::string getPathBetweenGO(engine::Node* from, engine::Node* to);
    static std::string getGoIndex(engine::Transform* transform);

    // The members a diff may set on components of this type, in the writer's order.
    static std::vector<const engine::MemberInfo*> RestorableMembers(const engine::Component* component);

private:
    int depth_ = 0;                                 // records nested on the stack
    std::unordered_set<const engine::Node*> copies_;  // the copies of the load under way
    std::unordered_map<const engine::TypeInfo*, SceneDiff::MemberPlan> plans_;  // by component type, for one load
    // Runs `each` on every record of the list under `key`, at most kMaxDepth levels deep.
    void eachNested(const DiffJson& record, const char* key, engine::Node* root,
                    void (SerializerLitLoad::*each)(const DiffJson&, engine::Node*));
    void instantiateEntity(const DiffJson& record, engine::Node* root);
    void applyDiffRecord(const DiffJson& record, engine::Node* root);
    void applyTransform(const DiffJson& entry, engine::Component* component);
    void applyMember(const DiffJson& entry, engine::Component* component,
                     const std::vector<const engine::MemberInfo*>& allowed);
    bool insideCopies(const engine::Node* cell) const;
    bool readArchive(std::string& text, std::vector<std::pair<std::string, std::shared_ptr<const Bytes>>>& assets);
};

ENGINE_TYPE(SerializerLitLoad, Function) {
    r.field("world", &SerializerLitLoad::world)
        .field("blk", &SerializerLitLoad::blk)
        .method("Trig", &SerializerLitLoad::Trig)
        .method("ClearBlk", &SerializerLitLoad::ClearBlk)
        .method("free", &SerializerLitLoad::free);
}

}  // namespace Brelum
