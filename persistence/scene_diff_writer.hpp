// SerializerLitSave: saves a world as a zipped scene diff.
//
// The block does not copy cells. It records which model cells were copied
// where (the entities: cells below `world` whose Identity names a model),
// which descendants of each model a copy no longer has (its "removeList"),
// and how each copy's cells and components differ from the model's
// counterparts, then zips that description as "data.json" together with the
// bytes of the assets the world's asset blocks name (scene_diff_format.hpp
// has the texts, json_writer.hpp the JSON). A load needs the same models in
// the scene, found again by path from their top cell.
//
// A save (`Do`, frame-stepped): wait one frame; put a new empty `Blk` into
// `blk`; without a world stop there; clean the shadow connections of every
// trigger in the world; build the text (`serialize`); zip it (deflate,
// level 3) and leave the archive in `blk`.
//
// What is compared:
//   - transforms: local position and scale (equal within 0.00001), local
//     rotation (dot product above 0.999999), and the size delta of the
//     cell's rectangle (RectTransform) as "sdx"/"sdy"; nothing else of the
//     rectangle is compared, and it has no record of its own;
//   - other components: their public fields (key material excluded), for a
//     `fractal` exactly decoration, isAliveWhen, transparent, decorative and
//     systemicOrder, for a `Binder` also its carried `content`, and the listed
//     properties of input fields, texts, box colliders and sprite renderers.
// Components pair up with the model's by position; pairs of different types
// and components beyond the model's count are not compared, nor are
// identities (the entity record names the model; a copy's GUID is its own).
//
// What the format loses (also in the README): cells moved inside an entity
// and plain cells or components added to copies are not recorded, nor are
// entities under plain cells; positions keep 7 digits; a member without a
// JSON form is not recorded; the save reports none of this.
//
// Messages are written only when `debug` is set; a failure to build the
// archive (cells nested deeper than kMaxDepth below the world included) is an
// error whatever the flag, and leaves `blk` without bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "persistence/json_writer.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Identity;

class SerializerLitSave : public PFunction {
public:
    // Cells nested deeper than this below the world are not walked: the save
    // then fails with an error (the walks and the records nest one level per cell).
    static constexpr int kMaxDepth = 400;

    engine::Ref<engine::Node> world;  // the world root to save
    std::shared_ptr<Blk> blk;         // the archive of the last save

    engine::Task Do() override;
    void ClearBlk() { blk.reset(); }

    // The scene description of `world` as JSON text.
    std::string serialize();
    // The same description as records, before it becomes text.
    JsonNode describe();
    // The body of a save after its first frame, on a present world: cleans the
    // shadow connections, builds the text and the archive into `blk` (made
    // when there is none).
    void WriteArchive(engine::Node* world);
    void getEntity(JsonNode& record, engine::Node* cell, engine::Node* root);
    void locateRemovedChildren(JsonNode& entity, engine::Node* copy, engine::Node* model, Identity* identity);
    void getDiff(JsonNode& record, engine::Node* cell, Identity* identity, engine::Node* root);
    void getDiffComponent(JsonNode& entries, engine::Component* model, engine::Component* copy, Identity* identity);
    // The entry of one member whose values differ; none when they do not.
    std::optional<JsonNode> getFieldDiff(engine::Node* modelCell, engine::Node* copyCell, const engine::Value& modelValue,
                                         const engine::Value& copyValue, Identity* identity);
    // {"cpnt_path", "cpnt_id", "cpnt_ext"}; null when the component is missing.
    static JsonNode getComponentPath(const engine::Node* cell, const engine::Component* component,
                                     const Identity* identity);
    static std::optional<std::string> getComponentIndex(const engine::Component* component);
    static std::optional<std::string> getPathBetweenGO(const engine::Node* from, const engine::Node* to);
    static engine::Node* getGoByPath(const engine::Node* from, std::string_view path);
    static std::optional<std::string> getGoIndex(const engine::Transform* transform);
    // The entity number of a cell: 0, 1, 2 ... in the order cells are first asked for.
    std::int32_t getIdByGo(const engine::Node* cell);

    // The assets the save embeds: those of the store named by the `filename`
    // of an asset block in the world (inactive cells included), in store order.
    static std::vector<std::pair<std::string, MemoryManager::BytesPtr>> WorldAssets(const engine::Node* world);
    // The archive: "data.json" holding the text, then one entry per asset.
    static bool Zip(const std::string& json, const std::vector<std::pair<std::string, MemoryManager::BytesPtr>>& assets,
                    Bytes& out, std::string* error = nullptr);

    // How the members of one component type are compared (built once per type).
    struct Member {
        engine::MemberAccessor accessor;
        bool isField = true;
    };
    struct MemberPlan {
        std::vector<Member> members;
        Member placeholderText;  // an interface text's "text", compared when it is a placeholder
        bool transform = false;  // compared as a transform
        bool skip = false;       // compared with its transform (the rectangle), or not at all
    };

private:
    std::unordered_map<const engine::Node*, std::int32_t> objectIDGeneratorByGo;
    std::vector<std::pair<const engine::Node*, Identity*>> entities_;  // in entity number order
    std::unordered_map<const engine::TypeInfo*, MemberPlan> plans_;
    bool tooDeep_ = false;  // the last description met cells past kMaxDepth
    const MemberPlan& planOf(const engine::TypeInfo* type);
    bool deeper(int depth);
    void entityAt(JsonNode& record, engine::Node* cell, engine::Node* root, int depth);
    void removedAt(JsonNode& entity, engine::Node* copy, engine::Node* model, Identity* identity, int depth);
    void diffCell(JsonNode& record, engine::Node* cell, engine::Node* counterpart, Identity* identity,
                  engine::Node* root, int depth);
    void diffTransform(JsonNode& entries, engine::Component* model, engine::Component* copy);
};

ENGINE_TYPE(SerializerLitSave, PFunction) {
    r.field("world", &SerializerLitSave::world)
        .field("blk", &SerializerLitSave::blk)
        .method("Do", &SerializerLitSave::Do)
        .method("ClearBlk", &SerializerLitSave::ClearBlk)
        .method("serialize", &SerializerLitSave::serialize);
}

}  // namespace Brelum
