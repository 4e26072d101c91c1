// Where the code libraries of the registry live.
//
// Every registered library ("engine", "Brelum", a test's own) is linked into
// the running program, so its location is the path of the program's file.
// The base library ("mscorlib") is built into the registry itself and has no
// file: its location is the empty text, as is that of a name no registered
// type carries.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Libraries {
public:
    // The path of the file that holds the library, or "" when it has none.
    static std::string Location(std::string_view library);
    // The path of the running program ("" when the system does not tell it).
    static const std::string& ProgramPath();
};

}  // namespace engine
