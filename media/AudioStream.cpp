/*
 * Attaches a byte storage to a stream and lets go of it again, deleting it when the stream owns
 * it.
 */
#include "media/AudioStream.h"

#include "gp/src/IStorage.h"

#include <cassert>

namespace QV::MEDIA
{

AudioStream::~AudioStream()
{
    assert(!m_bInitialised && "deInit runs before a stream is deleted");
}

bool AudioStream::init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    m_pStorage = storage;
    m_bRandomAccess = randomAccess;
    m_bOwnsStorage = ownsStorage;
    return true;
}

void AudioStream::deInit()
{
    if (m_bOwnsStorage)
        delete m_pStorage;
    // With the pointer null, a second deInit deletes nothing even though m_bOwnsStorage stays set.
    m_pStorage = nullptr;
    m_bRandomAccess = false;
    m_bInitialised = false;
}

} // namespace QV::MEDIA
