// Headless player: loads a scene file, runs it for a number of frames with
// the input of an input script, and writes the diagnostic log.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/scene_file.hpp"
#include "platform/scene_reference.hpp"

namespace {

// Parses the command line into locals, then takes one of two routes: printing a listing or schema
// to stdout, or stepping a scene frame by frame. Each route constructs its own engine. On the
// playing route the log file is set up before the engine, the input script is loaded before the
// scene, and a failure of either load sets status 1 and still reaches the common end, where the
// log is reset.
const char* kUsage =
    "usage: brelum-player [SCENE] [--frames N] [--input FILE] [--log FILE [--append]]\n"
    "       brelum-player --types [NAME]\n"
    "       brelum-player --schema\n"
    "\n"
    "Runs SCENE (a JSON scene file) headless, one fixed-step frame after another.\n"
    "With no SCENE it plays the bundled example (examples/road.json).\n"
    "\n"
    "  --frames N    frames to run (default 60); an input script's \"quit\" line stops earlier\n"
    "  --input FILE  input script: one event a line, \"<frame> <event> <arguments>\"\n"
    "                (pointer, move, down, up, wheel, keydown, keyup, text, touch, screen,\n"
    "                dpi, safearea, mobile, timestep, quit)\n"
    "  --log FILE    also write the diagnostic log to FILE, replacing what it held\n"
    "  --append      with --log: add to the end of FILE instead\n"
    "  --types       list every component type a scene file may place, with its fields\n"
    "                (kind and default) and the methods it can invoke by name\n"
    "  --types NAME  the same for one type (or the names of an enumeration)\n"
    "  --schema      print the JSON Schema (draft 2020-12) of scene files\n"
    "  --help        show this text\n"
    "\n"
    "Scene files and input scripts are described in docs/scenes.md.\n"
    "\n"
    "Exit status:\n"
    "  0  the scene ran (or the listing was printed)\n"
    "  1  a bad scene file, input script or log file (the log says why)\n"
    "  2  bad arguments (an unknown option, a missing value, a type --types does not know)\n";

// Returns the exit status, so a caller can report and leave in one statement. The text goes to
// stderr, which keeps stdout for listings.
int usageError(const std::string& what) {
    std::fprintf(stderr, "brelum-player: %s\n\n%s", what.c_str(), kUsage);
    return 2;
}

// Looks in the working directory first, then in the executable's directory and its parents,
// nearest first. For /opt/app/bin/player that means /opt/app/bin, /opt/app and /opt, each with
// examples/road.json below it.
std::string bundledExample(const char* argv0) {
    namespace fs = std::filesystem;
    // Passing an error code selects the filesystem overloads that report failure through it
    // instead of throwing.
    std::error_code ec;
    std::vector<fs::path> candidates = {fs::path("examples") / "road.json"};
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link, argv[0] is resolved against the working directory.
    if (ec) exe = fs::absolute(argv0, ec);
    // Both stop conditions matter: a relative path runs out to an empty one, while the root is its
    // own parent and would loop forever.
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        candidates.push_back(p / "examples" / "road.json");
    for (const auto& c : candidates)
        if (fs::is_regular_file(c, ec)) return c.string();
    // Nothing was found, but a name is still returned, so main passes it to the scene loader like
    // a path given by the user.
    return "examples/road.json";
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene, inputPath, logPath, typeName;
    bool append = false, listTypes = false, schema = false;
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances the loop's own i, so the value is not parsed again as an option. It is taken
        // whatever it starts with: "--frames -5" gets as far as the range check.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--frames") {
            const char* v = value();
            if (!v) return usageError("--frames needs a number");
            std::string s = v;
            auto r = std::from_chars(s.data(), s.data() + s.size(), frames);
            // The end pointer must reach the end of the string, or "12x" would pass as 12. Empty
            // text and numbers too large for an int fail through r.ec.
            if (r.ec != std::errc() || r.ptr != s.data() + s.size() || frames < 0)
                return usageError("--frames needs a whole number of 0 or more, not '" + s + "'");
        } else if (a == "--input") {
            const char* v = value();
            if (!v) return usageError("--input needs a file");
            inputPath = v;
        } else if (a == "--log") {
            const char* v = value();
            if (!v) return usageError("--log needs a file");
            logPath = v;
        } else if (a == "--append") {
            append = true;
        } else if (a == "--types") {
            listTypes = true;
            // The name is optional: a following argument that starts with '-' is left for the next
            // turn of the loop.
            if (i + 1 < argc && argv[i + 1][0] != '-') typeName = argv[++i];
        } else if (a == "--schema") {
            schema = true;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else if (scene.empty()) {
            // An empty argument also lands here and leaves scene empty, so the bundled example is
            // still chosen.
            scene = a;
        } else {
            return usageError("one scene at a time ('" + scene + "' and '" + a + "')");
        }
    }
    // Checked after the loop, so --append may come before --log.
    if (append && logPath.empty()) return usageError("--append needs --log FILE");
    // This route returns before the log file, input script or scene is touched; those options have
    // no effect on a listing.
    if (listTypes || schema) {
        if (listTypes && schema) return usageError("--types and --schema one at a time");
        engine::Log::SetConsole(false);  // what new components say while their defaults are read
        engine::Engine eng;
        std::string out;
        if (schema) {
            out = engine::SceneReference::Schema().dump(2) + "\n";
        } else if (typeName.empty()) {
            out = engine::SceneReference::Listing();
        } else {
            std::string error;
            if (!engine::SceneReference::Listing(typeName, out, error)) {
                std::fprintf(stderr, "brelum-player: --types: %s\n", error.c_str());
                return 2;
            }
        }
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    if (!logPath.empty() && !engine::Log::SetFile(logPath, append)) {
        std::fprintf(stderr, "brelum-player: cannot write the log file %s\n", logPath.c_str());
        return 1;
    }
    if (scene.empty()) scene = bundledExample(argv[0]);

    int status = 0;
    {
        // The enclosing block ends the engine's life before the final SetFile call, so its
        // teardown still runs with the log as set up above.
        engine::Engine eng;
        engine::Input& input = eng.service<engine::Input>();
        std::string error;
        if (!inputPath.empty() && !input.LoadScript(inputPath, error)) {
            engine::Log::Error("Bad input script: " + error);
            status = 1;
        } else if (!engine::SceneFile::Load(scene, error)) {
            engine::Log::Error("Bad scene: " + error);
            status = 1;
        } else {
            engine::Log::Info("Playing " + scene);
            int ran = 0;
            // With --frames 0 nothing is stepped, but the quit notice below is still sent.
            for (; ran < frames && !eng.quitRequested; ++ran) {
                eng.Step();
                // Frames count from 0 and the quit frame itself is run: a quit at frame 10 steps
                // frames 0 to 10 and reports 11. A negative quitFrame never stops the loop.
                if (input.quitFrame() >= 0 && ran >= input.quitFrame()) {
                    // The break skips the loop's own increment, so the frame just stepped is
                    // counted here.
                    ++ran;
                    break;
                }
            }
            eng.SendApplicationQuit();
            engine::Log::Info("Ran " + std::to_string(ran) + " frames");
        }
    }
    engine::Log::SetFile("");
    return status;
}
