// The application shell around the component runtime: the application
// settings (`App`), named text variables shipped with the application
// (`VAR`), the current user (`Environment`), the scene's version text handed
// to the trigger statics (`vers`), quitting (`Quit`) and the switch between
// full-screen and windowed display (`FullScreen`).
//
// The scene's version text doubles as the pass phrase of the ciphered query
// of the service requests: it is handed on, never written to the log.
#pragma once

#include <string>

#include "platform/application.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class fractal;

// Application settings: the first enabled App publishes its ID, production
// flag and version into the statics; later ones adopt them.
class App : public DNA {
public:
    std::string ID;
    bool production = false;
    std::string version;
    std::string platform;

    static inline std::string _ID;
    static inline bool _production = false;
    static inline std::string _version;

    void OnEnable() override;
    void SetStatic() override;
    void GetStatic() override;
    static std::string GetPlatform() { return "android"; }
};

// A named text variable read from "<read-only data>/VAR/<name>.txt".
class VAR {
public:
    std::string name;
    std::string value;

    VAR() = default;
    explicit VAR(std::string name);
    void Get();
    static std::string Get(const std::string& name);
    // The folder of the variable files: the read-only data folder, "/", "VAR".
    static std::string path();
};

class Environment : public Function {
public:
    std::string username;
    void Trig() override { username = "brelum"; }
    static std::string GetUser() { return "brelum"; }
    // Short aliases of developer machine and user names; any other name unchanged.
    static std::string alias(const std::string& username);
};

// Hands the scene's version text (its fractal's `vers`) to the trigger statics.
class vers : public Function {
public:
    engine::Ref<fractal> cell;
    void OnEnable() override;
    void OnEditorReset() override;
    void Trig() override;
};

class Quit : public Function {
public:
    void Trig() override;
};

class FullScreen : public Function {
public:
    engine::Resolution screen;
    float width = 0.5f;
    float height = 0.5f;
    bool fullscreen = true;
    std::string ans;

    void OnEnable() override;
    void Trig() override;
    engine::Task Do();
};

}  // namespace Brelum
