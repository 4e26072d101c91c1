/*
 * Answers where a registered library lives: the running program's own path, looked up once and
 * kept, or empty text for names without a file.
 */
#include "platform/libraries.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/types.hpp"

namespace engine {

const std::string& Libraries::ProgramPath() {
    static const std::string path = [] {
        char buf[PATH_MAX];
        // readlink adds no terminator, so the text is built from the returned length; a failed
        // call gives an empty path.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

std::string Libraries::Location(std::string_view library) {
    if (library.empty() || library == "mscorlib") return {};
    std::vector<std::string> known = Types::Libraries();
    if (std::find(known.begin(), known.end(), library) == known.end()) return {};
    return ProgramPath();
}

}  // namespace engine
