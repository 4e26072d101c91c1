/*
 * Implements the engine's variant type Value, the Decimal and DateTime types it can hold, its
 * dictionary and struct boxes, and ChangeType, which turns a value into one of a wanted type.
 * Decimal arithmetic runs in big integers and comes back through Normalize, which fits the result
 * into 96 bits or gives none. Value's methods branch on kind(), and some compare kinds by their
 * order. Equality and hash() have to agree, since ValueDict finds its indexed keys through both.
 * Failures come back as empty optionals, as fallbacks or, from ChangeType, as false with an error
 * text.
 */
#include "platform/value.hpp"

#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/clock.hpp"
#include "platform/types.hpp"

namespace engine {

namespace mp = boost::multiprecision;
using BigInt = mp::cpp_int;

// ---------------- Decimal ----------------

namespace {

// The largest mantissa, 2^96 - 1: 64 bits in lo and 32 in hi. It is built once, on the first call.
const BigInt& Max96() {
    static const BigInt m = (BigInt(1) << 96) - 1;
    return m;
}

// n is a count of digits and must not be negative: the loop would not run and the result would be
// 1.
BigInt Pow10(int n) {
    BigInt r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// The signed integer hi * 2^64 + lo. The decimal's value is this divided by 10^scale, so 1.50 is
// mantissa 150 with scale 2.
BigInt MantissaOf(const Decimal& d) {
    BigInt m = d.hi();
    m <<= 64;
    m += d.lo();
    return d.negative() ? BigInt(-m) : m;
}

// q = round-half-even(n / d), d > 0.
BigInt DivRound(const BigInt& n, const BigInt& d) {
    BigInt q, r;
    // Dividing the magnitude makes rounding the same on both sides of zero; the sign is put back
    // at the end.
    mp::divide_qr(mp::abs(n), d, q, r);
    // Comparing twice the remainder with d finds the half without fractions. 25 / 10 gives q = 2
    // and r = 5, a tie with q even, so it stays 2; 35 / 10 gives q = 3, a tie with q odd, so it
    // becomes 4.
    BigInt twice = r * 2;
    if (twice > d || (twice == d && (q & 1) != 0)) q += 1;
    return n < 0 ? BigInt(-q) : q;
}

// Builds a decimal from a signed mantissa and scale, lowering the scale (with rounding) until it fits.
std::optional<Decimal> Normalize(BigInt m, int scale) {
    // Each pass takes one decimal digit off the mantissa and one off the scale. At scale 0 there
    // are no fraction digits left to give up, so a mantissa that is still too large ends as none.
    while (scale > Decimal::kMaxScale || (mp::abs(m) > Max96() && scale > 0)) {
        m = DivRound(m, 10);
        --scale;
    }
    if (mp::abs(m) > Max96() || scale < 0) return std::nullopt;
    bool neg = m < 0;
    BigInt a = mp::abs(m);
    // The mantissa is at most 96 bits here, so the low 64 go to lo and the rest fits the 32 bits
    // of hi.
    auto lo = static_cast<std::uint64_t>(a & BigInt(0xFFFFFFFFFFFFFFFFull));
    auto hi = static_cast<std::uint32_t>(a >> 64);
    return Decimal::FromParts(neg && a != 0, lo, hi, scale);
}

}  // namespace

Decimal::Decimal(std::int64_t v) {
    neg_ = v < 0;
    // Negating INT64_MIN directly would overflow. Adding 1 first keeps the negation in range, and
    // the 1 is given back in unsigned arithmetic: -5 becomes -(-4) + 1 = 5, and INT64_MIN becomes
    // 2^63.
    lo_ = neg_ ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}

Decimal Decimal::FromUInt64(std::uint64_t v) {
    Decimal d;
    d.lo_ = v;
    return d;
}

std::optional<Decimal> Decimal::FromParts(bool negative, std::uint64_t lo, std::uint32_t hi, int scale) {
    if (scale < 0 || scale > kMaxScale) return std::nullopt;
    Decimal d;
    d.lo_ = lo;
    d.hi_ = hi;
    d.scale_ = static_cast<std::uint8_t>(scale);
    // Zero has no sign, so a negative amount that was rounded away does not print as "-0".
    d.neg_ = negative && (lo != 0 || hi != 0);
    return d;
}

// Accepts an optional sign, digits with at most one dot and an optional exponent, with blanks or
// tabs around the whole. One digit on either side of the dot is enough, so "5." and ".5" both
// pass; anything left over gives none.
std::optional<Decimal> Decimal::Parse(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    BigInt m = 0;
    int digits = 0, scale = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            // Digits beyond what the type can hold only move the scale (they are rounded off below).
            m = m * 10 + (c - '0');
            ++digits;
            if (dot) ++scale;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    int exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            eneg = s[i] == '-';
            ++i;
        }
        int ed = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Holds exp to at most 99999, so a long exponent cannot overflow the int. The digits
            // after that are still consumed and counted.
            if (exp < 10000) exp = exp * 10 + (s[i] - '0');
            ++ed;
        }
        if (ed == 0) return std::nullopt;
        if (eneg) exp = -exp;
    }
    if (i != s.size()) return std::nullopt;
    // "1.5e3" has m = 15 and scale 1; the exponent makes the scale -2, so m becomes 15 * 100 =
    // 1500 at scale 0.
    scale -= exp;
    if (scale < 0) {
        // Bounds the power of ten computed below. Even a mantissa of 1 times 10^41 lies far above
        // the limit of about 7.9 * 10^28.
        if (scale < -40) return std::nullopt;
        m *= Pow10(-scale);
        scale = 0;
    }
    // The value is below 10^(digits - scale), hence below 10^-60 where zero is returned. The
    // shortcut also spares Normalize thousands of one-digit passes for an exponent such as
    // e-99999.
    if (scale > 200) {
        // Far below the smallest step: rounds to zero.
        if (m == 0 || scale - digits > 60) return Decimal();
    }
    return Normalize(neg ? BigInt(-m) : m, scale);
}

std::optional<Decimal> Decimal::FromDouble(double d) {
    // NaN and the infinities have no decimal form.
    if (!std::isfinite(d)) return std::nullopt;
    // The bound is 2^96, one more than the largest mantissa.
    if (std::fabs(d) >= 7.9228162514264338e28) return std::nullopt;
    // 15 significant digits, as the base library converts doubles.
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific, 14).ptr = '\0';
    auto r = Parse(buf);
    if (!r) return r;
    // Drop trailing zeros of the fraction.
    BigInt m = MantissaOf(*r);
    int scale = r->scale();
    // 0.1 is printed as 1.00000000000000e-01 and parsed as 10^14 at scale 15; taking off 14 zeros
    // leaves 1 at scale 1, which prints as "0.1".
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    return Normalize(m, scale);
}

std::string Decimal::ToString() const {
    BigInt a = mp::abs(MantissaOf(*this));
    std::string digits = a.str();
    // Pads so that at least one digit stands before the dot: mantissa 5 at scale 3 becomes "0005"
    // and then "0.005".
    if (static_cast<int>(digits.size()) <= scale_) digits.insert(0, scale_ + 1 - digits.size(), '0');
    std::string out;
    if (neg_) out += '-';
    if (scale_ == 0) return out + digits;
    out += digits.substr(0, digits.size() - scale_);
    out += '.';
    // Exactly scale_ digits follow the dot, trailing zeros included, so 1.50 prints as "1.50"
    // although it compares equal to 1.5.
    out += digits.substr(digits.size() - scale_);
    return out;
}

// Goes through the decimal text and leaves the rounding to the nearest double to strtod.
double Decimal::ToDouble() const {
    char* end = nullptr;
    std::string s = ToString();
    return std::strtod(s.c_str(), &end);
}

std::optional<std::int64_t> Decimal::ToInt64() const {
    // Integer division cuts toward zero: 2.7 gives 27 / 10 = 2 and -2.7 gives -2. Callers that
    // want rounding call Round() first, as ToIntegral does.
    BigInt m = MantissaOf(*this) / Pow10(scale_);
    if (m > BigInt(INT64_MAX) || m < BigInt(INT64_MIN)) return std::nullopt;
    return static_cast<std::int64_t>(m);
}

Decimal Decimal::Round() const {
    if (scale_ == 0) return *this;
    // The optional can be read unchecked: dividing by at least 10 makes the mantissa smaller, so
    // it fits at scale 0. 2.5 rounds to 2 and 3.5 to 4.
    return *Normalize(DivRound(MantissaOf(*this), Pow10(scale_)), 0);
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
    // Both mantissas are brought to the larger scale, so 1.5 and 1.50 become 150 and 150 and
    // compare equal. The big integers leave room for the extra digits.
    int s = std::max(a.scale_, b.scale_);
    BigInt x = MantissaOf(a) * Pow10(s - a.scale_);
    BigInt y = MantissaOf(b) * Pow10(s - b.scale_);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::optional<Decimal> Decimal::Add(const Decimal& a, const Decimal& b) {
    // 1.5 + 2.25 is worked out at scale 2 as 150 + 225 = 375, which is 3.75. Normalize gives up
    // fraction digits if the sum outgrows 96 bits, and gives none if that is not enough.
    int s = std::max(a.scale_, b.scale_);
    BigInt x = MantissaOf(a) * Pow10(s - a.scale_);
    BigInt y = MantissaOf(b) * Pow10(s - b.scale_);
    return Normalize(x + y, s);
}

// Negating b lets the scaling and the range check of Add serve both operations.
std::optional<Decimal> Decimal::Subtract(const Decimal& a, const Decimal& b) { return Add(a, -b); }

std::optional<Decimal> Decimal::Multiply(const Decimal& a, const Decimal& b) {
    // Mantissas multiply and scales add: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, or 0.375. The
    // summed scale may exceed kMaxScale, which Normalize brings down.
    return Normalize(MantissaOf(a) * MantissaOf(b), a.scale_ + b.scale_);
}

std::optional<Decimal> Decimal::Divide(const Decimal& a, const Decimal& b) {
    // Division by zero gives none, the same answer as a quotient too large to hold.
    if (b.isZero()) return std::nullopt;
    // a/b = (A * 10^sb) / (B * 10^sa); find the largest scale that fits, then drop trailing zeros.
    BigInt n = MantissaOf(a) * Pow10(b.scale_);
    BigInt d = MantissaOf(b) * Pow10(a.scale_);
    // DivRound needs a positive divisor, so the sign moves to the numerator.
    if (d < 0) {
        d = -d;
        n = -n;
    }
    for (int s = kMaxScale; s >= 0; --s) {
        // Each scale starts again from the exact n and d, so the quotient that is kept has been
        // rounded once only.
        BigInt q = DivRound(n * Pow10(s), d);
        if (mp::abs(q) <= Max96()) {
            int scale = s;
            // 1 / 8 first comes out as 125 followed by zeros up to kMaxScale digits; dropping the
            // zeros leaves 125 at scale 3, or 0.125.
            while (scale > 0 && q % 10 == 0) {
                q /= 10;
                --scale;
            }
            return Normalize(q, scale);
        }
    }
    return std::nullopt;
}

// ---------------- DateTime ----------------

namespace {
// 2000 is a leap year through the 400 rule, while 1900 is divisible by 100 only and is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m indexes the table, so it has to be 1 to 12 already.
    return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}
// Counts the days of the p full years since 1 January of year 1, with a leap day for each fourth
// year, less the centuries, plus each fourth century. For 1970, p = 1969 and the sum is 718685 +
// 492 - 19 + 4 = 719162.
std::int64_t DaysBeforeYear(int y) {
    std::int64_t p = y - 1;
    return p * 365 + p / 4 - p / 100 + p / 400;
}
void SplitDays(std::int64_t days, int& y, int& m, int& d) {
    // Walk 400-year cycles, then years, then months.
    y = 1 + static_cast<int>(days / 146097) * 400;
    days %= 146097;
    while (true) {
        int len = IsLeap(y) ? 366 : 365;
        if (days < len) break;
        days -= len;
        ++y;
    }
    m = 1;
    while (days >= DaysInMonth(y, m)) {
        days -= DaysInMonth(y, m);
        ++m;
    }
    // days counts from 0 within the month, while the day of the month counts from 1.
    d = static_cast<int>(days) + 1;
}
std::int64_t UnixEpochTicks() { return DaysBeforeYear(1970) * DateTime::kTicksPerDay; }
}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond, DateTimeKind kind) {
    // The month is tested before the day because DaysInMonth indexes its table with it, and the
    // tests stop at the first one that fails. A leap second, 60, is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    std::int64_t days = DaysBeforeYear(year);
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    days += day - 1;
    DateTime t;
    // 60LL lifts the sum to 64 bits before it is multiplied by ticks. A tick is 100 nanoseconds,
    // so a millisecond has 10,000.
    t.ticks = days * kTicksPerDay + ((hour * 60LL + minute) * 60 + second) * kTicksPerSecond + millisecond * 10'000LL;
    t.kind = kind;
    return t;
}

DateTime DateTime::UtcNow() {
    // A fixed wall clock (tests, headless runs) answers for the whole system.
    if (WallClock::isFixed()) return DateTime{UnixEpochTicks() + WallClock::NowUnixMillis() * 10'000, DateTimeKind::Utc};
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // The system clock counts from 1970 and ticks from year 1, so the epoch's ticks are added to
    // the nanoseconds divided by 100.
    return DateTime{UnixEpochTicks() + ns / 100, DateTimeKind::Utc};
}

DateTime DateTime::Now() {
    DateTime u = UtcNow();
    // Starts from UtcNow, so a fixed wall clock holds for local time too; only the time zone comes
    // from the system.
    std::time_t secs = static_cast<std::time_t>((u.ticks - UnixEpochTicks()) / kTicksPerSecond);
    std::tm local{};
    localtime_r(&secs, &local);
    // tm_gmtoff is the zone's offset in seconds east of UTC at that very moment, daylight saving
    // included. The ticks of a Local time are thus the local clock reading, not an instant in UTC.
    return DateTime{u.ticks + static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond, DateTimeKind::Local};
}

// year(), month() and day() each walk the calendar again through SplitDays. Code that needs all
// three should split once, as ToString does.
int DateTime::year() const {
    int y, m, d;
    SplitDays(ticks / kTicksPerDay, y, m, d);
    return y;
}
int DateTime::month() const {
    int y, m, d;
    SplitDays(ticks / kTicksPerDay, y, m, d);
    return m;
}
int DateTime::day() const {
    int y, m, d;
    SplitDays(ticks / kTicksPerDay, y, m, d);
    return d;
}

// Month comes first and the fraction of a second is dropped. Parse reads this form back to the
// second.
std::string DateTime::ToString() const {
    int y, m, d;
    SplitDays(ticks / kTicksPerDay, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", m, d, y, hour(), minute(), second());
    return buf;
}

// The remainder of the ticks within a second gives seven fraction digits, so no tick is lost. Only
// a Utc time gets "Z"; a Local one carries no mark, so its kind is not in the text.
std::string DateTime::ToIso() const {
    int y, m, d;
    SplitDays(ticks / kTicksPerDay, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%s", y, m, d, hour(), minute(), second(),
                  static_cast<long long>(ticks % kTicksPerSecond), kind == DateTimeKind::Utc ? "Z" : "");
    return buf;
}

// Packs the kind into the top two bits and the ticks into the lower 62, so both come back from one
// integer through FromBinary.
std::int64_t DateTime::ToBinary() const {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(kind) << 62) |
                                     (static_cast<std::uint64_t>(ticks) & 0x3FFFFFFFFFFFFFFFull));
}

DateTime DateTime::FromBinary(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    DateTime t;
    t.kind = static_cast<DateTimeKind>((u >> 62) & 3);
    // Two bits can hold a pattern that is no valid kind; such a value is read as Unspecified.
    if (t.kind != DateTimeKind::Utc && t.kind != DateTimeKind::Local) t.kind = DateTimeKind::Unspecified;
    t.ticks = static_cast<std::int64_t>(u & 0x3FFFFFFFFFFFFFFFull);
    // The 62 bits can hold more ticks than the calendar covers, so larger numbers are cut to
    // kMaxTicks.
    if (t.ticks > kMaxTicks) t.ticks = kMaxTicks;
    return t;
}

namespace {

// Reads date texts the way the C library's "%d" conversions did, without
// their undefined behaviour on numbers too large for an int: blanks before a
// number are skipped, a sign is allowed, a number of more than 9 digits fails.
struct DateScan {
    std::string_view s;
    size_t i = 0;
    bool number(int& out) {
        while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        size_t start = i;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // The tenth digit fails the number. Nine digits reach 999,999,999 at most, which fits
            // an int with either sign.
            if (i - start == 9) return false;
            v = v * 10 + (s[i++] - '0');
        }
        if (i == start) return false;
        // out is written on success only, but i may have moved on failure, so a second attempt
        // needs a fresh DateScan.
        out = neg ? -v : v;
        return true;
    }
    bool literal(char c) {
        if (i >= s.size() || s[i] != c) return false;
        ++i;
        return true;
    }
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    }
    bool end() const { return i == s.size(); }
};

}  // namespace

// Tries month/day/year first, then year-month-day. The scanners check the shape only; FromParts
// checks the ranges, so "13/1/2024" scans well and still gives none.
std::optional<DateTime> DateTime::Parse(std::string_view s) {
    int a = 0, b = 0, c = 0, h = 0, mi = 0, se = 0;
    {
        // M/D/Y [h:m:s]
        DateScan d{s};
        if (d.number(a) && d.literal('/') && d.number(b) && d.literal('/') && d.number(c)) {
            if (d.end()) return FromParts(c, a, b);
            d.blanks();
            if (d.number(h) && d.literal(':') && d.number(mi) && d.literal(':') && d.number(se) && d.end())
                return FromParts(c, a, b, h, mi, se);
            // Two slashes have settled the form, so a bad time fails here and the dashed form is
            // not tried.
            return std::nullopt;
        }
    }
    // Starts from the beginning again, because the first scanner has already moved past the
    // leading number.
    DateScan d{s};
    if (!(d.number(a) && d.literal('-') && d.number(b) && d.literal('-') && d.number(c))) return std::nullopt;
    if (d.end()) return FromParts(a, b, c);
    // Y-M-DTh:m:s[.fraction][Z]
    if (!(d.literal('T') && d.number(h) && d.literal(':') && d.number(mi) && d.literal(':') && d.number(se)))
        return std::nullopt;
    auto t = FromParts(a, b, c, h, mi, se);
    if (!t) return t;
    // The fraction and "Z" are read by hand from where the scanner stopped, since number() would
    // lose leading zeros: ".05" and ".5" would both be 5.
    std::string_view rest = s.substr(d.i);
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        std::int64_t frac = 0;
        int digits = 0;
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            // Seven digits are one tick each; further digits are consumed but cut off without
            // rounding.
            if (digits < 7) {
                frac = frac * 10 + (rest.front() - '0');
                ++digits;
            }
            rest.remove_prefix(1);
        }
        // Pads to seven digits, so ".5" becomes 5,000,000 ticks, half a second.
        while (digits < 7) {
            frac *= 10;
            ++digits;
        }
        t->ticks += frac;
    }
    if (rest == "Z") {
        t->kind = DateTimeKind::Utc;
        rest = {};
    }
    // Whatever follows the fraction other than a single "Z", such as an offset "+02:00", makes the
    // whole text fail.
    if (!rest.empty()) return std::nullopt;
    return t;
}

// ---------------- Collections ----------------

// Keys that hold engine objects are not hashed: a destroyed object reads as null, which
// would change its hash while it sits in the index. They are found by a scan.
static bool ScannedKey(const Value& k) { return k.kind() == Value::Kind::Object; }

// Gives the position in entries_, or -1. A null key is scanned for as well, since it also equals a
// key whose object has been destroyed, and the index does not hold such keys.
long ValueDict::indexOf(const Value& key) const {
    if (ScannedKey(key) || key.isNull()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return static_cast<long>(i);
        return -1;
    }
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<long>(it->second);
}
// The pointer leads into entries_, so a later insertion, removal or clear() can leave it dangling.
const Value* ValueDict::find(const Value& key) const {
    long i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}
Value* ValueDict::find(const Value& key) {
    long i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}
// A key that is already there keeps its place and only its value is replaced; a new one goes to
// the end, so entries_ stays in order of insertion.
void ValueDict::set(const Value& key, Value v) {
    if (Value* p = find(key)) {
        *p = std::move(v);
        return;
    }
    // Has to come before the entry is added: at this moment entries_.size() is the position the
    // new entry will get.
    if (!ScannedKey(key)) index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(v));
}
bool ValueDict::remove(const Value& key) {
    long i = indexOf(key);
    if (i < 0) return false;
    // Asks the stored key, not the one passed in: a null argument may have matched a destroyed
    // object, which was not indexed. The index entry has to go first, because the next line
    // destroys the stored key.
    if (!ScannedKey(entries_[static_cast<size_t>(i)].first)) index_.erase(entries_[static_cast<size_t>(i)].first);
    entries_.erase(entries_.begin() + i);
    // Entries behind the gap moved down by one, so their positions follow: after removing position
    // 1, the key at 2 is found at 1. This makes a removal linear in the size of the dictionary.
    for (auto& [k, pos] : index_)
        if (pos > static_cast<size_t>(i)) --pos;
    return true;
}
void ValueDict::clear() {
    entries_.clear();
    index_.clear();
}

// Gives structures value semantics: with a copy and a destroy function in the type, the copy gets
// memory of its own, and changing one leaves the other alone. Without them both boxes share one
// object.
StructBox::StructBox(const StructBox& o) : type(o.type) {
    if (o.ptr && o.type && o.type->copy_ && o.type->destroy_) {
        auto destroy = o.type->destroy_;
        // The deleter holds the function pointer itself, so it needs neither the box nor its type
        // when the last owner lets go.
        ptr = std::shared_ptr<void>(o.type->copy_(o.ptr.get()), [destroy](void* p) { destroy(p); });
    } else {
        ptr = o.ptr;
    }
}
StructBox& StructBox::operator=(const StructBox& o) {
    if (this != &o) {
        // The copy is made in full before this box gives up its old content; the move then only
        // hands it over.
        StructBox tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}

// ---------------- Value ----------------

Value::Value(Object* o) {
    // A null pointer leaves the value as Kind::Null, not as an object reference that points
    // nowhere.
    if (o) v_ = Ref<Object>(o);
}
Value::Value(Ref<Object> r) {
    // A reference that was assigned once is kept even if its object is gone by now; the value then
    // has Kind::Object and isNull() is true.
    if (r.wasAssigned()) v_ = std::move(r);
}

// Copies of the resulting value share one list through its shared pointer, so a change through one
// is seen by all. Without an element type the list takes Types::ObjectType().
Value Value::NewList(const TypeInfo* elementType) {
    auto l = std::make_shared<ValueList>();
    l->elementType = elementType ? elementType : Types::ObjectType();
    return Value(ListRef{l});
}
Value Value::NewArray(const TypeInfo* elementType, size_t length) {
    // An array uses the same storage class as a list; only the reference type around it, and with
    // it the kind, differs.
    auto l = std::make_shared<ValueList>();
    l->elementType = elementType ? elementType : Types::ObjectType();
    // Slots of a value type start as a created default, those of other types as null. assign
    // copies zero into each slot, so structures that can be copied do not share memory.
    Value zero;
    if (l->elementType->isValueType() && l->elementType->canCreate()) zero = l->elementType->create();
    l->items.assign(length, zero);
    return Value(ArrayRef{l});
}
Value Value::NewDictionary(const TypeInfo* keyType, const TypeInfo* valueType) {
    auto d = std::make_shared<ValueDict>();
    d->keyType = keyType ? keyType : Types::ObjectType();
    d->valueType = valueType ? valueType : Types::ObjectType();
    return Value(DictRef{d});
}

// Null is more than Kind::Null: an object reference whose target is gone and an empty list, array,
// dictionary, plain or type pointer count too. Numbers, strings and structures are never null.
bool Value::isNull() const {
    switch (kind()) {
        case Kind::Null: return true;
        case Kind::Object: return std::get<Ref<Object>>(v_).get() == nullptr;
        case Kind::List: return !std::get<ListRef>(v_).p;
        case Kind::Array: return !std::get<ArrayRef>(v_).p;
        case Kind::Dictionary: return !std::get<DictRef>(v_).p;
        case Kind::Plain: return !std::get<PlainRef>(v_).ptr;
        case Kind::Type: return std::get<const TypeInfo*>(v_) == nullptr;
        default: return false;
    }
}

bool Value::isInteger() const {
    Kind k = kind();
    // Relies on the order of Kind, in which the integer kinds stand together from SByte to UInt64.
    // Char, Bool and Enum lie outside; a new kind put between them would count as an integer.
    return k >= Kind::SByte && k <= Kind::UInt64;
}
bool Value::isNumeric() const {
    Kind k = kind();
    // The same range carried on through Float and Double to Decimal.
    return k >= Kind::SByte && k <= Kind::Decimal;
}
bool Value::isReference() const {
    Kind k = kind();
    return k == Kind::String || k == Kind::Object || k == Kind::List || k == Kind::Array || k == Kind::Dictionary ||
           k == Kind::Plain || k == Kind::Type;
}

// The type of what is held now: for an object that is its own runtime type, and for lists and
// dictionaries one put together from the element types. A null value or a missing object has none.
const TypeInfo* Value::type() const {
    switch (kind()) {
        case Kind::Null: return nullptr;
        case Kind::Enum: return std::get<EnumValue>(v_).type;
        case Kind::Object: {
            Object* o = std::get<Ref<Object>>(v_).get();
            return o ? o->typeInfo() : nullptr;
        }
        case Kind::List: {
            auto& l = std::get<ListRef>(v_);
            return l.p ? Types::ListOf(l.p->elementType) : nullptr;
        }
        case Kind::Array: {
            auto& l = std::get<ArrayRef>(v_);
            return l.p ? Types::ArrayOf(l.p->elementType) : nullptr;
        }
        case Kind::Dictionary: {
            auto& d = std::get<DictRef>(v_);
            return d.p ? Types::DictionaryOf(d.p->keyType, d.p->valueType) : nullptr;
        }
        case Kind::Plain: return std::get<PlainRef>(v_).type;
        case Kind::Struct: return std::get<StructBox>(v_).type;
        case Kind::Type: return Types::TypeType();
        default: return Types::OfKind(kind());
    }
}

const char* Value::KindName(Kind k) {
    // Indexed by the number of the kind, so the names have to stay in the order of Kind.
    static const char* names[] = {"Null",    "Bool",    "Char",       "SByte",     "Byte",       "Int16",
                                  "UInt16",  "Int32",   "UInt32",     "Int64",     "UInt64",     "Float",
                                  "Double",  "Decimal", "String",     "DateTime",  "Enum",       "Vector2",
                                  "Vector3", "Vector4", "Quaternion", "Color",     "Color32",    "Rect",
                                  "Bounds",  "Matrix4x4", "Object",   "List",      "Array",      "Dictionary",
                                  "Plain",   "Struct",  "Type"};
    auto i = static_cast<size_t>(k);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

bool Value::asBool(bool fallback) const {
    // No conversion takes place: a number or the text "true" gives the fallback. ChangeType is the
    // method that converts.
    if (auto b = get<bool>()) return *b;
    return fallback;
}

// Bool and String are not read as numbers here and give the fallback. 64-bit integers beyond 2^53
// may lose their low digits in a double.
double Value::asDouble(double fallback) const {
    switch (kind()) {
        case Kind::Char: return static_cast<double>(std::get<char16_t>(v_));
        case Kind::SByte: return std::get<std::int8_t>(v_);
        case Kind::Byte: return std::get<std::uint8_t>(v_);
        case Kind::Int16: return std::get<std::int16_t>(v_);
        case Kind::UInt16: return std::get<std::uint16_t>(v_);
        case Kind::Int32: return std::get<std::int32_t>(v_);
        case Kind::UInt32: return std::get<std::uint32_t>(v_);
        case Kind::Int64: return static_cast<double>(std::get<std::int64_t>(v_));
        case Kind::UInt64: return static_cast<double>(std::get<std::uint64_t>(v_));
        case Kind::Float: return std::get<float>(v_);
        case Kind::Double: return std::get<double>(v_);
        case Kind::Decimal: return std::get<Decimal>(v_).ToDouble();
        case Kind::Enum: return static_cast<double>(std::get<EnumValue>(v_).value);
        default: return fallback;
    }
}

std::int64_t Value::asInt64(std::int64_t fallback) const {
    switch (kind()) {
        case Kind::Char: return std::get<char16_t>(v_);
        case Kind::SByte: return std::get<std::int8_t>(v_);
        case Kind::Byte: return std::get<std::uint8_t>(v_);
        case Kind::Int16: return std::get<std::int16_t>(v_);
        case Kind::UInt16: return std::get<std::uint16_t>(v_);
        case Kind::Int32: return std::get<std::int32_t>(v_);
        case Kind::UInt32: return std::get<std::uint32_t>(v_);
        case Kind::Int64: return std::get<std::int64_t>(v_);
        // Values above INT64_MAX come out negative, so callers that need the full range handle
        // UInt64 before they get here, as ToIntegral does.
        case Kind::UInt64: return static_cast<std::int64_t>(std::get<std::uint64_t>(v_));
        case Kind::Enum: return std::get<EnumValue>(v_).value;
        case Kind::Float:
        case Kind::Double: {
            double d = asDouble();
            // The bounds are 2^63 and -2^63. The upper one is already too large for an int64 and
            // is refused; the lower one is exactly INT64_MIN and passes. Casting a double outside
            // them would be undefined.
            if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return fallback;
            // Cuts toward zero, as the Decimal case does; ToIntegral rounds before it casts.
            return static_cast<std::int64_t>(d);
        }
        case Kind::Decimal: return std::get<Decimal>(v_).ToInt64().value_or(fallback);
        default: return fallback;
    }
}

const std::string& Value::asString() const {
    // Returned by reference for other kinds, so it has to outlive the call.
    static const std::string empty;
    if (auto s = get<std::string>()) return *s;
    return empty;
}

Object* Value::asObject() const {
    if (auto r = get<Ref<Object>>()) return r->get();
    return nullptr;
}

// Serves lists and arrays alike. The pointer owns nothing: it is good only as long as some value
// still shares the list.
ValueList* Value::asList() const {
    if (auto l = get<ListRef>()) return l->p.get();
    if (auto a = get<ArrayRef>()) return a->p.get();
    return nullptr;
}

ValueDict* Value::asDict() const {
    if (auto d = get<DictRef>()) return d->p.get();
    return nullptr;
}

const TypeInfo* Value::asType() const {
    if (auto t = get<const TypeInfo*>()) return *t;
    return nullptr;
}

// ---------------- Text forms ----------------

// Number texts and their parsing: platform/number_text.cpp.

void AppendUtf8(std::string& out, char16_t c) {
    auto u = static_cast<unsigned>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Text for display and for conversion to a string. Containers and structures give only the name of
// their type, not their contents.
std::string Value::ToString() const {
    switch (kind()) {
        case Kind::Null: return "";
        case Kind::Bool: return std::get<bool>(v_) ? "True" : "False";
        case Kind::Char: {
            std::string s;
            AppendUtf8(s, std::get<char16_t>(v_));
            return s;
        }
        case Kind::SByte: return std::to_string(std::get<std::int8_t>(v_));
        case Kind::Byte: return std::to_string(std::get<std::uint8_t>(v_));
        case Kind::Int16: return std::to_string(std::get<std::int16_t>(v_));
        case Kind::UInt16: return std::to_string(std::get<std::uint16_t>(v_));
        case Kind::Int32: return std::to_string(std::get<std::int32_t>(v_));
        case Kind::UInt32: return std::to_string(std::get<std::uint32_t>(v_));
        case Kind::Int64: return std::to_string(std::get<std::int64_t>(v_));
        case Kind::UInt64: return std::to_string(std::get<std::uint64_t>(v_));
        case Kind::Float: return FormatFloat(std::get<float>(v_));
        case Kind::Double: return FormatDouble(std::get<double>(v_));
        case Kind::Decimal: return std::get<Decimal>(v_).ToString();
        case Kind::String: return std::get<std::string>(v_);
        case Kind::DateTime: return std::get<DateTime>(v_).ToString();
        case Kind::Enum: {
            const EnumValue& e = std::get<EnumValue>(v_);
            std::string n = e.type ? e.type->enumName(e.value) : std::string();
            // A value without a name in its type, or without a type, is written as its number.
            return n.empty() ? std::to_string(e.value) : n;
        }
        case Kind::Vector2: return engine::ToString(std::get<Vector2>(v_));
        case Kind::Vector3: return engine::ToString(std::get<Vector3>(v_));
        case Kind::Vector4: return engine::ToString(std::get<Vector4>(v_));
        case Kind::Quaternion: return engine::ToString(std::get<Quaternion>(v_));
        case Kind::Color: return engine::ToString(std::get<Color>(v_));
        case Kind::Color32: {
            const Color32& c = std::get<Color32>(v_);
            return "RGBA(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
                   std::to_string(c.a) + ")";
        }
        case Kind::Rect: return engine::ToString(std::get<Rect>(v_));
        case Kind::Bounds: return engine::ToString(std::get<Bounds>(v_));
        case Kind::Matrix4x4: {
            const auto& b = std::get<MatrixBox>(v_);
            if (!b.p) return "";
            std::string out;
            for (int r = 0; r < 4; ++r) {
                // Four values to a row, with tabs between them and a line break after each row,
                // the last included.
                for (int c = 0; c < 4; ++c) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.5f", b.p->at(r, c));
                    out += buf;
                    out += c < 3 ? "\t" : "\n";
                }
            }
            return out;
        }
        case Kind::Object: {
            Object* o = asObject();
            // A missing object prints as "null", whereas a value of Kind::Null prints as an empty
            // text.
            if (!o) return "null";
            const TypeInfo* t = o->typeInfo();
            return o->name() + " (" + (t ? t->fullName() : std::string("engine.Object")) + ")";
        }
        case Kind::List:
        case Kind::Array:
        case Kind::Dictionary:
        case Kind::Plain:
        case Kind::Struct: {
            const TypeInfo* t = type();
            return t ? t->fullName() : "";
        }
        case Kind::Type: {
            const TypeInfo* t = std::get<const TypeInfo*>(v_);
            return t ? t->fullName() : "";
        }
    }
    return "";
}

// ---------------- Equality and hashing ----------------

bool Value::operator==(const Value& o) const {
    // Values of different kinds are not converted, so an Int32 1 does not equal an Int64 1. An
    // empty list and an empty dictionary reference are both null and still differ, because one
    // side has to be Kind::Null.
    if (kind() != o.kind()) {
        // A reference to a destroyed object equals null, as missing objects do.
        return isNull() && o.isNull() && (kind() == Kind::Null || o.kind() == Kind::Null);
    }
    switch (kind()) {
        case Kind::Null: return true;
        case Kind::Float: {
            float a = std::get<float>(v_), b = std::get<float>(o.v_);
            // NaN equals NaN here, unlike in plain floating-point comparison, so that a value
            // equals itself.
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case Kind::Double: {
            double a = std::get<double>(v_), b = std::get<double>(o.v_);
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case Kind::Vector2: return std::get<Vector2>(v_).exactlyEquals(std::get<Vector2>(o.v_));
        case Kind::Vector3: return std::get<Vector3>(v_).exactlyEquals(std::get<Vector3>(o.v_));
        case Kind::Vector4: {
            const Vector4 &a = std::get<Vector4>(v_), &b = std::get<Vector4>(o.v_);
            return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
        }
        case Kind::Quaternion: return std::get<Quaternion>(v_).exactlyEquals(std::get<Quaternion>(o.v_));
        case Kind::Color: {
            const Color &a = std::get<Color>(v_), &b = std::get<Color>(o.v_);
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }
        case Kind::Rect: return std::get<Rect>(v_) == std::get<Rect>(o.v_);
        case Kind::Bounds: {
            const Bounds &a = std::get<Bounds>(v_), &b = std::get<Bounds>(o.v_);
            return a.center.exactlyEquals(b.center) && a.size.exactlyEquals(b.size);
        }
        case Kind::Matrix4x4: {
            const auto &a = std::get<MatrixBox>(v_), &b = std::get<MatrixBox>(o.v_);
            if (a.p == b.p) return true;
            if (!a.p || !b.p) return false;
            // Compares the bytes, so 0.0 and -0.0 in a cell make two matrices differ, unlike in
            // the Float case.
            return std::memcmp(a.p->m, b.p->m, sizeof a.p->m) == 0;
        }
        case Kind::Object: {
            const Ref<Object>&a = std::get<Ref<Object>>(v_), &b = std::get<Ref<Object>>(o.v_);
            if (a.get() == nullptr && b.get() == nullptr) return true;  // both missing
            return a == b;
        }
        // Containers are equal only if they are the same container; the contents are not looked
        // at. Plain references work the same way.
        case Kind::List: return std::get<ListRef>(v_).p == std::get<ListRef>(o.v_).p;
        case Kind::Array: return std::get<ArrayRef>(v_).p == std::get<ArrayRef>(o.v_).p;
        case Kind::Dictionary: return std::get<DictRef>(v_).p == std::get<DictRef>(o.v_).p;
        case Kind::Plain: return std::get<PlainRef>(v_).ptr == std::get<PlainRef>(o.v_).ptr;
        case Kind::Struct: {
            const StructBox &a = std::get<StructBox>(v_), &b = std::get<StructBox>(o.v_);
            if (a.type != b.type) return false;
            // Boxes that share one object are equal without a look at their members.
            if (a.ptr == b.ptr) return true;
            // Structures compare member by member through the registry.
            if (!a.type || !a.ptr || !b.ptr) return false;
            for (const MemberInfo* m : a.type->fields()) {
                if (m->isStatic()) continue;
                Value x = m->get(Instance{a.ptr.get(), a.type});
                Value y = m->get(Instance{b.ptr.get(), b.type});
                // This calls the operator again for each member, so nested structures are compared
                // in depth.
                if (x != y) return false;
            }
            return true;
        }
        default:
            return std::visit(
                [&](const auto& a) -> bool {
                    using A = std::decay_t<decltype(a)>;
                    // Picks the branch at compile time for the type held: one without an ==
                    // operator counts as unequal even to itself. The kinds are the same here, so
                    // get_if finds the matching alternative.
                    if constexpr (requires { a == a; })
                        return a == *std::get_if<A>(&o.v_);
                    else
                        return false;
                },
                v_);
    }
}

// Starts from the kind, as equality tells kinds apart: an Int32 1 and an Int64 1 get different
// seeds.
size_t Value::hash() const {
    size_t h = std::hash<int>{}(static_cast<int>(kind()));
    auto mix = [&](size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Bool: mix(std::get<bool>(v_)); break;
        case Kind::String: mix(std::hash<std::string>{}(std::get<std::string>(v_))); break;
        case Kind::Float: {
            float f = std::get<float>(v_);
            // 0.0 and -0.0 are equal but differ in their bits, so both are mixed in as 0. Double
            // does the same.
            mix(f == 0 ? 0 : std::hash<float>{}(f));
            break;
        }
        case Kind::Double: {
            double d = std::get<double>(v_);
            mix(d == 0 ? 0 : std::hash<double>{}(d));
            break;
        }
        // Hashing the double makes 1.5 and 1.50 agree, although their mantissa and scale differ.
        case Kind::Decimal: mix(std::hash<double>{}(std::get<Decimal>(v_).ToDouble())); break;
        case Kind::Enum: mix(static_cast<size_t>(std::get<EnumValue>(v_).value)); break;
        case Kind::Object: {
            Object* o = asObject();
            // A missing object hashes like null, which it equals. The hash thus changes when the
            // object dies, from one based on its address to 0.
            if (!o) return 0;
            mix(std::hash<const void*>{}(std::get<Ref<Object>>(v_).getRaw()));
            break;
        }
        case Kind::List: mix(std::hash<const void*>{}(std::get<ListRef>(v_).p.get())); break;
        case Kind::Array: mix(std::hash<const void*>{}(std::get<ArrayRef>(v_).p.get())); break;
        case Kind::Dictionary: mix(std::hash<const void*>{}(std::get<DictRef>(v_).p.get())); break;
        case Kind::Plain: mix(std::hash<const void*>{}(std::get<PlainRef>(v_).ptr.get())); break;
        case Kind::Type: mix(std::hash<const void*>{}(std::get<const TypeInfo*>(v_))); break;
        default:
            // Vectors, colours, dates and structures add nothing to the seed, so all values of one
            // such kind share a hash and only equality tells them apart.
            if (isInteger() || kind() == Kind::Char) mix(static_cast<size_t>(asInt64()));
            break;
    }
    return h;
}

}  // namespace engine

// ---------------- General conversion ----------------

namespace engine {

namespace {

// Returns false in every case, so that callers can report and leave in one statement. error may be
// null, and then no text is built.
bool ConvFail(std::string* error, const Value& v, const TypeInfo* target, const char* why = nullptr) {
    if (error) {
        const TypeInfo* t = v.type();
        *error = "cannot convert " + (t ? t->fullName() : std::string("null")) + " '" + v.ToString() + "' to " +
                 (target ? target->fullName() : std::string("null"));
        if (why) *error += std::string(": ") + why;
    }
    return false;
}

double RoundHalfEven(double d) { return std::nearbyint(d); }  // the default rounding mode is to nearest even

// An integral value in [lo, hi] from any convertible value; `why` set on failure.
template <class I>
bool ToIntegral(const Value& v, I& out, const char*& why) {
    using L = std::numeric_limits<I>;
    switch (v.kind()) {
        case Value::Kind::Bool: out = v.asBool() ? 1 : 0; return true;
        case Value::Kind::Float:
        case Value::Kind::Double: {
            double d = v.asDouble();
            if (!std::isfinite(d)) { why = "not a finite number"; return false; }
            // Rounds before the range test: for a Byte 255.4 becomes 255 and passes, while 255.5
            // becomes 256 and fails.
            d = RoundHalfEven(d);
            // The upper bound is the first value that does not fit, 256 for a Byte. For Int64 the
            // largest value itself becomes 2^63 as a double, and adding 1.0 leaves it there, so >=
            // still refuses 2^63.
            if (d < static_cast<double>(L::min()) || d >= static_cast<double>(L::max()) + 1.0) { why = "out of range"; return false; }
            out = static_cast<I>(d);
            return true;
        }
        case Value::Kind::Decimal: {
            Decimal r = v.get<Decimal>()->Round();
            auto x = r.ToInt64();
            if (!x) {
                // Values from 2^63 to 2^64 - 1 do not pass through an int64 but do fit this type.
                // After Round() the scale is 0, so lo is the whole number if hi is 0.
                if constexpr (std::is_same_v<I, std::uint64_t>) {
                    if (!r.negative() && r.hi() == 0) { out = r.lo(); return true; }
                }
                why = "out of range";
                return false;
            }
            if constexpr (std::is_signed_v<I>) {
                if (*x < L::min() || *x > L::max()) { why = "out of range"; return false; }
            } else {
                // The sign is tested first, since a negative number turned unsigned would look
                // like a huge one.
                if (*x < 0 || static_cast<std::uint64_t>(*x) > L::max()) { why = "out of range"; return false; }
            }
            out = static_cast<I>(*x);
            return true;
        }
        case Value::Kind::String: {
            if constexpr (std::is_signed_v<I>) {
                auto p = ParseInt64(v.asString());
                if (!p) { why = "not an integer"; return false; }
                if (*p < L::min() || *p > L::max()) { why = "out of range"; return false; }
                out = static_cast<I>(*p);
            } else {
                auto p = ParseUInt64(v.asString());
                if (!p) { why = "not an unsigned integer"; return false; }
                if (*p > L::max()) { why = "out of range"; return false; }
                out = static_cast<I>(*p);
            }
            return true;
        }
        case Value::Kind::Char:
        case Value::Kind::SByte: case Value::Kind::Byte: case Value::Kind::Int16: case Value::Kind::UInt16:
        case Value::Kind::Int32: case Value::Kind::UInt32: case Value::Kind::Int64: case Value::Kind::Enum: {
            std::int64_t x = v.asInt64();
            if constexpr (std::is_signed_v<I>) {
                if (x < L::min() || x > L::max()) { why = "out of range"; return false; }
            } else {
                if (x < 0 || static_cast<std::uint64_t>(x) > L::max()) { why = "out of range"; return false; }
            }
            out = static_cast<I>(x);
            return true;
        }
        // Kept apart from the other integers because asInt64() would turn large values negative.
        case Value::Kind::UInt64: {
            std::uint64_t x = *v.get<std::uint64_t>();
            if (x > static_cast<std::uint64_t>(L::max())) { why = "out of range"; return false; }
            out = static_cast<I>(x);
            return true;
        }
        default: why = "not convertible"; return false;
    }
}

bool ToDoubleConv(const Value& v, double& out, const char*& why) {
    switch (v.kind()) {
        case Value::Kind::Bool: out = v.asBool() ? 1 : 0; return true;
        case Value::Kind::String: {
            auto d = ParseDouble(v.asString());
            if (!d) { why = "not a number"; return false; }
            out = *d;
            return true;
        }
        // Refused by name: asDouble() would give the character's code, so "7" as a char would
        // become 55.
        case Value::Kind::Char: why = "a char is not a number"; return false;
        default:
            if (v.isNumeric() || v.kind() == Value::Kind::Enum) { out = v.asDouble(); return true; }
            why = "not convertible";
            return false;
    }
}

}  // namespace

// Writes out on success only. The order matters: null first, then values that already fit the
// target, then string and enum targets, and last the kind of the target.
bool ChangeType(const Value& v, const TypeInfo* target, Value& out, std::string* error) {
    using K = Value::Kind;
    if (!target) return ConvFail(error, v, target, "no target type");
    if (v.isNull()) {
        if (target->isValueType()) return ConvFail(error, v, target, "null is not a value of a value type");
        // A reference to a missing object is turned into a plain null here, so it does not travel
        // on as Kind::Object.
        out = Value();
        return true;
    }
    const TypeInfo* vt = v.type();
    // No conversion is needed, and the value is handed over as it is; a list stays the same shared
    // list.
    if (vt && vt->isAssignableTo(target)) {
        out = v;
        return true;
    }
    const char* why = nullptr;
    // Relies on the order of Kind: the simple kinds come before DateTime, and Enum follows it.
    // Vectors, objects, containers and structures stop here.
    bool convertible = v.kind() <= K::DateTime || v.kind() == K::Enum;
    if (!convertible) return ConvFail(error, v, target, "not convertible");
    if (target == Types::String()) {
        out = Value(v.ToString());
        return true;
    }
    if (target->isEnum()) {
        if (v.kind() == K::String) {
            std::int64_t x = 0;
            std::string_view s = v.asString();
            // Names go first, then whole numbers written as text. A number is taken even if the
            // enum has no name for it.
            if (target->enumValue(s, x)) {
                out = Value::Enum(target, x);
                return true;
            }
            if (auto p = ParseInt64(s)) {
                out = Value::Enum(target, *p);
                return true;
            }
            return ConvFail(error, v, target, "no such name");
        }
        std::int64_t x = 0;
        // Other kinds go through an int64 with the usual rounding, so true becomes 1 and 2.5
        // becomes 2.
        if (!ToIntegral(v, x, why)) return ConvFail(error, v, target, why);
        out = Value::Enum(target, x);
        return true;
    }
    switch (target->valueKind()) {
        case K::Bool: {
            if (v.kind() == K::String) {
                std::string s(v.asString());
                std::string_view t = s;
                while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
                while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
                // Compared in lower case, so "True", as ToString writes it, reads back. Texts such
                // as "1" or "yes" are refused.
                std::string low;
                for (char c : t) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (low == "true") { out = Value(true); return true; }
                if (low == "false") { out = Value(false); return true; }
                return ConvFail(error, v, target, "not a boolean");
            }
            // Has to come before the test below: asDouble() would read a char as its code and give
            // its fallback for a date.
            if (v.kind() == K::Char || v.kind() == K::DateTime) return ConvFail(error, v, target, "not convertible");
            out = Value(v.asDouble() != 0);
            return true;
        }
        case K::Char: {
            if (v.kind() == K::String) {
                const std::string& s = v.asString();
                // One character, written as UTF-8 (up to three bytes for a UTF-16 unit).
                auto c0 = static_cast<unsigned char>(s.empty() ? 0 : s[0]);
                // The lead byte tells the length: 110xxxxx starts two bytes and 1110xxxx three.
                // Four-byte characters need two UTF-16 units and get 0, as does a stray
                // continuation byte. An empty text has c0 = 0 and length 1, which its size of 0
                // does not match.
                size_t len = c0 < 0x80 ? 1 : (c0 >> 5) == 6 ? 2 : (c0 >> 4) == 14 ? 3 : 0;
                if (len == 0 || s.size() != len) return ConvFail(error, v, target, "not one character");
                // Puts the payload bits back together: 0xC3 0xA9 gives (3 << 6) | 0x29 = 233,
                // U+00E9.
                unsigned u = len == 1 ? c0 : len == 2 ? ((c0 & 0x1F) << 6) | (s[1] & 0x3F)
                                                      : ((c0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
                out = Value(static_cast<char16_t>(u));
                return true;
            }
            if (!v.isInteger()) return ConvFail(error, v, target, "only integers become chars");
            // Converting through a 16-bit unsigned integer limits the code to 0..65535.
            std::uint16_t x = 0;
            if (!ToIntegral(v, x, why)) return ConvFail(error, v, target, why);
            out = Value(static_cast<char16_t>(x));
            return true;
        }
// One case for each integer kind. CT picks the range that ToIntegral checks and the constructor of
// Value, so the result has the kind that was asked for.
#define ENGINE_INT_CASE(KIND, CT)                                           \
    case K::KIND: {                                                         \
        if (v.kind() == K::DateTime) return ConvFail(error, v, target);     \
        CT x = 0;                                                           \
        if (!ToIntegral(v, x, why)) return ConvFail(error, v, target, why); \
        out = Value(x);                                                     \
        return true;                                                        \
    }
            ENGINE_INT_CASE(SByte, std::int8_t)
            ENGINE_INT_CASE(Byte, std::uint8_t)
            ENGINE_INT_CASE(Int16, std::int16_t)
            ENGINE_INT_CASE(UInt16, std::uint16_t)
            ENGINE_INT_CASE(Int32, std::int32_t)
            ENGINE_INT_CASE(UInt32, std::uint32_t)
            ENGINE_INT_CASE(Int64, std::int64_t)
            ENGINE_INT_CASE(UInt64, std::uint64_t)
#undef ENGINE_INT_CASE
        case K::Float:
        case K::Double: {
            if (v.kind() == K::DateTime) return ConvFail(error, v, target);
            double d = 0;
            if (v.kind() == K::UInt64)
                d = static_cast<double>(*v.get<std::uint64_t>());
            else if (!ToDoubleConv(v, d, why))
                return ConvFail(error, v, target, why);
            if (target->valueKind() == K::Float)
                out = Value(static_cast<float>(d));
            else
                out = Value(d);
            return true;
        }
        case K::Decimal: {
            if (v.kind() == K::String) {
                auto d = Decimal::Parse(v.asString());
                if (!d) return ConvFail(error, v, target, "not a decimal number");
                out = Value(*d);
                return true;
            }
            if (v.isInteger()) {
                // UInt64 takes its own way, since asInt64() would make values above INT64_MAX
                // negative.
                auto d = v.kind() == K::UInt64 ? Decimal::FromUInt64(*v.get<std::uint64_t>()) : Decimal(v.asInt64());
                out = Value(d);
                return true;
            }
            if (v.kind() == K::Bool) {
                out = Value(Decimal(v.asBool() ? 1 : 0));
                return true;
            }
            if (v.kind() == K::Float || v.kind() == K::Double) {
                // Keeps 15 significant digits, so the float nearest to 0.1 becomes
                // 0.100000001490116. NaN and the infinities fail here too.
                auto d = Decimal::FromDouble(v.asDouble());
                if (!d) return ConvFail(error, v, target, "out of range");
                out = Value(*d);
                return true;
            }
            // Left over are chars, enums and dates, which do not become decimals.
            return ConvFail(error, v, target);
        }
        case K::DateTime: {
            if (v.kind() == K::String) {
                auto d = DateTime::Parse(v.asString());
                if (!d) return ConvFail(error, v, target, "not a date");
                out = Value(*d);
                return true;
            }
            // Only text becomes a date; a number is not taken as ticks.
            return ConvFail(error, v, target);
        }
        // Targets of any other kind, such as a vector, take only values that were assignable
        // above.
        default:
            return ConvFail(error, v, target, "not convertible");
    }
}

}  // namespace engine
