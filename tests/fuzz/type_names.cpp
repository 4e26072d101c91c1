// The type-name parsers: registered types found by any name text (generic
// arguments, nesting, libraries, arrays), directly and through the stored
// names of the component runtime.
#include "platform/platform_types.hpp"
#include "platform/types.hpp"
#include "runtime/typing.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TheEngine();
    engine::RegisterPlatformTypes();
    std::string name = fuzz::Text(data, size);
    auto [lib, rest] = fuzz::TwoTexts(data, size);

    engine::Types::Find(name);
    engine::Types::Find(rest, lib);
    engine::Types::FindSimple(name);
    Brelum::Typing::GetType(name);
    Brelum::Typing::GetNestedType(name);
    Brelum::Typing::GetNestedType(lib, rest);
    Brelum::Typing::isNested(name);
    Brelum::Typing::GetGenericType(name);
    Brelum::Typing::GetGenericParams(name);
    Brelum::Typing::GetNextParam(name);
    // The look-ups remember every text they were asked; a run asks millions.
    Brelum::Typing::types().clear();
    return 0;
}
