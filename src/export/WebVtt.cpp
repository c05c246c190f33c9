/*
 * Builds subtitle cues and the WebVTT text. SentenceCues collects sentence starts from the
 * speech's events. It cuts the script between one start's text position and the next, and turns
 * their samples into milliseconds. WebVttDocument numbers the cues and writes them with their text
 * escaped. PlainSentence serves the cutting and also the export's check for an empty script.
 */
#include "export/WebVtt.h"

#include <QRegularExpression>

namespace morvane {

namespace {

// 3723045 ms gives 01:02:03.045; hours grow past two digits if they need to.
QString Timestamp(std::int64_t milliseconds) {
    const std::int64_t hours = milliseconds / 3600000, minutes = milliseconds / 60000 % 60,
                       seconds = milliseconds / 1000 % 60, rest = milliseconds % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(rest, 3, 10, QLatin1Char('0'));
}

QString EscapeCueText(QString text) {
    // & is escaped first; otherwise the & of each &lt; made below would be escaped again.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

QString PlainSentence(const QString& markedUp) {
    // The trailing ">?" also removes an unclosed tag to the end. The space keeps the words on
    // either side of a tag apart: "a<break/>b" becomes "a b".
    static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
    QString text = markedUp;
    text.replace(tag, QStringLiteral(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // &amp; is decoded last, so "&amp;lt;" ends as "&lt;" and not "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}

std::vector<SubtitleCue> SentenceCues(const QString& spokenText, const OfflineSpeech& speech) {
    // The engine marks a sentence only where its own reading starts one (a break in the markup, for one,
    // hides the next sentence's start from it), so the words decide as well: a word after a full stop, a
    // question or an exclamation mark in the plain text before it starts a sentence too.
    struct Start {
        std::int64_t sample;
        int position;
    };
    std::vector<Start> starts;
    static const QRegularExpression ending(QStringLiteral("[.!?]"));
    int previousWordEnd = -1;
    // -1 means no sentence event has come since the last word.
    std::int64_t pendingSentence = -1;
    int pendingPosition = 0;
    for (const OfflineSpeechEvent& event : speech.events) {
        if (event.kind == OfflineSpeechEvent::Kind::Sentence) {
            pendingSentence = event.sample;
            pendingPosition = event.textPosition;
        } else if (event.kind == OfflineSpeechEvent::Kind::Word) {
            const bool first = previousWordEnd < 0;
            const bool marked = pendingSentence >= 0;
            // Only the gap between the last word and this one is checked. It is stripped of
            // markup, so a "." inside a tag such as time="1.5s" does not end a sentence.
            const bool afterEnding =
                !first && PlainSentence(spokenText.mid(previousWordEnd, event.textPosition - previousWordEnd))
                              .contains(ending);
            if (first || marked || afterEnding)
                starts.push_back(
                    {marked ? std::min(pendingSentence, event.sample) : event.sample,
                     marked ? std::min(pendingPosition, event.textPosition) : event.textPosition});
            // Cleared after every word, so a sentence event marks only the word after it.
            pendingSentence = -1;
            previousWordEnd = event.textPosition + event.textLength;
        }
    }
    std::vector<SubtitleCue> cues;
    // Integer division rounds down: 33075 samples at 22050 Hz give 1500 ms.
    const auto toMilliseconds = [&](std::int64_t sample) { return sample * 1000 / speech.sampleRate; };
    const std::int64_t end = toMilliseconds(static_cast<std::int64_t>(speech.samples.size()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The text runs to the next start's position, and the last cue's text runs to the end of
        // the script.
        const int to = i + 1 < starts.size() ? starts[i + 1].position : static_cast<int>(spokenText.size());
        const QString text = PlainSentence(spokenText.mid(starts[i].position, to - starts[i].position));
        // A start with no words is skipped, so the cue before it lasts until the next kept start.
        if (text.isEmpty())
            continue;
        const std::int64_t start = toMilliseconds(starts[i].sample);
        if (!cues.empty())
            cues.back().endMilliseconds = std::max(cues.back().startMilliseconds, start);
        cues.push_back({start, end, text});
    }
    return cues;
}

QString WebVttDocument(const std::vector<SubtitleCue>& cues) {
    // The header is followed by a blank line before each cue, and cues are numbered from 1.
    QString document = QStringLiteral("WEBVTT\n");
    int number = 0;
    for (const SubtitleCue& cue : cues)
        document += QStringLiteral("\n%1\n%2 --> %3\n%4\n")
                        .arg(++number)
                        .arg(Timestamp(cue.startMilliseconds), Timestamp(cue.endMilliseconds),
                             EscapeCueText(cue.text));
    return document;
}

} // namespace morvane
