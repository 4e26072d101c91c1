// Input: one snapshot per frame of the pointer, buttons, wheel, keys, typed
// text and touches, and the screen's size, dots per inch and safe area.
//
// Tests (and the player's input script) queue events; the input phase of the
// next frame (Phase::Input) applies them in order to the snapshot. A button
// or key that goes down in a frame reads `down` in that frame only, and `up`
// in the frame it is released; `held` lasts from the down frame up to, not
// including, the up frame. Typed text and the wheel last one frame; typed
// text also goes to the focused input field (InputField::Type).
//
// Input script, one event a line ("#" starts a comment, blank lines skipped):
//
//   <frame> pointer <x> <y>          pointer position in pixels, origin bottom-left
//   <frame> move <dx> <dy>           the pointer moves by that many pixels
//   <frame> down <button>            mouse button 0, 1 or 2 goes down
//   <frame> up <button>
//   <frame> wheel <delta>
//   <frame> keydown <key>            key by name ("A", "Space", "LeftShift") or code
//   <frame> keyup <key>
//   <frame> text <characters...>     the rest of the line (UTF-8), typed in that frame
//   <frame> touch <id> <phase> <x> <y>   phase: began, moved, stationary, ended, canceled
//   <frame> screen <width> <height> [dpi]
//   <frame> dpi <dpi>
//   <frame> safearea <x> <y> <width> <height>
//   <frame> mobile <true|false>
//   <frame> timestep <seconds>       from the end of that frame on, every frame
//                                    lasts that long (fixed-step clock); more
//                                    than 0 and at most kMaxFrameStep
//   <frame> quit                     asks the player to stop after that frame
//
// Frames count from 0 (the first Engine::Step). Lines must come in
// non-decreasing frame order. Numbers are decimal (sign, fraction and
// exponent allowed) and must fit a float; screen sizes are from 1 to
// Input::kMaxScreenSize pixels. A line that breaks a rule is refused with its
// line number, and then nothing of the script is queued.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/math.hpp"

namespace engine {

// Key codes.
enum class KeyCode : int {
    None = 0, Backspace = 8, Tab = 9, Clear = 12, Return = 13, Pause = 19, Escape = 27,
    Space = 32, Exclaim = 33, DoubleQuote = 34, Hash = 35, Dollar = 36, Percent = 37,
    Ampersand = 38, Quote = 39, LeftParen = 40, RightParen = 41, Asterisk = 42, Plus = 43,
    Comma = 44, Minus = 45, Period = 46, Slash = 47,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Colon = 58, Semicolon = 59, Less = 60, Equals = 61, Greater = 62, Question = 63, At = 64,
    LeftBracket = 91, Backslash = 92, RightBracket = 93, Caret = 94, Underscore = 95,
    BackQuote = 96,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftCurlyBracket = 123, Pipe = 124, RightCurlyBracket = 125, Tilde = 126, Delete = 127,
    Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8,
    Keypad9, KeypadPeriod = 266, KeypadDivide = 267, KeypadMultiply = 268, KeypadMinus = 269,
    KeypadPlus = 270, KeypadEnter = 271, KeypadEquals = 272,
    UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276, Insert = 277, Home = 278,
    End = 279, PageUp = 280, PageDown = 281,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15,
    Numlock = 300, CapsLock = 301, ScrollLock = 302, RightShift = 303, LeftShift = 304,
    RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308, RightCommand = 309,
    LeftCommand = 310, LeftWindows = 311, RightWindows = 312, AltGr = 313, Help = 314,
    Print = 316, SysReq = 317, Break = 318, Menu = 319,
    Mouse0 = 323, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6,
};

// The key's name ("A", "Space", "Keypad5", "LeftShift"); the number as text for a code without one.
std::string KeyName(KeyCode k);
// Key by name (exact spelling, or case-insensitive) or by decimal code; false when unknown.
bool ParseKey(const std::string& text, KeyCode& out);
// Every named key code, in increasing order.
const std::vector<KeyCode>& AllKeyCodes();

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

struct InputSnapshot {
    Vector3 mousePosition;  // pixels, origin bottom-left, z 0
    bool buttonHeld[3] = {false, false, false};
    bool buttonDown[3] = {false, false, false};
    bool buttonUp[3] = {false, false, false};
    float wheel = 0;  // scroll this frame
    std::set<int> keysHeld, keysDown, keysUp;
    std::string inputString;  // typed this frame, UTF-8
    std::vector<Touch> touches;
    // Screen.
    int screenWidth = 1920, screenHeight = 1080;
    float dpi = 96;  // 0 allowed: the device does not say
    Rect safeArea{0, 0, 1920, 1080};
    bool mobile = false;
};

class Input : public Service {
public:
    // Largest screen width or height an input script may set, in pixels.
    static constexpr int kMaxScreenSize = 100000;

    Input();
    ~Input() override;

    // ---- Reading (the current frame's snapshot) ----
    const InputSnapshot& snapshot() const { return s_; }
    Vector3 mousePosition() const { return s_.mousePosition; }
    bool GetMouseButton(int b) const { return b >= 0 && b < 3 && s_.buttonHeld[b]; }
    bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && s_.buttonDown[b]; }
    bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && s_.buttonUp[b]; }
    float mouseScrollDelta() const { return s_.wheel; }
    bool GetKey(KeyCode k) const { return s_.keysHeld.count(static_cast<int>(k)) != 0; }
    bool GetKeyDown(KeyCode k) const { return s_.keysDown.count(static_cast<int>(k)) != 0; }
    bool GetKeyUp(KeyCode k) const { return s_.keysUp.count(static_cast<int>(k)) != 0; }
    bool anyKey() const { return !s_.keysHeld.empty() || s_.buttonHeld[0] || s_.buttonHeld[1] || s_.buttonHeld[2]; }
    const std::string& inputString() const { return s_.inputString; }
    int touchCount() const { return static_cast<int>(s_.touches.size()); }
    Touch GetTouch(int i) const;  // a default touch outside the range
    bool touchSupported() const { return s_.mobile; }

    // ---- Screen ----
    int screenWidth() const { return s_.screenWidth; }
    int screenHeight() const { return s_.screenHeight; }
    float dpi() const { return s_.dpi; }
    Rect safeArea() const { return s_.safeArea; }
    bool isMobile() const { return s_.mobile; }

    // ---- Feeding (applied at the next input phase, in order) ----
    void SetMousePosition(Vector2 p);
    // Moves the pointer by `d` pixels from where the events before it left it.
    void MovePointer(Vector2 d);
    void PressButton(int b);
    void ReleaseButton(int b);
    void Scroll(float delta);
    void PressKey(KeyCode k);
    void ReleaseKey(KeyCode k);
    void TypeText(const std::string& utf8);
    void SetTouch(const Touch& t);
    // Screen changes apply at once (and stay).
    void SetScreen(int width, int height, float dpi = -1);
    void SetDpi(float dpi) { s_.dpi = dpi < 0 ? 0 : dpi; }
    void SetSafeArea(Rect r) { s_.safeArea = r; }
    void SetMobile(bool m) { s_.mobile = m; }
    // Sets the fixed frame step of the engine's clock at the input phase of the
    // frame it is queued for, so the next frame starts `seconds` later.
    void SetFrameStep(float seconds);
    // Longest frame step an input script may set, in seconds.
    static constexpr float kMaxFrameStep = 3600;

    // Applies the queued events as the input phase of a frame does (the phase calls it).
    void BeginFrame();

    // ---- Scripts ----
    // Reads an input script; on a bad line returns false and sets `error` to
    // "<file>:<line>: <what>". Nothing is queued from a bad script.
    bool LoadScript(const std::string& path, std::string& error);
    bool LoadScriptText(const std::string& text, std::string& error, const std::string& name = "input");
    // Frame of the script's "quit" line, or -1.
    int quitFrame() const { return quitFrame_; }
    // Highest frame the script names, or -1.
    int lastScriptFrame() const { return lastScriptFrame_; }

private:
    struct Event {
        enum Kind { Pointer, MovePointer, FrameStep, Down, Up, Wheel, KeyDown, KeyUp, Text, TouchEv, Screen, Dpi, Safe, Mobile, Quit } kind;
        explicit Event(Kind k) : kind(k) {}
        float a = 0, b = 0, c = 0, d = 0;
        int i = 0;
        std::string text;
        Touch touch;
    };
    InputSnapshot s_;
    std::vector<Event> queue_;
    std::map<int, std::vector<Event>> script_;
    int quitFrame_ = -1, lastScriptFrame_ = -1;
    int hook_ = 0;
    void apply(const Event& e);
};

// The current engine's screen (through its Input service).
struct Screen {
    static int width();
    static int height();
    static float dpi();
    static Rect safeArea();
};

}  // namespace engine
