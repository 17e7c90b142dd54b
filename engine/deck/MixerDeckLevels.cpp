// Level readings of the deck set, live from the mixer or delayed through the meter queues, and
// the decks' automatic gain from their tracks' loudness.
#include "engine/deck/MixerDeck.h"

#include "collection/ContentEntryTrack.h"

#include <cmath>

namespace engine::deck
{

namespace
{

using mixer::AudioMixer;

// A level in dB as a gain factor; 0 for a level that gives no usable factor.
float dbToGain(float db)
{
    // A level of exactly 0 dB counts as not known, so the caller can move on to its next source.
    if (!std::isfinite(db) || db == 0.0f)
        return 0.0f;
    // Amplitude decibels: 6 dB gives about 2.0 and -6 dB about 0.5.
    const float gain = static_cast<float>(std::pow(10.0, 0.05 * static_cast<double>(db)));
    // An extreme level can leave the float range: -1000 dB is 1e-50, which becomes 0. Such a
    // result is reported as unusable.
    return std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

} // namespace

void MixerDeck::fetchDeckLevel(unsigned time, int deck, bool preFader, bool current, float& left,
                               float& right)
{
    // left and right stay untouched for an index outside the play decks, so the caller should set
    // them beforehand.
    if (deck < 0 || deck >= c_iPlayDecks)
        return;
    // The same number selects the mixer's level and the meter queue, and the right channel is
    // always the next one. Each L code must therefore be directly followed by its R code.
    const int kind = preFader ? AudioMixer::DeckPreFaderL : AudioMixer::DeckPostFaderL;
    if (current)
    {
        left = m_mixer.getLevel(kind, deck);
        right = m_mixer.getLevel(kind + 1, deck);
        return;
    }
    m_deckMeter[deck][kind].fetchEvent(time, &left, true);
    m_deckMeter[deck][kind + 1].fetchEvent(time, &right, true);
}

void MixerDeck::fetchMasterLevel(unsigned time, float& left, float& right, bool current)
{
    if (current)
    {
        left = fetchCurrentMasterLevelL();
        right = fetchCurrentMasterLevelR();
        return;
    }
    // Queues 0 and 1 carry the master's left and right; queue 2 belongs to fetchMonitorLevel.
    m_masterMeter[0].fetchEvent(time, &left, true);
    m_masterMeter[1].fetchEvent(time, &right, true);
}

float MixerDeck::fetchMonitorLevel(unsigned time, bool current)
{
    if (current)
        return m_mixer.getLevel(AudioMixer::Monitor, 0);
    // Zero is the answer if the queue writes nothing.
    float value = 0.0f;
    m_masterMeter[2].fetchEvent(time, &value, true);
    return value;
}

float MixerDeck::fetchCurrentMasterLevelL() const
{
    return m_mixer.getLevel(AudioMixer::MasterL, 0);
}

float MixerDeck::fetchCurrentMasterLevelR() const
{
    return m_mixer.getLevel(AudioMixer::MasterR, 0);
}

// The time argument is ignored: this reading is live, as is fetchRecordLevel's.
void MixerDeck::fetchMixLevel(unsigned, float& left, float& right) const
{
    left = m_mixer.getLevel(AudioMixer::MixL, 0);
    right = m_mixer.getLevel(AudioMixer::MixR, 0);
}

void MixerDeck::fetchRecordLevel(unsigned, float& left, float& right) const
{
    left = m_mixer.getLevel(AudioMixer::RecordL, 0);
    right = m_mixer.getLevel(AudioMixer::RecordR, 0);
}

void MixerDeck::getInputLevel(int pair, float& left, float& right) const
{
    left = m_mixer.getLevel(AudioMixer::InputL, pair);
    right = m_mixer.getLevel(AudioMixer::InputR, pair);
}

void MixerDeck::getMasterClip(unsigned& left, unsigned& right) const
{
    // Converting a negative float to unsigned is undefined in C++, so it becomes 0 first.
    // Fractions are cut off: 0.9 reads as 0.
    const auto lit = [](float v) { return v < 0.0f ? 0u : static_cast<unsigned>(v); };
    left = lit(m_mixer.getLevel(AudioMixer::MasterClipL, 0));
    right = lit(m_mixer.getLevel(AudioMixer::MasterClipR, 0));
}

bool MixerDeck::getMonitorClip() const
{
    return m_mixer.getLevel(AudioMixer::MonitorClip, 0) > 0.0f;
}

// Tries the sources in order: perceived loudness if asked for, then peak, then the deck's own gain
// if askDeck is set, and finally 1.0. A gain of 0 marks "nothing found yet" throughout. With no
// perceived level and a peak of -3 dB, the result is about 0.71.
float MixerDeck::getDeckAutoGain(int deck, bool perceived, bool askDeck)
{
    if (deck < 0 || deck >= c_iDecks)
        return 1.0f;
    // Starts from the levels stored by an earlier visit, which serve when the visit below does not
    // reach the entry.
    TrackLevels levels = m_deckLevels[deck].load(std::memory_order_acquire);
    // The entry stays alive while it is visited (the deck's slot holds it), so no reference is
    // taken: a last release here would free the entry on the audio thread.
    tryVisitCurrentEntry(deck,
                         [&](const SmartPtr<ContentEntry>& entry)
                         {
                             const ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry);
                             // An entry that is not a track resets the levels, so those of the
                             // previous track are not applied to it.
                             levels = track ? track->getLevels() : TrackLevels{};
                             m_deckLevels[deck].store(levels, std::memory_order_release);
                         });
    float gain = 0.0f;
    if (perceived && levels.perceivedDB != 0.0f)
        gain = dbToGain(levels.perceivedDB);
    // Also reached when a perceived level existed but gave no usable factor.
    if (gain == 0.0f && levels.peakDB != 0.0f)
        gain = dbToGain(levels.peakDB);
    if (gain == 0.0f && askDeck)
        if (AudioDeckBase* d = getDeck(deck))
        {
            // Already a factor, not decibels, so it is checked but not converted.
            const float own = d->getAutoGain();
            gain = std::isfinite(own) && own > 0.0f ? own : 0.0f;
        }
    return gain == 0.0f ? 1.0f : gain;
}

} // namespace engine::deck
