/*
 * Adapts the tag classes to the collection's handler interface with a single template and
 * registers one maker function for each of four formats, plus the function that names genres.
 * After install() a factory hands out a handler, and the handler builds a tag object for the
 * length of one call and turns its 0 or 1 into the handler result. deInstall() puts null in place
 * of the factories and the namer.
 */
#include "audiofiles/TrackTagHandlers.h"

#include "audiofiles/FLACTag.h"
#include "audiofiles/ID3Tag.h"
#include "audiofiles/MP4QtTag.h"
#include "audiofiles/WavTag.h"
#include "collection/ContentEntryTrack.h"
#include "collection/TrackTagHandler.h"

namespace
{

// The tag classes answer 0 for success and 1 for failure, as the handlers do; the flags mean
// the same on both sides (the extended data only; the stripe; the application's data at all).
template <class Tag> class TagHandler : public TrackTagHandler
{
public:
    static std::unique_ptr<TrackTagHandler> make() { return std::make_unique<TagHandler>(); }

    int readTag(SmartPtr<ContentEntryTrack> track, bool extendedOnly, bool restoreStripe) override
    {
        // A new tag object for each call: a class such as WavTag keeps the track and the flags in
        // members, so nothing of an earlier call reaches this one.
        Tag tag;
        return tag.readTag(track, extendedOnly, restoreStripe) == 0 ? eTagResultDone : eTagResultFailed;
    }
    int writeTag(SmartPtr<ContentEntryTrack> track, bool writeExtended, bool includeStripe,
                 bool extendedOnly) override
    {
        Tag tag;
        return tag.writeTag(track, writeExtended, includeStripe, extendedOnly) == 0 ? eTagResultDone
                                                                                    : eTagResultFailed;
    }
};

} // namespace

void TrackTagHandlers::install()
{
    TrackTagHandler::setFactory(eTrackTagFormatID3, &TagHandler<ID3Tag>::make);
    TrackTagHandler::setFactory(eTrackTagFormatMP4, &TagHandler<MP4QtTag>::make);
    TrackTagHandler::setFactory(eTrackTagFormatWav, &TagHandler<WavTag>::make);
    TrackTagHandler::setFactory(eTrackTagFormatFLAC, &TagHandler<FLACTag>::make);
    TrackTagHandler::setGenreNamer(&ID3Tag::getGenreString);
}

void TrackTagHandlers::deInstall()
{
    // Goes by the enum's count and not by the list in install(), so a format added there needs no
    // second entry here.
    for (int format = 0; format < eTrackTagFormatCount; ++format)
        TrackTagHandler::setFactory(static_cast<ETrackTagFormat>(format), nullptr);
    TrackTagHandler::setGenreNamer(nullptr);
}
