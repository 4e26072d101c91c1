// Frame-stepped tasks on C++20 coroutines.
//
// A task is a coroutine returning `Task`. It is started by a component
// (`Component::StartTask`) or by the engine for owner-less work; it runs
// synchronously up to its first wait. Waits:
//
//   co_await NextFrame{};          resumes in the next frame's task phase
//   co_await WaitForSeconds{s};    resumes once scaled time has advanced by s
//   co_await EndOfFrame{};         resumes in this frame's end-of-frame phase
//   co_await handle;               resumes when the started task `handle` ends
//   co_await SomeTaskFunction();   starts it under the same owner and waits
//
// A task is stopped when its owner component is destroyed, when the owner's
// cell is deactivated, or by `TaskHandle::stop()`. A stopped task never
// resumes, nor does any task that waits for it. An exception escaping a task
// step is logged as an error and ends that task only; its waiters go on, and
// `TaskHandle::failed()` tells them that it ended that way.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.hpp"

namespace engine {

class Component;
struct TaskState;

class Task {
public:
    struct promise_type {
        TaskState* state = nullptr;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }
    bool valid() const { return static_cast<bool>(h_); }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

    struct Awaiter;  // co_await on a not-yet-started task
    Awaiter operator co_await() &&;

private:
    Handle h_;
};

enum class TaskStatus { Running, Finished, Stopped };

struct TaskState : std::enable_shared_from_this<TaskState> {
    Task::Handle handle;
    Ref<Component> owner;  // null for engine-owned tasks
    bool hasOwner = false;
    TaskStatus status = TaskStatus::Running;
    bool executing = false;  // inside resume()
    bool failed = false;     // ended by an exception (status Finished)
    std::string name;
    std::vector<std::shared_ptr<TaskState>> waiters;
    // Where the task is parked (for bookkeeping only).
    enum class Wait { None, Frame, Seconds, EndOfFrame, Task } wait = Wait::None;
    double wakeTime = 0;
    int wakeFrame = 0;  // earliest frame in which a frame or seconds wait may resume
};

// A started task. Copyable; all copies name the same task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> s) : s_(std::move(s)) {}
    bool valid() const { return static_cast<bool>(s_); }
    bool running() const { return s_ && s_->status == TaskStatus::Running; }
    bool finished() const { return s_ && s_->status == TaskStatus::Finished; }
    bool stopped() const { return s_ && s_->status == TaskStatus::Stopped; }
    bool done() const { return !running(); }
    // Ended by an exception that escaped one of its steps.
    bool failed() const { return s_ && s_->failed; }
    void stop();
    const std::shared_ptr<TaskState>& state() const { return s_; }

    struct Awaiter {
        std::shared_ptr<TaskState> target;
        bool await_ready() const noexcept { return !target || target->status == TaskStatus::Finished; }
        bool await_suspend(Task::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{s_}; }

private:
    std::shared_ptr<TaskState> s_;
};

struct Task::Awaiter {
    Task task;
    std::shared_ptr<TaskState> child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
    Awaiter(Task t, std::shared_ptr<TaskState> c) : task(std::move(t)), child(std::move(c)) {}
    Awaiter(Awaiter&&) = default;
    // Destroyed with a stopped parent: the child it started goes too.
    ~Awaiter();
};
inline Task::Awaiter Task::operator co_await() && { return Awaiter{std::move(*this), nullptr}; }

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

}  // namespace engine
