#pragma once
// Project files (".MVPRJ"): a title line, a description line, the backdrop's file name, the script's
// lines, and an empty line that ends the script. UTF-8, CR LF written, CR LF or LF read.
//
// Reading stops where the file stops: what came before stays read, and `complete` tells whether the
// empty line that ends the script was reached. A backdrop line that is empty means no script follows.
// Each line loses the spaces around it; the script's lines are joined with line breaks. Reading never
// takes more of a script than the script box can hold, whatever the file's size.

#include <QString>

#include <optional>

namespace morvane {

// Linux file names are case-sensitive: the pattern takes the extension in any letter case.
inline constexpr const char* ProjectFileFilter = "Morvane files (*.[Mm][Vv][Pp][Rr][Jj]);;All Files (*)";

// backdropFile must not be empty: an empty backdrop line means "no script" to the reader.
struct Project {
    QString title;
    QString description;
    QString backdropFile;
    QString script;
};

struct ProjectReading {
    bool opened = false;   // false: the file could not be opened; nothing was read
    bool complete = false; // the script's ending empty line was reached
    // Lines read, in order, as far as the file went: title, description, backdrop.
    std::optional<QString> title, description, backdropFile;
    QString script;
    QString error; // set when the file could not be opened
};

ProjectReading ReadProjectFile(const QString& path, qsizetype maxScriptLength);

// The file's bytes for a project. Empty script lines are left out: an empty line ends the script.
QByteArray FormatProject(const Project& project);
// Writes a new file and renames it over the old one only when complete. Empty when it worked, else a
// message naming the file; the old file is then untouched.
QString WriteProjectFile(const QString& path, const Project& project);

} // namespace morvane
