/*
 * Ranks known names by closeness to a mistyped one and words the result as a hint to append to an
 * error message. Both sides are lowercased, each name gets a distance (zero, one for containment,
 * or a bounded edit count), and those within the limit are sorted and cut to the closest. The hint
 * quotes the names in their original spelling.
 */
#include "platform/nearest_names.hpp"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed: tolower is undefined for negative values, which a plain
    // char can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edit distance with transpositions of neighbours, stopping early past `limit`.
std::size_t distance(const std::string& a, const std::string& b, std::size_t limit) {
    std::size_t n = a.size(), m = b.size();
    // Each edit changes the length by at most one, so the length difference is a lower bound on
    // the distance.
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    std::vector<std::size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        std::size_t best = cur[0];
        for (std::size_t j = 1; j <= m; ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // "paly" against "play": at i = 3, j = 3 the swapped pair costs prev2[1] + 1 = 1,
            // where substitutions alone would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
            best = std::min(best, cur[j]);
        }
        // No later row can come back under the limit, not even through prev2, since a swap costs
        // no less than the substitution already counted in this row.
        if (best > limit) return limit + 1;
        prev2.swap(prev);
        prev.swap(cur);
    }
    return prev[m];
}

}  // namespace

std::vector<std::string> NearestNames(std::string_view wanted, const std::vector<std::string>& names,
                                      std::size_t count) {
    const std::string whole = lower(wanted);
    if (whole.empty()) return {};
    // The namespace of a full name ("brelum.") is not part of the word: a
    // name in the same namespace is compared by what follows it, and allowed
    // edits in proportion to that, so that "Brelum.Key" is not taken as near
    // every short name of the namespace.
    std::size_t dot = whole.rfind('.');
    std::string_view space = dot == std::string::npos ? std::string_view() : std::string_view(whole).substr(0, dot + 1);
    std::vector<std::pair<std::size_t, const std::string*>> near;
    for (const std::string& name : names) {
        std::string l = lower(name);
        std::string w = whole;
        if (!space.empty() && l.size() > space.size() && l.compare(0, space.size(), space) == 0) {
            l.erase(0, space.size());
            w.erase(0, space.size());
        }
        // A third rounded up: 4 letters allow 2 edits, 7 allow 3. The minimum of 1 matters only
        // when nothing follows the namespace.
        std::size_t limit = std::max<std::size_t>(1, (w.size() + 2) / 3);
        std::size_t d;
        if (l == w)
            d = 0;
        else if (w.size() >= 3 && (l.find(w) != std::string::npos || w.find(l) != std::string::npos))
            d = 1;
        else
            d = distance(w, l, limit);
        if (d <= limit) near.emplace_back(d, &name);
    }
    // Equal names end up adjacent here, and the loop below drops repeats without using up `count`.
    std::sort(near.begin(), near.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : *x.second < *y.second;
    });
    std::vector<std::string> out;
    for (const auto& [d, name] : near) {
        if (out.size() == count) break;
        std::size_t best = near.front().first;
        if (d > (best == 0 ? 0 : best + 1)) break;
        if (std::find(out.begin(), out.end(), *name) == out.end()) out.push_back(*name);
    }
    return out;
}

std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names) {
    return DidYouMean(NearestNames(wanted, names));
}

std::string DidYouMean(const std::vector<std::string>& near) {
    if (near.empty()) return "";
    std::string s = "; did you mean ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        if (i > 0) s += i + 1 == near.size() ? " or " : ", ";
        s += "'" + near[i] + "'";
    }
    return s + "?";
}

}  // namespace engine
