/*
 * Registers the types of the XML scene tests with the engine's reflection, tying names to fields,
 * a static, accessor pairs and an event.
 */
#include "tests/persistence/xml_cases.hpp"

namespace XmlCases {

ENGINE_ENUM(Mood) {
    r.value("Calm", Mood::Calm).value("Busy", Mood::Busy);
}
ENGINE_TYPE(Link, engine::NoBase) {
    r.field("label", &Link::label).field("next", &Link::next);
}
// "wide" has no storage of its own: it reads count * 2 and writes v / 2 into count. Setting it to
// 7 leaves count at 3 and reads back as 6.
ENGINE_TYPE(Holder, engine::Component) {
    r.field("count", &Holder::count)
        .field("ratio", &Holder::ratio)
        .field("precise", &Holder::precise)
        .field("flag", &Holder::flag)
        .field("text", &Holder::text)
        .field("offset", &Holder::offset)
        .field("mood", &Holder::mood)
        .field("cell", &Holder::cell)
        .field("other", &Holder::other)
        .field("cells", &Holder::cells)
        .field("words", &Holder::words)
        .field("numbers", &Holder::numbers)
        .field("points", &Holder::points)
        .field("slots", &Holder::slots)
        .field("table", &Holder::table)
        .field("link", &Holder::link)
        .staticField("shared", &Holder::shared)
        .field("secret", &Holder::secret, engine::MemberFlags::Secret)
        .field("hidden", &Holder::hidden, engine::MemberFlags::NonPublic)
        .property("wide", &Holder::wide, &Holder::setWide)
        .event("changed");
}
// Reading "value" throws while fail is true, which is the default; with fail false it gives 1.
ENGINE_TYPE(Broken, engine::Component) {
    r.field("fail", &Broken::fail).property("value", &Broken::value, &Broken::setValue);
}

}  // namespace XmlCases
