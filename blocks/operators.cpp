// Operator blocks.
#include "blocks/operators.hpp"


#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "blocks/pattern.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/short_text.hpp"
#include "runtime/check.hpp"
#include "runtime/converter.hpp"
#include "runtime/culture_text.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "presentation/concatenate_text.hpp"

namespace Brelum {

namespace {

// A text read as a number the loose way: empty counts as 0, "true"/"false" as 1/0.
template <class T>
std::optional<T> TextToNumber(const std::string& s) {
    // A null result and a value that does not unbox as T both end as nullopt, so callers have a
    // single test to make. out is read only after unbox has succeeded.
    engine::Value v = Converter::ToNumeric(engine::Value(s), engine::TypeOf<T>());
    T out{};
    if (v.kind() == engine::Value::Kind::Null || !engine::ValueTraits<T>::unbox(v, out)) return std::nullopt;
    return out;
}

// A plain decimal text is read straight; every other text takes the converter's
// full way (loose forms, diagnostics).
std::optional<double> TextToDouble(const std::string& s) {
    if (std::optional<double> plain = Converter::ParsePlainDecimal(s)) return plain;
    return TextToNumber<double>(s);
}
std::optional<float> TextToFloat(const std::string& s) { return TextToNumber<float>(s); }

// The platform's shared random generator.
std::mt19937& Random() {
    // Seeded once, on the first call, and then shared by RAND and Temperature: a draw by one block
    // advances the sequence the other one sees.
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

}  // namespace

// ---------------- PLUS ----------------

char* PLUS::FormatGeneral15To(char* out, double v) {
    // Writes no terminating zero and returns the position after the last character, so callers get
    // the length by subtracting the start of the buffer.
    auto put = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    };
    // NaN and the infinities must leave before the cast to int64 below, which is undefined for
    // values the integer cannot hold.
    if (std::isnan(v)) return put("NaN");
    if (std::isinf(v)) return put(v > 0 ? "Infinity" : "-Infinity");
    // Negative zero compares equal to 0, so it is written without a sign too.
    if (v == 0) return put("0");
    // A whole number of at most 15 digits is its own 15-digit text.
    if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<std::int64_t>(v)))
        return std::to_chars(out, out + engine::kNumberTextMax, static_cast<std::int64_t>(v)).ptr;
    // 15 significant digits, correctly rounded, then laid out without the trailing zeros.
    char sci[engine::kNumberTextMax];
    // A precision of 14 counts the digits after the point, which makes 15 with the one before it.
    // 0.1 + 0.2, held as 0.30000000000000004, becomes 3.00000000000000e-01 here and ends as 0.3.
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14);
    return engine::WriteGeneral(out, engine::SplitScientific(sci, r.ptr), 15);
}

std::string PLUS::FormatGeneral15(double v) {
    char out[engine::kNumberTextMax];
    return std::string(out, FormatGeneral15To(out, v));
}

std::string PLUS::Plus(double x, double y) { return FormatGeneral15(x + y); }

std::string PLUS::Plus(const std::string& x, const std::string& sep, const std::string& y) {
    // The literal is two characters, a backslash and the letter n. Only a sep equal to them is
    // replaced; a longer sep that merely contains them is joined unchanged.
    if (sep == "\\n") return x + "\n" + y;
    return x + sep + y;
}

// In numeric mode lastX_ pairs with lastA_ and lastY_ with lastB_, and lastSum_ is the text of
// their sum. These fields mean something only while haveLast_ is set, so each path that does not
// finish a sum clears it.
void PLUS::Trig() {
    if (numeric) {
        // Each input is compared once with its last text; one that kept its text keeps its number.
        const bool sameX = haveLast_ && engine::SameText(x, lastX_);
        const bool sameY = haveLast_ && engine::SameText(y, lastY_);
        // Unchanged inputs are not enough to skip the work: output is a public field, and one
        // overwritten since the last run must be written again. In that case both numbers still
        // come from the cache and only the sum is redone.
        if (sameX && sameY && engine::SameText(output, std::string_view(lastSum_, lastSumSize_))) {
            if (debug) Debugger::Log(Cat(x, " + ", y, " = ", output), node());
            return;
        }
        // If x stays "2" while y goes from "3" to "4", only "4" is parsed and the 2 comes from
        // lastA_.
        std::optional<double> a = sameX ? std::optional<double>(lastA_) : TextToDouble(x);
        std::optional<double> b = sameY ? std::optional<double>(lastB_) : TextToDouble(y);
        // One unreadable text stops the run even when the other is a number. With haveLast_
        // cleared, the next run parses both texts again.
        if (!a || !b) {
            // Not a number: nothing to add; the last output stays.
            haveLast_ = false;
            if (debug) Debugger::LogWarning(Cat("PLUS: not numeric: ", x, " + ", y), node());
            return;
        }
        // Filled with zeros because the copy into lastSum_ below takes that array's full size, not
        // just the characters of the sum.
        char text[engine::kNumberTextMax] = {};
        const std::string_view sum(text, static_cast<size_t>(FormatGeneral15To(text, *a + *b) - text));
        engine::AssignText(output, sum);
        // A text that did not change is already stored. When haveLast_ was false both flags are
        // false, so both texts are stored and the pairs are complete again.
        if (!sameX) engine::AssignText(lastX_, x);
        if (!sameY) engine::AssignText(lastY_, y);
        lastA_ = *a;
        lastB_ = *b;
        // A text longer than the room kept (none is) would only be summed again.
        haveLast_ = sum.size() <= sizeof lastSum_;
        if (haveLast_) {
            std::memcpy(lastSum_, text, sizeof lastSum_);
            lastSumSize_ = static_cast<unsigned char>(sum.size());
        }
    } else {
        // The join does not touch the cached inputs, so the flag is dropped; a block switched back
        // to numeric starts by parsing both texts.
        haveLast_ = false;
        output = Plus(x, sep, y);
    }
    if (debug) Debugger::Log(Cat(x, " + ", y, " = ", output), node());
}

bool PLUS::isPattern(const std::string& x, const std::string& pattern) {
    std::string error;
    std::optional<bool> found = Pattern::Find(x, pattern, &error);
    // A static method has no debug flag to consult, so a failed search is logged each time it
    // happens.
    if (!found) Debugger::LogError(error);
    return found.value_or(false);
}

bool PLUS::isMailAddress(const std::string& x) { return isPattern(x, ".*[A-Z0-9._%+-]+@[A-Z0-9.-]+.*"); }

// ---------------- SUBS ----------------

double SUBS::Subtract(double x, double y) {
    // In binary, 0.3 - 0.1 gives 0.19999999999999998; as decimals the operands are 0.3 and 0.1 and
    // the result is 0.2. Either conversion or the subtraction itself can yield nothing, and each
    // of these cases drops through to the last line.
    std::optional<engine::Decimal> a = engine::Decimal::FromDouble(x);
    std::optional<engine::Decimal> b = engine::Decimal::FromDouble(y);
    if (a && b)
        if (std::optional<engine::Decimal> d = engine::Decimal::Subtract(*a, *b)) return d->ToDouble();
    // Beyond the decimal range or not finite: plain floating-point subtraction.
    return x - y;
}

void SUBS::Trig() { output = Subtract(x, y); }

// ---------------- MULT, DIV ----------------

int MULT::GetNbDecimalDigit(float f) {
    // An infinity or NaN never becomes whole: it has no decimals to count.
    if (!std::isfinite(f)) return 0;
    // Multiplies by ten until no fraction is left: 1.25 becomes 12.5, then 125, which counts 2.
    // The loop ends for every finite value, because a float of 2^23 or more in size has no
    // fraction bits.
    int count = 0;
    while (f - std::floor(f) != 0) {
        ++count;
        f *= 10.0f;
    }
    return count;
}

float MULT::SetNbDecimalDigit(float f, int precision, bool ceil) {
    // For precision 2 the factor is 100: 3.14159 is scaled to 314.159, floored to 314 and divided
    // back to 3.14. Floor and ceil work by direction, not toward zero, so -1.25 at precision 1
    // gives -1.3 when floored and -1.2 with ceil.
    float a = std::pow(10.0f, static_cast<float>(precision));
    // Beyond the float range of powers of ten the value has no digits left to cut;
    // likewise when the scaled value leaves the float range (1e-30 x 1e32 has 30
    // decimals, and 100 x 1e30 is no float): the value is returned unrounded.
    if (!std::isfinite(a)) return f;
    const float scaled = a * f;
    if (!std::isfinite(scaled)) return f;
    return (ceil ? std::ceil(scaled) : std::floor(scaled)) / a;
}

float MULT::SetPrecision(float member1, float member2, float result, bool precisionIsMaxOfMembers, bool ceil) {
    // With members 0.5 and 0.25 the counts are 1 and 2. Taking the maximum cuts a product of 0.125
    // to 0.12; taking the minimum cuts it to 0.1.
    int d1 = GetNbDecimalDigit(member1), d2 = GetNbDecimalDigit(member2);
    int precision = precisionIsMaxOfMembers ? std::max(d1, d2) : std::min(d1, d2);
    return SetNbDecimalDigit(result, precision, ceil);
}

void MULT::Trig() {
    float r = x * y;
    // The flags choose the larger decimal count of the two inputs and rounding down.
    output = isoPrecision ? SetPrecision(x, y, r, true, false) : r;
}

void DIV::Trig() {
    // A zero y gives an infinity or NaN, which SetNbDecimalDigit hands back unrounded. With
    // isoPrecision the quotient keeps only the decimals of its inputs: 1 / 4 has whole members, so
    // 0.25 becomes 0.
    float r = x / y;
    output = isoPrecision ? MULT::SetPrecision(x, y, r, true, false) : r;
}

// ---------------- the rest of the arithmetic ----------------

void Modulo::Trig() {
    // fmod takes the sign of x, and the correction moves the result to the sign of y: -7 modulo 3
    // gives -1, then 2, and 7 modulo -3 gives 1, then -2. A zero y gives NaN, which fails the test
    // and is output as it is.
    double r = std::fmod(x, y);
    if (r * y < 0) r += y;
    output = r;
}

void MAX::Trig() {
    // Comparisons with NaN are false, so without this test a NaN in x would be lost and y
    // returned. Here NaN on either side gives NaN.
    if (std::isnan(x) || std::isnan(y))
        output = std::numeric_limits<float>::quiet_NaN();
    else
        output = x > y ? x : y;
}

float ROUND::Round(float value) {
    // Widened to double so that adding 0.5 does not round up by itself: the largest float below
    // 0.5, plus 0.5 in single precision, would already be 1.
    double v = value;
    double i = std::trunc(v);
    double f = v - i;
    if (v >= 0) {
        // Only an exact half needs the parity test: 2.4 goes through floor(2.9) to 2, while 2.5
        // stays at the even 2 and 3.5 moves to 4. An infinity has a NaN fraction, takes this
        // return and stays infinite.
        if (f != 0.5) return static_cast<float>(std::floor(v + 0.5));
        return static_cast<float>(std::fmod(i, 2.0) != 0 ? i + 1 : i);
    }
    // The mirror image for negative values: -2.5 stays at -2 and -3.5 goes to -4. NaN also arrives
    // here, since it fails v >= 0, and comes out as NaN.
    if (f != -0.5) return static_cast<float>(std::ceil(v - 0.5));
    return static_cast<float>(std::fmod(i, 2.0) != 0 ? i - 1 : i);
}

// The input is in degrees: 90 becomes about 1.5708 radians and gives 1.
void SIN::Trig() { output = std::sin(input / 180.0f * 3.1415927f); }

// Degrees here as well. At 90 the result is a tiny value near zero rather than exactly 0, because
// the float pi is rounded.
void COS::Trig() { output = std::cos(input / 180.0f * 3.1415927f); }

// Gives the upper half of the circle centred on (a, b): with a = b = 0, r = 5 and x = 3, y is 4.
// An x further from a than the radius makes the root's argument negative, and y becomes NaN.
void CircularEquation::Trig() { y = b + std::sqrt(r * r - (x - a) * (x - a)); }

// ---------------- comparison ----------------

void SUP::Trig() {
    // The numeric comparison needs both texts to be numbers; a single failure sends the pair to
    // the text comparison. "10" against "9" is therefore greater as a number, whereas "10" against
    // "abc" is ordered as text.
    std::optional<float> a = TextToFloat(x), b = TextToFloat(y);
    if (a && b) {
        output = *a > *b || (orEqual && *a == *b);
    } else {
        int c = CultureText::Compare(x, y);
        output = c > 0 || (orEqual && c == 0);
    }
    if (debug) Debugger::Log(Cat(x, orEqual ? " >= " : " > ", y, " = ", output), node());
}

void SUPOREQ::Trig() {
    // NaN on either side makes the answer false.
    output = x >= y;
    if (debug) engine::Log::Info(Cat(x, " >= ", y, " = ", output));
}

// An input that is null on enabling is refilled from the text kept in _x or _y; one with a value
// refreshes that text instead. A refilled input holds a text, even if the value it stands for had
// another kind. With nothing kept, it stays null.
void EQUAL::OnEnable() {
    auto restore = [this](engine::Value& v, std::string& saved, const char* name) {
        if (Check::isNull(v)) {
            if (!saved.empty()) v = engine::Value(saved);
            if (debug) Debugger::Log(Cat(name, " is null"), node());
        } else {
            saved = v.ToString();
        }
    };
    restore(x, _x, "x");
    restore(y, _y, "y");
    // Compared only after both inputs have been refilled, so output is up to date before the first
    // Trig().
    output = Check::isSameAs(x, y);
}

void EQUAL::Trig() {
    // A null input clears its kept text here, unlike in OnEnable(). A null seen by a run is
    // therefore not replaced by an older value at the next enabling.
    _x = Check::isNull(x) ? std::string() : x.ToString();
    _y = Check::isNull(y) ? std::string() : y.ToString();
    output = Check::isSameAs(x, y);
    if (debug) Debugger::Log(Cat("x ", x.ToString(), " = y ", y.ToString(), " -> ", output), node());
}

// The null test comes first, so a null x answers false whatever y holds.
void DIFF::Trig() { output = !Check::isNull(x) && !(x == y); }

// ---------------- logic ----------------

void AND::Trig() {
    output = x && y;
    if (debug) Debugger::Log(Cat("x ", x, " & y ", y, " -> ", output), node());
}

void NOT::Trig() {
    output = !input;
    if (debug) engine::Log::Info(Cat("Inverter ", output));
}

std::vector<bool> AndOperator::GetBoolList(
    const std::vector<std::pair<engine::BoxCollider*, engine::InputField*>>& pairs) {
    std::vector<bool> out;
    for (const auto& [box, field] : pairs) {
        // A pair without a field is left out, not counted as false, so the list can be shorter
        // than pairs and its positions need not match them.
        if (!field) continue;
        engine::Value v = Converter::ToNumeric(engine::Value(field->text()), engine::TypeOf<bool>());
        const bool* b = v.get<bool>();
        // Only the words true and false count; any other text is false.
        bool word = Converter::ParseBool(field->text()).has_value();
        // b is null when the conversion produced no bool, so it has to be tested before it is
        // read.
        out.push_back(word && b && *b);
    }
    return out;
}

std::vector<bool> AndOperator::GetBoolList(engine::Node* cell) {
    return GetBoolList(ConcatenateText::GetColInputs(cell));
}

bool AndOperator::_AndOperator(const std::vector<bool>& list) {
    // An empty list answers true, so a cell with no text inputs passes.
    for (bool b : list)
        if (!b) return false;
    return true;
}

bool AndOperator::_AndOperator(engine::Node* cell) { return _AndOperator(GetBoolList(cell)); }

void AndOperator::Trig() {
    engine::Node* c = cell.get() ? cell.get() : node();
    ans = _AndOperator(c);
}

bool OrOperator::_OrOperator(const std::vector<bool>& list) {
    // An empty list answers false here, the opposite of AndOperator for the same cell.
    for (bool b : list)
        if (b) return true;
    return false;
}

// The texts are read by AndOperator, which keeps both operators agreed on what counts as true.
bool OrOperator::_OrOperator(engine::Node* cell) { return _OrOperator(AndOperator::GetBoolList(cell)); }

void OrOperator::Trig() {
    engine::Node* c = cell.get() ? cell.get() : node();
    ans = _OrOperator(c);
}

void isNull::Trig() {
    // The test goes through IsAlive, not a bare comparison with a null pointer.
    ans = !engine::IsAlive(Subject.get());
    if (debug) Debugger::Log(Cat("isNull ", ans), node());
}

// ---------------- conditions ----------------

bool IF::isOn() {
    if (debug) Debugger::Log(Cat("IF = ", on), node());
    return on;
}

bool no::isOn() {
    State* s = state.get();
    if (!s) return true;
    // The answer is returned without being stored in on, so callers have to use isOn() and not the
    // field.
    return !s->isOn();
}

// ---------------- generators ----------------

namespace {
// A whole number of the device's culture; nothing when it is missing or not whole.
std::optional<int> WholeNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // The int limits are handed to the parser, which is what makes the narrowing cast below
    // lossless.
    std::optional<std::int64_t> v =
        Converter::ParseInteger(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}
}  // namespace

void RAND::draw() {
    // The upper bound is excluded: 1 and 7 give 1 to 6. The test also protects the distribution,
    // which requires its low end not to exceed its high end, and keeps _y - 1 from overflowing.
    // Equal or reversed bounds give 0.
    if (_x < _y) {
        std::uniform_int_distribution<int> d(_x, _y - 1);
        output = d(Random());
    } else {
        output = 0;
    }
}

// An empty text leaves the bound in _x or _y as it stands, whereas an unreadable one sets it to 0.
// Trig() differs: there an empty text counts as 0 too.
void RAND::OnEnable() {
    if (x.empty()) {
        if (debug) Debugger::Log("x is null", node());
    } else {
        _x = WholeNumber(x).value_or(0);
    }
    if (y.empty()) {
        if (debug) Debugger::Log("y is null", node());
    } else {
        _y = WholeNumber(y).value_or(0);
    }
    draw();
}

void RAND::Trig() {
    // Both bounds are replaced on every run, so an empty x with "5" in y draws from 0 to 4.
    _x = WholeNumber(x).value_or(0);
    _y = WholeNumber(y).value_or(0);
    draw();
    if (debug) Debugger::Log(Cat("Random from x ", x, " to y ", y, " : ", output), node());
}

void Temperature::Trig() {
    engine::Engine* eng = engine::Engine::current();
    float now = eng ? static_cast<float>(eng->clock.time()) : 0.0f;
    // T keeps its value until more than refreshrate has passed since the last draw. Without an
    // engine the time counts as 0.
    if (now - lastrefresh > refreshrate) {
        lastrefresh = now;
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // The draw from 0 to 1 is stretched to -1 to 1 and scaled by noise, then the sum is
        // rounded to a whole number. With T0 = 20, a noise of 3 gives 17 to 23, while 0.2 stays
        // within 19.8 to 20.2 and gives 20.
        T = ROUND::Round(T0 + noise * (2.0f * u(Random()) - 1.0f));
    }
}

// ---------------- registration ----------------

ENGINE_TYPE(PLUS, Function) {
    // The cached inputs and sum are left out: they are private working state and valid only as a
    // set.
    r.field("x", &PLUS::x)
        .field("y", &PLUS::y)
        .field("output", &PLUS::output)
        .field("sep", &PLUS::sep)
        .field("numeric", &PLUS::numeric)
        .method("Trig", &PLUS::Trig)
        .method("isMailAddress", &PLUS::isMailAddress);
}
ENGINE_TYPE(SUBS, Function) {
    r.field("x", &SUBS::x).field("y", &SUBS::y).field("output", &SUBS::output).method("Trig", &SUBS::Trig);
}
ENGINE_TYPE(MULT, Function) {
    r.field("x", &MULT::x)
        .field("y", &MULT::y)
        .field("output", &MULT::output)
        .field("isoPrecision", &MULT::isoPrecision)
        .method("Trig", &MULT::Trig)
        .method("GetNbDecimalDigit", &MULT::GetNbDecimalDigit);
}
ENGINE_TYPE(DIV, Function) {
    r.field("x", &DIV::x)
        .field("y", &DIV::y)
        .field("output", &DIV::output)
        .field("isoPrecision", &DIV::isoPrecision)
        .method("Trig", &DIV::Trig);
}
ENGINE_TYPE(Modulo, Function) {
    r.field("x", &Modulo::x).field("y", &Modulo::y).field("output", &Modulo::output).method("Trig", &Modulo::Trig);
}
ENGINE_TYPE(MIN, Function) {
    r.field("x", &MIN::x).field("y", &MIN::y).field("output", &MIN::output).method("Trig", &MIN::Trig);
}
ENGINE_TYPE(MAX, Function) {
    r.field("x", &MAX::x).field("y", &MAX::y).field("output", &MAX::output).method("Trig", &MAX::Trig);
}
ENGINE_TYPE(ROUND, Function) {
    r.field("input", &ROUND::input).field("output", &ROUND::output).method("Trig", &ROUND::Trig);
}
ENGINE_TYPE(SIN, Function) { r.field("input", &SIN::input).field("output", &SIN::output).method("Trig", &SIN::Trig); }
ENGINE_TYPE(COS, Function) { r.field("input", &COS::input).field("output", &COS::output).method("Trig", &COS::Trig); }
ENGINE_TYPE(CircularEquation, Function) {
    r.field("x", &CircularEquation::x)
        .field("y", &CircularEquation::y)
        .field("a", &CircularEquation::a)
        .field("b", &CircularEquation::b)
        .field("r", &CircularEquation::r)
        .method("Trig", &CircularEquation::Trig);
}
ENGINE_TYPE(SUP, Function) {
    r.field("x", &SUP::x)
        .field("y", &SUP::y)
        .field("output", &SUP::output)
        .field("orEqual", &SUP::orEqual)
        .method("Trig", &SUP::Trig);
}
ENGINE_TYPE(SUPOREQ, Function) {
    r.field("x", &SUPOREQ::x).field("y", &SUPOREQ::y).field("output", &SUPOREQ::output).method("Trig", &SUPOREQ::Trig);
}
ENGINE_TYPE(BETWEEN, Function) {
    r.field("x", &BETWEEN::x)
        .field("y", &BETWEEN::y)
        .field("z", &BETWEEN::z)
        .field("output", &BETWEEN::output)
        .method("Trig", &BETWEEN::Trig);
}
ENGINE_TYPE(EQUAL, Function) {
    // _x and _y are registered beside the inputs they back up; a text placed in them is what
    // OnEnable() gives to a null input.
    r.field("x", &EQUAL::x)
        .field("y", &EQUAL::y)
        .field("output", &EQUAL::output)
        .field("_x", &EQUAL::_x)
        .field("_y", &EQUAL::_y)
        .method("Trig", &EQUAL::Trig);
}
ENGINE_TYPE(DIFF, Function) {
    r.field("x", &DIFF::x).field("y", &DIFF::y).field("output", &DIFF::output).method("Trig", &DIFF::Trig);
}
ENGINE_TYPE(AND, Function) {
    r.field("x", &AND::x).field("y", &AND::y).field("output", &AND::output).method("Trig", &AND::Trig);
}
ENGINE_TYPE(OR, Function) {
    r.field("x", &OR::x).field("y", &OR::y).field("output", &OR::output).method("Trig", &OR::Trig);
}
ENGINE_TYPE(NOT, Function) {
    r.field("input", &NOT::input).field("output", &NOT::output).method("Trig", &NOT::Trig);
}
ENGINE_TYPE(AndOperator, Function) {
    // The cast selects the overload that takes a node; the bare name fits two functions and would
    // not compile here.
    r.field("cell", &AndOperator::cell)
        .field("ans", &AndOperator::ans)
        .method("Trig", &AndOperator::Trig)
        .method("_AndOperator", static_cast<bool (*)(engine::Node*)>(&AndOperator::_AndOperator));
}
ENGINE_TYPE(OrOperator, Function) {
    // The same overload choice as for AndOperator: only the form that takes a cell is registered.
    r.field("cell", &OrOperator::cell)
        .field("ans", &OrOperator::ans)
        .method("Trig", &OrOperator::Trig)
        .method("_OrOperator", static_cast<bool (*)(engine::Node*)>(&OrOperator::_OrOperator));
}
ENGINE_TYPE(isNull, Function) {
    r.field("Subject", &isNull::Subject).field("ans", &isNull::ans).method("Trig", &isNull::Trig);
}
ENGINE_TYPE(IF, State) { r.field("condition", &IF::condition); }
ENGINE_TYPE(no, State) { r.field("state", &no::state); }
ENGINE_TYPE(RAND, Function) {
    // The parsed bounds are registered as well as the texts, and OnEnable() draws from them when
    // the texts are empty.
    r.field("x", &RAND::x)
        .field("y", &RAND::y)
        .field("output", &RAND::output)
        .field("_x", &RAND::_x)
        .field("_y", &RAND::_y)
        .method("Trig", &RAND::Trig);
}
ENGINE_TYPE(Temperature, Function) {
    r.field("T", &Temperature::T)
        .field("T0", &Temperature::T0)
        .field("noise", &Temperature::noise)
        .field("refreshrate", &Temperature::refreshrate)
        .field("lastrefresh", &Temperature::lastrefresh)
        .method("Trig", &Temperature::Trig);
}

}  // namespace Brelum
