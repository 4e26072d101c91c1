/*
 * Turns cells into snapshot images and images back into cells. When saving, nodes become SnapShot
 * objects, WriteImage packs them into one byte buffer, and a Blk holds the result. When loading,
 * the buffer is copied into a stream that has to pass CheckBlk before DeserializeBlk builds cells
 * under a world node. Exceptions from taking, writing or rebuilding snapshots are caught and
 * logged here, so callers see empty bytes or a null node instead.
 */
#include "persistence/snapshot_blocks.hpp"

#include <optional>
#include <stdexcept>

#include "geometry/dodovav.hpp"
#include "persistence/snapshot.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// Both saves call this before the first snapshot is taken, so the snapshots see the triggers after
// their clean-up.
void CleanShadowConnections(engine::Node* cell) {
    for (Trigger* t : cell->GetComponentsInChildren<Trigger>(true)) t->ShadowConnectionCleanUp();
}

// The file of the snapshots; no bytes (and the error logged) when writing fails.
Bytes WriteImage(const std::vector<std::shared_ptr<SerializerMed::SnapShot>>& snapshots) {
    SerializerMed::MemoryStream stream;
    try {
        SerializerMed::Serializer::CreateBLK(snapshots, stream);
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("The snapshot cannot be written: ") + ex.what());
        return {};
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // image would be copied.
    return std::move(stream.buffer);
}

// Puts a cell back under its parent, at its sibling index and world placement, when the scope ends.
class Replace {
public:
    // Parent and index are read at construction, so the guard must exist before the cell is moved.
    explicit Replace(engine::Node* cell) : cell_(cell), parent_(cell->parent()), sibling_(cell->siblingIndex()) {}
    ~Replace() {
        engine::Node* cell = cell_.get();
        if (!cell) return;
        // The parent goes first because the index counts among that parent's children.
        cell->SetParent(parent_.get(), true);
        cell->SetSiblingIndex(sibling_);
    }

private:
    engine::Ref<engine::Node> cell_, parent_;
    int sibling_;
};

}  // namespace

engine::Node* StartWorldSave(const DNA& block, const engine::Ref<engine::Node>& world, std::shared_ptr<Blk>& blk) {
    // The holder is replaced even when there is no world, so a stopped save never leaves the bytes
    // of an earlier one in `blk`.
    blk = std::make_shared<Blk>();
    if (block.debug) Debugger::Log("Serializer Save");
    engine::Node* w = world.get();
    if (!w && block.debug) Debugger::Log("Missing world GO. Stoped.");
    return w;
}

// ---------------- single cell ----------------

namespace SerializerMed {

Bytes Saver::Save(engine::Node* cell) {
    if (!engine::IsAlive(cell)) {
        engine::Log::Error("The snapshot cannot be written: no cell to save");
        return {};
    }
    // Comes before the World check, so the triggers are cleaned up even when the save is then
    // refused.
    CleanShadowConnections(cell);
    engine::Node* world = World::GetWorld(cell);
    // The cell may have to move directly under World. If World is the cell itself or lies inside
    // it, that move would close a loop in the hierarchy.
    if (!world || world == cell || world->IsChildOf(cell)) {
        engine::Log::Error("The snapshot of " + Text(cell) + " cannot be written: its hierarchy has no World cell to save it under");
        return {};
    }
    std::vector<std::shared_ptr<SnapShot>> snapshots;
    {
        // A cell directly under World already is where the snapshot wants it.
        std::optional<Replace> back;
        if (cell->parent() != world) {
            // For World/A/B the guard notes A and B's index, then B moves under World. Leaving the
            // block, also through the return in the catch, brings B back under A.
            back.emplace(cell);
            cell->SetParent(world, true);
        }
        try {
            snapshots.push_back(Serializer::CreateSnapShot(cell));
        } catch (const std::exception& ex) {
            engine::Log::Error("The snapshot of " + Text(cell) + " cannot be written: " + ex.what());
            return {};
        }
    }
    // The cell is already back in place here; only the finished snapshots are needed to write the
    // bytes.
    return WriteImage(snapshots);
}

engine::Task Saver::Do() {
    co_await engine::NextFrame{};
    // A cell that died during the awaited frame is caught by Save; `blk` is then a new holder with
    // no bytes.
    blk = std::make_shared<Blk>(Save(cell.get()));
}

// ---------------- a world ----------------

engine::Task SaveWrapper::Do() {
    co_await engine::NextFrame{};
    engine::Node* w = StartWorldSave(*this, world, blk);
    if (!w) co_return;
    CleanShadowConnections(w);
    std::vector<std::shared_ptr<SnapShot>> snapshots;
    try {
        const std::vector<engine::Node*> children = w->children();
        for (engine::Node* child : children)
            if (engine::IsAlive(child)) snapshots.push_back(Serializer::CreateSnapShot(child));
    } catch (const std::exception& ex) {
        engine::Log::Error("The snapshot of " + Text(w) + " cannot be written: " + ex.what());
        // One child that fails gives up the whole save: `blk` stays the empty holder made above,
        // even if earlier children succeeded.
        co_return;
    }
    blk->bytesArray = WriteImage(snapshots);
}

void LoadWrapper::Trig() {
    // Reset first, so the early returns below cannot leave the result of an earlier run.
    checkedBlk = false;
    engine::Node* w = world.get();
    if (!w) {
        if (debug) Debugger::Log("Missing source GO. Stoped.");
        return;
    }
    if (!blk || blk->bytesArray.empty()) {
        if (debug) Debugger::Log("blk is null or empty. Stoped.");
        return;
    }
    MemoryStream stream;
    stream.buffer = blk->bytesArray;
    // Tells only that the image was accepted; it stays true when the rebuild below throws.
    checkedBlk = Deserializer::CheckBlk(&stream);
    if (!checkedBlk) return;
    try {
        Deserializer::DeserializeBlk(stream, w);
    } catch (const std::exception& ex) {
        engine::Log::Error("The snapshot cannot be read: " + std::string(ex.what()));
    }
}

void LoadWrapper::ClearBlk() {
    // The holder is emptied before it is let go, so others sharing the same Blk lose the bytes
    // too.
    if (blk) blk->Clear();
    blk.reset();
}

// ---------------- loader ----------------

engine::Task Loader::Do() {
    instance = nullptr;
    engine::Node* b = block.get();
    if (!b) co_return;
    engine::Node* real = Cell::GetRealCellNoInside(b);
    BlockLoader* loader = real ? real->GetComponent<BlockLoader>() : nullptr;
    if (!loader) co_return;
    // The loader can be destroyed while its load is awaited; the reference is asked again
    // afterwards, and `instance` stays null if it is gone.
    engine::Ref<BlockLoader> keep(loader);
    co_await loader->Load();
    if (BlockLoader* l = keep.get()) instance = l->CreateBlock();
}

}  // namespace SerializerMed

// ---------------- BlockLoader ----------------

engine::Task BlockLoader::Load() { co_await MemoryManager::Do(); }

// Only fetches the image; CreateBlock has to be called afterwards to get cells. Load names
// MemoryManager::Do explicitly, since a plain Do() would come back here without end.
engine::Task BlockLoader::Do() { co_await Load(); }

engine::Node* BlockLoader::CreateBlock() {
    checkedBlock = false;
    BytesPtr bytes = getBytes();
    if (!bytes || bytes->empty()) return nullptr;
    SerializerMed::MemoryStream stream;
    stream.buffer = *bytes;
    if (!SerializerMed::Deserializer::CheckBlk(&stream)) return nullptr;
    // Set before the World lookup, so it can be true although this call returns null.
    checkedBlock = true;
    engine::Node* world = World::GetWorld(static_cast<engine::Component*>(this));
    if (!world) {
        engine::Log::Error("The block " + filename + " cannot be rebuilt: no World cell");
        return nullptr;
    }
    try {
        std::vector<engine::Node*> cells = SerializerMed::Deserializer::DeserializeBlk(stream, world);
        return cells.empty() ? nullptr : cells.front();
    } catch (const std::exception& ex) {
        engine::Log::Error("The block " + filename + " cannot be rebuilt: " + ex.what());
        return nullptr;
    }
}

void BlockLoader::ApplyIsoPosition(const std::vector<engine::Node*>& objects, engine::Node* reference) {
    if (!reference) return;
    engine::Vector3 point = reference->transform()->position();
    // An enabled box collider gives its centre as the target; otherwise the transform's position
    // is used.
    if (auto* box = reference->GetComponent<engine::BoxCollider>(); box && box->enabled()) point = box->bounds().center;
    SetPosition(objects, point);
}

void BlockLoader::SetPosition(const std::vector<engine::Node*>& objects, engine::Vector3 position) {
    std::vector<engine::BoxCollider*> boxes;
    for (engine::Node* o : objects)
        if (o)
            if (auto* box = o->GetComponent<engine::BoxCollider>()) boxes.push_back(box);
    const engine::Bounds merged = Dodovav::ComposedBounds(boxes);
    // With a merged centre of (2, 0, 0) and a target of (5, 1, 0) the move is (3, 1, 0). Objects
    // without a box collider get the same move but do not count towards the centre.
    const engine::Vector3 move = position - merged.center;
    for (engine::Node* o : objects)
        if (engine::IsAlive(o)) Dodovav::ApplyTranslation(o, move, true);
}

}  // namespace Brelum
