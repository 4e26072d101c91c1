// The structure version changes with every change of nodes, parents and
// components, and stays put while a frame only runs.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace {
struct Ticker : engine::Component {
    int n = 0;
    void Update() override { ++n; }
};
}  // namespace

TEST(StructureVersion, ChangesWithEveryStructuralChange) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    engine::Node* a = engine::Node::Create("a");
    engine::Node* b = engine::Node::Create("b");
    Ticker* t = a->AddComponent<Ticker>();
    eng.Run(3);
    auto v = engine::Engine::structureVersion();
    eng.Run(3);
    EXPECT_EQ(engine::Engine::structureVersion(), v);  // frames alone change nothing

    const std::function<void()> changes[] = {
        [&] { engine::Node::Create("c", a); },
        [&] { b->AddComponent<Ticker>(); },
        [&] { b->SetParent(a); },
        [&] { t->setEnabled(false); },
        [&] { a->SetActive(false); },
        [&] { engine::Object::DestroyImmediate(b); },
        [&] { engine::Object::DestroyImmediate(t); },
    };
    for (const auto& change : changes) {
        v = engine::Engine::structureVersion();
        change();
        EXPECT_NE(engine::Engine::structureVersion(), v);
    }
    engine::Log::SetConsole(true);
}
