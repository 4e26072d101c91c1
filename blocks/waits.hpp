// Waiting blocks: time between the blocks of a trigger's list, or between triggers.
//
//   After      frame-stepped: waits `duration` seconds of scaled time
//   NextFrame  frame-stepped: waits one frame
//   Waste      runs another cell's trigger (or, with no cell, a block) at the
//              end of the current frame, without making its own trigger wait
//   parallel   while a long operation runs elsewhere (it clears `onGoing` when
//              done and may write `progress`), turns a busy indicator and pulses
//              the nerves of `me` once per frame; when the operation is done it
//              runs `next`
//
// A trigger whose list holds After or NextFrame waits for their Do() before it
// runs its next block (runtime/trigger.hpp). Waste and parallel are plain
// blocks: their trigger goes on in the same frame while their own task waits.
#pragma once

#include <cstdint>

#include "platform/node.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

class After : public PFunction {
public:
    float duration = 0;  // seconds of scaled time
    engine::Task Do() override;
};

class NextFrame : public PFunction {
public:
    engine::Task Do() override;
};

class Waste : public Function {
public:
    engine::Ref<engine::Node> cell;  // the cell whose trigger runs at the end of the frame
    engine::Ref<Function> action;    // the block run instead when no cell is given

    // Starts Do() as a task of its own and returns at once.
    void Trig() override;
    engine::Task Do();
};

class parallel : public Function {
public:
    engine::Ref<engine::Node> waiter;  // turned by -10 degrees about its z axis per frame of waiting
    engine::Ref<Trigger> me;           // whose nerves are pulsed per frame of waiting
    engine::Ref<Trigger> next;         // run once the operation is done
    bool onGoing = false;              // the operation runs; cleared by the operation when done
    std::int64_t progress = 0;         // percent of the work done, written by the operation

    // One wait at a time: with `onGoing` already set it does nothing.
    void Trig() override;
    // Once per frame from the frame of the Trig: done, or turn, pulse and wait a frame.
    engine::Task Wait();
    // Inverts the active flag of `target`.
    void Switch(engine::Node* target);
};

}  // namespace Brelum
