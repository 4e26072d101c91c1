// The registered names nearest to a misspelt one, for "did you mean ..."
// hints in the errors of scene files and of the player.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Up to `count` of `names` nearest to `wanted`: by edit distance, letter
// case ignored, within about a third of the word's length (for a full name,
// of the part after a namespace both names share); a name that holds
// `wanted` whole (or is held by it) counts as one edit away. Only the nearest
// and those one edit farther are given (only the nearest when they differ
// from `wanted` in letter case alone). Nearest first, then by name.
std::vector<std::string> NearestNames(std::string_view wanted, const std::vector<std::string>& names,
                                      std::size_t count = 3);

// "; did you mean 'a', 'b' or 'c'?" for names already chosen, "" for none.
std::string DidYouMean(const std::vector<std::string>& nearest);
// The same for the names of `names` nearest to `wanted`.
std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names);

}  // namespace engine
