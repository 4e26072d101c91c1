// The block the scene diff suites put on their models: a member of every
// kind the writer tells apart and the reader sets, besides key material, a
// non-public and a static field, which neither may touch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/asset_kinds.hpp"
#include "platform/ref_list.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace diffprobe {

enum class Mood { Calm = 0, Bold = 1, Loud = 2 };

class DiffProbe : public Brelum::Function {
public:
    float f = 1;
    std::string label = "model";
    engine::Ref<engine::Node> cell;
    engine::Ref<engine::Component> other;
    engine::Vector3 v3{1, 2, 3};
    engine::Vector2 v2{1, 2};
    engine::Color colour{1, 0, 0, 1};
    engine::List<std::string> words;
    Mood mood = Mood::Calm;
    const engine::TypeInfo* kind = nullptr;
    engine::RefList<Brelum::Function> blocks;
    engine::Ref<engine::Sprite> picture;
    engine::Ref<engine::TextFontAsset> font;
    engine::Value anything;
    int n = 1;
    bool flag = false;
    std::int64_t big = 1;
    double precise = 1;
    std::string key = "built-in";    // key material
    std::string hidden = "private";  // not public
    static inline int shared = 5;
    void Trig() override {}
};

}  // namespace diffprobe

ENGINE_ENUM(diffprobe::Mood) {
    r.value("Calm", diffprobe::Mood::Calm).value("Bold", diffprobe::Mood::Bold).value("Loud", diffprobe::Mood::Loud);
}
ENGINE_TYPE(diffprobe::DiffProbe, Brelum::Function) {
    using P = diffprobe::DiffProbe;
    r.field("f", &P::f)
        .field("label", &P::label)
        .field("cell", &P::cell)
        .field("other", &P::other)
        .field("v3", &P::v3)
        .field("v2", &P::v2)
        .field("colour", &P::colour)
        .field("words", &P::words)
        .field("mood", &P::mood)
        .field("kind", &P::kind)
        .field("blocks", &P::blocks)
        .field("picture", &P::picture)
        .field("font", &P::font)
        .field("anything", &P::anything)
        .field("n", &P::n)
        .field("flag", &P::flag)
        .field("big", &P::big)
        .field("precise", &P::precise)
        .field("key", &P::key, engine::MemberFlags::Secret)
        .field("hidden", &P::hidden, engine::MemberFlags::NonPublic)
        .staticField("shared", &P::shared);
}
