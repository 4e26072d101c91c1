/*
 * Registers the probe types of the snapshot suites with the engine's reflection, so that their
 * members can be reached by name. Enums list their names with values, plain classes state that
 * they have no base, and components name Brelum::Function as theirs. Unregistered gets no entry,
 * which keeps it unknown to the registry.
 */
#include "snapshot_support.hpp"

namespace snap {

// Busy is 7 but second in the list, so storing its position, 1, instead of its value would not
// give Busy back.
ENGINE_ENUM(Mood) { r.value("Calm", Mood::Calm).value("Busy", Mood::Busy); }
// One byte wide, unlike Mood, whose underlying type is int.
ENGINE_ENUM(Tiny) { r.value("A", Tiny::A).value("B", Tiny::B); }
ENGINE_TYPE(Note, engine::NoBase) {
    r.field("priority", &Note::priority).field("text", &Note::text).field("about", &Note::about).field("weights", &Note::weights);
}
ENGINE_TYPE(Empty, engine::NoBase) {}
// A member added to Probe needs its own entry here. The strings are separate from the C++ names,
// so renaming a member does not change the name it is registered under.
ENGINE_TYPE(Probe, Brelum::Function) {
    r.field("flag", &Probe::flag)
        .field("count", &Probe::count)
        .field("ratio", &Probe::ratio)
        .field("precise", &Probe::precise)
        .field("label", &Probe::label)
        .field("letter", &Probe::letter)
        .field("big", &Probe::big)
        .field("octet", &Probe::octet)
        .field("signedOctet", &Probe::signedOctet)
        .field("shortValue", &Probe::shortValue)
        .field("ushortValue", &Probe::ushortValue)
        .field("uintValue", &Probe::uintValue)
        .field("ulongValue", &Probe::ulongValue)
        .field("v2", &Probe::v2)
        .field("v3", &Probe::v3)
        .field("v4", &Probe::v4)
        .field("rotation", &Probe::rotation)
        .field("colour", &Probe::colour)
        .field("colour32", &Probe::colour32)
        .field("area", &Probe::area)
        .field("box", &Probe::box)
        .field("matrix", &Probe::matrix)
        .field("cell2", &Probe::cell2)
        .field("cell3", &Probe::cell3)
        .field("when", &Probe::when)
        .field("mood", &Probe::mood)
        .field("numbers", &Probe::numbers)
        .field("words", &Probe::words)
        .field("scores", &Probe::scores)
        .field("samples", &Probe::samples)
        .field("other", &Probe::other)
        .field("peer", &Probe::peer)
        .field("note", &Probe::note)
        .field("curve", &Probe::curve)
        .field("key", &Probe::key)
        .field("picture", &Probe::picture)
        .field("anything", &Probe::anything)
        .field("hidden", &Probe::hidden, engine::MemberFlags::Secret);
}
// The getter of "throwing" throws on every call and its setter drops the value. With before at 1
// and after at 2 around it, a test can see whether a failed member disturbs its neighbours.
ENGINE_TYPE(Awkward, Brelum::Function) {
    r.field("before", &Awkward::before)
        .field("tiny", &Awkward::tiny)
        .field("list", &Awkward::list)
        .property("throwing", &Awkward::throwing, &Awkward::setThrowing)
        .field("after", &Awkward::after);
}

}  // namespace snap
