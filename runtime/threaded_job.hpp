// A component for trying out a worker thread in a running scene.
//
// At start it launches one named worker ("ThreadA") that waits for the go
// signal `run`. The scene stops the worker through `abort`; the stop is
// cooperative (the worker checks its stop request on every pass) and the
// component joins the worker when it is destroyed, so no thread outlives it.
// `Job()` is a frame-stepped counting task the scene starts by name.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/component.hpp"
#include "platform/task.hpp"

namespace Brelum {

class MyThreadedJob : public engine::Component {
public:
    int N = 10;
    std::atomic<bool> run{false};
    std::atomic<bool> abort{false};
    bool interrupt = false;
    int step = 0;
    int Ntime = 0;
    std::jthread t;

    ~MyThreadedJob() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The worker's body: waits until `run` is set or a stop is requested.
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
