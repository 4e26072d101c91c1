// The device's system language, as the platform reports it.
//
// The values follow the platform's language list; tests and the player set
// the current one (English by default).
#pragma once

#include <string>

namespace engine {

enum class SystemLanguage {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
    English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
    Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese,
    Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish,
    Ukrainian, Vietnamese, ChineseSimplified, ChineseTraditional, Hindi, Unknown
};

// The English name of a language value ("French", "ChineseSimplified", "Unknown").
const char* SystemLanguageName(SystemLanguage l);

class Device {
public:
    static SystemLanguage systemLanguage() { return language_; }
    static void setSystemLanguage(SystemLanguage l) { language_ = l; }

private:
    static inline SystemLanguage language_ = SystemLanguage::English;
};

}  // namespace engine
