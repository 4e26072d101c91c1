// The application: the build's version text, quitting, the display's
// current resolution and the window resolution asked for. Headless: the
// display is a setting, and every resolution request is recorded.
#pragma once

#include <string>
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

    Application();
    void SetResolution(int width, int height, bool fullScreen);
    // Asks the engine to quit at the end of the frame.
    static void Quit();

    // The current engine's application service (null without an engine).
    static Application* current();
};

}  // namespace engine
