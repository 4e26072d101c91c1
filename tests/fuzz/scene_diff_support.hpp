// The fixture world of the scene diff fuzz targets: a model library and a
// world that each input rebuilds, checked after every load: nothing outside
// the world changed, and the world's cells are copies of the scene's cells.
#pragma once

#include <cstdlib>
#include <set>
#include <string>

#include "persistence/serializer_lit_load.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/binder.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/trigger.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace fuzz {

struct DiffWorld {
    engine::Node* top = nullptr;     // the scene's top cell
    engine::Node* models = nullptr;  // Models: Box (with a child Lid) and Pin
    engine::Node* world = nullptr;   // World
    engine::Node* box = nullptr;
    Brelum::SerializerLitLoad* loader = nullptr;

    DiffWorld() {
        TheEngine();
        top = engine::Node::Create("Top");
        top->AddComponent<Brelum::fractal>();  // the systemic root of the models' fractals
        models = engine::Node::Create("Models", top);
        world = engine::Node::Create("World", top);
        box = model("Box");
        engine::Node* lid = engine::Node::Create("Lid", box);
        lid->AddComponent<engine::BoxCollider>();
        lid->AddComponent<Brelum::Trigger>();
        box->AddComponent<engine::SpriteRenderer>();
        box->AddComponent<engine::BoxCollider>();
        auto* b = box->AddComponent<Brelum::Binder>();
        b->sCell = engine::Ref<engine::Node>(lid);
        model("Pin");
        loader = engine::Node::Create("Loader", top)->AddComponent<Brelum::SerializerLitLoad>();
        loader->world = engine::Ref<engine::Node>(world);
        loader->blk = std::make_shared<Brelum::Blk>();
        noteModels(top);
    }
    // An entity's "src_path" runs from the top cell to any cell of the scene,
    // so every cell outside the world can be a model, the loader's own
    // included: the world may hold copies of any of them, named as their model.
    std::set<std::string> modelNames;
    void noteModels(engine::Node* cell) {
        if (cell == world) return;
        modelNames.insert(cell->name());
        for (engine::Node* c : cell->children()) noteModels(c);
    }
    engine::Node* model(const std::string& name) {
        engine::Node* m = engine::Node::Create(name, models);
        m->AddComponent<Brelum::fractal>()->pattern = true;
        m->AddComponent<Brelum::Identity>();
        return m;
    }
    // Loads the archive, runs the frame that releases the old cells, and
    // checks that the models and the cells outside the world are as they were.
    void load(Brelum::Bytes archive) {
        loader->blk->bytesArray = std::move(archive);
        loader->Trig();
        engine::Engine::get().Step();
        if (models->childCount() != 2 || box->childCount() != 1 || top->childCount() != 3) std::abort();
        if (box->transform()->localPosition() != engine::Vector3{}) std::abort();
        if (box->GetComponent<Brelum::Binder>()->sCell.get() != box->GetChild(0)) std::abort();
        if (world->parent() != top) std::abort();
        for (engine::Node* c : world->children())
            if (!modelNames.count(c->name())) std::abort();
    }
};

}  // namespace fuzz
