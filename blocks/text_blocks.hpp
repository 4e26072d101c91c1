// Text blocks: split, mask, match and format texts.
//
// They follow the value blocks' conventions (blocks/operators.hpp): inputs
// and outputs are public fields, the work is done in Trig(), a result stays
// until the next run, diagnostics only with `debug`. Texts are counted in
// characters (code points). Patterns come from scene data, so they run under
// the match limit of blocks/pattern.hpp. Formats are the platform's
// composite formats (runtime/composite_format.hpp), applied by the device's
// current culture.
#pragma once

#include <string>
#include <vector>

#include "blocks/table_rows.hpp"
#include "platform/math.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

// `_words`: `line` split at every `sep` (empty pieces kept); `words`: a new
// list holding that one row.
class Split : public Function {
public:
    std::string line, sep;
    std::vector<std::string> _words;
    RowsRef words = NewRows();
    void Trig() override;
};

// An input mask: `format` holds fixed characters and `r_char` marks the free
// positions; fixed characters are forced into the text and, with
// `predicative`, the next one is typed ahead while the text grows.
class StringParser : public Function {
public:
    std::string input, prev_input, format;
    char16_t r_char = u'*';
    bool predicative = true;
    void Trig() override;
};

// Carries a pattern and an answer; running it changes nothing.
class Regexp : public Function {
public:
    std::string text;
    std::string pattern = "\\b(?<word>\\w+)\\s+(\\k<word>)\\b";
    bool ans = false;
    void Trig() override {}
};

// `output`: whether `regex` finds a match in `input`.
class MatchRegEx : public Function {
public:
    bool output = false;
    std::string input, regex;
    void Trig() override;
};

// `ans`: `address` ends with "@" and `domain` (by the current culture); true without a domain.
class CheckMail : public Function {
public:
    std::string address, domain;
    bool ans = true;
    void Trig() override;
};

// `svalue`: `value` through the composite `format`; also when enabled.
class ToString : public Function {
public:
    float value = 0;
    std::string svalue;
    std::string format = "{0:F}";
    void OnEnable() override { Trig(); }
    void Trig() override;
};

// `ans`: each item of `list` through `firstSep` (first) or `Sep` (others) followed by `format`.
class FormatList : public Function {
public:
    engine::List<std::string> list;
    std::string format = "{0}";
    std::string firstSep;
    std::string Sep = " ,";
    std::string ans;
    void Trig() override;
};

// `color`: the colour of the hexadecimal text `value`.
class ColorObject : public Function {
public:
    std::string value;
    engine::Color color;
    void Trig() override;
};

}  // namespace Brelum
