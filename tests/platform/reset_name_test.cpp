// Components may define a Reset() of their own, of any return type: the
// editor's reset step is OnEditorReset and no longer takes the name.
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace {
struct Resettable : engine::Component {
    int steps = 0;
    engine::Task Reset() {
        co_await engine::NextFrame{};
        ++steps;
    }
};
}  // namespace

TEST(ComponentNames, TaskReturningResetIsAnOrdinaryOperation) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    auto* r = engine::Node::Create("r")->AddComponent<Resettable>();
    r->StartTask(r->Reset(), "Reset");
    r->OnEditorReset();
    eng.Step();
    EXPECT_EQ(r->steps, 1);
    engine::Log::SetConsole(true);
}
