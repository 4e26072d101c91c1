// Headless player: runs a scene for a number of frames and writes the log.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine.hpp"
#include "platform/log.hpp"

int main(int argc, char** argv) {
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    }
    engine::Engine eng;
    eng.Run(frames);
    engine::Log::Info("Ran " + std::to_string(frames) + " frames");
    return 0;
}
