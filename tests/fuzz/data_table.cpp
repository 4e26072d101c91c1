// The data table's filter chain: a table text with any settings of the
// filter, several-column filter, unique, extract, ordering and reverse steps,
// checked against the chain's rules (tests/fuzz/data_table_rules.hpp): the
// result is made of input rows, the ones the filter and unique steps keep,
// ordered as the settings say, with the extract taken before ordering.
//
// The input's first line holds the settings, cut at "|":
//   filtered_col|filter1|criteria|multi|unique_col|extract_col|ordered_col|flags
// where criteria is a digit 0 to 7, multi the several-column filter's
// columns cut at ",", and flags holds "n" for isNumeric and "r" for reverse.
// The rest of the input is the table text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/data_table_rules.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

std::vector<std::string> Cut(const std::string& text, char at) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == at)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TheEngine();
    if (size > 4096) return 0;  // the chain is linear; long inputs only slow the search
    auto [settings, text] = fuzz::TwoTexts(data, size);
    std::vector<std::string> f = Cut(settings, '|');
    f.resize(8);
    tables::ChainSettings s;
    s.filtered_col = f[0];
    s.filter1 = f[1];
    if (f[2].size() == 1 && f[2][0] >= '0' && f[2][0] <= '7') s.criteria = static_cast<Brelum::Criteria>(f[2][0] - '0');
    if (!f[3].empty()) s.multi_filtered_col = Cut(f[3], ',');
    s.unique_col = f[4];
    s.extract_col = f[5];
    s.ordered_col = f[6];
    s.isNumeric = f[7].find('n') != std::string::npos;
    s.reverse = f[7].find('r') != std::string::npos;
    std::string broken = tables::CheckDataTable(text, s);
    if (!broken.empty()) {
        std::fprintf(stderr, "data table rule broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
