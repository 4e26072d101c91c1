// The pieces the benchmarks' hand-written floors share: the same work as the
// system's blocks, triggers and per-frame components, written over plain
// objects (virtual calls where the system's are virtual).
#pragma once

namespace byhand {

struct Block {
    virtual ~Block() = default;
    virtual void Trig() = 0;
};

// A trigger with a watchdog of `threshold` stimulations a frame, one block and one nerve.
struct Trigger {
    bool live = true;
    int threshold = 1, stimuli = 0, frame = -1;
    Block* block = nullptr;
    Trigger* nerve = nullptr;
    void Trig(int now) {
        if (!live) return;
        if (frame != now) {
            frame = now;
            stimuli = 0;
        }
        if (++stimuli != threshold) return;
        if (block) block->Trig();
        if (nerve) nerve->Trig(now);
    }
};

// A component with a per-frame step.
struct Component {
    virtual ~Component() = default;
    virtual void Update(int now) = 0;
};

}  // namespace byhand
