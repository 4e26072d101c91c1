// Keyboard: a held key as a button, a shared one-line text editor, and the
// text typed during the frame.
//
// Key is a button (blocks/controls.hpp) bound to one key of the platform's
// key-code list: a condition that is on while the key is held, and a
// pressable child of a grouping control. Its isPressed() answers its own
// last evaluation, so a grouping control sees a Key as the Key's own cell
// last evaluated it (a Key needs a heartbeat of its own).
//
// Every Key shares one text buffer `_text` with one cursor `_index`. The
// cursor counts the text's 16-bit units (a character beyond the Basic
// Multilingual Plane is two), from 0 to the buffer's length. Write() edits
// the buffer by the Key's `key`: a printable key inserts its character at the
// cursor, Backspace and Delete remove one, the arrows, Home and End move the
// cursor, keys without their own rule insert their name. Nothing in the
// system calls Write(): a scene binds it to an event or a block invokes it by
// name, one edit per call. The buffer lives for the whole process, across
// every Key, and the copies `text` and `index` of each Key are refreshed at
// its evaluation.
//
// The buffer is kept as UTF-8. A character of two 16-bit units is edited as a
// whole: deleting either half removes both and leaves the cursor at the
// character's start, and an insert at a cursor between its halves goes in
// front of it, so the buffer never holds half a character.
//
// GetKey reads the characters typed during the frame. While a password input
// field has the focus nothing typed reaches the log: GetKey writes the
// length of the text, Key its state without the key's name, and Write does
// not announce the at sign.
#pragma once

#include <string>

#include "blocks/controls.hpp"
#include "platform/input.hpp"

namespace Brelum {

class Key : public Pressable {
public:
    engine::KeyCode key = engine::KeyCode::None;
    static std::string _text;  // the shared buffer (UTF-8)
    static int _index;         // the shared cursor, in 16-bit units
    std::string text;          // copy of _text at this Key's last evaluation
    int index = 0;             // copy of _index at this Key's last evaluation

    bool isOn() override;
    bool isPressed() override { return on; }
    void UpdateStatic();

    // Cursor operations.
    static void AtRight();
    static void AtLeft();
    static void At(int n);
    static void AtEnd();
    // Buffer operations.
    static void Delete();                    // the character before the cursor (backspace)
    static void Suppr();                     // the character at the cursor (delete forward)
    static void Insert(const std::string& c);  // at the cursor; the cursor advances by one
    // One edit of the buffer by `key`.
    void Write();

    // The buffer's length in 16-bit units.
    static int Length();
    // The buffer and cursor as a fresh process has them (between runs and tests).
    static void ResetStatics();
    // A password input field has the focus: what is typed is a secret.
    static bool IsTypingSecret();
};

class GetKey : public Function {
public:
    std::string inputString;   // the text typed during this frame
    bool isNullString = true;  // that text is empty
    void Trig() override;
};

}  // namespace Brelum
