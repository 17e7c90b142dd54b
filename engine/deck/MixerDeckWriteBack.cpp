// The deck's state written back into the collection entry it plays: cue points, loops, tempo,
// bit rate and play time.
#include "engine/deck/MixerDeck.h"

#include "collection/ContentEntryTrack.h"
#include "collection/MeasuredChanges.h"

#include <cmath>
#include <optional>
#include <cstring>
#include <string>

namespace engine::deck
{

void MixerDeck::updateEntryFromDeck(int deck)
{
    if (deck < 0 || deck >= c_iDecks || isLoading(deck))
        return;
    SmartPtr<ContentEntry> entry = getCurrentEntry(deck);
    AudioDeckBase* source = getDeck(deck);
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack || !source)
        return;
    // An unloaded deck's tables are empty: copying them would wipe the entry's points.
    if (!source->isLoaded())
        return;
    auto* track = static_cast<ContentEntryTrack*>(entry.get());

    AudioDeckBase::CuePoint points[10];
    AudioDeckBase::CueLoop loops[10];
    if (source->copyCueTables(points, loops))
    {
        bool changed = false;
        for (int i = 0; i < 10; ++i)
        {
            ContentEntryTrack::CuePoint point;
            point.m_position = points[i].m_pos;
            point.m_label = String(std::string(points[i].m_label, strnlen(points[i].m_label, 16)).c_str());
            point.m_type = static_cast<int>(points[i].m_type);
            ContentEntryTrack::CuePoint was;
            track->getCuePoint(i, was);
            const bool bothEmpty = was.m_position < 0.0 && point.m_position < 0.0;
            if (!bothEmpty && (was.m_position != point.m_position || was.m_type != point.m_type ||
                               !(was.m_label == point.m_label)))
            {
                track->setCuePoint(i, point);
                changed = true;
            }

            ContentEntryTrack::LoopPoint loop;
            loop.m_start = loops[i].m_start;
            loop.m_end = loops[i].m_end;
            loop.m_repeats = loops[i].m_repeatLimit;
            ContentEntryTrack::LoopPoint before;
            track->getLoopPoint(i, before);
            const bool bothEmptyLoops =
                (before.m_start < 0.0 || before.m_end < 0.0) && (loop.m_start < 0.0 || loop.m_end < 0.0);
            if (!bothEmptyLoops && (before.m_start != loop.m_start || before.m_end != loop.m_end ||
                                    before.m_repeats != loop.m_repeats))
            {
                track->setLoopPoint(i, loop);
                changed = true;
            }
        }
        // The points are stored without a notification of their own; an edit of them still makes
        // the collection due for storing, like any other edit of the track.
        if (changed)
            track->notifyChanged(eContentListDirtyStateEdited, eContentEntryPropertyAll, Value(0));
    }

    // What the deck measured (its detected tempo, bit rate and play time) changes on every tick
    // while it plays: marked so, it does not postpone the store of a user's edit. A tempo the
    // user set on the deck is an edit.
    std::optional<MeasuredChanges> measured;
    if (!source->getForceBPM())
        measured.emplace();
    // The better-founded tempo wins; a forced one on either side is taken once.
    if (!source->getForceBPM() && (track->getBPMQuality() > source->getBPMQuality() || track->getForceBPM()))
    {
        source->setBPM(track->getBPM(), track->getBPMQuality(), false);
        track->setForceBPM(false);
    }
    if (source->getForceBPM() || track->getBPMQuality() < source->getBPMQuality())
    {
        track->setBPM(source->getBPM());
        track->setBPMQuality(source->getBPMQuality());
    }
    source->resetForceBPM();

    track->setBitRate(source->getBitRate());
    const float total = source->getTimeTotal();
    if (std::isfinite(total) && total >= 0.0f && total < 2147483647.0f)
        track->setPlayTime(static_cast<int>(total));
}

} // namespace engine::deck
