/*
 * Turns the JSON text of a scene into live nodes, checking all of it before it makes the first
 * one. A forward walk of the text fills flat lists of planned cells and components and a table of
 * ids; then the fields of the components are converted once as a trial, with `building` false.
 * Only after that are the nodes made, parents first and under inactive roots, and the same
 * conversion runs again to set the members. The roots take their active state last. The plan holds
 * views into the text, so the text must outlive the loader.
 */
#include "platform/scene_file.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/json_text.hpp"
#include "platform/log.hpp"
#include "platform/nearest_names.hpp"
#include "platform/node.hpp"
#include "platform/platform_types.hpp"
#include "platform/render.hpp"
#include "platform/scene_plan.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace engine {

namespace {

using namespace scenefile;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// The state of one load. Nothing here is cleared between runs, so a loader serves for a single
// text. Its methods return false once a fault is recorded in `error`, and callers pass that false
// straight up; a false return without a recorded fault would leave the user without a reason.
class Loader {
public:
    std::string file;
    // Empty as long as nothing has gone wrong; fail and malformed test this to keep the first
    // fault.
    std::string error;
    // In the order the cells open in the text, so a parent has a lower index than its children.
    // build relies on this to find the parent's node already made. Cells are named by index, not
    // by pointer, because the list moves as it grows.
    std::vector<PlanCell> cells;
    // The components of one cell stand side by side, from its firstComp on for compCount entries,
    // since no other cell can open while a components array is being read.
    std::vector<PlanComp> comps;
    // Cells and components share this one table. It is complete before the first reference is
    // looked up, so a reference may name something further down in the text.
    IdTable ids;
    // The keys are views into the text or into `store`, which both last as long as the loader's
    // work.
    std::unordered_map<std::string_view, const TypeInfo*> typeCache;
    TextStore store;
    std::string_view whole;                 // the text (without a byte-order mark); padded
    simdjson::dom::parser fieldsReader;     // reads one component's fields at a time
    // False while planning and checking, true once the objects are being made. The conversion
    // methods run in both states: when false they test the input and may leave `out` empty, when
    // true they must give the real value.
    bool building = false;

    // ---------------- places and errors ----------------

    std::string cellText(std::uint32_t i) const {
        // Collects the cell and its ancestors from the inside out, then prints them from the root
        // inwards: the third child of the first root gives "cells[0].children[2]". The index must
        // be that of a planned cell, since the chain may not be empty.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t c = i; c != kNone; c = cells[c].parent) chain.push_back(c);
        std::string s = "cells[" + std::to_string(cells[chain.back()].index) + "]";
        for (std::size_t k = chain.size() - 1; k-- > 0;) s += ".children[" + std::to_string(cells[chain[k]].index) + "]";
        return s;
    }

    std::string text(const Place* p) const {
        // A place is a chain of small records linked by `up`, mostly on the callers' stacks. It is
        // turned into text here, when a fault is reported, so that a load without faults builds no
        // strings for it.
        if (!p) return "";
        switch (p->kind) {
            case Place::Key: {
                std::string up = text(p->up);
                // With nothing above it the key stands alone, so a key of the file's own object
                // shows as "name" and not as ".name".
                return up.empty() ? std::string(p->key) : up + "." + std::string(p->key);
            }
            case Place::Index: return text(p->up) + "[" + std::to_string(p->n) + "]";
            case Place::Cell: return cellText(p->n);
            case Place::Child:
                return p->up ? text(p->up) + ".children[" + std::to_string(p->n) + "]"
                             : "cells[" + std::to_string(p->n) + "]";
            case Place::Comp: return text(p->up) + ".components[" + std::to_string(p->n) + "]";
        }
        return "";
    }

    // The first error wins. Text that is not JSON is told before any other
    // fault, wherever it stands: the walk reads the file in order and stops at
    // its first fault, which may stand before a fault of the text further on.
    bool fail(const Place* p, const std::string& what) {
        if (!error.empty()) return false;
        // This reads the whole text again, which is affordable because it happens once at most,
        // for the first fault.
        if (std::optional<std::string> fault = JsonText::Fault(whole)) {
            error = file + ":" + *fault;
            return false;
        }
        std::string where = text(p);
        error = file + ": " + (where.empty() ? "" : where + ": ") + what;
        return false;
    }

    // The reader refused the text: where, and why.
    bool malformed(simdjson::error_code code) {
        if (!error.empty()) return false;
        // These two codes speak of size and memory and not of a fault in the text, so there is no
        // place to point at.
        if (code == simdjson::CAPACITY || code == simdjson::MEMALLOC) {
            error = file + ": the text is too large to read (" + std::to_string(whole.size()) + " bytes)";
            return false;
        }
        std::string why = JsonText::Explain(whole, code);
        // A reason that starts with a digit starts with its position and is joined to the file
        // name by a bare colon: "3:7: why" for the file "a" gives "a:3:7: why". Other reasons get
        // a colon and a space.
        error = file + (why[0] >= '0' && why[0] <= '9' ? ":" : ": ") + why;
        return false;
    }
    bool fail(const Place& p, const std::string& what) { return fail(&p, what); }

    // A key given twice in an object whose keys are names (fields, dictionaries).
    bool noDuplicateKeys(object o, const Place& p) {
        std::size_t n = o.size();
        if (n < 2) return true;
        // Small objects are compared pairwise in an array on the stack, at most 496 comparisons
        // for 32 keys, which spares an allocation for the usual component. Larger ones go through
        // a hash set, so that the cost does not grow with the square of the key count.
        if (n <= 32) {
            std::string_view seen[32];
            std::size_t k = 0;
            for (auto field : o) {
                for (std::size_t i = 0; i < k; ++i)
                    if (seen[i] == field.key) return fail(p, "duplicate key '" + std::string(field.key) + "'");
                seen[k++] = field.key;
            }
            return true;
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (auto field : o)
            if (!seen.insert(field.key).second) return fail(p, "duplicate key '" + std::string(field.key) + "'");
        return true;
    }

    // ---------------- numbers ----------------

    bool single(double d, float& out, const Place& p) {
        // Written as a negated "at most" so that a NaN, for which every such comparison is false,
        // is refused along with the infinities. 1e39 is refused here, while 3e38 passes and is
        // rounded to the nearest float.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            return fail(p, numberText(d) + " is out of range for System.Single");
        out = static_cast<float>(d);
        return true;
    }

    // Writes the elements into `out`, which must have room for maxN floats. Entries past the
    // array's end keep what the caller put there; colour uses this to leave alpha at 1 when three
    // numbers are given.
    bool numbers(element j, std::size_t minN, std::size_t maxN, float* out, const Place& p, const char* what) {
        array a;
        // The size is asked for only when the first test found a real array, so the order of these
        // tests matters.
        if (j.get_array().get(a) || a.size() < minN || a.size() > maxN)
            return fail(p, std::string("expected ") + what + ", found " + kindOf(j));
        std::size_t i = 0;
        for (element e : a) {
            if (!isNumber(e))
                return fail(p, std::string("expected ") + what + ", found " + kindOf(e) + " at index " + std::to_string(i));
            if (!single(asDouble(e), out[i], Place::At(p, i))) return false;
            ++i;
        }
        return true;
    }

    // A JSON integer into the integer kind I.
    template <class I>
    bool integer(element j, const Place& p, const TypeInfo* type, Value& out) {
        if (!isInteger(j)) return fail(p, "expected an integer, found " + std::string(kindOf(j)));
        bool fits;
        I v{};
        // The reader reports a number as UINT64 only when it is too large for a signed 64-bit
        // integer, so both forms must be handled to cover the unsigned kinds in full.
        if (j.type() == element_type::UINT64) {
            std::uint64_t u = j.get_uint64().value_unsafe();
            fits = u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
            if (fits) v = static_cast<I>(u);
            if (!fits) return outOfRange<I>(std::to_string(u), p, type);
        } else {
            std::int64_t s = j.get_int64().value_unsafe();
            // The test for a negative number must come with the cast: -1 cast to 64 unsigned bits
            // is the largest value there is and would otherwise pass as a UInt64. For a Byte, 300
            // passes the first half and fails the second, as 300 is above 255.
            if constexpr (std::is_unsigned_v<I>)
                fits = s >= 0 && static_cast<std::uint64_t>(s) <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
            else
                fits = s >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
                       s <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
            if (!fits) return outOfRange<I>(std::to_string(s), p, type);
            v = static_cast<I>(s);
        }
        out = Value(v);
        return true;
    }

    template <class I>
    bool outOfRange(const std::string& shown, const Place& p, const TypeInfo* type) {
        // The unary plus widens the one-byte kinds to int before they are printed, so a Byte shows
        // the range "0 to 255".
        return fail(p, shown + " is out of range for " + type->fullName() + " (" +
                           std::to_string(+std::numeric_limits<I>::min()) + " to " +
                           std::to_string(+std::numeric_limits<I>::max()) + ")");
    }

    // ---------------- pass 1: structure, types, members, ids ----------------
    //
    // The text is read once, forward, by simdjson's On-Demand reader: no tree
    // of the whole file is made, only the reader's index of the text. The
    // walk keeps its own stack of open cells. The fields of a component are
    // kept as the span of their text and read into a small tree of their own
    // when they are checked and again when they are set.

    // What the keys of an object may be: the index of `key` in `allowed`, or -1.
    template <std::size_t N>
    static int keyIndex(const std::array<std::string_view, N>& allowed, std::string_view key) {
        // The answer doubles as a bit number in the callers' `present` masks, so the order of an
        // allowed list and the numbers used in the switches and masks must be changed together.
        for (std::size_t i = 0; i < N; ++i)
            if (allowed[i] == key) return static_cast<int>(i);
        return -1;
    }

    // The next key of an object being read: its index among `allowed` (bit i
    // of `present` set), or false on any other key and on a key given twice.
    template <std::size_t N>
    bool nextKey(od::object_iterator& at, const Place& p, const std::array<std::string_view, N>& allowed,
                 unsigned& present, int& index, od::value& value) {
        od::field field;
        std::string_view key;
        // An element of the reader's iterator is to be taken once per step. This method takes it
        // but does not move `at`; the caller does that after it has dealt with the value.
        if (auto code = (*at).get(field)) return malformed(code);
        if (!stringAt(field.key(), key)) return false;
        index = keyIndex(allowed, key);
        if (index < 0) return fail(p, "unknown key '" + std::string(key) + "'");
        // With the file's keys "cells", "name", "$schema", the key "name" has index 1: its first
        // use sets bit 2 in the mask, and a second use finds that bit set and is refused.
        if (present & (1u << index)) return fail(p, "duplicate key '" + std::string(key) + "'");
        present |= 1u << index;
        value = field.value();
        return true;
    }

    // Reads an object to its end and hands each value to the callback with its key's index. A
    // false from the callback ends the walk and must come with a recorded fault. A value the
    // callback leaves unread is stepped over by the reader.
    template <std::size_t N, class Each>
    bool eachKey(od::value& v, const Place& p, const std::array<std::string_view, N>& allowed, unsigned& present,
                 Each each) {
        od::object o;
        if (auto code = v.get_object().get(o)) return malformed(code);
        od::object_iterator at, end;
        if (auto code = o.begin().get(at)) return malformed(code);
        if (auto code = o.end().get(end)) return malformed(code);
        // Cleared here, so the caller may pass it uninitialised but may trust it only after a true
        // return. Which keys are required is left to the caller.
        present = 0;
        for (; at != end; ++at) {
            int i = -1;
            od::value value;
            if (!nextKey(at, p, allowed, present, i, value) || !each(i, value)) return false;
        }
        return true;
    }

    // A string value.
    bool readText(od::value& v, const Place& p, std::string_view& out) {
        // The kind is asked for before the string is taken, so that a wrong value is told by its
        // kind and its place instead of as malformed text.
        od::json_type t;
        if (auto code = v.type().get(t)) return malformed(code);
        if (t != od::json_type::string) return fail(p, "expected a string, found " + std::string(kindOf(v)));
        od::raw_json_string raw;
        if (auto code = v.get_raw_json_string().get(raw)) return malformed(code);
        return stringAt(raw, out);
    }

    // A string of the text: a view into the text when it holds no escape (the
    // text outlives the plan), else its unescaped form in the store. The
    // reader has checked the text's UTF-8, its quotes and its control
    // characters; the escapes are checked here.
    bool stringAt(od::raw_json_string raw, std::string_view& out) {
        const char* begin = reinterpret_cast<const char*>(raw.raw());
        const char* p = begin;
        bool escaped = false;
        // No end test is needed because the closing quote is known to be there. A backslash also
        // skips the character after it: in a\"b" the quote after the backslash is passed over and
        // the loop stops at the last one, giving the four characters a\"b, which unescape to the
        // three of a"b.
        for (; *p != '"'; ++p)
            if (*p == '\\') {
                escaped = true;
                ++p;
            }
        out = std::string_view(begin, static_cast<std::size_t>(p - begin));
        if (!escaped) return true;
        std::string plain;
        if (!JsonText::Unescape(out, plain)) return malformed(simdjson::STRING_ERROR);
        // `plain` ends with this call, so the view that goes into the plan has to point at the
        // text held by the store.
        out = store.keep(plain);
        return true;
    }

    // The twin of the method above for the forward reader, with the same rule for `out`. `count`,
    // when given, receives the number of elements, which a caller that accepts several lengths
    // needs to tell them apart.
    bool numbers(od::value& v, std::size_t minN, std::size_t maxN, float* out, const Place& p, const char* what,
                 std::size_t* count = nullptr) {
        od::json_type t;
        if (auto code = v.type().get(t)) return malformed(code);
        if (t != od::json_type::array) return fail(p, std::string("expected ") + what + ", found " + kindOf(v));
        od::array a;
        std::size_t n;
        if (auto code = v.get_array().get(a)) return malformed(code);
        // Counting leaves the reader at the start of the array, so the elements can still be read
        // afterwards. It must come first: the count is what keeps the loop below from writing past
        // maxN floats.
        if (auto code = a.count_elements().get(n)) return malformed(code);
        if (n < minN || n > maxN) return fail(p, std::string("expected ") + what + ", found an array");
        if (count) *count = n;
        std::size_t i = 0;
        for (auto r : a) {
            od::value e;
            if (auto code = r.get(e)) return malformed(code);
            if (auto code = e.type().get(t)) return malformed(code);
            if (t != od::json_type::number)
                return fail(p, std::string("expected ") + what + ", found " + kindOf(e) + " at index " + std::to_string(i));
            double d;
            // Integers are read as doubles too, so 1 and 1.0 are equally good here.
            if (auto code = e.get_double().get(d)) return malformed(code);
            if (!single(d, out[i], Place::At(p, i))) return false;
            ++i;
        }
        return true;
    }

    bool planAll() {
        static const Place none{};
        od::parser parser;  // the text's index; gone once the plan is made
        od::document doc;
        // The reader works in blocks and may touch bytes past the end of the text, so it is told
        // how many there are. A padded string has SIMDJSON_PADDING bytes after its last character,
        // and cutting a mark off the front leaves the end where it was.
        if (auto code = parser.iterate(whole.data(), whole.size(), whole.size() + simdjson::SIMDJSON_PADDING).get(doc))
            return malformed(code);
        od::json_type t;
        if (auto code = doc.type().get(t)) return malformed(code);
        if (t != od::json_type::object)
            return fail(nullptr, "the file must hold an object with \"cells\", found " + std::string(kindOf(doc)));
        static constexpr std::array<std::string_view, 3> topKeys = {"cells", "name", "$schema"};
        const Place cellsPlace = Place::At(none, "cells");
        od::object top;
        od::object_iterator at, end;
        if (auto code = doc.get_object().get(top)) return malformed(code);
        if (auto code = top.begin().get(at)) return malformed(code);
        if (auto code = top.end().get(end)) return malformed(code);
        unsigned has = 0;
        // The keys may stand in any order. The cells are planned when their key is met, while the
        // values of "name" and "$schema" are checked to be strings and then dropped.
        for (; at != end; ++at) {
            int i = -1;
            od::value v;
            if (!nextKey(at, none, topKeys, has, i, v)) return false;
            if (i == 0) {
                if (auto code = v.type().get(t)) return malformed(code);
                od::array roots;
                if (t != od::json_type::array) return fail(cellsPlace, "expected an array of cells");
                if (auto code = v.get_array().get(roots)) return malformed(code);
                if (!walkCells(roots)) return false;
            } else {
                std::string_view s;
                if (!readText(v, Place::At(none, topKeys[i]), s)) return false;
            }
        }
        // Bit 0 stands for "cells". An empty array is accepted and gives a scene without roots; a
        // missing key is not.
        if (!(has & 1u)) return fail(cellsPlace, "expected an array of cells");
        // Nothing may follow the file's object.
        const char* rest;
        // OUT_OF_BOUNDS is the good answer here: the reader has used up the text. SUCCESS means
        // that another token follows, as in {"cells": []} 1, and the text is refused as malformed.
        auto code = doc.current_location().get(rest);
        if (code == simdjson::SUCCESS) return malformed(simdjson::TAPE_ERROR);
        if (code != simdjson::OUT_OF_BOUNDS) return malformed(code);
        return true;
    }

    // Depth first, without recursion: a frame per open cell, the innermost on
    // top. A frame reads its cell's keys; at "children" it walks them, each
    // child a frame of its own, and then goes on with the keys after it.
    bool walkCells(od::array& roots) {
        // The iterators are kept in the frame, because a cell's walk is broken off at its children
        // and taken up again after them. This is why the cells cannot be read with eachKey, which
        // runs from the first key to the last in one call.
        struct Frame {
            od::object_iterator at, end;           // the cell's keys (none for the roots)
            od::array_iterator child, childEnd;    // the children being walked
            std::uint32_t cell = kNone, depth = 0, children = 0;
            unsigned has = 0;                      // the cell's keys met so far
            bool walking = false;                  // between `child` and `childEnd`
            bool resume = false;                   // the child at `child` is planned: move on
        };
        // The first frame stands for the file: it has no cell, its depth is 0, and the roots are
        // walked as if they were its children. One loop thus serves roots and children alike.
        std::vector<Frame> stack(1);
        stack[0].walking = true;
        if (auto code = roots.begin().get(stack[0].child)) return malformed(code);
        if (auto code = roots.end().get(stack[0].childEnd)) return malformed(code);
        cells.reserve(1024);
        // For roots A and C, where A has the child B, the frames open in the order A, B, C and the
        // cells get the indices 0, 1, 2. Each turn of the loop does one step of the innermost
        // frame: it opens a child, reads a key or closes the frame.
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.walking) {
                if (f.resume) {
                    // The step to the next child is put off until the last one has been read to
                    // its end. All frames share the one reading position of the text, so moving on
                    // at once would skip the child that was just opened.
                    ++f.child;
                    f.resume = false;
                }
                if (f.child == f.childEnd) {
                    f.walking = false;
                    // The file's frame has no keys to return to and ends with its last root. A
                    // cell's frame goes on after its "children" key, which was left current while
                    // the children were walked.
                    if (f.cell == kNone) stack.pop_back();
                    else ++f.at;
                    continue;
                }
                od::value v;
                if (auto code = (*f.child).get(v)) return malformed(code);
                const std::uint32_t n = f.children++;
                const Place cp{Place::Cell, nullptr, f.cell, {}};
                // A root has depth 1 and each level below adds one. The test is made when a child
                // is met, so a cell at the deepest level may still carry an empty "children"
                // array.
                if (f.cell != kNone && f.depth >= static_cast<std::uint32_t>(SceneFile::kMaxDepth))
                    return fail(Place{Place::Child, &cp, n, {}},
                                "cells nest deeper than " + std::to_string(SceneFile::kMaxDepth) + " levels");
                // Set before the child's frame is pushed, because the push may move the stack's
                // storage and leave `f` dangling.
                f.resume = true;
                Frame next;
                next.depth = f.depth + 1;
                if (!startCell(v, f.cell, n, next)) return false;
                stack.push_back(next);  // `f` is not used past this point
                continue;
            }
            // All keys are read, so the frame closes. The frame below then finds its `resume` flag
            // set and moves on to the next child.
            if (f.at == f.end) {
                stack.pop_back();
                continue;
            }
            static constexpr std::array<std::string_view, 8> cellKeys = {"id",    "name",      "active",     "tag",
                                                                         "layer", "transform", "components", "children"};
            const Place cp{Place::Cell, nullptr, f.cell, {}};
            int i = -1;
            od::value v;
            if (!nextKey(f.at, cp, cellKeys, f.has, i, v)) return false;
            if (i == 7) {
                od::json_type t;
                od::array ch;
                if (auto code = v.type().get(t)) return malformed(code);
                if (t != od::json_type::array)
                    return fail(Place::At(cp, "children"), "expected an array, found " + std::string(kindOf(v)));
                if (auto code = v.get_array().get(ch)) return malformed(code);
                if (auto code = ch.begin().get(f.child)) return malformed(code);
                if (auto code = ch.end().get(f.childEnd)) return malformed(code);
                // The key iterator is not advanced here: its value is the array that is about to
                // be walked. It moves on when the walk ends.
                f.walking = true;
                continue;
            }
            if (!cellKey(i, v, f.cell, f.depth)) return false;
            ++f.at;
        }
        return true;
    }

    // Opens the cell `v`: planned, its keys still to read.
    template <class F>
    bool startCell(od::value& v, std::uint32_t parent, std::uint32_t index, F& frame) {
        const Place parentPlace{Place::Cell, nullptr, parent, {}};
        // The new cell is not in the plan yet and has no index of its own, so its place is told
        // through its parent and its position there. A root has no parent and shows as "cells[n]".
        const Place here{Place::Child, parent == kNone ? nullptr : &parentPlace, index, {}};
        od::json_type t;
        if (auto code = v.type().get(t)) return malformed(code);
        if (t != od::json_type::object) return fail(here, "a cell must be an object, found " + std::string(kindOf(v)));
        od::object o;
        if (auto code = v.get_object().get(o)) return malformed(code);
        if (auto code = o.begin().get(frame.at)) return malformed(code);
        if (auto code = o.end().get(frame.end)) return malformed(code);
        // The index is the list's size before the cell is added. Nothing is added until the value
        // has proved to be an object, so a refused value leaves no half-planned cell.
        frame.cell = static_cast<std::uint32_t>(cells.size());
        cells.emplace_back();
        cells.back().parent = parent;
        cells.back().index = index;
        return true;
    }

    // One key of a cell other than its children.
    bool cellKey(int i, od::value& v, std::uint32_t ci, std::uint32_t depth) {
        // Keys that are absent do not come here, and their parts of the plan keep the values a
        // PlanCell starts with.
        const Place cp{Place::Cell, nullptr, ci, {}};
        od::json_type t;
        switch (i) {
            case 0: {
                std::string_view id;
                if (auto code = v.type().get(t)) return malformed(code);
                if (t != od::json_type::string) return fail(Place::At(cp, "id"), "expected a non-empty string");
                if (!readText(v, Place::At(cp, "id"), id)) return false;
                // A target without a component number stands for the cell itself; planComp gives
                // the number of the component. resolveRef tells the two apart by this.
                return addId(id, Place::At(cp, "id"), Target{ci, kNone});
            }
            case 1: return readText(v, Place::At(cp, "name"), cells[ci].name);
            case 3: return readText(v, Place::At(cp, "tag"), cells[ci].tag);
            case 2:
                if (auto code = v.type().get(t)) return malformed(code);
                if (t != od::json_type::boolean)
                    return fail(Place::At(cp, "active"), "expected a boolean, found " + std::string(kindOf(v)));
                if (auto code = v.get_bool().get(cells[ci].active)) return malformed(code);
                return true;
            case 4: {
                od::number_type nt{};
                std::int64_t layer = -1;
                if (auto code = v.type().get(t)) return malformed(code);
                // The number's own form decides: 3 is taken, while 3.0 is a floating-point number
                // and is refused. A value of another kind fails at the first test, and `layer`
                // then stays at -1. This local name hides the member that holds the text.
                bool whole = t == od::json_type::number && !v.get_number_type().get(nt) &&
                             nt == od::number_type::signed_integer;
                if (whole)
                    if (auto code = v.get_int64().get(layer)) return malformed(code);
                if (!whole || layer < 0 || layer > 31)
                    return fail(Place::At(cp, "layer"), "expected an integer from 0 to 31");
                cells[ci].layer = static_cast<int>(layer);
                return true;
            }
            case 5: return planTransform(v, Place::At(cp, "transform"), cells[ci]);
            case 6: {
                const Place csp = Place::At(cp, "components");
                od::array cs;
                if (auto code = v.type().get(t)) return malformed(code);
                if (t != od::json_type::array) return fail(csp, "expected an array, found " + std::string(kindOf(v)));
                if (auto code = v.get_array().get(cs)) return malformed(code);
                // Noted before the first component is planned. With an empty array the count is 0,
                // and the loops that run from here over compCount entries do nothing.
                cells[ci].firstComp = static_cast<std::uint32_t>(comps.size());
                std::uint32_t n = 0;
                for (auto r : cs) {
                    od::value c;
                    if (auto code = r.get(c)) return malformed(code);
                    const Place place{Place::Comp, &cp, n, {}};
                    // A successful call adds exactly one component, so `n` is at the same time the
                    // position in the array and the count stored below.
                    if (!planComp(c, place, ci, n, depth)) return false;
                    ++n;
                }
                cells[ci].compCount = n;
                return true;
            }
        }
        return true;
    }

    bool planTransform(od::value& v, const Place& tp, PlanCell& c) {
        od::json_type t;
        if (auto code = v.type().get(t)) return malformed(code);
        if (t != od::json_type::object) return fail(tp, "expected an object, found " + std::string(kindOf(v)));
        static constexpr std::array<std::string_view, 3> tk = {"position", "rotation", "scale"};
        unsigned has;
        return eachKey(v, tp, tk, has, [&](int i, od::value& part) {
            // Four floats are enough for the longest part, a quaternion. The parts may come in any
            // order, and a missing one keeps the plan's default.
            float n[4];
            if (i == 0) {
                if (!numbers(part, 3, 3, n, Place::At(tp, "position"), "an array of 3 numbers")) return false;
                c.position = {n[0], n[1], n[2]};
            } else if (i == 2) {
                if (!numbers(part, 3, 3, n, Place::At(tp, "scale"), "an array of 3 numbers")) return false;
                c.scale = {n[0], n[1], n[2]};
            } else {
                std::size_t count = 0;
                if (!numbers(part, 3, 4, n, Place::At(tp, "rotation"), "an array of 3 Euler angles or 4 quaternion parts",
                             &count))
                    return false;
                // The number of elements chooses the meaning: three are Euler angles, four are the
                // parts of a quaternion. The four are normalized, so they need not have unit
                // length in the file.
                c.rotation = count == 3 ? Quaternion::Euler(n[0], n[1], n[2]) : Quaternion(n[0], n[1], n[2], n[3]).normalized();
            }
            return true;
        });
    }

    bool addId(std::string_view s, const Place& p, Target t) {
        if (s.empty()) return fail(p, "expected a non-empty string");
        // A component cannot take the id of a cell, nor the other way round, because a reference
        // gives the id alone and not the kind of thing it names.
        if (!ids.add(s, t)) return fail(p, "duplicate id '" + std::string(s) + "'");
        return true;
    }

    const TypeInfo* componentType(std::string_view tn) {
        auto it = typeCache.find(tn);
        // Scenes tend to repeat a few types many times, so the lookup by name is done once per
        // distinct spelling.
        if (it != typeCache.end()) return it->second;
        const TypeInfo* t = Types::Find(tn);
        // The name is tried as Find takes it first, and as a simple name after that, so a file may
        // write either form.
        if (!t) t = Types::FindSimple(tn);
        typeCache.emplace(tn, t);
        return t;
    }

    // The registered types nearest to a misspelt name: by full name when the
    // name has a namespace, else by simple name.
    static std::string typeHint(std::string_view wanted, bool componentsOnly) {
        bool full = wanted.find('.') != std::string_view::npos;
        std::vector<std::string> names;
        std::unordered_map<std::string, std::string> fullOf;
        for (const TypeInfo* t : Types::All()) {
            // When a component is wanted, types that planComp would refuse are left out, so that
            // the hint does not suggest a name that leads to the next error.
            if (componentsOnly && (!t->isComponent() || t->isAbstract() || t == TypeOf<Transform>())) continue;
            std::string n = full ? t->fullName() : t->name();
            // When two types share a simple name, emplace keeps the full name of the first one.
            fullOf.emplace(n, t->fullName());
            names.push_back(n);
        }
        std::vector<std::string> once;
        // A simple name that several types share may come up more than once among the nearest;
        // each full name is listed once.
        for (const std::string& n : NearestNames(wanted, names)) {
            const std::string& f = fullOf[n];
            if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(f);
        }
        return DidYouMean(once);
    }

    static std::string memberHint(const TypeInfo* t, std::string_view wanted) {
        std::vector<std::string> names;
        for (const auto* list : {&t->fields(), &t->properties()})
            for (const MemberInfo* m : *list)
                if (m->canWrite() && !m->isStatic() && !m->isIndexed()) names.push_back(m->name());
        return DidYouMean(wanted, names);
    }

    // A component: its keys are read in the order of the text, then checked
    // in a fixed order (type, enabled, id, fields), so that the fields are
    // checked against the type wherever it stands.
    bool planComp(od::value& v, const Place& p, std::uint32_t cell, std::uint32_t index, std::uint32_t depth) {
        od::json_type t;
        if (auto code = v.type().get(t)) return malformed(code);
        if (t != od::json_type::object) return fail(p, "a component must be an object, found " + std::string(kindOf(v)));
        static constexpr std::array<std::string_view, 4> ck = {"type", "id", "enabled", "fields"};
        // What each key held: its text, or the kind of what it held instead.
        std::string_view typeName, id;
        // An entry stays null when its key is absent or held the right kind. Whether the key was
        // there at all is told by `has`, so the two are read together below.
        const char* kinds[4] = {nullptr, nullptr, nullptr, nullptr};
        bool enabled = true;
        std::string_view span;
        unsigned has;
        bool read = eachKey(v, p, ck, has, [&](int i, od::value& part) {
            if (auto code = part.type().get(t)) return malformed(code);
            switch (i) {
                case 0:
                case 1:
                    // A wrong kind is not an error yet: the break leads to the line that notes the
                    // kind, and the reading goes on. For {"enabled": 1, "type": "Nope"} the
                    // unknown type is therefore told first, although the bad "enabled" stands
                    // before it.
                    if (t != od::json_type::string) break;
                    return readText(part, p, i == 0 ? typeName : id);
                case 2:
                    if (t != od::json_type::boolean) break;
                    if (auto code = part.get_bool().get(enabled)) return malformed(code);
                    return true;
                case 3: {
                    if (t != od::json_type::object) break;
                    od::object o;
                    if (auto code = part.get_object().get(o)) return malformed(code);
                    // Takes the text of the fields object and moves the reader past it. The fields
                    // cannot be checked here, as the type may stand after them.
                    if (auto code = o.raw_json().get(span)) return malformed(code);
                    return true;
                }
            }
            kinds[i] = kindOf(part);
            return true;
        });
        if (!read) return false;
        const Place typePlace = Place::At(p, "type");
        if (!(has & 1u) || kinds[0]) return fail(typePlace, "expected a type name");
        const TypeInfo* type = componentType(typeName);
        std::string name(typeName);
        if (!type) return fail(typePlace, "unknown type '" + name + "'" + typeHint(typeName, true));
        if (!type->isComponent()) return fail(typePlace, "'" + name + "' is not a component type");
        // The transform has its own key in the cell and is made with the node, so a second one
        // must not be planned.
        if (type == TypeOf<Transform>()) return fail(typePlace, "every cell has its transform; set it under \"transform\"");
        if (!type->canCreate() && type->isAbstract()) return fail(typePlace, "'" + name + "' is abstract");
        // The index is taken before the component is added and goes into the id table, where a
        // pointer would be lost when the list grows.
        auto pi = static_cast<std::uint32_t>(comps.size());
        comps.emplace_back();
        PlanComp& pc = comps.back();
        pc.type = type;
        pc.cell = cell;
        pc.index = index;
        if ((has & 4u) && kinds[2])
            return fail(Place::At(p, "enabled"), "expected a boolean, found " + std::string(kinds[2]));
        pc.enabled = enabled;
        if (has & 2u) {
            if (kinds[1]) return fail(Place::At(p, "id"), "expected a non-empty string");
            if (!addId(id, Place::At(p, "id"), Target{cell, pi})) return false;
        }
        if (has & 8u) {
            const Place fp = Place::At(p, "fields");
            if (kinds[3]) return fail(fp, "expected an object, found " + std::string(kinds[3]));
            PlanComp& c = comps[pi];
            c.hasFields = true;
            // Kept as an offset into `whole`, from which readFields finds the same text again in
            // the later passes.
            c.fieldsAt = static_cast<std::size_t>(span.data() - whole.data());
            c.fieldsSize = span.size();
            // The fields object stands at this depth of the text: the file's
            // object, the cells' array, and per level of cells its object, its
            // components' array and the component.
            const std::size_t at = 2 + 2 * static_cast<std::size_t>(depth) + 2;
            // For a root cell, whose depth is 1, the fields object is level 6 of the text: file,
            // cells, cell, components, component, fields. The span may then use the levels from 6
            // to kMaxDepth, which are kMaxDepth - 5. The limit is worked out here because the span
            // is parsed on its own, and that parser would count its levels from the start again.
            const std::size_t room = JsonText::kMaxDepth + 1 - at;  // levels the span may nest
            // Every level needs an opening bracket, so a span of no more characters than `room`
            // cannot be too deep and is not scanned.
            if (span.size() > room && JsonText::NestsDeeper(span, room)) return malformed(simdjson::DEPTH_ERROR);
            object f;
            if (!readFields(c, f)) return false;
            if (!noDuplicateKeys(f, fp)) return false;
            // Just the names are checked now. The values may hold references to ids further down
            // in the text, so they wait until the whole plan is made. fields looks the same
            // members up later and uses them without a null test, on the strength of these checks.
            for (auto field : f) {
                const Place mp = Place::At(fp, field.key);
                const MemberInfo* m = type->member(field.key);
                std::string key(field.key);
                // A static member belongs to no component, so it is treated as if it did not
                // exist.
                if (!m || m->isStatic())
                    return fail(mp, type->fullName() + " has no member '" + key + "'" + memberHint(type, field.key));
                if (!m->canWrite()) return fail(mp, "the member '" + key + "' of " + type->fullName() + " is read-only");
                if (m->isIndexed()) return fail(mp, "the member '" + key + "' of " + type->fullName() + " takes an index");
            }
        }
        return true;
    }

    // The fields object of a component, read from its span of the text.
    bool readFields(const PlanComp& pc, object& out) {
        element e;
        const auto* at = reinterpret_cast<const std::uint8_t*>(whole.data() + pc.fieldsAt);
        // The false tells the parser not to copy the text. It may then read past the span, which
        // is allowed because the span lies inside the padded text. Each parse reuses the parser's
        // memory, so the tree from the call before is lost; a value that is to last must be copied
        // out.
        if (auto code = fieldsReader.parse(at, pc.fieldsSize, false).get(e)) return malformed(code);
        // No test is needed: planComp takes a span only from a value that is an object.
        out = e.get_object().value_unsafe();
        return true;
    }

    // ---------------- values ----------------

    // The object a reference names, for a member of type `want`. In the check
    // pass the objects do not exist yet: only the kinds are compared.
    bool resolveRef(element j, const TypeInfo* want, const Place& path, Value& out) {
        object o;
        std::string_view id;
        // The object must hold "ref" and nothing else. A further key is refused rather than
        // ignored, so a misspelt or misplaced one does not pass unseen.
        if (j.get_object().get(o) || o.size() != 1 || o["ref"].get_string().get(id))
            return fail(path, "expected a reference {\"ref\": \"<id>\"}, found " + std::string(kindOf(j)));
        const Target* found = ids.get(id);
        auto quoted = [&] { return "'" + std::string(id) + "'"; };  // for the errors only
        if (!found) return fail(path, "no cell or component has the id " + quoted());
        Target t = *found;
        // A member that takes any object accepts whatever the id names, so the type tests are
        // skipped for it.
        bool anyValue = want == Types::ObjectType();
        const TypeInfo* nodeType = TypeOf<Node>();
        if (t.comp != kNone) {
            const PlanComp& pc = comps[t.comp];
            // The component's type must be the wanted one or derive from it. The planned type is
            // enough for this test, which is why it works before the object exists.
            if (!anyValue && !pc.type->isAssignableTo(want))
                return fail(path, quoted() + " is a " + pc.type->fullName() + ", not a " + want->fullName());
            // In the check pass an empty value stands for the object, and it is not set anywhere.
            // In the building pass the pointer is there, because the fields are set after the last
            // cell is made.
            out = building ? Value(static_cast<Object*>(pc.built)) : Value();
            return true;
        }
        const PlanCell& c = cells[t.cell];
        // The id names a cell. When the member can hold a node it gets the node itself; the tests
        // below serve members that want one of the cell's components.
        if (anyValue || nodeType->isAssignableTo(want)) {
            out = building ? Value(static_cast<Object*>(c.built)) : Value();
            return true;
        }
        if (want->isComponent()) {
            // The transform comes before the listed components. A member whose type is a base of
            // Transform therefore gets the transform, even when the cell has other components that
            // would fit.
            if (TypeOf<Transform>()->isAssignableTo(want)) {
                out = building ? Value(static_cast<Object*>(c.built->transform())) : Value();
                return true;
            }
            // The first match in the order of the file wins. To reach a later component of the
            // same type, that component needs an id of its own.
            for (std::uint32_t i = c.firstComp; i < c.firstComp + c.compCount; ++i)
                if (comps[i].type->isAssignableTo(want)) {
                    out = building ? Value(static_cast<Object*>(comps[i].built)) : Value();
                    return true;
                }
            return fail(path, "the cell " + quoted() + " has no " + want->fullName());
        }
        return fail(path, quoted() + " is a cell, not a " + want->fullName());
    }

    // {"sprite": [width, height]} or {"sprite": [width, height], "name": "..."}:
    // a new sprite of that size in world units, at 100 pixels a unit, with no
    // texture: the picture of a cell that is measured by what it shows (a
    // viewport, a gallery's pictures) without a picture to show.
    static bool isSpriteForm(element j) {
        object o;
        if (j.get_object().get(o)) return false;
        bool sprite = false;
        std::size_t keys = 0;
        for (auto field : o) {
            ++keys;
            std::string_view k = field.key;
            if (k == "sprite")
                sprite = true;
            else if (k != "name")
                return false;
        }
        // A form with "sprite" given twice also passes here, and blankSprite then reports the
        // duplicate key. Anything else that fails this test is read as a reference.
        return sprite && keys <= 2;
    }
    bool blankSprite(element j, const Place& path, Value& out) {
        // The caller has tested the form with isSpriteForm, so this is an object and it has a
        // "sprite" key.
        object o = j.get_object().value_unsafe();
        std::string_view name;
        element n;
        // A missing name is fine and leaves the sprite's name empty; a name that is not a string
        // is an error.
        if (!o["name"].get(n) && n.get_string().get(name))
            return fail(Place::At(path, "name"), "expected a text, found " + std::string(kindOf(n)));
        if (!noDuplicateKeys(o, path)) return false;
        element size = o["sprite"].value_unsafe();
        const Place at = Place::At(path, "sprite");
        float wh[2];
        if (!numbers(size, 2, 2, wh, at, "a sprite size [width, height]")) return false;
        constexpr float kMaxSide = 1e6f;  // world units
        // The sides are strictly positive, so neither 0 nor a negative size gets through. The
        // index in the place tells which of the two was wrong.
        for (int i = 0; i < 2; ++i)
            if (!(wh[i] > 0 && wh[i] <= kMaxSide))
                return fail(Place::At(at, static_cast<std::size_t>(i)),
                            "a sprite side must be above 0 and at most 1000000, not " + numberText(wh[i]));
        if (building) {
            // The size [2, 1.5] gives a rectangle of 200 by 150 pixels. The sprite is made in the
            // building pass only, so a file that fails its check leaves none behind.
            Sprite* sprite = Sprite::Create(nullptr, Rect(0, 0, wh[0] * 100, wh[1] * 100));
            sprite->setName(std::string(name));
            out = Value(static_cast<Object*>(sprite));
        }
        return true;
    }

    bool colour(element j, const Place& path, Color& c) {
        std::string_view s;
        if (!j.get_string().get(s)) {
            bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
            float part[4] = {0, 0, 0, 1};
            // In "#FF8000" the pairs start at 1, 3 and 5, and i / 2 sends them to parts 0, 1 and
            // 2: 255/255 is 1, 128/255 is about 0.502, and 0 is 0. Alpha keeps its 1 unless a
            // fourth pair is given. The length is odd, so a second digit is there for each first
            // one.
            for (std::size_t i = 1; ok && i < s.size(); i += 2) {
                int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
                ok = hi >= 0 && lo >= 0;
                if (ok) part[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (!ok) return fail(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + std::string(s) + "\"");
            c = {part[0], part[1], part[2], part[3]};
            return true;
        }
        float v[4] = {0, 0, 0, 1};
        if (!numbers(j, 3, 4, v, path, "a colour [r, g, b] or [r, g, b, a]")) return false;
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }

    bool anyValue(element j, const Place& path, Value& out) {
        switch (j.type()) {
            case element_type::NULL_VALUE: out = Value(); return true;
            case element_type::BOOL: out = Value(j.get_bool().value_unsafe()); return true;
            case element_type::STRING:
                // The copy of the text is made only when it will be used; in the check pass the
                // kind alone matters.
                if (building) out = Value(std::string(asText(j)));
                return true;
            case element_type::UINT64: {
                std::uint64_t u = j.get_uint64().value_unsafe();
                // With no member type to go by, an integer takes the first of three kinds that
                // holds it: Int32, then Int64, then UInt64. So 5 becomes an Int32, 3000000000 an
                // Int64, and a number beyond the signed 64-bit range a UInt64.
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    out = Value(u);
                    return true;
                }
                out = Value(static_cast<std::int64_t>(u));
                return true;
            }
            case element_type::INT64: {
                std::int64_t v = j.get_int64().value_unsafe();
                if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                    out = Value(static_cast<std::int32_t>(v));
                else
                    out = Value(v);
                return true;
            }
            case element_type::DOUBLE: out = Value(j.get_double().value_unsafe()); return true;
            // An object can only be a reference here, and one to any cell or component will do.
            case element_type::OBJECT: return resolveRef(j, Types::ObjectType(), path, out);
            default: return fail(path, "an array cannot be given to a member of any value");
        }
    }

    bool enumeration(element j, const TypeInfo* type, const Place& path, Value& out) {
        std::int64_t v = 0;
        std::string_view name;
        if (!j.get_string().get(name)) {
            // An unknown name is answered with the nearest of the enumeration's own names.
            if (!type->enumValue(name, v)) {
                std::vector<std::string> names;
                for (const EnumEntry& e : type->enumEntries()) names.push_back(e.name);
                return fail(path, type->fullName() + " has no value '" + std::string(name) + "'" + DidYouMean(name, names));
            }
        } else if (isInteger(j)) {
            // Within the enumeration's integer kind (32 bits unless it says otherwise).
            const TypeInfo* u = type->enumUnderlyingType() ? type->enumUnderlyingType() : Types::Int32();
            Value n;
            // Goes through convert so that the range check of the integer kind applies: 300 is
            // refused for an enumeration that is kept in a Byte. The number need not belong to a
            // named entry, which leaves room for combined flags.
            if (!convert(j, u, path, n)) return false;
            v = n.asInt64();
        } else {
            return fail(path, "expected a name of " + type->fullName() + ", found " + kindOf(j));
        }
        out = Value::Enum(type, v);
        return true;
    }

    bool typeName(element j, const Place& path, Value& out) {
        std::string_view s;
        if (j.get_string().get(s)) return fail(path, "expected a type name, found " + std::string(kindOf(j)));
        // Unlike a component's type, the name is looked up with Find alone, and the type need not
        // be a component; the hint therefore draws on all registered types.
        const TypeInfo* t = Types::Find(s);
        if (!t) return fail(path, "unknown type '" + std::string(s) + "'" + typeHint(s, false));
        out = Value(t);
        return true;
    }

    // Turns one JSON value into a value of the given type, calling itself for the elements of
    // lists, arrays and dictionaries. The order of the tests matters: the general kinds are
    // settled first, and what is left is chosen by its value kind in the switch.
    bool convert(element j, const TypeInfo* type, const Place& path, Value& out) {
        if (!type) return fail(path, "the member's type is unknown");
        if (type == Types::ObjectType()) return anyValue(j, path, out);
        if (type->isEnum()) return enumeration(j, type, path, out);
        if (type->isList() || type->isArray()) {
            array a;
            if (j.get_array().get(a)) return fail(path, "expected an array, found " + std::string(kindOf(j)));
            const TypeInfo* el = type->elementType();
            ValueList* l = nullptr;
            if (building) {
                // The array starts with length 0 and grows through the same item list as a list
                // does, so one loop fills both.
                out = type->isList() ? Value::NewList(el) : Value::NewArray(el, 0);
                l = out.asList();
                l->items.reserve(a.size());
            }
            std::size_t i = 0;
            for (element e : a) {
                // In the check pass the elements are converted one by one and dropped, so that a
                // fault deep inside a list is found before anything is built.
                Value item;
                if (!convert(e, el, Place::At(path, i++), item)) return false;
                if (l) l->items.push_back(std::move(item));
            }
            return true;
        }
        if (type->isDictionary()) {
            const auto& args = type->typeArguments();
            // The keys of a JSON object are strings, so no other key type could be written down.
            if (args.size() != 2 || args[0] != Types::String())
                return fail(path, "only dictionaries with text keys can be written in a scene file");
            object o;
            if (j.get_object().get(o)) return fail(path, "expected an object, found " + std::string(kindOf(j)));
            // Must come before the loop, where a second value for a key would be set over the
            // first without a word.
            if (!noDuplicateKeys(o, path)) return false;
            if (building) out = Value::NewDictionary(args[0], args[1]);
            for (auto field : o) {
                Value item;
                if (!convert(field.value, args[1], Place::At(path, field.key), item)) return false;
                if (building) out.asDict()->set(Value(std::string(field.key)), std::move(item));
            }
            return true;
        }
        if (type->isEngineObject()) {
            // A null leaves the member without an object. It is taken before the reference is
            // tried, because resolveRef accepts nothing but an object with "ref".
            if (j.type() == element_type::NULL_VALUE) {
                out = Value();
                return true;
            }
            // Reached for a member that can hold a sprite; for the others the sprite form is
            // refused as a bad reference.
            if (TypeOf<Sprite>()->isAssignableTo(type) && isSpriteForm(j)) return blankSprite(j, path, out);
            return resolveRef(j, type, path, out);
        }
        // Large enough for the longest case, the 16 numbers of a matrix.
        float v[16];
        using K = Value::Kind;
        K kind = type->valueKind();
        if (kind == K::Null) {
            // Structures registered as value types are told apart by identity.
            const std::pair<const TypeInfo*, K> structs[] = {
                {TypeOf<Vector2>(), K::Vector2}, {TypeOf<Vector3>(), K::Vector3},   {TypeOf<Vector4>(), K::Vector4},
                {TypeOf<Quaternion>(), K::Quaternion}, {TypeOf<Color>(), K::Color}, {TypeOf<Color32>(), K::Color32},
                {TypeOf<Rect>(), K::Rect},       {TypeOf<Bounds>(), K::Bounds},     {TypeOf<Matrix4x4>(), K::Matrix4x4},
            };
            // A type that matches none of these keeps the kind Null and ends in the default case,
            // which either reads a type name or refuses the member.
            for (const auto& [t, k] : structs)
                if (t == type) kind = k;
        }
        switch (kind) {
            case K::Bool: {
                bool b;
                if (j.get_bool().get(b)) return fail(path, "expected a boolean, found " + std::string(kindOf(j)));
                out = Value(b);
                return true;
            }
            case K::SByte: return integer<std::int8_t>(j, path, type, out);
            case K::Byte: return integer<std::uint8_t>(j, path, type, out);
            case K::Int16: return integer<std::int16_t>(j, path, type, out);
            case K::UInt16: return integer<std::uint16_t>(j, path, type, out);
            case K::Int32: return integer<std::int32_t>(j, path, type, out);
            case K::UInt32: return integer<std::uint32_t>(j, path, type, out);
            case K::Int64: return integer<std::int64_t>(j, path, type, out);
            case K::UInt64: return integer<std::uint64_t>(j, path, type, out);
            case K::Float: {
                if (!isNumber(j)) return fail(path, "expected a number, found " + std::string(kindOf(j)));
                float f;
                if (!single(asDouble(j), f, path)) return false;
                out = Value(f);
                return true;
            }
            case K::Double:
                if (!isNumber(j)) return fail(path, "expected a number, found " + std::string(kindOf(j)));
                out = Value(asDouble(j));
                return true;
            case K::Decimal: {
                // A string is the way to write a decimal exactly: a number with a fraction has
                // already been rounded to a double when it gets here. An integer is taken as it
                // is, without passing through a double.
                std::optional<Decimal> d;
                if (j.type() == element_type::STRING)
                    d = Decimal::Parse(asText(j));
                else if (j.type() == element_type::INT64)
                    d = Decimal(j.get_int64().value_unsafe());
                else if (j.type() == element_type::UINT64)
                    d = Decimal::FromUInt64(j.get_uint64().value_unsafe());
                else if (j.type() == element_type::DOUBLE) {
                    d = Decimal::FromDouble(asDouble(j));
                    if (!d) return fail(path, numberText(asDouble(j)) + " is out of range for " + type->fullName());
                }
                // Reached empty when the text could not be read as a decimal or the value is
                // neither text nor number.
                if (!d) return fail(path, "expected a decimal number, found " + std::string(kindOf(j)));
                out = Value(*d);
                return true;
            }
            case K::String: {
                std::string_view s;
                if (j.get_string().get(s)) return fail(path, "expected a string, found " + std::string(kindOf(j)));
                if (building) out = Value(std::string(s));
                return true;
            }
            case K::Char: {
                std::string_view s;
                if (j.get_string().get(s))
                    return fail(path, "expected a one-character string, found " + std::string(kindOf(j)));
                // The text is valid UTF-8 (the reader checks it): one code point of the basic plane.
                unsigned char c0 = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
                // The first byte tells the length of the code point: below 0x80 one byte, leading
                // bits 110 two, 1110 three. A four-byte character gets 0 and is refused, as it
                // would not fit into one 16-bit unit.
                std::size_t len = c0 < 0x80 ? 1 : (c0 >> 5) == 6 ? 2 : (c0 >> 4) == 14 ? 3 : 0;
                // The string must be exactly as long as its first character, so "ab" is refused.
                if (s.empty() || len == 0 || s.size() != len) return fail(path, "expected a one-character string");
                unsigned cp = len == 1 ? c0 : (len == 2 ? (c0 & 0x1F) : (c0 & 0x0F));
                // Each further byte adds six bits. For the bytes C3 A9 the first leaves 3, and 3 *
                // 64 + 0x29 is 233, the letter é.
                for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
                out = Value(static_cast<char16_t>(cp));
                return true;
            }
            case K::DateTime: {
                std::string_view s;
                if (j.get_string().get(s)) return fail(path, "expected a date text, found " + std::string(kindOf(j)));
                auto d = DateTime::Parse(s);
                if (!d) return fail(path, "cannot read the date '" + std::string(s) + "'");
                out = Value(*d);
                return true;
            }
            case K::Vector2:
                if (!numbers(j, 2, 2, v, path, "an array of 2 numbers")) return false;
                out = Value(Vector2(v[0], v[1]));
                return true;
            case K::Vector3:
                if (!numbers(j, 3, 3, v, path, "an array of 3 numbers")) return false;
                out = Value(Vector3(v[0], v[1], v[2]));
                return true;
            case K::Vector4:
                if (!numbers(j, 4, 4, v, path, "an array of 4 numbers")) return false;
                out = Value(Vector4(v[0], v[1], v[2], v[3]));
                return true;
            case K::Quaternion:
                if (!numbers(j, 3, 4, v, path, "an array of 3 Euler angles or 4 quaternion parts")) return false;
                // The array has passed the length check, so its size is 3 or 4. Four parts are
                // given to the member as written, without normalizing.
                out = Value(j.get_array().value_unsafe().size() == 3 ? Quaternion::Euler(v[0], v[1], v[2])
                                                                     : Quaternion(v[0], v[1], v[2], v[3]));
                return true;
            case K::Color: {
                Color c;
                if (!colour(j, path, c)) return false;
                out = Value(c);
                return true;
            }
            case K::Color32: {
                array a;
                if (j.get_array().get(a) || a.size() != 4) return fail(path, "expected an array of 4 integers from 0 to 255");
                Color32 c;
                std::uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
                std::size_t i = 0;
                for (element e : a) {
                    std::int64_t n;
                    // The kind is tested as well as the range, so 255.0 is refused although its
                    // value would fit. Alpha has no default here: all four numbers are required.
                    if (e.type() != element_type::INT64 || e.get_int64().get(n) || n < 0 || n > 255)
                        return fail(path, "expected an array of 4 integers from 0 to 255");
                    *parts[i++] = static_cast<std::uint8_t>(n);
                }
                out = Value(c);
                return true;
            }
            case K::Rect:
                if (!numbers(j, 4, 4, v, path, "an array [x, y, width, height]")) return false;
                out = Value(Rect(v[0], v[1], v[2], v[3]));
                return true;
            case K::Bounds: {
                object o;
                element center, size;
                // Two keys and both names found means that there is no unknown key; a name given
                // twice would leave the other one missing.
                if (j.get_object().get(o) || o.size() != 2 || o["center"].get(center) || o["size"].get(size))
                    return fail(path, "expected {\"center\": [x, y, z], \"size\": [x, y, z]}");
                float c[3], s[3];
                if (!numbers(center, 3, 3, c, Place::At(path, "center"), "an array of 3 numbers") ||
                    !numbers(size, 3, 3, s, Place::At(path, "size"), "an array of 3 numbers"))
                    return false;
                out = Value(Bounds({c[0], c[1], c[2]}, {s[0], s[1], s[2]}));
                return true;
            }
            case K::Matrix4x4: {
                if (!numbers(j, 16, 16, v, path, "an array of 16 numbers, row by row")) return false;
                Matrix4x4 m;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) m.at(r, c) = v[r * 4 + c];
                out = Value(m);
                return true;
            }
            case K::Type: return typeName(j, path, out);
            default:
                // The type that stands for types may come with another value kind, so it is
                // recognised here by identity.
                if (type == Types::TypeType()) return typeName(j, path, out);
                return fail(path, "values of type " + type->fullName() + " cannot be written in a scene file");
        }
    }

    // Every field of one planned component: checked, or (when building) set.
    bool fields(const PlanComp& pc, const Place& cp) {
        if (!pc.hasFields) return true;
        const Place fp = Place::At(cp, "fields");
        object f;
        // The fields are parsed again in both passes instead of being kept, so the memory of one
        // component's tree is reused for all of them.
        if (!readFields(pc, f)) return false;
        for (auto field : f) {
            const MemberInfo* m = pc.type->member(field.key);
            const Place mp = Place::At(fp, field.key);
            Value v;
            if (!convert(field.value, m->type(), mp, v)) return false;
            if (building) {
                std::string err;
                // A setter may refuse a value that has the right type. This shows only in the
                // building pass, and run then takes the whole scene down again.
                if (!m->set(Instance::Of(pc.built), v, &err)) return fail(mp, err);
            }
        }
        return true;
    }

    bool eachComponentsFields() {
        // Runs once to check and once to set, in the same order and through the same conversions,
        // so what passed the first time is read in the same way the second time.
        for (const PlanComp& pc : comps) {
            const Place cellPlace{Place::Cell, nullptr, pc.cell, {}};
            const Place cp{Place::Comp, &cellPlace, pc.index, {}};
            if (!fields(pc, cp)) return false;
            // Switched off after its fields are set. Its root is still inactive at this point.
            if (building && !pc.enabled) pc.built->setEnabled(false);
        }
        return true;
    }

    // ---------------- pass 2: build ----------------

    bool build() {
        for (std::uint32_t i = 0; i < cells.size(); ++i) {
            PlanCell& c = cells[i];
            // The parent stands earlier in the list, so its node has already been made by this
            // loop.
            Node* parent = c.parent == kNone ? nullptr : cells[c.parent].built;
            Node* n = Node::Create(std::string(c.name), parent);
            c.built = n;
            // An inactive root holds back everything under it, so children and components may take
            // their own state at once. The state the root asked for is applied at the end of run.
            if (!parent) n->SetActive(false);  // nothing wakes before the whole file is set
            else n->SetActive(c.active);
            n->setTag(std::string(c.tag));
            n->layer = c.layer;
            Transform* t = n->transform();
            t->setLocalPosition(c.position);
            t->setLocalRotation(c.rotation);
            t->setLocalScale(c.scale);
            for (std::uint32_t k = c.firstComp; k < c.firstComp + c.compCount; ++k) {
                std::string err;
                // A failure here leaves the nodes made so far in the plan, where run finds the
                // roots and destroys them.
                comps[k].built = comps[k].type->addComponentTo(n, &err);
                if (!comps[k].built) {
                    const Place cellPlace{Place::Cell, nullptr, i, {}};
                    return fail(Place{Place::Comp, &cellPlace, comps[k].index, {}},
                                "cannot add " + comps[k].type->fullName() + " to '" + std::string(c.name) + "': " + err);
                }
            }
        }
        return true;
    }

    bool run(const simdjson::padded_string& text, std::vector<Node*>* outRoots,
             std::vector<bool>* heldActive = nullptr) {
        // Must come before the plan is made, because the types named in the text are looked up
        // while it is read.
        RegisterPlatformTypes();
        whole = JsonText::WithoutMark(std::string_view(text.data(), text.size()));
        if (!planAll()) return false;
        if (!eachComponentsFields()) return false;
        // Everything checked: build, with the roots inactive.
        building = true;
        // All cells and components are made before the first field is set. A reference can thus
        // point forwards or in a circle, and the pointer it needs is there.
        bool ok = build() && eachComponentsFields();
        if (!ok) {
            // Destroying the roots is enough, as their children go with them. A root that was not
            // reached has no node and is passed over.
            for (const PlanCell& c : cells)
                if (c.parent == kNone && c.built) Object::DestroyImmediate(c.built);
            return false;
        }
        for (const PlanCell& c : cells) {
            if (c.parent != kNone) continue;
            // A caller that passes a list gets the wanted states in it, and the roots stay
            // inactive until that caller wakes them. Both lists are filled in the order of the
            // roots, so equal positions belong together; after a failure nothing has been added to
            // them.
            if (heldActive)
                heldActive->push_back(c.active);
            else
                c.built->SetActive(c.active);
            if (outRoots) outRoots->push_back(c.built);
        }
        return true;
    }
};

}  // namespace

bool SceneFile::LoadText(const std::string& text, const std::string& name, std::string& error,
                         std::vector<Node*>* roots) {
    // The reader needs padding after the text, so it is copied into a padded string. That string
    // is declared before the loader and so outlives the views the loader keeps into it.
    simdjson::padded_string padded(text);
    Loader l;
    l.file = name;
    bool ok = l.run(padded, roots);
    // Assigned on success too, which clears a message left from an earlier call.
    error = l.error;
    return ok;
}

bool SceneFile::LoadTextHeld(const std::string& text, const std::string& name, std::string& error,
                             std::vector<Node*>& roots, std::vector<bool>& active) {
    // The same as LoadText, except that the roots come back inactive. The caller has to give
    // roots[i] the state active[i] when the scene should start; until then nothing in it wakes.
    simdjson::padded_string padded(text);
    Loader l;
    l.file = name;
    bool ok = l.run(padded, &roots, &active);
    error = l.error;
    return ok;
}

bool SceneFile::Load(const std::string& path, std::string& error, std::vector<Node*>* roots) {
    std::error_code ec;
    // With the error code the test does not throw. A path that does not exist is no folder and
    // goes on to the read below, which reports it.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a scene file";
        return false;
    }
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text)) {
        error = path + ": cannot read the scene file";
        return false;
    }
    // The scene takes the file's name before its cells wake, so that their
    // enable steps read it; a file that fails to load gives it back.
    Scene* s = Engine::get().activeScene();
    // The name is taken from the file only when the scene has no path yet, so a further file
    // loaded into the same scene does not rename it.
    const bool naming = s && s->path.empty();
    const std::string previousName = s ? s->name_ : std::string();
    // The file name without its folder and last extension: "levels/Town.json" gives "Town".
    if (naming) s->name_ = std::filesystem::path(path).stem().string();
    Loader l;
    l.file = path;
    bool ok = l.run(text, roots);
    error = l.error;
    // The path is set after the load and only on success, so a scene whose first file failed still
    // counts as unnamed for the next attempt.
    if (s && ok) s->path = path;
    if (s && naming && !ok) s->name_ = previousName;
    return ok;
}

}  // namespace engine
