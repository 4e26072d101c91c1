// The input-script parser: any text, read into a fresh input service; the
// events of its first frames are then applied as the input phase does.
#include "platform/input.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh engine each time: its clock starts at frame 0, and its input
    // service holds only this script.
    engine::Log::SetConsole(false);
    engine::Engine eng;
    engine::Input& in = eng.service<engine::Input>();
    std::string error;
    bool ok = in.LoadScriptText(fuzz::Text(data, size), error, "fuzz.input");
    if (ok != error.empty()) std::abort();
    for (int frame = 0; frame < 4; ++frame) eng.Step();
    return 0;
}
