// The plan of a scene file, as the loader (platform/scene_file.cpp) makes it
// from the text before it builds anything, and the small tools the plan
// needs: the places of values for errors, the table of ids, the store of
// unescaped texts, and the words for the kinds of JSON values in messages.
// Only the loader includes this file.
#pragma once

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.hpp"
#include "platform/value.hpp"

namespace engine::scenefile {

namespace od = simdjson::ondemand;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The plan of a file: every cell in document order (a parent before its
// children), every component in document order (a cell's own together).
// Texts are views into the plan's own store of texts (`TextStore`).
struct PlanCell {
    std::string_view name = "New Node";
    std::string_view tag = "Untagged";
    bool active = true;
    int layer = 0;
    Vector3 position, scale{1, 1, 1};
    Quaternion rotation;
    std::uint32_t parent = kNone;  // index in the plan's cells
    std::uint32_t index = 0;       // among its parent's children, or among the roots
    std::uint32_t firstComp = 0, compCount = 0;
    Node* built = nullptr;
};

struct PlanComp {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    bool hasFields = false;
    std::size_t fieldsAt = 0, fieldsSize = 0;  // the "fields" object's span of the text
    std::uint32_t cell = 0, index = 0;
    Component* built = nullptr;
};

struct Target {
    std::uint32_t cell = kNone;
    std::uint32_t comp = kNone;  // kNone: the cell itself
};

// Where a value sits in the file. Places chain up through the frames of
// the walk; their text is made only when an error names one.
struct Place {
    enum Kind : std::uint8_t {
        Key,    // up + "." + key, or the key alone at the top
        Index,  // up + "[n]"
        Cell,   // the planned cell n
        Child,  // child n of the planned cell `up` names (a root when `up` is null)
        Comp,   // component n of the planned cell `up` names
    };
    Kind kind = Key;
    const Place* up = nullptr;
    std::uint32_t n = 0;
    std::string_view key;

    static Place At(const Place& up, std::string_view key) { return {Key, &up, 0, key}; }
    static Place At(const Place& up, std::size_t i) { return {Index, &up, static_cast<std::uint32_t>(i), {}}; }
};

inline const char* kindOf(element j) {
    switch (j.type()) {
        case element_type::NULL_VALUE: return "null";
        case element_type::BOOL: return "a boolean";
        case element_type::STRING: return "a string";
        case element_type::ARRAY: return "an array";
        case element_type::OBJECT: return "an object";
        case element_type::INT64:
        case element_type::UINT64: return "an integer";
        case element_type::DOUBLE: return "a number";
    }
    return "a value";
}

// The same for a value of the On-Demand reader (read without taking it).
template <class V>
const char* kindOf(V& v) {
    od::json_type t;
    if (v.type().get(t)) return "a value";
    switch (t) {
        case od::json_type::null: return "null";
        case od::json_type::boolean: return "a boolean";
        case od::json_type::string: return "a string";
        case od::json_type::array: return "an array";
        case od::json_type::object: return "an object";
        case od::json_type::number: {
            od::number_type n;
            if (v.get_number_type().get(n) || n == od::number_type::floating_point_number) return "a number";
            return "an integer";
        }
    }
    return "a value";
}

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ids of a file and what they name: one flat table, open addressing
// (a file names a cell or component per id, often one per cell, and every
// reference looks one up twice).
class IdTable {
public:
    // False when `id` is already in the table.
    bool add(std::string_view id, Target t) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        Slot& s = find(id, hashOf(id));
        if (s.data) return false;
        s = {id.data(), static_cast<std::uint32_t>(id.size()), hashOf(id), t};
        ++count_;
        return true;
    }
    const Target* get(std::string_view id) const {
        if (slots_.empty()) return nullptr;
        const Slot& s = const_cast<IdTable*>(this)->find(id, hashOf(id));
        return s.data ? &s.target : nullptr;
    }

private:
    struct Slot {
        const char* data = nullptr;  // null: empty
        std::uint32_t size = 0, hash = 0;
        Target target;
    };
    static std::uint32_t hashOf(std::string_view s) {
        std::uint32_t h = 2166136261u;  // FNV-1a
        for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    Slot& find(std::string_view id, std::uint32_t h) {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (!s.data || (s.hash == h && std::string_view(s.data, s.size) == id)) return s;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.data) find(std::string_view(s.data, s.size), s.hash) = s;
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Texts of the file that held escapes, unescaped: kept in chunks that never
// move, so that views of them hold while the plan lives.
class TextStore {
public:
    std::string_view keep(std::string_view s) {
        if (s.empty()) return {};
        if (s.size() > kChunk / 4) {
            chunks_.push_back(std::make_unique<char[]>(s.size()));
            std::memcpy(chunks_.back().get(), s.data(), s.size());
            return {chunks_.back().get(), s.size()};
        }
        if (used_ + s.size() > kChunk) {
            chunks_.push_back(std::make_unique<char[]>(kChunk));
            current_ = chunks_.back().get();
            used_ = 0;
        }
        char* at = current_ + used_;
        std::memcpy(at, s.data(), s.size());
        used_ += s.size();
        return {at, s.size()};
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* current_ = nullptr;
    std::size_t used_ = kChunk;
};

inline bool isNumber(element j) {
    element_type t = j.type();
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

inline bool isInteger(element j) { return j.type() == element_type::INT64 || j.type() == element_type::UINT64; }

inline double asDouble(element j) {
    switch (j.type()) {
        case element_type::INT64: return static_cast<double>(j.get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(j.get_uint64().value_unsafe());
        default: return j.get_double().value_unsafe();
    }
}

inline std::string_view asText(element j) { return j.get_string().value_unsafe(); }

// The shortest text that reads back as the same double.
inline std::string numberText(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

}  // namespace engine::scenefile
