// The application: the build's version text, quitting, the display's
// current resolution and the window resolution asked for. Headless: the
// display is a setting, and every resolution request is recorded.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"

namespace engine {

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    bool operator==(const Resolution&) const = default;
};
// "1920 x 1080 @ 60Hz"
std::string ToString(const Resolution& r);

class Application : public Service {
public:
    // The version given to the build ($BRELUM_VERSION at start-up, else "1.0").
    std::string version;
    // The display's current resolution.
    Resolution currentResolution{1920, 1080, 60};

    struct Request {
        int width, height;
        bool fullScreen;
    };
    // Window resolution requests, in order; the last one is the window's.
    std::vector<Request> requests;
    bool fullScreen = true;
    // The application runs as a web-browser build (addresses are used as they stand).
    bool webPlayer = false;

    Application();
    void SetResolution(int width, int height, bool fullScreen);
    // Asks the engine to quit at the end of the frame.
    static void Quit();

    // The current engine's application service (null without an engine).
    static Application* current();

    // Application-wide events for listeners that are not enabled components
    // (those hear OnLowMemory and OnApplicationQuit): the operating system's
    // low-memory notification, and the application quitting. Each Add returns an
    // id for the matching Remove; a listener removed while the event is being
    // sent is not called.
    int AddLowMemoryListener(std::function<void()> f) { return add(lowMemory_, std::move(f)); }
    void RemoveLowMemoryListener(int id) { remove(lowMemory_, id); }
    int AddQuittingListener(std::function<void()> f) { return add(quitting_, std::move(f)); }
    void RemoveQuittingListener(int id) { remove(quitting_, id); }
    int lowMemoryListenerCount() const { return static_cast<int>(lowMemory_.size()); }
    int quittingListenerCount() const { return static_cast<int>(quitting_.size()); }
    // Called by the engine (Engine::SendLowMemory, Engine::SendApplicationQuit).
    void RaiseLowMemory() { raise(lowMemory_); }
    void RaiseQuitting() { raise(quitting_); }

private:
    using Listeners = std::vector<std::pair<int, std::function<void()>>>;
    Listeners lowMemory_, quitting_;
    int nextListener_ = 1;
    int add(Listeners& l, std::function<void()> f);
    static void remove(Listeners& l, int id);
    static void raise(Listeners& l);
};

}  // namespace engine
