/*
 * Carries out a stimulation of a cell: Trig() applies the activity check and the nesting limits,
 * asks the gate, counts the stimulation in the watchdog, runs the blocks in order and then
 * stimulates the nerves, which usually are triggers that do the same. A list with a live
 * frame-stepped block goes through the task PDo() instead of the direct walk. The gate consumes
 * handles that the caller must have set before the call. Runs read both lists through a kept view,
 * which any edit of a list invalidates and the next run rebuilds. The rest maintains the wiring
 * between cells and records the on/off edges of a condition.
 */
#include "runtime/trigger.hpp"

#include <algorithm>
#include <exception>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/binder.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/events.hpp"
#include "runtime/state.hpp"

namespace Brelum {

// What a run reads stays within the trigger's first two cache lines, for
// every gate row; the lists start the third. The class is not of standard
// layout, so offsetof is conditionally supported: both compilers this builds
// with give the offsets of a class without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A field that ends within the trigger's first two lines.
#define BRELUM_IN_RUN(field) (offsetof(Trigger, field) + sizeof(Trigger::field) <= 2 * kLine)
// Compile-time checks only; the struct is nested in the trigger so that it may name private
// fields. Adding or reordering fields in the class can fail the build here.
struct Trigger::Layout {
    static constexpr std::size_t kLine = 64;
    static_assert(alignof(Trigger) == kLine && sizeof(Trigger) % kLine == 0, "a trigger starts a cache line");
    static_assert(offsetof(Trigger, debug) < kLine && offsetof(Trigger, on) < kLine &&
                      offsetof(Trigger, tracer) < kLine && offsetof(Trigger, kept_) < kLine &&
                      offsetof(Trigger, inhibited) < kLine && offsetof(Trigger, classByte_) < kLine,
                  "the flags every run reads share the header's line");
    // The test is on a field's end, not its start: 8 bytes at offset 120 end at 128 and pass,
    // while the same field at offset 128 fails.
    static_assert(BRELUM_IN_RUN(threshold) && BRELUM_IN_RUN(stimuli) && BRELUM_IN_RUN(frame_obs) &&
                      BRELUM_IN_RUN(seenFunc_) && BRELUM_IN_RUN(seenNerve_),
                  "the watchdog and the kept view lie within the trigger's first two lines");
    static_assert(BRELUM_IN_RUN(stimulus) && BRELUM_IN_RUN(stimulator) && BRELUM_IN_RUN(stimulusState),
                  "the stimulation's handles lie within the trigger's first two lines");
    static_assert(BRELUM_IN_RUN(state) && BRELUM_IN_RUN(inhibitor) && BRELUM_IN_RUN(controller),
                  "the gate handles every gate row reads lie within the trigger's first two lines");
    static_assert(offsetof(Trigger, func) >= 2 * kLine && offsetof(Trigger, nerves) >= 2 * kLine,
                  "the lists, which a run reads through its kept view, follow the run's lines");
    static_assert(sizeof(Seen) == sizeof(engine::LifeKey) && sizeof(Seen) == sizeof(const Items*),
                  "a kept view is one word");
    static_assert(sizeof(Trigger) <= 4 * kLine, "a trigger takes at most four lines");
    // depth() is a single byte, so the limit must be reached before the count could wrap to 0 and
    // hide a loop.
    static_assert(kMaxReentry < 255, "the class byte counts the runs of one trigger");
};
#undef BRELUM_IN_RUN
#pragma GCC diagnostic pop

// The kind bit is what stimulateNerve() tests before it casts a nerve to a trigger. Both lists are
// told to set the same bit of kept_ on an edit; without this a run would go on using a view of the
// old list.
Trigger::Trigger() {
    familyBits_ |= KTrigger;
    func.markEditsIn(&kept_, kListsEdited);
    nerves.markEditsIn(&kept_, kListsEdited);
}

std::string Trigger::vers;
// Both counts are shared by all triggers and are plain integers, so runs must stay on one thread.
int Trigger::s_depth = 0;
int Trigger::s_unwatched = 0;

namespace {
// Counts a run on the stack for as long as it lasts (also when a block throws).
struct RunScope {
    std::uint8_t& own;
    int& all;
    int& unwatched;
    // Fixed at the start of the run: a block may change the threshold meanwhile, and the
    // destructor must take off exactly what the constructor added.
    const int add;  // 1 for a trigger without watchdog
    RunScope(std::uint8_t& o, int& a, int& u, bool watchdogOff)
        : own(o), all(a), unwatched(u), add(watchdogOff ? 1 : 0) {
        ++own;
        ++all;
        unwatched += add;
    }
    ~RunScope() {
        --own;
        --all;
        unwatched -= add;
    }
};

// Two entries give "[a, b]", an empty list gives "[]".
std::string listText(const std::vector<engine::Ref<Function>>& list) {
    std::string s = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) s += ", ";
        s += Text(list[i]);
    }
    return s + "]";
}

// Keeps what follows the last dot: "A.B.C" gives "C", and a name without a dot is returned whole.
std::string simpleTypeName(const engine::Object* o) {
    std::string full = TypeNameOf(o);
    auto dot = full.rfind('.');
    return dot == std::string::npos ? full : full.substr(dot + 1);
}
}  // namespace

// The cell's own condition is looked up once here, so that stimulateNerve() can hand it to each
// nerve without a component search. A cell without one leaves the handle empty, and its nerves
// then keep whatever stimulus they had.
void Trigger::Start() {
    engine::Node* cell = node();
    stimulusState = engine::Ref<State>(cell ? GetOwn<State>(cell) : nullptr);
}

void Trigger::OnDestroy() { Destroy(); }

// ---------------- the run ----------------

void Trigger::Trig() {
    // Returns before the gate, so an inactive cell consumes no stimulus or stimulator and counts
    // no stimulation.
    if (!isActiveAndEnabled()) {
        if (debug) engine::Log::Warning("You try to activate a desactivated cell");
        return;
    }
    if (debug) Debugger::Log("Internal Parallel EDA", Cat("Serial ? ", true), node());
    // Only a trigger without watchdog can loop: it re-enters itself, or sits in
    // a nesting of such triggers that only a loop (or a chain longer than any
    // scene wires) makes this deep.
    const bool watchdogOff = threshold == 0;
    // The count covers runs already on the stack: with a limit of 16, the sixteenth nested run
    // still starts and the seventeenth is refused.
    if (watchdogOff && depth() >= kMaxReentry) {
        refuse("a loop of stimulations without watchdog");
        return;
    }
    // Catches loops that pass through many different triggers, where no single one reaches its own
    // re-entry limit.
    if (watchdogOff && s_unwatched >= kMaxDepth) {
        refuse("runs of triggers without watchdog nested too deep");
        return;
    }
    // Applies to watched triggers too, since a very long chain can exhaust the stack without any
    // loop.
    if (s_depth >= kMaxNesting) {
        refuse("trigger runs nested too deep");
        return;
    }
    {
        RunScope scope(depth(), s_depth, s_unwatched, watchdogOff);
        if (gate()) {
            // PDo() asks the watchdog itself, so it must not be asked here as well: with threshold
            // 1 the first call would count 1 and the second 2, and the task would never act.
            if (hasPBlock())
                StartTask(PDo(), "PDo");
            else if (watchdog())
                runList();
        }
    }
    // A trace covers one run that was let in; the early returns above leave the tracer armed. When
    // the blocks run as a task, debug goes off as soon as this call ends, even if the task is
    // still waiting.
    if (tracer) debug = false;
    tracer = false;
}

// The frame of the last message is kept per trigger, so a loop that is refused many times in one
// frame does not flood the log.
void Trigger::refuse(const char* why) {
    // Stop the nesting rather than overflow the stack; told once per frame and trigger.
    const int f = Debugger::FrameNumber();
    if (refusedFrame_ != f) {
        refusedFrame_ = f;
        Debugger::LogError(Cat(name(), " stimulation refused: ", why, " (", depth(), " runs of this trigger, ",
                               s_unwatched, " without watchdog, ", s_depth, " triggers nested)"),
                           node());
    }
}

// Hands `result` back unchanged, so the gate can return through it and gives the same answer with
// debug on or off. A negative row is the refusing side of the row with that number.
bool Trigger::gateDiagnostics(int row, bool result) {
    engine::Node* cell = node();
    switch (row) {
        case 1:
            Debugger::Log(Cat("Trigger EDA ", state, " = ", result), cell);
            break;
        case -1: {  // row 1'
            State* s = stimulus.get();
            Debugger::Log(Cat(cell, " cannot be stimulated by ", stimulus, " because it is controlled by ", state), cell);
            Debugger::Log(s ? Cat("Stimulator ", s->node()) : std::string("Stimulator null"), cell);
            Debugger::Log(Cat("Controller ", state.get() ? state->node() : nullptr), cell);
            break;
        }
        case 2:
            Debugger::Log("Trigger stimulated by its inhibitor ", cell);
            Debugger::Log(Cat("Stimulator ", stimulator), cell);
            break;
        case -2:  // row 2'
            Debugger::Log(Cat(cell, " cannot be stimulated by ", stimulator, " because it is controlled by ", inhibitor), cell);
            Debugger::Log(Cat("Stimulator ", stimulator), cell);
            Debugger::Log(Cat("Inhibitor ", inhibitor), cell);
            break;
        case 3:
            Debugger::Log(Cat("Trigger EDA spontaneously ", true), cell);
            Debugger::Log(Cat("Stimulator ", stimulator), cell);
            break;
        case 4:
            Debugger::Log("Trigger stimulated by a sequence ", cell);
            Debugger::Log(Cat("Stimulator ", stimulator), cell);
            break;
        case 5:
            Debugger::Log(Cat(cell, " cannot be stimulated by ", stimulator, " because it is controlled by ", controller), cell);
            Debugger::Log(Cat("Stimulator ", stimulator), cell);
            Debugger::Log(Cat("Controller ", controller), cell);
            break;
    }
    return result;
}

bool Trigger::IsOn() { return gate(); }

// Without a gate handle set, rows 1 and 2 cannot hold and row 3 does: the
// run reads no life table entry for the three handles.
[[gnu::always_inline]] inline bool Trigger::gate() {
    // Asks whether a handle was ever set, not whether its object is alive; a handle to a destroyed
    // object goes to gateRows(), which passes over it.
    if (state.wasAssigned() || inhibitor.wasAssigned() || controller.wasAssigned()) return gateRows();
    // Overwrites a value the caller may have put in `on`; only the inhibitor row uses that value.
    on = true;
    return debug ? gateDiagnostics(3, true) : true;
}

// The first row whose handle is alive decides: condition, then inhibitor, then controller. If the
// controlling condition has been destroyed, the inhibitor row takes over, and with no live handle
// left the gate is open.
bool Trigger::gateRows() {
    if (State* st = state.get()) {
        // While `inhibited` is set, only a stimulation that came from the controlling condition
        // itself gets its value read. With it cleared, any stimulation does.
        if (stimulus.get() == st || !inhibited) {
            const bool r = st->on;
            // The stimulus serves for one run, even when the condition is off. The next run must
            // have it set again, or an inhibited trigger refuses.
            stimulus.reset();
            on = r;
            return debug ? gateDiagnostics(1, r) : r;
        }
        on = false;
        return debug ? gateDiagnostics(-1, false) : false;
    }
    if (engine::Node* inh = inhibitor.get()) {
        // This row leaves `on` as it is: the inhibitor's side sets it before the call, and that
        // value is the answer. The stimulator is not reset here, unlike in the controller row.
        if (stimulator.get() == inh) return debug ? gateDiagnostics(2, on) : on;
        return debug ? gateDiagnostics(-2, false) : false;
    }
    engine::Node* ctl = controller.get();
    if (!ctl) {
        on = true;
        return debug ? gateDiagnostics(3, true) : true;
    }
    if (stimulator.get() == ctl) {
        if (debug) gateDiagnostics(4, true);
        // Uses up the permission: a further run passes only after the controller has been set as
        // stimulator again.
        stimulator.reset();
        on = true;
        return true;
    }
    on = false;
    return debug ? gateDiagnostics(5, false) : false;
}

// True while neither list was edited since refreshSeen(). Blocks can edit lists during a run, so
// this is asked at each element, not once per walk.
[[gnu::always_inline]] inline bool Trigger::seenHolds() const { return !(kept_ & kListsEdited); }

// Packs the state of both lists into one byte. With three blocks, one of them frame-stepped, and a
// single nerve: 3 for `func`, 2 << 2 = 8 for `nerves` and 16 for the flag, so kept_ becomes 27.
void Trigger::refreshSeen() {
    // Both lists keep their storage from their first edit on, so a kept
    // address of the items holds until the list is edited (which sets the bit).
    auto keep = [](const engine::RefList<Function>& list, Seen& seen) -> std::uint8_t {
        const Items& items = list.items();
        // What is kept is the address of the vector, not of its elements, so each element is still
        // read through its own handle.
        if (items.size() > 1) {
            seen.items = &items;
            return kKeptItems;
        }
        if (items.empty()) {
            seen.items = nullptr;
            return kKeptEmpty;
        }
        // A single element is kept by its life key, which lets a run reach the block without
        // touching the list.
        seen.one = items[0].lifeBlock();
        return kKeptOne;
    };
    std::uint8_t k = static_cast<std::uint8_t>(keep(func, seenFunc_) << kFuncShift);
    k |= static_cast<std::uint8_t>(keep(nerves, seenNerve_) << kNervesShift);
    for (const auto& r : func.items())
        if (Function* f = r.get(); f && f->isKind(KPFunction)) k |= kFrameStepped;  // a live one in `func`
    // Replaces the whole byte and so clears the edited bit: from here on the view counts as valid.
    kept_ = k;
}

// The return value tells only whether position i exists. A destroyed element gives true with `out`
// null, so a walk skips it and goes on; false ends the walk.
[[gnu::always_inline]] inline bool Trigger::keptAt(std::uint8_t shift, const Seen& seen,
                                                   const engine::RefList<Function>& list, std::size_t i,
                                                   Function*& out) const {
    const std::uint8_t kept = (kept_ >> shift) & kListBits;
    const Items* items = nullptr;
    if (kept != kNotKept && seenHolds()) {
        if (kept == kKeptEmpty) return false;
        if (kept == kKeptOne) {
            // The list has exactly one element, so any later index is past its end.
            if (i > 0) return false;
            engine::Object* o = engine::lifetable::Live(seen.one);
            out = o ? static_cast<Function*>(o) : nullptr;
            return true;
        }
        items = seen.items;
    } else {
        // Nothing usable is kept, for example after a block added to the list in mid-walk; the
        // list itself then answers for the same index.
        items = &list.items();
    }
    if (i >= items->size()) return false;
    out = (*items)[i].get();
    return true;
}

[[gnu::always_inline]] inline bool Trigger::blockAt(std::size_t i, Function*& out) const {
    return keptAt(kFuncShift, seenFunc_, func, i, out);
}

[[gnu::always_inline]] inline bool Trigger::nerveAt(std::size_t i, Function*& out) const {
    return keptAt(kNervesShift, seenNerve_, nerves, i, out);
}

bool Trigger::IsPTrigger() const { return hasPBlock(); }

[[gnu::always_inline]] inline bool Trigger::hasPBlock() const {
    // The view is a cache, so this const query may rebuild it. Since Trig() calls it before the
    // walk, the blocks start with a fresh view.
    if (!seenHolds()) const_cast<Trigger*>(this)->refreshSeen();
    // The view holds: no frame-stepped block was live when it was taken, and
    // none can come without an edit (a destroyed one never comes back).
    if (!(kept_ & kFrameStepped)) return false;
    // The flag may outlast its block, as destroying a block is not an edit of the list. The walk
    // confirms that a live one is left; otherwise the run stays synchronous.
    Function* f = nullptr;
    for (std::size_t i = 0; blockAt(i, f); ++i)
        if (f && f->isKind(KPFunction)) return true;
    return false;
}

bool Trigger::isWatchDog() { return watchdog(); }

// Has a side effect: each call counts one stimulation, so ask once per run. With threshold 3, the
// first two calls of a frame return false, the third true and later ones false. With threshold 0
// each call returns true.
[[gnu::always_inline]] inline bool Trigger::watchdog() {
    const int frame = Debugger::FrameNumber();
    // The reset must precede the count, so that the first stimulation of a new frame counts as 1.
    if (frame_obs.OnChange(frame)) stimuli = 0;
    ++stimuli;
    if (debug) watchdogDiagnostics(frame);
    return threshold == 0 || stimuli == threshold;
}

void Trigger::watchdogDiagnostics(int frame) {
    engine::Node* cell = node();
    if (threshold == 0) {
        Debugger::LogWarning("Watchdog has been desactivated", cell);
        Debugger::Log(Cat(name(), " Acts"), cell);
    } else if (stimuli < threshold) {
        Debugger::LogWarning(Cat("Integrate stimulation ", stimuli, "/", threshold), cell);
    } else if (stimuli > threshold) {
        Debugger::LogWarning(Cat(name(), " has already acted during this frame (", frame, ")"), cell);
    } else {
        Debugger::Log(Cat(name(), " Acts"), cell);
    }
}

// Skips the activity check, the gate and the nesting limits, and walks the list directly even if
// it holds a frame-stepped block.
void Trigger::Do() {
    if (watchdog()) runList();
}

// Runs one block of the list; false when it raised (logged here), which ends the run.
[[gnu::always_inline]] inline bool Trigger::runBlock(Function* f) {
    // A destroyed block is not an error: the walk goes on to the next one.
    if (!f) return true;
    if (debug || f->debug) Debugger::Log(Debugger::separator, f, f);
    // A block that raises ends this run (no later block, no nerves); its caller goes on.
    try {
        f->Trig();
    } catch (const std::exception& ex) {
        Debugger::LogError(Cat("Exception in ", f, ": ", ex.what()), node());
        return false;
    } catch (...) {
        Debugger::LogError(Cat("Exception in ", f), node());
        return false;
    }
    return true;
}

[[gnu::always_inline]] inline void Trigger::runList() {
    // Index walk: a block may add to the list while it runs (the kept
    // element serves only while the lists and the scene are as they were).
    Function* f = nullptr;
    for (std::size_t i = 0; blockAt(i, f); ++i)
        if (!runBlock(f)) return;
    // Reached only when no block raised; an empty block list gets here too and just passes the
    // stimulation on.
    runNerves();
}

// The gate was already asked by Trig(); only the watchdog is asked here. The task works on a copy
// of the list, so blocks added while it waits do not join this run, whereas the direct walk of
// runList() does see them.
engine::Task Trigger::PDo() {
    if (!isWatchDog()) co_return;
    bool completed = false;
    co_await RunBlocks(func, true, completed);  // the array as it is now
    if (completed) StimulateNerves();
}

// Asks the gate itself, so it can be started without Trig(). It ignores the threshold and acts on
// the first call of a frame. That test shares frame_obs with the watchdog, so a stimulation
// counted earlier in the same frame stops it.
engine::Task Trigger::SubDo() {
    if (!IsOn()) co_return;
    const int frame = Debugger::FrameNumber();
    if (!frame_obs.OnChange(frame)) {
        if (debug) Debugger::LogWarning(Cat(name(), " has already acted during this frame (", frame, ")"), node());
        co_return;
    }
    if (debug) Debugger::Log(Cat(name(), " Acts"), node());
    bool completed = false;
    co_await RunBlocks(func, false, completed);
    if (completed) StimulateNerves();
}

// The list is taken by value because the coroutine can be suspended while the trigger's list
// changes. `completed` refers to a local of the awaiting task, which must stay suspended until
// this one ends.
engine::Task Trigger::RunBlocks(std::vector<engine::Ref<Function>> list, bool separator, bool& completed) {
    for (const auto& r : list) {
        Function* f = r.get();
        // The handle is read when its turn comes, so a block destroyed during an earlier wait is
        // skipped.
        if (!f) continue;
        if (debug || f->debug) {
            if (separator)
                Debugger::Log(Debugger::separator, f, f);
            else
                Debugger::Log(Cat("Do ", f), f);
        }
        if (f->isKind(KPFunction)) {
            auto* p = static_cast<PFunction*>(f);
            engine::TaskHandle h = p->StartTask(p->Do(), "Do");
            // The wait is what keeps the order: the next block starts only after this one's task
            // has ended.
            co_await h;
            if (h.failed()) co_return;  // its error is logged; the list and the nerves stop here
        } else {
            // A block that raises ends the run here, as in Do(): logged, no later block, no nerves.
            bool raised = true;
            try {
                f->Trig();
                raised = false;
            } catch (const std::exception& ex) {
                Debugger::LogError(Cat("Exception in ", f, ": ", ex.what()), node());
            } catch (...) {
                Debugger::LogError(Cat("Exception in ", f), node());
            }
            if (raised) co_return;
        }
    }
    // Also reached with an empty list, in which case the caller goes straight to the nerves.
    completed = true;
}

void Trigger::StimulateNerves() { runNerves(); }

[[gnu::always_inline]] inline void Trigger::runNerves() {
    // The blocks may have edited either list, so the view is brought up to date before the nerves
    // are walked.
    if (!seenHolds()) refreshSeen();
    Function* n = nullptr;
    if (!nerveAt(0, n)) return;  // no nerves
    if (debug) Debugger::Log(Cat("Nerves to be activated ", nerves.size()), node());
    std::size_t i = 0;
    // The first nerve was already fetched by the test for an empty list, hence the test at the
    // end. A nerve added during the walk is still reached.
    do stimulateNerve(n);
    while (nerveAt(++i, n));
}

[[gnu::always_inline]] inline void Trigger::stimulateNerve(Function* n) {
    if (!n) return;
    if (n->isKind(KTrigger)) {
        auto* t = static_cast<Trigger*>(n);
        // Set each time, since the nerve's controller row may have reset it in its last run. It
        // must come before the nerve's Trig(), whose gate compares it.
        t->setStimulator(node());
        if (debug) {
            // In debug this call also sets the stimulus, so it cannot be dropped as mere logging.
            nerveDiagnostics(n, true);
        } else if (!(t->stimulus == stimulusState)) {  // already the nerve's stimulus: nothing to set
            if (State* s = stimulusState.get()) t->setStimulus(s);
        }
    } else {
        // Called with debug off as well, because a nerve that is not a trigger is logged as an
        // error. It still runs afterwards.
        nerveDiagnostics(n, false);
    }
    n->Trig();
}

void Trigger::nerveDiagnostics(Function* n, bool isTrigger) {
    engine::Node* cell = node();
    if (debug) Debugger::Log(Cat("Trig ", n), n->node());
    if (!isTrigger) {
        Debugger::LogError(Cat("Undefined Nerve detected ", simpleTypeName(n)), cell);
        return;
    }
    if (State* s = stimulusState.get()) {
        // Does the same as the branch without debug in stimulateNerve(); the two must stay in step
        // or debugging would change what the nerve's gate decides.
        static_cast<Trigger*>(n)->setStimulus(s);
        Debugger::Log(Cat(s, " Add stimulus reference"), cell);
        Debugger::Log(Cat("to ", n->node()), n->node());
    }
}

// ---------------- wiring ----------------

void Trigger::SynapticCleanUp(std::vector<engine::Ref<Function>>& list) {
    for (size_t i = 0; i < list.size();) {
        Function* f = list[i].get();
        // An entry goes when its block is destroyed or when the block's cell no longer lives.
        if (!f || !engine::IsAlive(f->node())) {
            if (debug) Debugger::Log(Cat("Remove at ", i, "/", list.size()), node());
            // The index stays put after an erase: in [dead, A], A moves to position 0 and is
            // looked at next. Advancing would skip it.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Adds a function at most once. Dead entries are dropped first, even when the function turns out
// to be listed already.
void Trigger::AddTo(std::vector<engine::Ref<Function>>& list, Function* t) {
    if (Check::isNull(t)) return;
    SynapticCleanUp(list);
    if (debug) Debugger::Log(Cat(t->name(), " is now referenced in ", listText(list)), node());
    for (const auto& r : list)
        if (r.get() == t) return;
    list.emplace_back(t);
}

// Returns the source cell of the first stimulator whose cell carries an inhibiting binder, in list
// order, or null when there is none.
engine::Node* Trigger::GetInhibitor() const {
    for (const auto& r : stimulators) {
        Function* s = r.get();
        if (!s) continue;
        Binder* b = s->node() ? s->node()->GetComponent<Binder>() : nullptr;
        if (b && b->isInhibitor()) return b->sCell.get();
    }
    return nullptr;
}

void Trigger::ShadowConnectionCleanUp() {
    engine::Node* own = node();
    // A connection counts as backed when the function's cell has a binder with this cell at the
    // expected end: as source for a nerve, as target for a stimulator. The binder component itself
    // and functions on this very cell do not qualify.
    auto backed = [own](Function* f, bool sourceSide) {
        engine::Node* c = f->node();
        Binder* b = c ? c->GetComponent<Binder>() : nullptr;
        if (!b) return false;
        engine::Node* end = sourceSide ? b->sCell.get() : b->tCell.get();
        return end == own && dynamic_cast<Binder*>(f) == nullptr && c != own;
    };
    std::vector<engine::Ref<Function>> n2, s2, e2;
    for (const auto& r : nerves.items()) {
        Function* f = r.get();
        // Entries that read as null are kept in all three lists; only live ones are judged.
        if (!f || backed(f, true))
            n2.push_back(r);
        else
            Debugger::LogWarning("Shadow Connection", own);
    }
    for (const auto& r : stimulators) {
        Function* f = r.get();
        if (!f || backed(f, false)) s2.push_back(r);
    }
    for (const auto& r : events) {
        Function* f = r.get();
        // The kind is tested before the cast. Listeners of another kind stay, and a typed listener
        // stays only if this trigger is its source.
        if (!f || !f->isKind(KOnEvent) || static_cast<OnEvent*>(f)->source.get() == this) e2.push_back(r);
    }
    // The lists are replaced only after all three walks, so none of them changes while it is being
    // read. Assigning the nerves is an edit and invalidates the kept view.
    nerves = std::move(n2);
    stimulators = std::move(s2);
    events = std::move(e2);
}

// Also runs when the trigger itself is destroyed, through OnDestroy(), so the binder cells go with
// it. Cells of typed listeners in `events` are not touched.
void Trigger::Destroy() {
    engine::Node* own = node();
    auto destroyCells = [&](const std::vector<engine::Ref<Function>>& wired, const char* what) {
        const auto list = wired;  // destroying may run other triggers' clean-ups
        for (const auto& r : list) {
            Function* f = r.get();
            // Two entries may share a cell, and destroying one cell may take others along; entries
            // that read as null by then are skipped.
            if (!f) continue;
            engine::Node* c = f->node();
            if (debug) Debugger::Log(Cat(what, f), c);
            if (Cell::IsModel(c)) {
                Debugger::LogWarning(Cat(own ? own->name() : std::string(), " has attempted to delete a model ", c), c);
                continue;
            }
            // A listener or block wired from this very cell (or from a cell holding it) is not a
            // binder cell of this trigger: destroying it would destroy the trigger's own cell.
            if (own && own->IsChildOf(c)) {
                if (debug) Debugger::Log(Cat("Keep ", c, ": it holds this trigger"), c);
                continue;
            }
            engine::Object::Destroy(c);
        }
    };
    destroyCells(nerves, "Destroy nerve ");
    destroyCells(stimulators, "Destroy stimulator ");
}

// ---------------- edge record ----------------

void TriggerEvent::SaveState() {
    previous = current;
    State* s = state.get();
    current = s ? s->on : false;
    const int f = Debugger::FrameNumber();
    // With the last sample in frame 10, frame 11 is continuous; frame 13, or 10 again, is not.
    continuous = f == last + 1;
    last = f;
}

// Moves `last` on as SaveState() does, so asking after a sample in the same frame gives false.
bool TriggerEvent::isContinuous() {
    const int f = Debugger::FrameNumber();
    const bool c = f == last + 1;
    last = f;
    return c;
}

bool TriggerEvent::isOn() {
    // The sample must come first, as the edge tests compare its two values. Samples off, on, on,
    // off give enter at the second, stay at the third and exit at the fourth.
    SaveState();
    bool r = false;
    switch (trigger) {
        case TriggerType::OnEnter: r = isEnter(); break;
        case TriggerType::OnStay: r = isStay(); break;
        case TriggerType::OnExit: r = isExit(); break;
        default: r = false; break;  // OnOn and OnOff have no case
    }
    on = r;
    return r;
}

}  // namespace Brelum
