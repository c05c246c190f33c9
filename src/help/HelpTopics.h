#pragma once
// The help viewer's topic tree: one root and fifteen topics, each naming the page it shows.

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace morvane {

struct HelpTopic {
    const char* key;
    const char* text;
    const char* page; // nullptr: the topic shows no page
};

inline constexpr HelpTopic HelpRootTopic{"1 node", "Contents", nullptr};

// In tree order. There is no page 13 in the tree ("Menu Options" shows "mv14.htm"); mv13.htm is reached
// through the pages' own links. The last topic has no text and no page.
inline constexpr std::array<HelpTopic, 15> HelpTopics{{
    {"2 node", "Introduction", "mv1.htm"},
    {"3 node", "Setup", "mv2.htm"},
    {"4 node", "Audio Setup", "mv3.htm"},
    {"5 node", "Main", "mv4.htm"},
    {"6 node", "Talk Window", "mv5.htm"},
    {"7 node", "Scene Window", "mv6.htm"},
    {"8 node", "View Control", "mv7.htm"},
    {"9 node", "Editor Mode", "mv8.htm"},
    {"10 node", "Play", "mv9.htm"},
    {"11 node", "Avatar Window", "mv10.htm"},
    {"12 node", "Talk Mode", "mv11.htm"},
    {"13 node", "Audio Settings", "mv12.htm"},
    {"14 node", "Menu Options", "mv14.htm"},
    {"15 node", "Fault finding", "mv15.htm"},
    {"16 node", "", nullptr},
}};

inline constexpr const char* HelpFirstPage = "mv1.htm";

// The page of the topic whose text is exactly text (case matters), if it has one.
std::optional<QString> HelpPageOfTopic(const QString& text);

// "file://" followed by the program's folder, a separator and the page's file name (encoded where the
// folder's name needs it, so a folder with "#" or "?" in its name still works).
QUrl HelpPageAddress(const QString& appPath, const QString& page);

} // namespace morvane
