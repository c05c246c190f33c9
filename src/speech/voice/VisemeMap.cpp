#include "speech/voice/VisemeMap.h"

#include <QList>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

namespace morvane {
namespace {

struct Rule {
    const char* symbols; // UTF-8, one or more IPA (or engine ASCII) symbols
    int first;
    int second = -1;
};

// Grouped by where and how the sound is made, which is what the mouth shows. Sequences come first where
// the platform has one viseme for the pair (diphthongs, affricates, r-coloured vowels); any other sequence
// is mapped symbol by symbol.
constexpr Rule Rules[] = {
    // Diphthongs with a viseme of their own.
    {"aɪ", 11},
    {"ai", 11},
    {"aj", 11},
    {"ɑɪ", 11},
    {"ɑi", 11},
    {"ʌɪ", 11},
    {"äɪ", 11},
    {"ɐɪ", 11},
    {"æɪ", 11},
    {"æi", 11},
    {"aʊ", 9},
    {"au", 9},
    {"aw", 9},
    {"ɑʊ", 9},
    {"ɑu", 9},
    {"æʊ", 9},
    {"æu", 9},
    {"ɐʊ", 9},
    {"äʊ", 9},
    {"ɔɪ", 10},
    {"ɔi", 10},
    {"oɪ", 10},
    {"oi", 10},
    {"ɔʏ", 10},
    {"ɔj", 10},
    {"oj", 10},
    {"ɒɪ", 10},
    {"oʊ", 8},
    {"ou", 8},
    {"əʊ", 8},
    {"əu", 8},
    {"ɔʊ", 8},
    {"ɵʊ", 8},
    {"ɒʊ", 8},
    {"ow", 8},
    {"eɪ", 4},
    {"ei", 4},
    {"ej", 4},
    {"ɛɪ", 4},
    {"ɛi", 4},
    // Affricates made with the tongue behind the teeth ridge: one "ch" viseme.
    {"tʃ", 16},
    {"dʒ", 16},
    {"tɕ", 16},
    {"dʑ", 16},
    {"ʈʂ", 16},
    {"ɖʐ", 16},
    {"tʂ", 16},
    {"dʐ", 16},
    {"cç", 16},
    {"ɟʝ", 16},
    {"tS", 16},
    {"dZ", 16},
    // R-coloured central vowels.
    {"əɹ", 5},
    {"ər", 5},
    {"ɜɹ", 5},
    {"ɜr", 5},

    // Vowels. Open and central unrounded: "ae ax ah".
    {"æ", 1},
    {"ə", 1},
    {"ʌ", 1},
    {"ɐ", 1},
    {"ɘ", 1},
    {"ä", 1},
    {"ᵊ", 1},
    {"@", 1},
    {"V", 1},
    {"&", 1},
    // Open back unrounded: "aa".
    {"a", 2},
    {"ɑ", 2},
    {"A", 2},
    // Open rounded: "ao".
    {"ɔ", 3},
    {"ɒ", 3},
    {"œ", 3},
    {"ɶ", 3},
    {"ɞ", 3},
    {"O", 3},
    // Mid front and near-close back: "ey eh uh".
    {"e", 4},
    {"ɛ", 4},
    {"ε", 4},
    {"ʊ", 4},
    {"ɤ", 4},
    {"E", 4},
    {"U", 4},
    // R-coloured: "er".
    {"ɜ", 5},
    {"ɝ", 5},
    {"ɚ", 5},
    {"3", 5},
    // Close spread: "y iy ih ix".
    {"i", 6},
    {"ɪ", 6},
    {"ɨ", 6},
    {"ᵻ", 6},
    {"ɯ", 6},
    {"j", 6},
    {"I", 6},
    // Close rounded: "w uw".
    {"u", 7},
    {"w", 7},
    {"ʍ", 7},
    {"ʉ", 7},
    {"y", 7},
    {"ʏ", 7},
    {"ɥ", 7},
    {"W", 7},
    {"Y", 7},
    // Mid rounded: "ow".
    {"o", 8},
    {"ø", 8},
    {"ɵ", 8},

    // Consonants. Glottal and pharyngeal: "h" (the mouth keeps a neutral opening).
    {"h", 12},
    {"ɦ", 12},
    {"ħ", 12},
    {"ʕ", 12},
    {"ʔ", 12},
    {"ʜ", 12},
    {"ʢ", 12},
    {"ʡ", 12},
    {"?", 12},
    {"H", 12},
    // Rhotics: "r".
    {"r", 13},
    {"ɹ", 13},
    {"ɾ", 13},
    {"ɽ", 13},
    {"ɻ", 13},
    {"ʀ", 13},
    {"ʁ", 13},
    {"R", 13},
    // Laterals: "l".
    {"l", 14},
    {"ɫ", 14},
    {"ɭ", 14},
    {"ʎ", 14},
    {"ɬ", 14},
    {"ɮ", 14},
    {"ʟ", 14},
    {"ɺ", 14},
    {"ǁ", 14},
    {"L", 14},
    // Alveolar sibilants: "s z"; the one-letter affricates are a stop and a sibilant.
    {"s", 15},
    {"z", 15},
    {"ʦ", 19, 15},
    {"ʣ", 19, 15},
    // Post-alveolar, alveolo-palatal, retroflex and palatal fricatives: "sh ch jh zh".
    {"ʃ", 16},
    {"ʒ", 16},
    {"ɕ", 16},
    {"ʑ", 16},
    {"ʂ", 16},
    {"ʐ", 16},
    {"ç", 16},
    {"ʝ", 16},
    {"ɧ", 16},
    {"ʧ", 16},
    {"ʤ", 16},
    {"ʨ", 16},
    {"ʥ", 16},
    {"S", 16},
    {"Z", 16},
    // Dental fricatives: "th dh".
    {"θ", 17},
    {"ð", 17},
    {"T", 17},
    {"D", 17},
    // Labiodental and bilabial fricatives and approximants: "f v".
    {"f", 18},
    {"v", 18},
    {"ʋ", 18},
    {"ɱ", 18},
    {"ɸ", 18},
    {"β", 18},
    {"ⱱ", 18},
    {"Φ", 18},
    {"F", 18},
    // Coronal stops and nasals: "d t n".
    {"t", 19},
    {"d", 19},
    {"n", 19},
    {"ɗ", 19},
    {"ʈ", 19},
    {"ɖ", 19},
    {"ɳ", 19},
    {"ɲ", 19},
    {"ǀ", 19},
    {"ǃ", 19},
    // Palatal, velar and uvular stops, nasals and fricatives: "k g ng".
    {"k", 20},
    {"g", 20},
    {"ɡ", 20},
    {"ŋ", 20},
    {"q", 20},
    {"ɢ", 20},
    {"ɴ", 20},
    {"x", 20},
    {"ɣ", 20},
    {"χ", 20},
    {"c", 20},
    {"ɟ", 20},
    {"ɠ", 20},
    {"ʛ", 20},
    {"ʄ", 20},
    {"ɰ", 20},
    {"ǂ", 20},
    {"N", 20},
    {"X", 20},
    {"K", 20},
    {"G", 20},
    {"Q", 20},
    // Bilabial stops, nasals and trills: "p b m".
    {"p", 21},
    {"b", 21},
    {"m", 21},
    {"ɓ", 21},
    {"ʙ", 21},
    {"ʘ", 21},
    {"P", 21},
    {"B", 21},
    {"M", 21},
};

// Articulations written after a sound; alone they are short sounds of their own.
struct Modifier {
    char32_t symbol;
    int alone;
};
constexpr Modifier Modifiers[] = {
    {U'ʰ', 12}, {U'ʱ', 12}, {U'ʲ', 6}, {U'ʷ', 7},  {U'ˠ', 20}, {U'ˤ', 12}, {U'ⁿ', 19},
    {U'ᵐ', 21}, {U'ᵑ', 20}, {U'ᵝ', 7}, {U'ˡ', 14}, {U'ʳ', 13}, {U'ʴ', 13}, {U'ʵ', 13},
};

struct Mapping {
    int first;
    int second;
};

const std::unordered_map<std::u32string, Mapping>& RuleTable() {
    static const auto table = [] {
        std::unordered_map<std::u32string, Mapping> result;
        for (const Rule& rule : Rules) {
            const QList<uint> ucs4 = QString::fromUtf8(rule.symbols).toUcs4();
            result.emplace(std::u32string(ucs4.begin(), ucs4.end()), Mapping{rule.first, rule.second});
        }
        return result;
    }();
    return table;
}

// Marks that change nothing the mouth shows: stress, length, tone, syllable and linking marks, and the
// engine's ASCII decorations of its own phoneme names.
bool IsDroppedMark(char32_t c) {
    if (c < 0x20 || c == 0x7f)
        return true;
    if (c >= U'0' && c <= U'9')
        return c != U'3'; // tone numbers; "3" alone is the engine's ASCII name of ɜ
    switch (c) {
    case U'ˈ':
    case U'ˌ':
    case U'ː':
    case U'ˑ':
    case U'\'':
    case U',':
    case U':':
    case U'_':
    case U'-':
    case U'#':
    case U'^':
    case U'[':
    case U']':
    case U'+':
    case U'"':
    case U'.':
    case U'`':
    case U'|':
    case U'!':
    case U'=':
    case U'%':
    case U'~':
    case U'*':
    case U'/':
    case U'<':
    case U'>':
    case U' ':
    case U'‿':
    case U'ˀ':
        return true;
    default:
        break;
    }
    if (c >= 0x02E5 && c <= 0x02E9) // tone letters
        return true;
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1DC0 && c <= 0x1DFF)) // combining diacritics, tie bars
        return true;
    return false;
}

const Modifier* FindModifier(char32_t c) {
    for (const Modifier& modifier : Modifiers)
        if (modifier.symbol == c)
            return &modifier;
    return nullptr;
}

struct SymbolMapping {
    Mapping mapping;
    bool lastResort;
};

SymbolMapping MapSingle(char32_t c) {
    const auto& table = RuleTable();
    if (auto it = table.find(std::u32string(1, c)); it != table.end())
        return {it->second, false};
    // A letter with a diacritic the table does not list ("ẽ", "ŭ"): its base letter.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty()) {
        const char32_t base = decomposed.at(0).unicode();
        if (base != c) {
            if (auto it = table.find(std::u32string(1, base)); it != table.end())
                return {it->second, false};
        }
    }
    if (c >= U'A' && c <= U'Z') {
        if (auto it = table.find(std::u32string(1, c - U'A' + U'a')); it != table.end())
            return {it->second, false};
    }
    return {Mapping{1, -1}, true};
}

void Append(PhonemeVisemes& result, int id) {
    if (id < 0)
        return;
    if (result.count > 0 && result.ids[result.count - 1] == id)
        return;
    if (result.count < static_cast<int>(result.ids.size()))
        result.ids[result.count++] = id;
}

} // namespace

std::string_view PhonemeNameFromField(const char* field, std::size_t fieldSize) {
    std::size_t length = 0;
    while (length < fieldSize && field[length] != '\0')
        ++length;
    // Drop a multi-byte sequence cut off by the end of a full field.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(field[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(field[start - 1]);
        std::size_t expected = 1;
        if ((lead & 0xE0) == 0xC0)
            expected = 2;
        else if ((lead & 0xF0) == 0xE0)
            expected = 3;
        else if ((lead & 0xF8) == 0xF0)
            expected = 4;
        if (lead >= 0x80 && length - (start - 1) < expected)
            length = start - 1;
    }
    return std::string_view(field, length);
}

PhonemeVisemes VisemesForPhoneme(std::string_view engineName) {
    PhonemeVisemes result;
    if (engineName.empty()) {
        result.sound = PhonemeSound::Pause;
        return result;
    }
    // "(en)": the engine switched language for a word; no sound of its own.
    if (engineName.front() == '(') {
        result.sound = PhonemeSound::NoChange;
        return result;
    }

    const QString name = QString::fromUtf8(engineName.data(), static_cast<qsizetype>(engineName.size()))
                             .normalized(QString::NormalizationForm_C);
    const QList<uint> codePoints = name.toUcs4();

    std::u32string symbols;
    int loneModifier = -1;
    for (uint value : codePoints) {
        const auto c = static_cast<char32_t>(value);
        if (IsDroppedMark(c))
            continue;
        if (const Modifier* modifier = FindModifier(c)) {
            if (loneModifier < 0)
                loneModifier = modifier->alone;
            continue;
        }
        symbols.push_back(c);
    }

    if (symbols.empty()) {
        if (loneModifier >= 0) {
            result.sound = PhonemeSound::Sounds;
            Append(result, loneModifier);
        } else {
            result.sound = PhonemeSound::NoChange;
        }
        return result;
    }

    result.sound = PhonemeSound::Sounds;
    const auto& table = RuleTable();
    std::size_t i = 0;
    while (i < symbols.size()) {
        bool matched = false;
        for (std::size_t length = std::min<std::size_t>(3, symbols.size() - i); length >= 2; --length) {
            if (auto it = table.find(symbols.substr(i, length)); it != table.end()) {
                Append(result, it->second.first);
                Append(result, it->second.second);
                i += length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const SymbolMapping single = MapSingle(symbols[i]);
        result.usedLastResort = result.usedLastResort || single.lastResort;
        Append(result, single.mapping.first);
        Append(result, single.mapping.second);
        ++i;
    }
    return result;
}

} // namespace morvane
