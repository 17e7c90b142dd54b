/*
 * Passes writes to a plat::AtomicFile and keeps any failure in the storage state, which commit()
 * consults before it replaces the target. Opening again, committing and destruction all go through
 * close(), which discards what was not committed and clears the name.
 */
#include "gp/src/AtomicFileStorage.h"

#include "foundation/RealTimeScope.h"
#include "gp/src/FileTypeManager.h"

#include "platform/files/MacCodes.h"

#include <unistd.h>

namespace QV::GP
{

AtomicFileStorage::~AtomicFileStorage()
{
    close();
}

bool AtomicFileStorage::open(const FileName& name)
{
    RealTimeScope::guard("AtomicFileStorage::open");
    close();
    if (name.getMode() != FileName::eMODE_FILE)
        return false;
    std::string path = name.getSystemPath(false);
    if (path.empty() || !m_file.open(path))
    {
        setState(eStateError);
        return false;
    }
    m_name = name;
    setAccessMode(eAccessWrite);
    setState(eStateOk);
    return true;
}

bool AtomicFileStorage::commit()
{
    if (!m_file.isOpen())
        return false;
    // An error state stops the chain here, so the platform commit is not even tried after a failed
    // write.
    bool ok = getState() != eStateError && m_file.commit();
    // Has to run before close(), which resets the name the type comes from. The outcome of this
    // step does not change the result.
    if (ok && m_name.getType())
        plat::writeMacCodes(m_file.targetPath(), FileTypeManager::getDefaultMacMagic(m_name.getType()),
                            FileTypeManager::m_sApplicationSignature);
    close();
    return ok;
}

void AtomicFileStorage::close()
{
    m_file.discard();
    markClosed();
    m_name.reset();
}

uint32_t AtomicFileStorage::read(void*, uint32_t)
{
    return 0;
}

uint32_t AtomicFileStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    if (!m_file.write(buffer, count))
    {
        setState(eStateError);
        return 0;
    }
    setState(eStateOk);
    return count;
}

int64_t AtomicFileStorage::getPos() const
{
    return m_file.isOpen() ? static_cast<int64_t>(m_file.position()) : -1;
}

void AtomicFileStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!m_file.isOpen())
        return;
    // An unusable storage ignores relative seeks, while a seek from the start or the end goes on
    // and can set the state back to Ok.
    if (origin == eSeekFromCurrent && !isUsable())
        return;
    int whence = origin == eSeekFromStart ? SEEK_SET : origin == eSeekFromCurrent ? SEEK_CUR : SEEK_END;
    // An unknown origin was mapped to SEEK_END above, so it must be turned away before the seek.
    if (origin != eSeekFromStart && origin != eSeekFromCurrent && origin != eSeekFromEnd)
        return;
    // A failed write already spoilt the new version; seeking cannot bring it back.
    if (m_file.failed() || !m_file.seek(offset, whence))
        setState(eStateError);
    else if (!isUsable())
        setState(eStateOk);
}

} // namespace QV::GP
