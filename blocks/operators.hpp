// Operator blocks: arithmetic, comparison and logic over a few public fields,
// two conditions that invert or latch a truth value, and two generators.
//
// Conventions shared by the value blocks: a block reads its input fields in
// Trig() (a condition answers isOn()), computes, and writes its output field,
// where a binder or a transmitter picks it up. Outputs are never reset: a
// block keeps its last result until its next run. Text inputs become numbers
// through Converter with the invariant culture (a missing or empty text
// counts as 0, "true" and "false" as 1 and 0). Diagnostics only with `debug`.
#pragma once

#include <string>
#include <vector>

#include "platform/node.hpp"
#include "platform/value.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"

namespace engine {
class InputField;
class BoxCollider;
}

namespace Brelum {

// ---------------- arithmetic ----------------

class PLUS : public Function {
public:
    std::string x, y;
    std::string output;

private:
    // The inputs of the last sum and its text: the same inputs give the same
    // text. Kept beside the inputs, so a sum reads few cache lines.
    std::string lastX_, lastY_;
    double lastA_ = 0, lastB_ = 0;
    char lastSum_[24] = {};  // a 15-digit general text has at most 22 characters
    unsigned char lastSumSize_ = 0;
    bool haveLast_ = false;

public:
    bool numeric = true;
    std::string sep;

    void Trig() override;

    // The numeric sum as text (invariant general format, 15 significant digits).
    static std::string Plus(double x, double y);
    // x, sep and y joined; a sep of backslash-n puts a line feed in its place.
    static std::string Plus(const std::string& x, const std::string& sep, const std::string& y);
    static std::string Plus(const std::string& x, const std::string& y) { return x + y; }
    // Whether the regular expression finds a match in x (case-sensitive). A
    // pattern that does not compile, or a search that reaches the match limit
    // (blocks/pattern.hpp), answers false with an error in the log.
    static bool isPattern(const std::string& x, const std::string& pattern);
    static bool isMailAddress(const std::string& x);
    // The invariant general number format with 15 significant digits.
    static std::string FormatGeneral15(double v);
    // The same text written into a buffer of at least engine::kNumberTextMax bytes; returns its end.
    static char* FormatGeneral15To(char* out, double v);
};

class SUBS : public Function {
public:
    double x = 0, y = 0, output = 0;
    void Trig() override;
    // x - y in decimal arithmetic on the operands rounded to 15 significant digits.
    static double Subtract(double x, double y);
};

class MULT : public Function {
public:
    float x = 0, y = 0, output = 0;
    bool isoPrecision = false;
    void Trig() override;

    // Decimals the float shows once single-precision arithmetic has absorbed
    // its representation error (0.1 counts 1, 1.25 counts 2); 0 for infinities and NaN.
    static int GetNbDecimalDigit(float f);
    static float SetNbDecimalDigit(float f, int precision, bool ceil);
    static float SetPrecision(float member1, float member2, float result, bool precisionIsMaxOfMembers, bool ceil);
};

class DIV : public Function {
public:
    float x = 0, y = 0, output = 0;
    bool isoPrecision = false;
    void Trig() override;
};

class Modulo : public Function {
public:
    double x = 0, y = 0, output = 0;
    void Trig() override;
};

class MIN : public Function {
public:
    float x = 0, y = 0, output = 0;
    void Trig() override { output = x < y ? x : y; }
};

class MAX : public Function {
public:
    float x = 0, y = 0, output = 0;
    void Trig() override;
};

class ROUND : public Function {
public:
    float input = 0, output = 0;
    void Trig() override { output = Round(input); }
    // Nearest integer, a half going to the even neighbour.
    static float Round(float v);
};

class SIN : public Function {
public:
    float input = 0, output = 0;
    void Trig() override;
};

class COS : public Function {
public:
    float input = 0, output = 0;
    void Trig() override;
};

class CircularEquation : public Function {
public:
    float x = 0, y = 0, a = 0, b = 0, r = 0;
    void Trig() override;
};

// ---------------- comparison ----------------

class SUP : public Function {
public:
    std::string x, y;
    bool output = false;
    bool orEqual = false;
    void Trig() override;
};

class SUPOREQ : public Function {
public:
    float x = 0, y = 0;
    bool output = false;
    void Trig() override;
};

class BETWEEN : public Function {
public:
    float x = 0, y = 0, z = 0;
    bool output = false;
    void Trig() override { output = x <= z && z < y; }
};

class EQUAL : public Function {
public:
    engine::Value x, y;
    bool output = false;
    std::string _x, _y;
    void OnEnable() override;
    void Trig() override;
};

class DIFF : public Function {
public:
    engine::Value x, y;
    bool output = false;
    void Trig() override;
};

// ---------------- logic ----------------

class AND : public Function {
public:
    bool x = false, y = false, output = false;
    void Trig() override;
};

class OR : public Function {
public:
    bool x = false, y = false, output = false;
    void Trig() override { output = x || y; }
};

class NOT : public Function {
public:
    bool input = false, output = false;
    void Trig() override;
};

// AND / OR over the truth texts of a cell's text inputs.
class AndOperator : public Function {
public:
    engine::Ref<engine::Node> cell;  // none: the block's own cell
    bool ans = false;
    void Trig() override;
    static bool _AndOperator(engine::Node* cell);
    static bool _AndOperator(const std::vector<bool>& list);
    static std::vector<bool> GetBoolList(engine::Node* cell);
    static std::vector<bool> GetBoolList(const std::vector<std::pair<engine::BoxCollider*, engine::InputField*>>& pairs);
};

class OrOperator : public Function {
public:
    engine::Ref<engine::Node> cell;
    bool ans = false;
    void Trig() override;
    static bool _OrOperator(engine::Node* cell);
    static bool _OrOperator(const std::vector<bool>& list);
};

class isNull : public Function {
public:
    engine::Ref<engine::Node> Subject;
    bool ans = false;
    void Trig() override;
};

// ---------------- conditions ----------------

// Latches its `on` as last written from outside.
class IF : public State {
public:
    bool condition = false;  // carried, not read
    bool isOn() override;
};

// The negation of a wrapped condition, evaluated afresh; on without one.
class no : public State {
public:
    engine::Ref<State> state;
    bool isOn() override;
};

// ---------------- generators ----------------

class RAND : public Function {
public:
    std::string x, y;
    int output = 0;
    int _x = 0, _y = 0;
    void OnEnable() override;
    void Trig() override;

private:
    void draw();
};

class Temperature : public Function {
public:
    float T = 20, T0 = 20, noise = 0.2f, refreshrate = 1, lastrefresh = 0;
    void Trig() override;
};

}  // namespace Brelum
