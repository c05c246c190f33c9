/*
 * Defines out-of-line members of the speech types: bounds-checked token access, a display listing
 * of audio outputs, and checking of audio format types.
 */
#include "speech/voice/SpeechTypes.h"

#include "speech/voice/AudioFormat.h"

namespace morvane {

SpeechExpected<SpObjectToken> SpObjectTokens::Item(int index) const {
    // Indexes start at 0; with 3 tokens, index 3 fails.
    if (index < 0 || index >= Count())
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("Item %1 does not exist: the collection holds %2 tokens.")
                                 .arg(index)
                                 .arg(Count())};
    return items_[index];
}

AudioOutputListing DescribeAudioOutputs(const SpObjectTokens& outputs) {
    AudioOutputListing listing;
    // With no outputs, the listing holds a single placeholder entry and is disabled.
    if (outputs.Count() == 0) {
        listing.entries.append(QString::fromLatin1(NoAudioOutputText));
        listing.enabled = false;
        return listing;
    }
    for (const SpObjectToken& token : outputs.items())
        listing.entries.append(token.GetDescription(0));
    return listing;
}

SpeechResult SpAudioFormat::SetType(int type) {
    // SAFTDefault is stored as 22 kHz 16-bit mono. Any other type must be one of 4 to 39, and a
    // rejected type leaves type_ unchanged.
    if (type != SAFTDefault && !PcmFormatForType(type))
        return SpeechFailure{
            SpeechErrorKind::InvalidArgument,
            QStringLiteral("Audio format type %1 is not supported; the types are 4 to 39.").arg(type)};
    type_ = type == SAFTDefault ? SAFT22kHz16BitMono : type;
    return {};
}

} // namespace morvane
