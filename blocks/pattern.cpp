// Regular expressions under match limits.
#include "blocks/pattern.hpp"

// Must come before the header: it makes the unsuffixed PCRE2 names stand for the 8-bit functions,
// which is why texts are passed as bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <list>
#include <memory>
#include <utility>

namespace Brelum {

namespace {

struct CodeFree {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

std::string ErrorText(int code) {
    PCRE2_UCHAR buf[256];
    // A positive n is the message length; a negative one reports a failure, and the bare code
    // number is used instead.
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    return n > 0 ? std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)) : "error " + std::to_string(code);
}

// The most recently used compiled patterns (a scene re-runs the same few).
class Cache {
public:
    // The cache owns the returned code. It stays valid until enough other patterns push it out, so
    // a caller uses it before asking for another.
    pcre2_code* get(std::string_view pattern, std::string* error) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == pattern) {
                // splice relinks the entry at the front without copying it, which keeps the list
                // in order of last use.
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().second.get();
            }
        int err = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &err,
                                       &offset, nullptr);
        if (!re) {
            if (error) *error = "Invalid regular expression " + std::string(pattern) + " at " + std::to_string(offset) + ": " + ErrorText(err);
            return nullptr;
        }
        entries_.emplace_front(std::string(pattern), Code(re));
        // The entry dropped is the one unused for longest. The new one stands at the front, so re
        // is still valid on return.
        if (entries_.size() > 32) entries_.pop_back();
        return re;
    }

private:
    std::list<std::pair<std::string, Code>> entries_;
};

}  // namespace

std::optional<bool> Pattern::Find(std::string_view text, std::string_view pattern, std::string* error) {
    // One cache per thread, so lookups need no lock.
    thread_local Cache cache;
    pcre2_code* re = cache.get(pattern, error);
    if (!re) return std::nullopt;
    // Created once per thread and reused; the limits set here govern each search on it.
    thread_local std::unique_ptr<pcre2_match_context, void (*)(pcre2_match_context*)> ctx(
        [] {
            pcre2_match_context* c = pcre2_match_context_create(nullptr);
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_depth_limit(c, kDepthLimit);
            return c;
        }(),
        pcre2_match_context_free);
    // Sized for the groups of this pattern, hence made anew for each search.
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> md(pcre2_match_data_create_from_pattern(re, nullptr),
                                                                      pcre2_match_data_free);
    int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md.get(), ctx.get());
    // Negative codes report a miss or an error; anything else is a match.
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (error) {
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
            *error = "Regular expression " + std::string(pattern) + " gave up: it reached its match limit";
        else
            *error = "Regular expression " + std::string(pattern) + " cannot search the text: " + ErrorText(rc);
    }
    return std::nullopt;
}

}  // namespace Brelum
