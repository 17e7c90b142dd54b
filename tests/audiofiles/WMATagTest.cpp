// The Windows Media tag passes both operations on to its implementation, or fails without one.
#include "audiofiles/WMATag.h"

#include "collection/ContentEntryTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Takes the place of the implementation behind WMATag and keeps the arguments of the last call for
// comparison. Its return codes, 0 and 7, differ from the 1 expected without an implementation, so
// the result shows where the call ended. The plain m_track pointer relies on the test holding the
// track.
struct RecordingTag : AudioFileTag
{
    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override
    {
        m_track = track.get();
        m_flags = {analysisOnly, withStripes};
        return 0;
    }
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes, bool analysisOnly) override
    {
        m_track = track.get();
        // Kept in parameter order: analysisOnly comes last here but first in readTag, so flags
        // passed on in the wrong order show.
        m_flags = {withExtended, withStripes, analysisOnly};
        return 7;
    }
    ContentEntryTrack* m_track = nullptr;
    std::vector<bool> m_flags;
};

TEST(WMATag, PassesBothOperationsOnOrFailsWithoutAnImplementation)
{
    const SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
    SmartPtr<ContentEntryTrack> track(ContentEntryTrack::fromEntry(entry));
    RecordingTag implementation;
    WMATag tag(&implementation);
    EXPECT_EQ(tag.readTag(track, true, false), 0);
    EXPECT_EQ(implementation.m_track, track.get());
    EXPECT_EQ(implementation.m_flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(tag.writeTag(track, false, true, true), 7);
    EXPECT_EQ(implementation.m_flags, (std::vector<bool>{false, true, true}));

    WMATag without;
    EXPECT_EQ(without.readTag(track, false, false), 1);
    EXPECT_EQ(without.writeTag(track, true, true, false), 1);
}

} // namespace
