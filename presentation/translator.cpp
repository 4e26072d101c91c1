/*
 * Registers the translator type with its source text key.
 */
#include "presentation/translator.hpp"

namespace Brelum {

ENGINE_TYPE(Translator, DNA) { r.field("ID", &Translator::ID); }

}  // namespace Brelum
