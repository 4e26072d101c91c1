/*
 * Tests a component that owns a worker thread and also runs a job spread over frames. The first
 * engine step starts the worker, which then waits for run or for a stop request. The main thread
 * sets the atomic flags run and abort, and steps the engine to let the component react. Tests that
 * read results of the worker first wait for workerFinished().
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/threaded_job.hpp"

using Brelum::MyThreadedJob;

namespace {
// Waits (without a time assertion) until the worker reports it has ended.
void waitWorker(MyThreadedJob* j) {
    while (!j->workerFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
// The search resumes one character after each hit, so overlapping occurrences would count too.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
}  // namespace

TEST(MyThreadedJob, StartLogsNamesAndRunEndsWorker) {
    engine::Engine eng;
    engine::LogCapture log;
    auto* n = engine::Node::Create("job");
    auto* j = n->AddComponent<MyThreadedJob>();
    eng.Step();
    EXPECT_EQ(countOf(log.text(), "Thread Name = ThreadA"), 2);
    EXPECT_TRUE(log.contains("Thread0 Culture Name = "));
    EXPECT_TRUE(log.contains("Thread CultureUI Name = "));
    j->run = true;
    // The worker must have ended before the log is cleared, or its late output could mix with the
    // three "Run" entries expected from the three frames.
    waitWorker(j);
    log.clear();
    eng.Run(3);
    EXPECT_EQ(countOf(log.text(), "Run"), 3);
}

TEST(MyThreadedJob, AbortStopsWaitingWorkerAndClearsRunEveryFrame) {
    engine::Engine eng;
    engine::LogCapture log;
    auto* n = engine::Node::Create("job");
    auto* j = n->AddComponent<MyThreadedJob>();
    eng.Step();
    j->abort = true;
    eng.Step();
    waitWorker(j);  // the stop request ends the wait
    EXPECT_TRUE(j->abort.load());
    // abort is still set, so the next frame has to clear run again before it can log "Run".
    j->run = true;
    log.clear();
    eng.Step();
    EXPECT_FALSE(j->run.load());
    EXPECT_FALSE(log.contains("Run"));
}

TEST(MyThreadedJob, WaitingWorkerSleepsUntilRunOrStop) {
    engine::Engine eng;
    auto* n = engine::Node::Create("job");
    auto* j = n->AddComponent<MyThreadedJob>();
    eng.Step();
    // The processor time the waiting worker uses while the main thread sleeps
    // for 200 ms: a worker that polled would use most of it, one that sleeps
    // next to none.
    clockid_t clock;
    // This clock measures the processor time of one thread, so the worker must still be alive when
    // it is asked.
    ASSERT_EQ(pthread_getcpuclockid(j->t.native_handle(), &clock), 0);
    auto cpu = [clock] {
        timespec ts{};
        clock_gettime(clock, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    };
    const double before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double used = cpu() - before;
    // Low usage would prove nothing if the worker had already ended, so this confirms that it is
    // still waiting. The limit of 20 ms is a tenth of the sleep.
    EXPECT_FALSE(j->workerFinished());
    EXPECT_LT(used, 20.0) << "the waiting worker used " << used << " ms of processor time in 200 ms";
    j->run = true;
    waitWorker(j);
}

TEST(MyThreadedJob, DestroyingTheComponentJoinsAWaitingWorker) {
    engine::Engine eng;
    auto* n = engine::Node::Create("job");
    auto* j = n->AddComponent<MyThreadedJob>();
    eng.Step();
    EXPECT_TRUE(j->t.joinable());
    // Destroying a std::thread that is still joinable terminates the process, so a missing join
    // would crash the test instead of failing an expectation.
    engine::Object::DestroyImmediate(n);
    eng.Step();  // released here; the worker was stopped and joined first
    SUCCEED();
}

TEST(MyThreadedJob, JobCountsOverFrames) {
    engine::Engine eng;
    engine::LogCapture log;
    auto* n = engine::Node::Create("job");
    auto* j = n->AddComponent<MyThreadedJob>();
    eng.Step();
    j->Ntime = 7;
    j->run = true;
    // Starting the task runs the job up to its first suspension, and by then it has already
    // cleared run.
    j->StartTask(j->Job());
    EXPECT_FALSE(j->run.load());
    // Twelve frames leave room for the ten steps, i = 0 to 9, and the 7 in front of each logged
    // step is Ntime.
    eng.Run(12);
    EXPECT_EQ(j->step, 9);
    EXPECT_EQ(countOf(log.text(), " | Step i = "), 10);
    EXPECT_TRUE(log.contains("7 | Step i = 0"));
    EXPECT_TRUE(log.contains("7 | Step i = 9"));
}
