#pragma once
// From the phoneme names the engine reports (IPA, as UTF-8 in a field of at most 8 bytes) to the 22 viseme
// ids of the speech platform:
//   0 silence, 1 ae ax ah, 2 aa, 3 ao, 4 ey eh uh, 5 er, 6 y iy ih ix, 7 w uw, 8 ow, 9 aw, 10 oy, 11 ay,
//   12 h, 13 r, 14 l, 15 s z, 16 sh ch jh zh, 17 th dh, 18 f v, 19 d t n, 20 k g ng, 21 p b m.
//
// Behaviour: an empty name is a pause (id 0). Stress, length and tone marks, the engine's ASCII decorations
// and diacritics that leave the mouth as it is (nasal, voiceless, dental, syllabic, tie bars) are dropped;
// letters that are sounds of their own stay, whatever they look like ("ç" is not "c"). Secondary
// articulations written after a sound (ʲ ʰ ʷ ...) go with it; written alone they are sounds of their own
// (a lone palatalisation mark is a short "y", not a pause). A name that holds no sound at all (a language
// switch "(en)", a lone length mark) leaves the mouth as it was. A name of several sounds (a diphthong
// without its own viseme, an affricate such as "pf", an r-coloured vowel) gives one id per sound, in order;
// the caller shares the phoneme's time among them. Symbols missing from the table fall back on their base
// letter and finally on a neutral open mouth (id 1), never on silence.

#include <array>
#include <cstddef>
#include <string_view>

namespace morvane {

inline constexpr int VisemeCount = 22;

enum class PhonemeSound {
    Pause,    // silence: viseme 0
    Sounds,   // one or more visemes, in order
    NoChange, // not a sound: the mouth stays as it is
};

struct PhonemeVisemes {
    PhonemeSound sound = PhonemeSound::Pause;
    std::array<int, 4> ids{};
    int count = 0;
    // True when some symbol was found neither in the table nor through its base letter.
    bool usedLastResort = false;
};

PhonemeVisemes VisemesForPhoneme(std::string_view engineName);

// The name held in the engine's fixed-size phoneme field: up to the first zero byte or the whole field when
// it is full, without a UTF-8 sequence cut off at its end.
std::string_view PhonemeNameFromField(const char* field, std::size_t fieldSize = 8);

} // namespace morvane
