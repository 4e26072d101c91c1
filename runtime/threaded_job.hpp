// A component for trying out a worker thread in a running scene.
//
// At start it launches one named worker ("ThreadA") that waits for the go
// signal `run`. The worker sleeps while it waits: setting `run` wakes it, and
// so does a stop request. The scene stops the worker through `abort`, and the
// component stops and joins the worker when it is destroyed, so no thread
// outlives it. `Job()` is a frame-stepped counting task the scene starts by name.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/component.hpp"
#include "platform/task.hpp"

namespace Brelum {

// A flag shared with a worker thread that can sleep until it is set: writing
// it wakes the sleeper at once, reading it is one atomic load.
class WakeFlag {
public:
    WakeFlag& operator=(bool on) {
        store(on);
        return *this;
    }
    void store(bool on) {
        {
            std::lock_guard<std::mutex> lk(m_);
            v_.store(on);
        }
        cv_.notify_all();
    }
    bool load() const { return v_.load(); }
    operator bool() const { return load(); }
    // Sleeps until the flag is set or a stop is requested; true when it was set.
    bool waitSet(std::stop_token stop) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait(lk, stop, [this] { return v_.load(); });
    }

private:
    std::atomic<bool> v_{false};
    std::mutex m_;
    std::condition_variable_any cv_;
};

class MyThreadedJob : public engine::Component {
public:
    int N = 10;
    WakeFlag run;
    std::atomic<bool> abort{false};
    bool interrupt = false;
    int step = 0;
    int Ntime = 0;
    std::jthread t;

    ~MyThreadedJob() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The worker's body: sleeps until `run` is set or a stop is requested.
    void ThreadedJob(std::stop_token stop);
    engine::Task Job();

    // The shared flags as the registry reads and writes them (atomically).
    bool getRun() const { return run.load(); }
    void setRun(bool v) { run.store(v); }
    bool getAbort() const { return abort.load(); }
    void setAbort(bool v) { abort.store(v); }

    // The worker's name and whether it has ended (tests, diagnostics).
    const std::string& threadName() const { return threadName_; }
    bool workerFinished() const { return finished_.load(); }

    // Culture name of the threads: the device culture ("" for the invariant one).
    static std::string CultureName();

private:
    std::string threadName_;
    std::atomic<bool> finished_{false};
    void stopWorker();
};

}  // namespace Brelum
