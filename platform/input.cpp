/*
 * Turns queued and scripted events into the input state of each frame. Feeding calls put events in
 * a queue, while script lines go into a map keyed by frame number. BeginFrame clears what lasts
 * one frame, then sends the frame's script events, and after them the queue, through apply. Screen
 * setters skip this path and write to the snapshot directly. A script is parsed in full before it
 * is merged into the map, so only checked events get there.
 */
#include "platform/input.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/log.hpp"

namespace engine {

namespace {

struct KeyEntry {
    int code;
    const char* name;
};

// Builds the table on the first call and returns the same one afterwards. Rows must stay in
// increasing code order, because KeyName runs a binary search over them.
const std::vector<KeyEntry>& keyTable() {
    static const std::vector<KeyEntry> table = [] {
        std::vector<KeyEntry> t = {
            {0, "None"}, {8, "Backspace"}, {9, "Tab"}, {12, "Clear"}, {13, "Return"}, {19, "Pause"},
            {27, "Escape"}, {32, "Space"}, {33, "Exclaim"}, {34, "DoubleQuote"}, {35, "Hash"},
            {36, "Dollar"}, {37, "Percent"}, {38, "Ampersand"}, {39, "Quote"}, {40, "LeftParen"},
            {41, "RightParen"}, {42, "Asterisk"}, {43, "Plus"}, {44, "Comma"}, {45, "Minus"},
            {46, "Period"}, {47, "Slash"}, {48, "Alpha0"}, {49, "Alpha1"}, {50, "Alpha2"},
            {51, "Alpha3"}, {52, "Alpha4"}, {53, "Alpha5"}, {54, "Alpha6"}, {55, "Alpha7"},
            {56, "Alpha8"}, {57, "Alpha9"}, {58, "Colon"}, {59, "Semicolon"}, {60, "Less"},
            {61, "Equals"}, {62, "Greater"}, {63, "Question"}, {64, "At"}, {91, "LeftBracket"},
            {92, "Backslash"}, {93, "RightBracket"}, {94, "Caret"}, {95, "Underscore"},
            {96, "BackQuote"},
        };
        static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        // Letters take codes 97 to 122, between BackQuote (96) and LeftCurlyBracket (123), so
        // adding them at this point keeps the table sorted.
        for (int i = 0; i < 26; ++i) t.push_back({97 + i, letters[i]});
        std::vector<KeyEntry> rest = {
            {123, "LeftCurlyBracket"}, {124, "Pipe"}, {125, "RightCurlyBracket"}, {126, "Tilde"},
            {127, "Delete"}, {256, "Keypad0"}, {257, "Keypad1"}, {258, "Keypad2"}, {259, "Keypad3"},
            {260, "Keypad4"}, {261, "Keypad5"}, {262, "Keypad6"}, {263, "Keypad7"}, {264, "Keypad8"},
            {265, "Keypad9"}, {266, "KeypadPeriod"}, {267, "KeypadDivide"}, {268, "KeypadMultiply"},
            {269, "KeypadMinus"}, {270, "KeypadPlus"}, {271, "KeypadEnter"}, {272, "KeypadEquals"},
            {273, "UpArrow"}, {274, "DownArrow"}, {275, "RightArrow"}, {276, "LeftArrow"},
            {277, "Insert"}, {278, "Home"}, {279, "End"}, {280, "PageUp"}, {281, "PageDown"},
            {282, "F1"}, {283, "F2"}, {284, "F3"}, {285, "F4"}, {286, "F5"}, {287, "F6"}, {288, "F7"},
            {289, "F8"}, {290, "F9"}, {291, "F10"}, {292, "F11"}, {293, "F12"}, {294, "F13"},
            {295, "F14"}, {296, "F15"}, {300, "Numlock"}, {301, "CapsLock"}, {302, "ScrollLock"},
            {303, "RightShift"}, {304, "LeftShift"}, {305, "RightControl"}, {306, "LeftControl"},
            {307, "RightAlt"}, {308, "LeftAlt"}, {309, "RightCommand"}, {310, "LeftCommand"},
            {311, "LeftWindows"}, {312, "RightWindows"}, {313, "AltGr"}, {314, "Help"},
            {316, "Print"}, {317, "SysReq"}, {318, "Break"}, {319, "Menu"}, {323, "Mouse0"},
            {324, "Mouse1"}, {325, "Mouse2"}, {326, "Mouse3"}, {327, "Mouse4"}, {328, "Mouse5"},
            {329, "Mouse6"},
        };
        t.insert(t.end(), rest.begin(), rest.end());
        return t;
    }();
    return table;
}

// std::tolower needs a value that fits an unsigned char; the inner cast keeps bytes above 127, as
// in UTF-8 text, from reaching it as negative numbers.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

enum class Number { Ok, NotANumber, OutOfRange };

// A decimal number (optional sign, fraction, exponent) that a float holds;
// out of range past the float's largest magnitude. "nan" and "inf" are not numbers.
Number parseFloat(const std::string& s, float& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    double d = 0;
    auto r = std::from_chars(b, e, d);
    // The whole text must be used up: "1.5x" stops at the x and is refused, as is an empty text.
    if (b == e || r.ptr != e || r.ec == std::errc::invalid_argument) return Number::NotANumber;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to tell from zero reads as zero; too large is out of range.
        bool tiny = false;
        // from_chars reports too large and too small with the same code, so a minus after the e
        // decides: "1e-400" becomes 0, "1e400" is out of range.
        for (const char* p = b; p != e && !tiny; ++p) tiny = (*p == 'e' || *p == 'E') && p + 1 != e && p[1] == '-';
        if (!tiny) return Number::OutOfRange;
        d = 0;
    }
    if (std::isnan(d) || std::isinf(d)) return Number::NotANumber;
    // "1e39" fits a double but not a float and stops here; the cast below would be undefined for
    // it.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return Number::OutOfRange;
    out = static_cast<float>(d);
    return Number::Ok;
}

// Accepts a whole decimal integer with an optional minus; "+5" and values past an int are refused.
// On false, `out` must not be used: "12a" has already set it to 12.
bool parseInt(const std::string& s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::string KeyName(KeyCode k) {
    int c = static_cast<int>(k);
    const auto& t = keyTable();
    // Finds the first row whose code is not below c. Code 315 lands on 316 (Print), so the test
    // below fails and the result is "315".
    auto it = std::lower_bound(t.begin(), t.end(), c, [](const KeyEntry& e, int v) { return e.code < v; });
    if (it != t.end() && it->code == c) return it->name;
    return std::to_string(c);
}

bool ParseKey(const std::string& text, KeyCode& out) {
    int code;
    // Digits are read as a code first, so "5" means key code 5 and the digit key needs "Alpha5".
    // Codes without a name are accepted, negative ones refused.
    if (parseInt(text, code)) {
        if (code < 0) return false;
        out = static_cast<KeyCode>(code);
        return true;
    }
    for (const auto& e : keyTable())
        if (text == e.name) {
            out = static_cast<KeyCode>(e.code);
            return true;
        }
    std::string l = lower(text);
    for (const auto& e : keyTable())
        if (l == lower(e.name)) {
            out = static_cast<KeyCode>(e.code);
            return true;
        }
    return false;
}

const std::vector<KeyCode>& AllKeyCodes() {
    static const std::vector<KeyCode> all = [] {
        std::vector<KeyCode> v;
        for (const auto& e : keyTable()) v.push_back(static_cast<KeyCode>(e.code));
        return v;
    }();
    return all;
}

Input::Input() {
    // The hook captures `this`, so it must be removed before the object goes away; the destructor
    // does that.
    hook_ = Engine::get().AddHook(Phase::Input, [this] { BeginFrame(); });
}

Input::~Input() {
    if (Engine* e = Engine::current()) e->RemoveHook(hook_);
}

Touch Input::GetTouch(int i) const {
    if (i < 0 || i >= static_cast<int>(s_.touches.size())) return {};
    return s_.touches[static_cast<size_t>(i)];
}

// Like the other feeding calls down to SetTouch, this only appends an event; the snapshot stays as
// it is until BeginFrame.
void Input::SetMousePosition(Vector2 p) {
    Event e{Event::Pointer};
    e.a = p.x;
    e.b = p.y;
    queue_.push_back(e);
}
// The offset is added only when the event is applied: after a queued position of (100, 50), a move
// of (5, -10) gives (105, 40).
void Input::MovePointer(Vector2 d) {
    Event e{Event::MovePointer};
    e.a = d.x;
    e.b = d.y;
    queue_.push_back(e);
}
void Input::SetFrameStep(float seconds) {
    Event e{Event::FrameStep};
    e.a = seconds;
    queue_.push_back(e);
}
void Input::PressButton(int b) {
    Event e{Event::Down};
    e.i = b;
    queue_.push_back(e);
}
void Input::ReleaseButton(int b) {
    Event e{Event::Up};
    e.i = b;
    queue_.push_back(e);
}
void Input::Scroll(float d) {
    Event e{Event::Wheel};
    e.a = d;
    queue_.push_back(e);
}
void Input::PressKey(KeyCode k) {
    Event e{Event::KeyDown};
    e.i = static_cast<int>(k);
    queue_.push_back(e);
}
void Input::ReleaseKey(KeyCode k) {
    Event e{Event::KeyUp};
    e.i = static_cast<int>(k);
    queue_.push_back(e);
}
void Input::TypeText(const std::string& t) {
    Event e{Event::Text};
    e.text = t;
    queue_.push_back(e);
}
void Input::SetTouch(const Touch& t) {
    Event e{Event::TouchEv};
    e.touch = t;
    queue_.push_back(e);
}

// Sizes below 1 become 1. The safe area is reset to the whole screen, so a smaller one must be set
// after this call. A negative dpi, the default, keeps the current value.
void Input::SetScreen(int w, int h, float dpi) {
    s_.screenWidth = std::max(w, 1);
    s_.screenHeight = std::max(h, 1);
    s_.safeArea = Rect(0, 0, static_cast<float>(s_.screenWidth), static_cast<float>(s_.screenHeight));
    if (dpi >= 0) s_.dpi = dpi;
}

void Input::apply(const Event& e) {
    switch (e.kind) {
        case Event::Pointer: s_.mousePosition = {e.a, e.b, 0}; break;
        case Event::MovePointer: s_.mousePosition = {s_.mousePosition.x + e.a, s_.mousePosition.y + e.b, 0}; break;
        case Event::FrameStep:
            if (e.a > 0 && e.a <= kMaxFrameStep) Engine::get().clock.fixedFrameDelta = e.a;
            break;
        case Event::Down:
            // A press counts only if the button was up, so repeated presses set no second down
            // flag. Press and release within one frame leave down and up both true and held false.
            if (e.i >= 0 && e.i < 3 && !s_.buttonHeld[e.i]) {
                s_.buttonHeld[e.i] = true;
                s_.buttonDown[e.i] = true;
            }
            break;
        case Event::Up:
            if (e.i >= 0 && e.i < 3 && s_.buttonHeld[e.i]) {
                s_.buttonHeld[e.i] = false;
                s_.buttonUp[e.i] = true;
            }
            break;
        case Event::Wheel: s_.wheel += e.a; break;
        case Event::KeyDown:
            // insert tells whether the key was new, so a repeated press of a held key does not
            // read as down again.
            if (s_.keysHeld.insert(e.i).second) s_.keysDown.insert(e.i);
            break;
        case Event::KeyUp:
            if (s_.keysHeld.erase(e.i)) s_.keysUp.insert(e.i);
            break;
        case Event::Text: s_.inputString += e.text; break;
        case Event::TouchEv: {
            auto it = std::find_if(s_.touches.begin(), s_.touches.end(),
                                   [&](const Touch& t) { return t.fingerId == e.touch.fingerId; });
            if (it == s_.touches.end()) {
                s_.touches.push_back(e.touch);
                s_.touches.back().deltaPosition = {};
            } else {
                // The old position must be saved before the entry is overwritten: going from (10,
                // 10) to (14, 7) gives a delta of (4, -3).
                Vector2 old = it->position;
                *it = e.touch;
                it->deltaPosition = e.touch.position - old;
            }
            break;
        }
        // Goes through the public setter, so the safe area is reset too; within a frame, a
        // script's safearea line must follow its screen line to last.
        case Event::Screen: SetScreen(static_cast<int>(e.a), static_cast<int>(e.b), e.c); break;
        case Event::Dpi: SetDpi(e.a); break;
        case Event::Safe: s_.safeArea = Rect(e.a, e.b, e.c, e.d); break;
        case Event::Mobile: s_.mobile = e.i != 0; break;
        case Event::Quit: break;
    }
}

// Held buttons, held keys and the pointer position carry over from the previous frame. Queued
// events are applied after scripted ones, so a queued pointer position replaces a scripted one.
void Input::BeginFrame() {
    // Per-frame flags of the previous frame end here.
    for (int b = 0; b < 3; ++b) s_.buttonDown[b] = s_.buttonUp[b] = false;
    s_.keysDown.clear();
    s_.keysUp.clear();
    s_.wheel = 0;
    s_.inputString.clear();
    // An ended or canceled touch stays readable during the frame that reported it and is dropped
    // at the start of the next.
    std::erase_if(s_.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // Remaining fingers count as stationary until an event of this frame says otherwise; without
    // this, a Began phase would be seen again in the next frame.
    for (Touch& t : s_.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    int frame = Engine::get().clock.frameCount();
    // Matched by exact frame number and erased once applied, so a second call within the same
    // frame does not repeat the script's events.
    auto it = script_.find(frame);
    if (it != script_.end()) {
        for (const Event& e : it->second) apply(e);
        script_.erase(it);
    }
    std::vector<Event> q;
    // Emptying queue_ before the loop means that events added while these are applied wait for the
    // next call.
    q.swap(queue_);
    for (const Event& e : q) apply(e);
    // The frame's typed text goes to the input field that has the focus, as
    // the engine's interface does.
    if (!s_.inputString.empty())
        if (auto* field = dynamic_cast<InputField*>(Selectable::currentSelected()); field && field->isFocused())
            field->Type(s_.inputString);
}

bool Input::LoadScript(const std::string& path, std::string& error) {
    std::error_code ec;
    // On some platforms a folder can be opened as a stream, so it is refused first. With `ec` the
    // test does not throw; a missing path gives false and is reported by the open below.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not an input script";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot open the input script";
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    if (f.bad()) {
        error = path + ": cannot read the input script";
        return false;
    }
    // The path becomes the prefix of error messages. An empty file is accepted as a script without
    // events.
    return LoadScriptText(ss.str(), error, path);
}

// Collects events in `parsed` and returns at the first bad line, before script_, quitFrame_ or
// lastScriptFrame_ is touched. Events from earlier scripts stay, and come first within a shared
// frame.
bool Input::LoadScriptText(const std::string& text, std::string& error, const std::string& name) {
    std::map<int, std::vector<Event>> parsed;
    int quit = -1, last = -1, prevFrame = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // LoadScript opens files in binary mode, so Windows line ends leave a carriage return
        // here, which would otherwise become part of typed text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream ls(line);
        std::string frameText, kind;
        ls >> frameText >> kind;
        int frame;
        if (!parseInt(frameText, frame) || frame < 0) return fail("bad frame number '" + frameText + "'");
        if (frame < prevFrame) return fail("frame " + frameText + " comes after frame " + std::to_string(prevFrame));
        prevFrame = frame;
        if (kind.empty()) return fail("missing event after the frame number");
        std::vector<std::string> args;
        // `rest` keeps the raw characters for text events, while `args` holds them split at
        // whitespace for the other kinds.
        std::string rest;
        std::getline(ls, rest);
        {
            std::istringstream as(rest);
            std::string a;
            while (as >> a) args.push_back(a);
        }
        // Must be tested before arguments are read: the || chains stop at a wrong count, so nums
        // and args[0] stay within `args`.
        auto need = [&](size_t n) { return args.size() == n; };
        // Every number is checked before it is used: one a float cannot hold
        // refuses the line with its own error (`outOfRange` names it).
        std::string outOfRange;
        auto nums = [&](size_t from, size_t count, float* out) {
            for (size_t k = 0; k < count; ++k) {
                Number n = parseFloat(args[from + k], out[k]);
                if (n == Number::OutOfRange && outOfRange.empty()) outOfRange = args[from + k];
                if (n != Number::Ok) return false;
            }
            return true;
        };
        // "wheel 1e39" reports 1e39 as out of range, while "wheel abc" gets the usage message.
        auto bad = [&](const std::string& usage) {
            if (!outOfRange.empty()) return fail(kind + ": " + outOfRange + " is out of range for a number");
            return fail(usage);
        };
        Event e{Event::Pointer};
        float v[4] = {0, 0, 0, 0};
        std::string k = lower(kind);
        if (k == "pointer") {
            if (!need(2) || !nums(0, 2, v)) return bad("pointer needs <x> <y>");
            e.kind = Event::Pointer;
            e.a = v[0];
            e.b = v[1];
        } else if (k == "move") {
            if (!need(2) || !nums(0, 2, v)) return fail("move needs <dx> <dy>");
            e.kind = Event::MovePointer;
            e.a = v[0];
            e.b = v[1];
        } else if (k == "timestep") {
            if (!need(1) || !nums(0, 1, v) || !(v[0] > 0) || v[0] > kMaxFrameStep)
                return fail("timestep needs a number of seconds above 0 and at most " +
                            std::to_string(static_cast<int>(kMaxFrameStep)));
            e.kind = Event::FrameStep;
            e.a = v[0];
        } else if (k == "down" || k == "up") {
            int b;
            if (!need(1) || !parseInt(args[0], b) || b < 0 || b > 2) return fail(k + " needs a button 0, 1 or 2");
            e.kind = k == "down" ? Event::Down : Event::Up;
            e.i = b;
        } else if (k == "wheel") {
            if (!need(1) || !nums(0, 1, v)) return bad("wheel needs <delta>");
            e.kind = Event::Wheel;
            e.a = v[0];
        } else if (k == "keydown" || k == "keyup") {
            KeyCode code;
            if (!need(1)) return fail(k + " needs one key");
            if (!ParseKey(args[0], code)) return fail("unknown key '" + args[0] + "'");
            e.kind = k == "keydown" ? Event::KeyDown : Event::KeyUp;
            e.i = static_cast<int>(code);
        } else if (k == "text") {
            e.kind = Event::Text;
            // Drops only the one separator after the word, so two blanks before "hi" type " hi".
            // On an empty rest, substr(1) would throw.
            e.text = rest.empty() ? std::string() : rest.substr(1);
        } else if (k == "touch") {
            int id;
            if (!need(4) || !parseInt(args[0], id) || !nums(2, 2, v))
                return bad("touch needs <id> <phase> <x> <y>");
            static const std::map<std::string, TouchPhase> phases = {
                {"began", TouchPhase::Began}, {"moved", TouchPhase::Moved},
                {"stationary", TouchPhase::Stationary}, {"ended", TouchPhase::Ended},
                {"canceled", TouchPhase::Canceled}};
            auto p = phases.find(lower(args[1]));
            if (p == phases.end()) return fail("unknown touch phase '" + args[1] + "'");
            e.kind = Event::TouchEv;
            e.touch.fingerId = id;
            e.touch.phase = p->second;
            e.touch.position = {v[0], v[1]};
        } else if (k == "screen") {
            if ((!need(2) && !need(3)) || !nums(0, args.size(), v) || v[0] < 1 || v[1] < 1 ||
                (args.size() == 3 && v[2] < 0))
                return bad("screen needs <width> <height> [dpi]");
            // Sizes become whole pixels: only sizes an int holds, and no more than a screen has.
            for (int k = 0; k < 2; ++k)
                if (v[k] >= kMaxScreenSize + 1.0f)
                    return fail("screen: " + args[static_cast<size_t>(k)] + " is out of range (width and height are from 1 to " +
                                std::to_string(kMaxScreenSize) + " pixels)");
            // Fractions are cut off in apply: 1280.7 becomes 1280, and 100000.5 passes the check
            // above and becomes 100000.
            e.kind = Event::Screen;
            e.a = v[0];
            e.b = v[1];
            e.c = args.size() == 3 ? v[2] : -1;
        } else if (k == "dpi") {
            if (!need(1) || !nums(0, 1, v) || v[0] < 0) return bad("dpi needs a number of 0 or more");
            e.kind = Event::Dpi;
            e.a = v[0];
        } else if (k == "safearea") {
            if (!need(4) || !nums(0, 4, v)) return bad("safearea needs <x> <y> <width> <height>");
            e.kind = Event::Safe;
            e.a = v[0];
            e.b = v[1];
            e.c = v[2];
            e.d = v[3];
        } else if (k == "mobile") {
            if (!need(1) || (lower(args[0]) != "true" && lower(args[0]) != "false"))
                return fail("mobile needs true or false");
            e.kind = Event::Mobile;
            e.i = lower(args[0]) == "true";
        } else if (k == "quit") {
            if (!need(0)) return fail("quit takes nothing");
            e.kind = Event::Quit;
            // The first quit line is also the earliest, since frames cannot decrease.
            if (quit < 0) quit = frame;
        } else {
            return fail("unknown event '" + kind + "'");
        }
        parsed[frame].push_back(e);
        last = std::max(last, frame);
    }
    for (auto& [f, evs] : parsed) {
        auto& dst = script_[f];
        dst.insert(dst.end(), evs.begin(), evs.end());
    }
    // Across several scripts the earliest quit wins: 50, then 30, gives 30. A script without a
    // quit line changes nothing here.
    if (quit >= 0 && (quitFrame_ < 0 || quit < quitFrame_)) quitFrame_ = quit;
    lastScriptFrame_ = std::max(lastScriptFrame_, last);
    return true;
}

// Looks up the Input service on each call and reads its current values, so a SetScreen call shows
// here immediately.
int Screen::width() { return Engine::get().service<Input>().screenWidth(); }
int Screen::height() { return Engine::get().service<Input>().screenHeight(); }
float Screen::dpi() { return Engine::get().service<Input>().dpi(); }
Rect Screen::safeArea() { return Engine::get().service<Input>().safeArea(); }

}  // namespace engine
