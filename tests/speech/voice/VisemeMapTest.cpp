// The phoneme-to-viseme table: the platform's groups, the traps of the engine's phoneme names, sounds made
// of two visemes, and coverage of every phoneme name the installed engine reports.
#include "speech/voice/VisemeMap.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace morvane {
namespace {

std::vector<int> Ids(const PhonemeVisemes& visemes) {
    return std::vector<int>(visemes.ids.begin(), visemes.ids.begin() + visemes.count);
}

struct SingleCase {
    const char* name;
    int viseme;
};

TEST(VisemeMap, EachGroupOfThePlatformTable) {
    const SingleCase cases[] = {
        {"æ", 1},  {"ə", 1},   {"ʌ", 1},   {"ɑ", 2},  {"ɔ", 3},  {"ɒ", 3},  {"e", 4},  {"ɛ", 4},  {"ʊ", 4},
        {"ɜː", 5}, {"ɚ", 5},   {"j", 6},   {"iː", 6}, {"ɪ", 6},  {"w", 7},  {"uː", 7}, {"o", 8},  {"əʊ", 8},
        {"aʊ", 9}, {"ɔɪ", 10}, {"aɪ", 11}, {"h", 12}, {"ɹ", 13}, {"r", 13}, {"l", 14}, {"s", 15}, {"z", 15},
        {"ʃ", 16}, {"tʃ", 16}, {"dʒ", 16}, {"ʒ", 16}, {"θ", 17}, {"ð", 17}, {"f", 18}, {"v", 18}, {"d", 19},
        {"t", 19}, {"n", 19},  {"k", 20},  {"ɡ", 20}, {"ŋ", 20}, {"p", 21}, {"b", 21}, {"m", 21}, {"eɪ", 4},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PhonemeVisemes visemes = VisemesForPhoneme(c.name);
        EXPECT_EQ(visemes.sound, PhonemeSound::Sounds);
        EXPECT_EQ(Ids(visemes), std::vector<int>{c.viseme});
        EXPECT_FALSE(visemes.usedLastResort);
    }
}

struct SequenceCase {
    const char* name;
    std::vector<int> visemes;
};

TEST(VisemeMap, MarksAreDroppedButLettersThatChangeTheSoundStay) {
    const SequenceCase cases[] = {
        {"ˈaː", {2}},                        // stress and length
        {"i:", {6}},                         // the engine's ASCII length mark
        {"ç", {16}},                         // a palatal fricative, not a "c" with a mark
        {"c\u0327", {16}},                   // the same letter written with a combining cedilla
        {"c", {20}},       {"ɛ̃", {4}},       // nasal vowel keeps its mouth
        {"r̝̊", {13}},                         // stacked diacritics
        {"tʰ", {19}},                        // aspiration goes with its stop
        {"tʲ", {19}},                        // palatalisation goes with its consonant
        {"ʲ", {6}},                          // alone it is a short "y", not a pause
        {"ʷ", {7}},        {"t͡s", {19, 15}}, // tie bar: still a stop and a sibilant
        {"ts", {19, 15}},  {"pf", {21, 18}}, // affricate of two visemes
        {"iə", {6, 1}},                      // diphthong without its own viseme
        {"aɪə", {11, 1}},                    // a diphthong with one, then a schwa
        {"ɑːɹ", {2, 13}},                    // r-coloured vowel
        {"ʔe", {12, 4}},   {"aa", {2}},      // a repeated viseme is one viseme
        {"ẽ`", {4}},                         // unlisted letter with a diacritic: its base letter
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PhonemeVisemes visemes = VisemesForPhoneme(c.name);
        EXPECT_EQ(visemes.sound, PhonemeSound::Sounds);
        EXPECT_EQ(Ids(visemes), c.visemes);
    }
}

TEST(VisemeMap, PausesAndNamesWithoutSound) {
    EXPECT_EQ(VisemesForPhoneme("").sound, PhonemeSound::Pause);
    EXPECT_EQ(VisemesForPhoneme("(en)").sound, PhonemeSound::NoChange); // language switch
    EXPECT_EQ(VisemesForPhoneme("ː").sound, PhonemeSound::NoChange);    // lengthens what came before
    EXPECT_EQ(VisemesForPhoneme("\x01").sound, PhonemeSound::NoChange);
    const PhonemeVisemes unknown = VisemesForPhoneme("\xea\x9c\xa0"); // a letter outside the table
    EXPECT_EQ(unknown.sound, PhonemeSound::Sounds);
    EXPECT_EQ(Ids(unknown), std::vector<int>{1}); // open, not silent
    EXPECT_TRUE(unknown.usedLastResort);
}

TEST(VisemeMap, TheEnginesFieldMayBeFullWithoutATerminatingZero) {
    // "t̻͡s̪" spelled out fills all 8 bytes; the byte after the field is not part of the name.
    const char full[9] = {'t', '\xcc', '\xbb', '\xcd', '\xa1', 's', '\xcc', '\xaa', 'X'};
    EXPECT_EQ(PhonemeNameFromField(full, 8), std::string_view(full, 8));
    EXPECT_EQ(Ids(VisemesForPhoneme(PhonemeNameFromField(full, 8))), (std::vector<int>{19, 15}));

    const char shortName[8] = {'\xc9', '\x99', '\0', 'j', 'u', 'n', 'k', '!'};
    EXPECT_EQ(PhonemeNameFromField(shortName, 8), "ə");

    // A multi-byte letter cut by the end of the field is dropped, not decoded into garbage.
    const char cut[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', '\xc9'};
    EXPECT_EQ(PhonemeNameFromField(cut, 8), "abcdefg");
}

TEST(VisemeMap, EveryPhonemeTheInstalledEngineReportsHasAnEntry) {
    QFile file(QStringLiteral(VOICE_TEST_DATA_DIR "/engine-phonemes.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int names = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith('#'))
            continue;
        const QByteArray hex = line.left(line.indexOf('\t'));
        const QByteArray name = QByteArray::fromHex(hex);
        ++names;
        SCOPED_TRACE(line.toStdString());
        const PhonemeVisemes visemes = VisemesForPhoneme(std::string_view(name.constData(), name.size()));
        EXPECT_FALSE(visemes.usedLastResort);
        for (int i = 0; i < visemes.count; ++i) {
            EXPECT_GE(visemes.ids[i], 0);
            EXPECT_LT(visemes.ids[i], VisemeCount);
        }
        if (visemes.sound == PhonemeSound::Sounds) {
            for (int i = 0; i < visemes.count; ++i)
                EXPECT_NE(visemes.ids[i], 0) << "a sound mapped to silence";
        }
    }
    EXPECT_GT(names, 500); // the whole list was read
}

} // namespace
} // namespace morvane
