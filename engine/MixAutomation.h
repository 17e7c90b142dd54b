// What the engine needs of the mix automation store: recording the engine's controls and the
// decks' state of a mix once per engine block, and replaying them. The store itself belongs to
// the recording library; the application hands it to the engine (setMixAutomation).
#pragma once

#include "foundation/SmartPtr.h"

class Control;
class ContentEntry;

namespace engine
{

// The engine calls everything here on the audio thread, except addControl (main thread, before
// audio runs). Implementations must not block the audio thread: the operations that touch the
// recorded data take the store's lock only if it is free.
class MixAutomation
{
public:
    virtual ~MixAutomation() = default;

    // One recorded entry per channel of the control, in call order. takeOver: during a replay a
    // user change of the channel takes it away from the replay; skipTicks: never recorded by the
    // per-block recording.
    virtual bool addControl(Control* control, bool takeOver, bool skipTicks) = 0;

    virtual bool getAutomate() = 0; // a mix is being replayed
    virtual bool getRecord() = 0;   // a mix is being recorded
    virtual void setAutomate(bool on) = 0;
    virtual void setRecord(bool on) = 0;
    // Overdub of the recorded automation during a replay.
    virtual void setRewrite(bool on) = 0;
    virtual bool getRewrite() = 0;

    // Reads the recorded stream at the current tick: with apply, writes the recorded values into
    // the controls; reports the two positions carried in the tick header (when given) and, with
    // advance, moves past the tick. False when the recorded data has run out.
    virtual bool getAutomatedValues(bool advance, bool apply, unsigned* posA, unsigned* posB) = 0;
    // Appends one tick of the registered controls that changed and of the decks' tracks.
    virtual void recordAutomatedValues() = 0;

    // The entry the replay wants on a deck (none when it wants none), and the entry the recording
    // is told is on a deck.
    virtual SmartPtr<ContentEntry> getCurrentDeckEntry(int deck) = 0;
    virtual void setCurrentDeckEntry(int deck, const SmartPtr<ContentEntry>& entry) = 0;

    // In rewrite mode during a replay: take the control channel from the replay, or give it back.
    virtual void setControlRewrite(unsigned id, unsigned char channel, bool take) = 0;

    // Set when a replay starts and when the store seeks to a track; cleared by the engine once
    // the decks have loaded and waited.
    virtual bool isRepositionPending() = 0;
    virtual void clearRepositionPending() = 0;
    // The replayed mix file predates version 5 (its positions need a wider tolerance).
    virtual bool isOldMixFile() = 0;
};

} // namespace engine
