// A forward-only storage made seekable: going back rewinds it, going forward reads and discards.
#pragma once

#include "gp/src/IStorage.h"

namespace QV::GP
{

class EmulatedSeekingStorage : public IStorage
{
public:
    // Seeks from the end are not possible here: they set state 3.
    void seek(int64_t offset, eSeekMode origin) override;

    // Back to position 0 of the data; a successful rewind leaves states 0 and 3 behind.
    virtual void rewind() = 0;
};

} // namespace QV::GP
