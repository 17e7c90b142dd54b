/*
 * Answers the close and cancel questions from stored permission bits and passes dialog creation on
 * to a native implementation. precreate settles the mode before doDialog builds anything, and
 * endDialog acts only while an implementation is attached.
 */
#include "uia/src/Dialog.h"

#include "uia/src/DialogImplNative.h"

namespace QV::UIA
{

bool Dialog::s_bDefaultModeless = false;

bool Dialog::onEvent(uint32_t id, EventData* data)
{
    // The data is really a pointer to the sender's bool, which receives the answer; returning true
    // means answered, not permitted.
    if (id == kEventWindowCloseRequest)
    {
        *reinterpret_cast<bool*>(data) = (m_uClosePermissions & eMayClose) != 0;
        return true;
    }
    if (id == kEventWindowCancelQuery)
    {
        *reinterpret_cast<bool*>(data) = (m_uClosePermissions & eMayCancel) != 0;
        return true;
    }
    return WindowBase::onEvent(id, data);
}

bool Dialog::precreate(const CreateData& data, uint32_t mode)
{
    if (m_pImpl != nullptr || (mode & 3) == 3)
        return false;
    // Mode 0 becomes 2 when modeless is the default and 1 otherwise.
    if ((mode & 3) == 0)
        mode |= s_bDefaultModeless ? eModeless : eModal;
    m_uMode = mode;
    return true;
}

bool Dialog::doDialog(const CreateData& data, uint32_t mode)
{
    if (!precreate(data, mode))
        return false;
    auto* impl = new DETAIL::DialogImplNative(*this);
    // A modal dialog's impl (and, with auto-delete, this object) may be gone on return.
    if (impl->doDialog(m_uMode, data))
        return true;
    delete impl;
    return false;
}

void Dialog::endDialog()
{
    if (m_pImpl != nullptr)
        static_cast<DETAIL::DialogImplNative*>(m_pImpl)->endDialog();
}

} // namespace QV::UIA
