// Text blocks.
#include "blocks/text_blocks.hpp"

#include "blocks/pattern.hpp"
#include "runtime/composite_format.hpp"
#include "runtime/converter.hpp"
#include "runtime/culture_text.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/utf8.hpp"

namespace Brelum {

void Split::Trig() {
    _words.clear();
    // An empty separator would be found at every position without moving `pos` forward, so the
    // loop below would not end.
    if (sep.empty()) {
        _words.push_back(line);
    } else {
        size_t pos = 0;
        for (;;) {
            size_t at = line.find(sep, pos);
            // The last piece runs to the end of the line. With "--" as separator, "a--b---c" gives
            // "a", "b" and "-c", and an empty line gives one empty piece.
            _words.push_back(line.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
            if (at == std::string::npos) break;
            pos = at + sep.size();
        }
    }
    // A new list is made on each run, so a list handed out earlier keeps its row.
    words = NewRows();
    words->Add(_words);
    if (debug && !line.empty()) Debugger::Log("not null", node());
}

void StringParser::Trig() {
    // Both texts are decoded to code points so that the same index means the same character in the
    // input and in the mask.
    std::u32string in = Utf8::Decode(input);
    std::u32string fmt = Utf8::Decode(format);
    const size_t F = fmt.size(), L = in.size();
    const size_t p = predicative ? 1 : 0;
    // A text longer than the format is only cut to its length; the fixed characters are not forced
    // into it in this run.
    if (L > F) {
        in.resize(F);
    } else if (L >= 1 && (!predicative || Utf8::Count(prev_input) < L)) {
        for (size_t j = 0; j < L + p; ++j) {
            if (j >= F) continue;
            char32_t c = fmt[j];
            if (c == static_cast<char32_t>(r_char)) continue;  // a free position
            if (j < L)
                in[j] = c;  // a fixed character of the format
            else if (j == L)
                in.push_back(c);  // typed ahead
        }
    }
    input = Utf8::Encode(in);
    // The masked text is remembered, not the typed one, so the next growth test counts a
    // typed-ahead character too.
    prev_input = input;
}

void MatchRegEx::Trig() {
    std::string error;
    std::optional<bool> found = Pattern::Find(input, regex, &error);
    // An empty result is a failed evaluation, not a missing match. It is reported even without
    // `debug`, and the output becomes false.
    if (!found) Debugger::LogError(error, node());
    output = found.value_or(false);
    if (debug) Debugger::Log(Cat("input ", input, " match regex ", regex, " -> ", output), node());
}

void CheckMail::Trig() {
    // The "@" makes the whole domain count: for the domain "abc" an address ending in "xabc"
    // fails.
    ans = domain.empty() || CultureText::EndsWith(address, "@" + domain);
}

void ToString::Trig() {
    std::string error;
    std::optional<std::string> text = CompositeFormat::Format(format, {engine::Value(value)}, &error);
    if (!text) {
        Debugger::LogError(Cat("ToString cannot apply the format ", format, ": ", error), node());
        // A failed format leaves the previous `svalue` in place.
        return;
    }
    svalue = *text;
}

void FormatList::Trig() {
    // A null list keeps the previous answer, while an empty list sets it to an empty text.
    if (list.isNull()) return;
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string error;
        // The separator is joined to the format before formatting, so braces in it are read as
        // format items too. With "[" first, ";" after and "{0}", the items a and b give "[a;b".
        std::optional<std::string> item =
            CompositeFormat::Format((i == 0 ? firstSep : Sep) + format, {engine::Value(list[i])}, &error);
        if (!item) {
            Debugger::LogError(Cat("FormatList cannot apply the format ", (i == 0 ? firstSep : Sep) + format, ": ", error),
                               node());
            // One failing item gives up the whole run: the pieces gathered so far are dropped and
            // `ans` keeps its old value.
            return;
        }
        out += *item;
    }
    ans = out;
}

void ColorObject::Trig() { color = Converter::HexToColor(value); }

// Each text name is tied to a member pointer, so renaming a C++ member does not rename what is
// registered here.
ENGINE_TYPE(Split, Function) {
    r.field("line", &Split::line)
        .field("sep", &Split::sep)
        .field("_words", &Split::_words)
        .field("words", &Split::words)
        .method("Trig", &Split::Trig);
}
ENGINE_TYPE(StringParser, Function) {
    r.field("input", &StringParser::input)
        .field("prev_input", &StringParser::prev_input)
        .field("format", &StringParser::format)
        .field("r_char", &StringParser::r_char)
        .field("predicative", &StringParser::predicative)
        .method("Trig", &StringParser::Trig);
}
// `ans` is an ordinary field here: as Trig does nothing, it holds whatever was last stored in it.
ENGINE_TYPE(Regexp, Function) {
    r.field("text", &Regexp::text).field("pattern", &Regexp::pattern).field("ans", &Regexp::ans).method("Trig", &Regexp::Trig);
}
ENGINE_TYPE(MatchRegEx, Function) {
    r.field("output", &MatchRegEx::output)
        .field("input", &MatchRegEx::input)
        .field("regex", &MatchRegEx::regex)
        .method("Trig", &MatchRegEx::Trig);
}
ENGINE_TYPE(CheckMail, Function) {
    r.field("address", &CheckMail::address)
        .field("domain", &CheckMail::domain)
        .field("ans", &CheckMail::ans)
        .method("Trig", &CheckMail::Trig);
}
ENGINE_TYPE(ToString, Function) {
    r.field("value", &ToString::value)
        .field("svalue", &ToString::svalue)
        .field("format", &ToString::format)
        .method("Trig", &ToString::Trig);
}
ENGINE_TYPE(FormatList, Function) {
    r.field("list", &FormatList::list)
        .field("format", &FormatList::format)
        .field("firstSep", &FormatList::firstSep)
        .field("Sep", &FormatList::Sep)
        .field("ans", &FormatList::ans)
        .method("Trig", &FormatList::Trig);
}
ENGINE_TYPE(ColorObject, Function) {
    r.field("value", &ColorObject::value).field("color", &ColorObject::color).method("Trig", &ColorObject::Trig);
}

}  // namespace Brelum
