#include "blocks/keyboard.hpp"

#include <algorithm>
#include <cctype>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/utf8.hpp"

namespace Brelum {

std::string Key::_text;
int Key::_index = 0;

namespace {

using Pointer::CurrentInput;

bool Held(engine::KeyCode k) {
    const engine::Input* in = CurrentInput();
    return in && in->GetKey(k);
}

// Bytes of the UTF-8 sequence that begins with `lead`, and the 16-bit units
// of its character (a stray byte counts as one of each).
int SequenceBytes(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// One character of the buffer: where it starts in bytes and in units, its
// length in bytes and in units.
struct Character {
    size_t byte = 0, bytes = 0;
    int unit = 0, units = 0;
};

// The character that holds unit position `pos`; at or past the end, an empty
// character at the end.
Character CharacterAt(const std::string& s, int pos) {
    Character c;
    while (c.byte < s.size()) {
        size_t n = std::min<size_t>(static_cast<size_t>(SequenceBytes(static_cast<unsigned char>(s[c.byte]))),
                                    s.size() - c.byte);
        int u = n == 4 ? 2 : 1;
        if (pos < c.unit + u) {
            c.bytes = n;
            c.units = u;
            return c;
        }
        c.byte += n;
        c.unit += u;
    }
    return c;
}

std::string Upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

bool Key::IsTypingSecret() {
    auto* field = dynamic_cast<engine::InputField*>(engine::Selectable::currentSelected());
    return field && field->isFocused() && field->contentType == engine::InputField::ContentType::Password;
}

void Key::ResetStatics() {
    _text.clear();
    _index = 0;
}

int Key::Length() {
    Character end = CharacterAt(_text, 1 << 30);
    return end.unit;
}

void Key::UpdateStatic() {
    text = _text;
    index = _index;
}

bool Key::isOn() {
    UpdateStatic();
    const bool held = Held(key);
    if (debug) {
        // While a password field has the focus, which key is held is the secret.
        const std::string name = IsTypingSecret() ? std::string("*") : engine::KeyName(key);
        engine::Log::Info(Cat(Debugger::FrameNumber(), " | ", name, " = ", held));
    }
    return held;
}

// ---------------- cursor ----------------

void Key::AtRight() {
    if (_index < Length()) _index += 1;
}

void Key::AtLeft() {
    if (_index > 0) _index -= 1;
}

void Key::At(int n) { _index = std::clamp(n, 0, Length()); }

void Key::AtEnd() { _index = Length(); }

// ---------------- buffer ----------------

void Key::Delete() {
    if (_index <= 0) return;
    // The cursor may stand past the end when the buffer was written from outside.
    _index = std::min(_index, Length());
    if (_index <= 0) return;
    Character c = CharacterAt(_text, _index - 1);
    _text.erase(c.byte, c.bytes);
    // One unit back, or to the start of a two-unit character removed whole.
    _index = c.unit;
}

void Key::Suppr() {
    if (_index >= Length()) return;
    Character c = CharacterAt(_text, _index);
    _text.erase(c.byte, c.bytes);
    _index = c.unit;
}

void Key::Insert(const std::string& s) {
    _index = std::clamp(_index, 0, Length());
    Character c = CharacterAt(_text, _index);
    _text.insert(c.byte, s);
    _index = c.unit;
    AtRight();
}

void Key::Write() {
    const int code = static_cast<int>(key);
    switch (code) {
        case 0:
        case 13:
        case 27: return;
        case 8: Delete(); return;
        case 127: Suppr(); return;
        case 64:
            Insert("@");
            if (!IsTypingSecret()) engine::Log::Info("@ is entered");
            return;
        case 256: Insert("@"); return;
        case 257: Insert(":"); return;
        case 258: Insert("\\"); return;
        case 273:
        case 274: return;
        case 275: AtRight(); return;
        case 276: AtLeft(); return;
        case 278: At(0); return;
        case 279: AtEnd(); return;
        case 304:
        case 306:
        case 308:
        case 313: return;
        default: break;
    }
    if ((code >= 32 && code <= 36) || (code >= 38 && code <= 63) || (code >= 91 && code <= 96)) {
        Insert(std::string(1, static_cast<char>(code)));
        return;
    }
    if (code >= 259 && code <= 265) {
        Insert(std::string(1, static_cast<char>('3' + (code - 259))));
        return;
    }
    // Every other key writes its name: small, or capital with a shift or caps lock.
    const bool upper = Held(engine::KeyCode::LeftShift) || Held(engine::KeyCode::RightShift) ||
                       Held(engine::KeyCode::CapsLock);
    const std::string name = engine::KeyName(key);
    Insert(upper ? Upper(name) : Lower(name));
}

// ---------------- GetKey ----------------

void GetKey::Trig() {
    const engine::Input* in = CurrentInput();
    inputString = in ? in->inputString() : std::string();
    isNullString = inputString.empty();
    if (debug && !isNullString) {
        if (Key::IsTypingSecret())
            Debugger::Log(Cat(Utf8::Count(inputString), " characters typed in a password field"), this);
        else
            Debugger::Log(inputString, this);
    }
}

// ---------------- registration ----------------

ENGINE_TYPE(Key, Pressable) {
    r.field("key", &Key::key)
        .staticField("_text", &Key::_text)
        .staticField("_index", &Key::_index)
        .field("text", &Key::text)
        .field("index", &Key::index)
        .method("UpdateStatic", &Key::UpdateStatic)
        .method("AtRight", &Key::AtRight)
        .method("AtLeft", &Key::AtLeft)
        .method("At", &Key::At)
        .method("AtEnd", &Key::AtEnd)
        .method("Delete", &Key::Delete)
        .method("Suppr", &Key::Suppr)
        .method("Insert", &Key::Insert)
        .method("Write", &Key::Write);
}
ENGINE_TYPE(GetKey, Function) {
    r.field("inputString", &GetKey::inputString)
        .field("isNullString", &GetKey::isNullString)
        .method("Trig", &GetKey::Trig);
}

}  // namespace Brelum
