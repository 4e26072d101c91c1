// The translator of a text: its source text `ID`, whose translation in the
// current language it shows. So far only the key is here; the language
// tables, their loading and the writing of translations come with the text
// and translation blocks.
#pragma once

#include <string>

#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Translator : public DNA {
public:
    std::string ID;
};

}  // namespace Brelum
