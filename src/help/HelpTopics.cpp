/*
 * Finds the page of the first topic whose text matches exactly, passing over topics that have no
 * page, and builds a local-file URL for a page inside the program's folder.
 */
#include "help/HelpTopics.h"

namespace morvane {

std::optional<QString> HelpPageOfTopic(const QString& text) {
    for (const HelpTopic& topic : HelpTopics) {
        if (topic.page && text == QLatin1String(topic.text))
            return QString::fromLatin1(topic.page);
    }
    return std::nullopt;
}

QUrl HelpPageAddress(const QString& appPath, const QString& page) {
    return QUrl::fromLocalFile(appPath + QLatin1Char('/') + page);
}

} // namespace morvane
