// The blocks that put binary snapshots to work on cells.
//
//   Blk                      the bytes of a saved block or scene
//   SerializerMed::Saver     saves one cell (with its subtree) into a Blk,
//                            briefly placed directly under its World cell
//   SerializerMed::SaveWrapper  saves every child of a world cell into one Blk
//   SerializerMed::LoadWrapper  rebuilds the cells of a Blk under a world cell
//   BlockLoader              an asset block whose asset is a saved block: it
//                            fetches the image by key and rebuilds it under
//                            the World cell
//   SerializerMed::Loader    drives a cell's BlockLoader, gives the rebuilt cell
//
// A save that fails gives no bytes (never a cut image) and writes its error to
// the platform's error log; so does a cell whose hierarchy has no World cell.
// The single-cell save puts the cell back under its parent at its sibling
// index and world placement whatever happens. A load that fails builds
// nothing and leaves the target as it was; its error goes to the same log.
// An image of a version this reader does not accept builds nothing, silently.
#pragma once

#include <memory>
#include <vector>

#include "persistence/bytes.hpp"
#include "persistence/memory_manager.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Blk {
public:
    Blk() = default;
    explicit Blk(Bytes bytes) : bytesArray(std::move(bytes)) {}
    Bytes bytesArray;
    void Clear() { bytesArray.clear(); }
};

// The start of a save of a world, after the save's first frame, shared by
// the blocks that save a whole world: a new, empty holder goes into `blk`;
// "Serializer Save" is logged, and without a world "Missing world GO.
// Stoped." (both when `debug` is set). The world, or none.
engine::Node* StartWorldSave(const DNA& block, const engine::Ref<engine::Node>& world, std::shared_ptr<Blk>& blk);

class BlockLoader : public MemoryManager {
public:
    bool checkedBlock = false;

    // Runs the store's load and waits for it: the image named by `filename` is then in the store.
    engine::Task Load();
    engine::Task Do() override;
    // Rebuilds the stored image under the World cell; the first rebuilt cell, or none.
    engine::Node* CreateBlock();
    void ApplyIsoPosition(const std::vector<engine::Node*>& objects, engine::Node* reference);
    // Moves the group so that the centre of its merged box colliders lands on `position`.
    static void SetPosition(const std::vector<engine::Node*>& objects, engine::Vector3 position);
};

namespace SerializerMed {

class Saver : public PFunction {
public:
    engine::Ref<engine::Node> cell;
    std::shared_ptr<Blk> blk;

    // The image of a snapshot of the cell and its descendants; empty when the save fails.
    static Bytes Save(engine::Node* cell);
    engine::Task Do() override;
};

class SaveWrapper : public PFunction {
public:
    engine::Ref<engine::Node> world;
    std::shared_ptr<Blk> blk;
    engine::Task Do() override;
};

class LoadWrapper : public Function {
public:
    engine::Ref<engine::Node> world;
    std::shared_ptr<Blk> blk;
    bool checkedBlk = false;
    void Trig() override;
    void ClearBlk();
};

class Loader : public PFunction {
public:
    engine::Ref<engine::Node> block;
    engine::Ref<engine::Node> instance;
    engine::Task Do() override;
};

}  // namespace SerializerMed

ENGINE_TYPE(Blk, engine::NoBase) { r.field("bytesArray", &Blk::bytesArray).method("Clear", &Blk::Clear); }
ENGINE_TYPE(BlockLoader, MemoryManager) {
    r.field("checkedBlock", &BlockLoader::checkedBlock)
        .method("Load", &BlockLoader::Load)
        .method("Do", &BlockLoader::Do)
        .method("CreateBlock", &BlockLoader::CreateBlock);
}
ENGINE_TYPE(SerializerMed::Saver, PFunction) {
    r.field("cell", &SerializerMed::Saver::cell).field("blk", &SerializerMed::Saver::blk).method("Do", &SerializerMed::Saver::Do);
}
ENGINE_TYPE(SerializerMed::SaveWrapper, PFunction) {
    r.field("world", &SerializerMed::SaveWrapper::world)
        .field("blk", &SerializerMed::SaveWrapper::blk)
        .method("Do", &SerializerMed::SaveWrapper::Do);
}
ENGINE_TYPE(SerializerMed::LoadWrapper, Function) {
    r.field("world", &SerializerMed::LoadWrapper::world)
        .field("blk", &SerializerMed::LoadWrapper::blk)
        .field("checkedBlk", &SerializerMed::LoadWrapper::checkedBlk)
        .method("Trig", &SerializerMed::LoadWrapper::Trig)
        .method("ClearBlk", &SerializerMed::LoadWrapper::ClearBlk);
}
ENGINE_TYPE(SerializerMed::Loader, PFunction) {
    r.field("block", &SerializerMed::Loader::block)
        .field("instance", &SerializerMed::Loader::instance)
        .method("Do", &SerializerMed::Loader::Do);
}

}  // namespace Brelum
