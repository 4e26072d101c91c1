// The text conversions: numbers, booleans, decimals, dates and colours read
// from any text, to every value kind; dates also with a format from the
// input (the input's first line is the text, the rest the format).
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/converter.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

const engine::TypeInfo* const* Targets() {
    static const engine::TypeInfo* targets[] = {
        engine::Types::Bool(),   engine::Types::Char(),   engine::Types::SByte(),   engine::Types::Byte(),
        engine::Types::Int16(),  engine::Types::UInt16(), engine::Types::Int32(),   engine::Types::UInt32(),
        engine::Types::Int64(),  engine::Types::UInt64(), engine::Types::Single(),  engine::Types::Double(),
        engine::Types::DecimalType(), engine::Types::String(), engine::Types::DateTimeType(), nullptr};
    return targets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Brelum::Converter;
    fuzz::TheEngine();
    std::string all = fuzz::Text(data, size);
    auto [text, format] = fuzz::TwoTexts(data, size);

    Converter::ParseInteger(all, INT32_MIN, INT32_MAX);
    Converter::ParseUnsigned(all, UINT64_MAX);
    Converter::ParseDouble(all);
    Converter::ParseFloat(all);
    Converter::ParseDecimalText(all);
    Converter::ParseBool(all);
    Converter::isNumeric(all);
    engine::ParseDouble(all);
    engine::ParseFloat(all);
    engine::ParseInt64(all);
    engine::ParseUInt64(all);
    if (all.size() < 4096) engine::Decimal::Parse(all);
    engine::DateTime::Parse(all);

    engine::Value v(all);
    for (const engine::TypeInfo* const* t = Targets(); *t; ++t) {
        Converter::ToNumeric(v, *t);
        Converter::ChangeType(v, *t);
        Converter::GeneralConversion(v, *t);
        engine::Value out;
        engine::ChangeType(v, *t, out);
    }
    try {
        Converter::HexToBin(all);  // raises on an odd length, as documented
    } catch (const Brelum::ConversionError&) {
    }
    Converter::IsHexaString(all);
    Converter::HexToColor(all);
    engine::Color c = Converter::HexToColor(text);
    Converter::ColorToHex(c);

    // Dates: the text read with the format, in the invariant and one named culture.
    Converter::ParseDate(text, format, Brelum::Culture{});
    Converter::FromDateToTimeStamp(text, format, "fr-FR");
    Converter::FromTimeStampToDate(text, format, "");
    Converter::Ago(text);
    Converter::Hour(text);
    Converter::Minute(text);
    Converter::GetCultureInfo(text);
    return 0;
}
