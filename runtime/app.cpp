/*
 * Gives a scene its application settings, text variables, version text, quitting and display
 * switching. Enabling an App stores the build version in a static and then calls OnStaticEnable;
 * SetStatic copies the instance's settings into the statics and GetStatic copies them back. vers
 * and FullScreen do their work in Trig, which enabling also runs, and the display change itself
 * waits in a task for the next frame. VAR reads its file on construction from a name or on a call
 * to Get. The blocks at the end register the members by name.
 */
#include "runtime/app.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine.hpp"
#include "platform/storage.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {
std::string buildVersion() {
    engine::Application* a = engine::Application::current();
    // Without a current application the version is empty text, so vers then logs just "v".
    return a ? a->version : std::string();
}
}  // namespace

// ---------------- App ----------------

void App::OnEnable() {
    DNA::OnEnable();
    platform = "android";
    // Filled before OnStaticEnable, which is why SetStatic leaves _version alone while GetStatic
    // copies it back.
    _version = buildVersion();
    version = _version;
    OnStaticEnable<App>();
}

void App::SetStatic() {
    _production = production;
    if (Converter::isNumeric(ID)) {
        _ID = ID;
    } else {
        // A refused ID empties the static instead of leaving an earlier one there, so GetStatic
        // then hands out an empty ID.
        _ID.clear();
        Debugger::LogWarning("AppID must be an integer", ID + " is not an interger");
    }
}

void App::GetStatic() {
    ID = _ID;
    production = _production;
    version = _version;
}

// ---------------- VAR ----------------

VAR::VAR(std::string n) : name(std::move(n)) { Get(); }

void VAR::Get() { value = Get(name); }

std::string VAR::path() {
    engine::Engine* e = engine::Engine::current();
    const std::string root = e ? e->service<engine::Storage>().readOnlyDataPath() : engine::Storage().readOnlyDataPath();
    return root + "/" + "VAR";
}

std::string VAR::Get(const std::string& name) {
    // A variable is a plain name: a separator or a parent step would read
    // files outside the variables folder.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..") {
        Debugger::LogError("Invalid variable name", name);
        // A refused name and a missing file both give empty text, so a caller can't tell either
        // from an empty file.
        return "";
    }
    // Read as the location "file://" + path: the whole text, or nothing when the file is missing.
    std::optional<std::string> text = engine::Storage::ReadAllText(path() + "/" + name + ".txt");
    return text ? *text : std::string();
}

// ---------------- Environment ----------------

std::string Environment::alias(const std::string& username) {
    // The table of developer aliases is empty in this build.
    return username;
}

// ---------------- vers ----------------

void vers::OnEnable() {
    Function::OnEnable();
    Trig();
}

void vers::OnEditorReset() { Trig(); }

void vers::Trig() {
    Debugger::Log("v" + buildVersion());
    // The fractal is looked up on the vers's own cell only while no living one is set, so an
    // assigned cell wins.
    if (Check::isNull(cell.get()) && node()) cell = node()->GetComponent<fractal>();
    // The fractal's text is a pass phrase: it is handed on and never logged.
    if (fractal* f = cell.get()) Trigger::vers = f->vers;
}

// ---------------- Quit ----------------

void Quit::Trig() {
    engine::Application::Quit();
}

// ---------------- FullScreen ----------------

void FullScreen::OnEnable() {
    Function::OnEnable();
    // Read before Trig, because Do works out the width from this stored size.
    if (engine::Application* a = engine::Application::current()) screen = a->currentResolution;
    Trig();
}

void FullScreen::Trig() {
    ans = "Resolution = " + engine::ToString(screen) + "\n" + "Width = " + Text(width) + "\n" +
          "Height = " + Text(height) + "\n" + "fullscreen = " + (fullscreen ? "True" : "False") + "\n";
    StartTask(Do(), "Do");
}

engine::Task FullScreen::Do() {
    co_await engine::NextFrame{};
    int W;
    if (fullscreen)
        W = screen.width;
    else if (width <= 1)
        W = static_cast<int>(std::ceil(width * static_cast<float>(screen.width)));
    else
        W = static_cast<int>(std::ceil(width));
    // The height follows from W at 16:9, not from the height field. On a screen 1920 wide with
    // width 0.5, W is 960 and H is 540; a W of 1366 gives 768.375, rounded up to 769.
    const int H = static_cast<int>(std::ceil(static_cast<double>(W) * 9 * 0.0625));
    if (debug)
        Debugger::Log("width = " + std::to_string(W) + " height = " + std::to_string(H),
                      std::string("Fullscreen = ") + (fullscreen ? "True" : "False"));
    if (engine::Application* a = engine::Application::current()) a->SetResolution(W, H, fullscreen);
    // Flipped after use, so each completed run prepares the opposite mode for the next Trig.
    fullscreen = !fullscreen;
}

}  // namespace Brelum

namespace Brelum {

ENGINE_TYPE(App, DNA) {
    r.field("ID", &App::ID)
        .field("production", &App::production)
        .field("version", &App::version)
        .field("platform", &App::platform)
        .staticField("_ID", &App::_ID)
        .staticField("_production", &App::_production)
        .staticField("_version", &App::_version)
        .method("GetPlatform", &App::GetPlatform);
}

ENGINE_TYPE(VAR, engine::NoBase) {
    // The cast selects the no-argument Get, since the static Get(name) shares its name and the
    // bare address would be ambiguous.
    r.field("name", &VAR::name)
        .field("value", &VAR::value)
        .staticProperty("path", &VAR::path)
        .method("Get", static_cast<void (VAR::*)()>(&VAR::Get));
}

ENGINE_TYPE(Environment, Function) {
    r.field("username", &Environment::username)
        .method("GetUser", &Environment::GetUser)
        .method("alias", &Environment::alias);
}

ENGINE_TYPE(vers, Function) { r.field("cell", &vers::cell); }

ENGINE_TYPE(Quit, Function) {}

ENGINE_TYPE(FullScreen, Function) {
    r.field("screen", &FullScreen::screen)
        .field("width", &FullScreen::width)
        .field("height", &FullScreen::height)
        .field("fullscreen", &FullScreen::fullscreen)
        .field("ans", &FullScreen::ans)
        .method("Do", &FullScreen::Do);
}

}  // namespace Brelum
