// Writing a field by name through the registry, against a direct assignment.
//
//   DirectAssign      p->x = v, a plain store (the baseline)
//   DirectThroughCall p->x = v through a function pointer the compiler cannot see through
//   CachedAccessor    MemberAccessor::set with a same-kind Value (look-up done once)
//   ByName            Types::Set(object, "x", value): type and member looked up each time
//   LookupByName      TypeInfo::member("x") alone
//   FindType          Types::Find("BenchTypes.Adder")
#include <benchmark/benchmark.h>

#include "platform/engine.hpp"
#include "platform/types.hpp"

namespace BenchTypes {
class Base : public engine::Component {
public:
    int status = 0;
    bool debug = false;
};
ENGINE_TYPE(Base, engine::Component) {
    r.field("status", &Base::status).field("debug", &Base::debug);
}
class Adder : public Base {
public:
    float a = 0, b = 0, c = 0, d = 0, x = 0, y = 0, output = 0;
};
ENGINE_TYPE(Adder, Base) {
    r.field("a", &Adder::a)
        .field("b", &Adder::b)
        .field("c", &Adder::c)
        .field("d", &Adder::d)
        .field("x", &Adder::x)
        .field("y", &Adder::y)
        .field("output", &Adder::output);
}
}  // namespace BenchTypes

namespace {

using namespace engine;
using BenchTypes::Adder;

void SetX(Adder* p, float v) { p->x = v; }
void (*volatile g_setX)(Adder*, float) = &SetX;

struct Scene {
    Engine eng;
    Adder* adder = Node::Create("bench")->AddComponent<Adder>();
};

void DirectAssign(benchmark::State& state) {
    Scene s;
    Adder* volatile target = s.adder;  // the store goes to memory, not a register
    Adder* p = target;
    float v = 1;
    for (auto _ : state) {
        p->x = v;
        v += 1;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.adder->x);
}
BENCHMARK(DirectAssign);

void DirectThroughCall(benchmark::State& state) {
    Scene s;
    auto fn = g_setX;
    float v = 1;
    for (auto _ : state) {
        fn(s.adder, v);
        v += 1;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.adder->x);
}
BENCHMARK(DirectThroughCall);

void CachedAccessor(benchmark::State& state) {
    Scene s;
    MemberAccessor acc(TypeOf<Adder>()->member("x"));
    Instance target = Instance::Of(s.adder);
    Value v(1.0f);
    for (auto _ : state) {
        bool ok = acc.set(target, v);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    if (s.adder->x != 1.0f) state.SkipWithError("not written");
}
BENCHMARK(CachedAccessor);

void ByName(benchmark::State& state) {
    Scene s;
    Value v(1.0f);
    for (auto _ : state) {
        bool ok = Types::Set(s.adder, "x", v);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    if (s.adder->x != 1.0f) state.SkipWithError("not written");
}
BENCHMARK(ByName);

void LookupByName(benchmark::State& state) {
    const TypeInfo* t = TypeOf<Adder>();
    for (auto _ : state) {
        const MemberInfo* m = t->member("output");
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(LookupByName);

void FindType(benchmark::State& state) {
    for (auto _ : state) {
        const TypeInfo* t = Types::Find("BenchTypes.Adder");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(FindType);

}  // namespace

BENCHMARK_MAIN();
