#include "platform/application.hpp"

#include <cstdlib>

namespace engine {

std::string ToString(const Resolution& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " @ " + std::to_string(r.refreshRate) + "Hz";
}

Application::Application() {
    const char* v = std::getenv("BRELUM_VERSION");
    version = (v && *v) ? v : "1.0";
}

void Application::SetResolution(int width, int height, bool full) {
    requests.push_back({width, height, full});
    fullScreen = full;
}

void Application::Quit() {
    if (Engine* e = Engine::current()) e->Quit();
}

Application* Application::current() {
    Engine* e = Engine::current();
    return e ? &e->service<Application>() : nullptr;
}

}  // namespace engine
