#pragma once
// A file written under a temporary name in its target folder and put in place, under its own name, only
// when complete: a failure or a cancellation never leaves a partial file under the chosen name (nor the
// temporary one, which goes with this object unless it was put in place).

#include <QString>

namespace morvane {

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Checks the folder and reserves a temporary name in it; false with a message naming the folder.
    bool Reserve(const QString& finalPath, QString& error);
    const QString& temporaryPath() const { return temporary_; }
    // Renames the temporary file to the final name (replacing a file there); false with a message.
    bool Commit(QString& error);

private:
    QString final_;
    QString temporary_;
    bool committed_ = false;
};

} // namespace morvane
