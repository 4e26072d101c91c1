/*
 * Keeps application-wide settings and two lists of event listeners. Adding a listener gives an id
 * from one counter shared by both lists, removing looks that id up, and raising calls the
 * listeners in the order they were added.
 */
#include "platform/application.hpp"

#include <cstdlib>

namespace engine {

std::string ToString(const Resolution& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " @ " + std::to_string(r.refreshRate) + "Hz";
}

Application::Application() {
    const char* v = std::getenv("BRELUM_VERSION");
    // An empty variable counts as unset.
    version = (v && *v) ? v : "1.0";
}

void Application::SetResolution(int width, int height, bool full) {
    requests.push_back({width, height, full});
    fullScreen = full;
}

void Application::Quit() {
    if (Engine* e = Engine::current()) e->Quit();
}

int Application::add(Listeners& l, std::function<void()> f) {
    int id = nextListener_++;
    l.emplace_back(id, std::move(f));
    return id;
}

void Application::remove(Listeners& l, int id) {
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it->first == id) {
            l.erase(it);
            return;
        }
}

void Application::raise(Listeners& l) {
    // A snapshot of the ids: listeners may add or remove listeners while they run.
    std::vector<int> ids;
    for (const auto& e : l) ids.push_back(e.first);
    // Each id is looked up afresh, so a removed listener is skipped and one added meanwhile waits
    // for the next event.
    for (int id : ids)
        for (const auto& e : l)
            if (e.first == id) {
                auto f = e.second;  // the entry may go while it runs
                // The call may change the vector, so the inner loop must be left right after it,
                // before its iterators are used again.
                Engine::Guard("application event listener", nullptr, f);
                break;
            }
}

Application* Application::current() {
    Engine* e = Engine::current();
    return e ? &e->service<Application>() : nullptr;
}

}  // namespace engine
