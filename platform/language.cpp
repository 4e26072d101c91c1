/*
 * Turns a language value into its English name through a fixed table indexed by the enum's number.
 */
#include "platform/language.hpp"

namespace engine {

const char* SystemLanguageName(SystemLanguage l) {
    static const char* const names[] = {
        "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech",
        "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek",
        "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian",
        "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
        "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese",
        "ChineseSimplified", "ChineseTraditional", "Hindi", "Unknown"};
    // Table order must follow the enum's. A negative value becomes a huge unsigned one, so it
    // fails the bound check and gives "Unknown".
    auto i = static_cast<unsigned>(l);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "Unknown";
}

}  // namespace engine
