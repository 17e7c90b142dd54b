// The store of waveform stripe files, as the track file operations use it.
#pragma once

#include "gp/src/ResizableArray.h"

class TrackID;

// One stripe file per audio identifier in the stripe folder. The application installs the store
// at start-up and removes it (null) at shutdown; without one no track has a stripe. Any thread.
class StripeManager
{
public:
    virtual ~StripeManager() = default;

    static void setInstance(StripeManager* manager);
    static StripeManager* getInstance();

    virtual bool existsStripeFile(const TrackID& id) = 0;
    virtual bool createStripeData(const TrackID& id, const QV::GP::ResizableArray<char>& data) = 0;
    // Empties data, then fills it with the stored waveform bytes of the identifier; false for an
    // all-zero identifier or without a valid stripe file. storedId, when given, receives the
    // identifier the file holds. A store that cannot hand its data out delivers none.
    virtual bool getStripeData(const TrackID& id, QV::GP::ResizableArray<char>& data, TrackID* storedId)
    {
        (void)id;
        (void)storedId;
        data.lossyResize(0);
        return false;
    }
};
