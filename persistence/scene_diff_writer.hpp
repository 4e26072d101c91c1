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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "persistence/memory_manager.hpp"
#include "persistence/scene_diff_members.hpp"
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
    // The body of a save after its first frame, on a present world: cleans the
    // shadow connections, builds the text and the archive into `blk` (made
    // when there is none).
    void WriteArchive(engine::Node* world);

    // The steps of `serialize`. The records are written straight as JSON text
    // (in the key order of the format): a "list" argument receives the items
    // of a JSON list, comma-separated, without its brackets.
    // Entity records of the entities below `cell` (the entities of the list of `root`).
    void getEntity(std::string& list, engine::Node* cell, engine::Node* root);
    // The paths, from the entity's model, of the model's descendants the copy lacks.
    void locateRemovedChildren(std::string& list, engine::Node* copy, engine::Node* model, Identity* identity);
    // The diff record of a cell of an entity (with its descendants' records), when it differs.
    void getDiff(std::string& list, engine::Node* cell, Identity* identity, engine::Node* root);
    // The member entries in which the copy's component differs from the model's.
    void getDiffComponent(std::string& list, engine::Component* model, engine::Component* copy, Identity* identity);
    // Whether one member's two values differ; when they do, the value group of
    // its entry ("vector3":"(1, 2, 3)", nothing for a cleared member) is
    // appended to `entry`.
    bool getFieldDiff(engine::Node* modelCell, engine::Node* copyCell, const engine::Value& modelValue,
                      const engine::Value& copyValue, Identity* identity, std::string& entry);
    // {"cpnt_path":...,"cpnt_id":...,"cpnt_ext":...} as text; "null" when the component is missing.
    static std::string getComponentPath(const engine::Node* cell, const engine::Component* component,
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
    // The store's assets under those names, in store order.
    static std::vector<std::pair<std::string, MemoryManager::BytesPtr>> AssetsNamed(
        const std::unordered_set<std::string>& names);
    // The archive: "data.json" holding the text, then one entry per asset.
    static bool Zip(const std::string& json, const std::vector<std::pair<std::string, MemoryManager::BytesPtr>>& assets,
                    Bytes& out, std::string* error = nullptr);

private:
    // How the save reads the members of one component class: the shared plan
    // (scene_diff_members.hpp), and for each member the closing text of its
    // entry and, for a plain field, where it is stored in the object, so that
    // equal values are told apart without boxing them.
    enum class InPlace : std::uint8_t { None, Bool, Int32, Int64, Float, Double, Text, Vector2, Vector3, Color, Type };
    struct Compared {
        const SceneDiff::PlanMember* member = nullptr;
        std::string closing;          // "field":"name"}
        InPlace kind = InPlace::None;
        std::ptrdiff_t offset = -1;   // from the object's engine::Object base
    };
    struct TypePlan {
        SceneDiff::MemberPlan plan;
        std::string record;  // {"cpnt_id":"<index>","diff":[ for the first component of its type on a cell
        std::vector<Compared> members;
        Compared placeholderText;
    };

    // Where the walk of one entity writes what is not its diff record.
    struct EntityWalk {
        std::string* removed;  // its removeList's items; none when they are listed apart
        std::string* nested;   // the records of the entities inside it
    };
    // The texts of an entity being written, by nesting level of entities.
    struct EntityLevel {
        std::string removed, nested;
        std::string pending;  // diff records of the entities inside it, written after its own
    };

    std::unordered_map<const engine::Node*, std::int32_t> objectIDGeneratorByGo;
    std::vector<std::pair<const engine::Node*, Identity*>> entities_;  // in entity number order
    std::unordered_map<const std::type_info*, TypePlan> plans_;  // by C++ class; node-based: plans stay in place
    std::array<std::pair<const std::type_info*, const TypePlan*>, 4> recentPlans_{};
    size_t recentNext_ = 0;
    std::vector<std::string> scratch_;  // per nesting level: a cell's component records while its children are written
    std::vector<EntityLevel> levels_;   // sized once: never moved while written
    size_t entityDepth_ = 0;            // entities being written, one inside the other
    std::string diffs_;                 // the diff records of the description being written
    bool tooDeep_ = false;              // the last description met cells past kMaxDepth
    // A save's walk also prepares the world: the shadow connections of each
    // cell it meets go, and the names of its asset blocks are noted.
    bool prepare_ = false;
    const engine::Node* described_ = nullptr;
    std::unordered_set<std::string> named_;
    std::unordered_set<const engine::Node*> preparedModels_;
    std::string describe(engine::Node* w, bool prepare);
    Identity* meet(engine::Node* cell);
    void prepareModel(engine::Node* model);
    const TypePlan& planOf(const engine::Component* component);
    bool deeper(int depth);
    void entityAt(std::string& list, engine::Node* cell, engine::Node* root, int depth);
    void searchBelow(std::string& list, engine::Node* cell, engine::Node* root, int depth);
    // The entity record of a cell with a model, its cells walked; false when it is no entity.
    bool entityRecord(std::string& list, engine::Node* cell, Identity* identity, engine::Node* root, int depth);
    void removedAt(std::string& list, engine::Node* copy, engine::Node* model, Identity* identity, int depth);
    void diffCell(std::string& list, engine::Node* cell, engine::Node* counterpart, Identity* identity,
                  engine::Node* root, int depth, const EntityWalk* walk);
    void diffComponent(std::string& list, const TypePlan& plan, engine::Component* model, engine::Component* copy,
                       bool sameClass, Identity* identity);
    void diffTransform(std::string& list, engine::Component* model, engine::Component* copy);
    // k of the component's index text (its rank among its cell's components of its
    // type or a derived type); -1 when it is not on its cell.
    int rankOf(const engine::Component* component, const TypePlan& plan);
    int rankAmong(const engine::Component* component, const TypePlan& plan);
    std::unordered_map<const engine::Component*, int> ranks_;  // of the description being written
};

ENGINE_TYPE(SerializerLitSave, PFunction) {
    r.field("world", &SerializerLitSave::world)
        .field("blk", &SerializerLitSave::blk)
        .method("Do", &SerializerLitSave::Do)
        .method("ClearBlk", &SerializerLitSave::ClearBlk)
        .method("serialize", &SerializerLitSave::serialize);
}

}  // namespace Brelum
