// Comparing and copying short texts on the per-frame paths (a block's inputs
// against its last ones, a sum's text into its output, a binder's genes
// against its kept members, a field's text): a text of at most 16 bytes is
// compared or copied in line with two overlapping word loads, without the
// calls into the C library and the general replace that std::string makes for
// any length. Longer texts take the library's way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace engine {

constexpr std::size_t kShortText = 16;

namespace detail {
template <class W>
[[gnu::always_inline]] inline W LoadWord(const char* p) {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// The first and the last W-sized words of n bytes (sizeof(W) <= n <= 2 sizeof(W)) agree.
template <class W>
[[gnu::always_inline]] inline bool SameEnds(const char* p, const char* q, std::size_t n) {
    return LoadWord<W>(p) == LoadWord<W>(q) && LoadWord<W>(p + n - sizeof(W)) == LoadWord<W>(q + n - sizeof(W));
}
// Copies n bytes (sizeof(W) <= n <= 2 sizeof(W)); both words are read before either is written.
template <class W>
[[gnu::always_inline]] inline void CopyEnds(char* to, const char* from, std::size_t n) {
    const W head = LoadWord<W>(from);
    const W tail = LoadWord<W>(from + n - sizeof(W));
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof(W), &tail, sizeof tail);
}
}  // namespace detail

[[gnu::always_inline]] inline bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) return n <= kShortText ? detail::SameEnds<std::uint64_t>(p, q, n) : std::memcmp(p, q, n) == 0;
    if (n >= 4) return detail::SameEnds<std::uint32_t>(p, q, n);
    // 0 to 3 bytes: the first, the middle and the last.
    return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// to = from. A text of the same short length is overwritten in place.
[[gnu::always_inline]] inline void AssignText(std::string& to, std::string_view from) {
    const std::size_t n = from.size();
    if (n != to.size() || n > kShortText) {
        to.assign(from);
        return;
    }
    char* p = to.data();
    const char* q = from.data();
    if (n >= 8) {
        detail::CopyEnds<std::uint64_t>(p, q, n);
    } else if (n >= 4) {
        detail::CopyEnds<std::uint32_t>(p, q, n);
    } else if (n != 0) {
        const char first = q[0], middle = q[n / 2], last = q[n - 1];
        p[0] = first;
        p[n / 2] = middle;
        p[n - 1] = last;
    }
}

}  // namespace engine
