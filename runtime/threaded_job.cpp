/*
 * Runs one worker that sleeps on a flag, steered from the frame callbacks. Start launches it;
 * setting run or requesting a stop wakes it, and it then ends, so a later run needs another Start.
 * OnDestroy and the destructor both join it before the members it uses are gone.
 */
#include "runtime/threaded_job.hpp"

#include <pthread.h>

#include "platform/log.hpp"
#include "runtime/converter.hpp"

namespace Brelum {

std::string MyThreadedJob::CultureName() { return Converter::SystemCulture().name; }

MyThreadedJob::~MyThreadedJob() { stopWorker(); }

void MyThreadedJob::Start() {
    threadName_ = "ThreadA";
    const std::string culture = CultureName();
    engine::Log::Info("Thread Name = " + threadName_);
    engine::Log::Info("Thread0 Culture Name = " + culture);
    // The worker runs in the process culture, like the main thread.
    engine::Log::Info("Thread Culture Name = " + culture);
    engine::Log::Info("Thread CultureUI Name = " + culture);
    // Cleared before the thread exists, since a worker that finds run already set may finish at
    // once.
    finished_ = false;
    t = std::jthread([this](std::stop_token st) { ThreadedJob(st); });
    pthread_setname_np(t.native_handle(), threadName_.c_str());
    engine::Log::Info("Thread Name = " + threadName_);
}

void MyThreadedJob::ThreadedJob(std::stop_token stop) {
    run.waitSet(stop);
    finished_ = true;
}

void MyThreadedJob::Update() {
    if (abort.load()) {
        run = false;
        interrupt = false;
        if (t.joinable()) t.request_stop();
    }
    if (run.load()) {
        engine::Log::Info("Run");
        abort = false;
        interrupt = false;
    }
}

engine::Task MyThreadedJob::Job() {
    run = false;
    for (int i = 0; i < N; ++i) {
        engine::Log::Info(std::to_string(Ntime) + " | Step i = " + std::to_string(i));
        step = i;
        co_await engine::NextFrame{};
    }
}

void MyThreadedJob::OnDestroy() { stopWorker(); }

void MyThreadedJob::stopWorker() {
    // After the first join t is no longer joinable, so a second call does nothing, nor does a call
    // before Start.
    if (t.joinable()) {
        t.request_stop();
        t.join();
    }
}

ENGINE_TYPE(MyThreadedJob, engine::Component) {
    // run goes through its setter so that a write by name reaches WakeFlag::store and wakes the
    // worker.
    r.field("N", &MyThreadedJob::N)
        .property("run", &MyThreadedJob::getRun, &MyThreadedJob::setRun)
        .property("abort", &MyThreadedJob::getAbort, &MyThreadedJob::setAbort)
        .field("interrupt", &MyThreadedJob::interrupt)
        .field("step", &MyThreadedJob::step)
        .field("Ntime", &MyThreadedJob::Ntime)
        .method("Job", &MyThreadedJob::Job);
}

}  // namespace Brelum
