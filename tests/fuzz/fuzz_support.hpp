// libFuzzer targets: outside text thrown at the readers that take it.
//
// Adding a target is a matter of two things in this folder:
//   NAME.cpp    one LLVMFuzzerTestOneInput (include this header for the shared
//               engine); the build makes it the program fuzz_NAME
//   NAME/       its seed corpus: a few small inputs, good and bad, one a file
// and, optionally, NAME.dict (a libFuzzer dictionary of the format's tokens).
// Nothing else is registered anywhere: CMakeLists.txt builds every NAME.cpp
// here when configured with BRELUM_FUZZ=ON (clang), and scripts/test runs
// every target for a bounded time (BRELUM_FUZZ_SECONDS, default 30), several
// at once (BRELUM_JOBS), failing on any crash, leak or sanitizer report.
//
// New inputs the fuzzer finds go to a scratch corpus under build/, not here.
// When a run fails, its reproducer is written under build/fuzz/artifacts/:
// once the fault is mended, copy the reproducer into NAME/ (named after the
// fault) so that every later run tries it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace fuzz {

// One engine for the whole run (made on first use, never torn down); the
// log stays quiet, so that the fuzzer's own output is readable.
inline engine::Engine& TheEngine() {
    static engine::Engine* eng = [] {
        engine::Log::SetConsole(false);
        return new engine::Engine();
    }();
    return *eng;
}

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at its first line break: two texts from one input.
inline std::pair<std::string, std::string> TwoTexts(const std::uint8_t* data, std::size_t size) {
    std::string all = Text(data, size);
    std::size_t cut = all.find('\n');
    if (cut == std::string::npos) return {all, ""};
    return {all.substr(0, cut), all.substr(cut + 1)};
}

}  // namespace fuzz
