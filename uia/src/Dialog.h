// A dialog window, modal or modeless. A modal dialog runs its own loop inside doDialog until
// it ends; timers, posted events and other windows' painting go on meanwhile. Main thread only.
#pragma once

#include "uia/src/WindowBase.h"

namespace QV::UIA
{

class Dialog : public WindowBase
{
public:
    using CreateData = WindowBase::CreateData;

    enum : uint32_t
    {
        eModal = 0x1,
        eModeless = 0x2,
    };
    // Close permissions: the answers to 1000011 (close box) and 1000012 (cancel).
    enum : uint32_t
    {
        eMayClose = 0x1,
        eMayCancel = 0x2,
    };

    // 1000011 and 1000012 are answered from the close permissions.
    bool onEvent(uint32_t id, EventData* data) override;

    // Builds and shows the dialog; a modal one returns when it has ended. Mode 0 takes the
    // default mode; 3 is invalid. False when the dialog exists already, the mode is invalid or
    // the platform cannot build it.
    bool doDialog(const CreateData& data, uint32_t mode);
    void endDialog();
    bool isModeless() const { return (m_uMode & eModeless) != 0; }
    uint32_t getMode() const { return m_uMode; }
    bool precreate(const CreateData& data, uint32_t mode);

    void setClosePermissions(uint32_t permissions) { m_uClosePermissions = permissions; }
    uint32_t getClosePermissions() const { return m_uClosePermissions; }

    static void setDefaultModeless(bool modeless) { s_bDefaultModeless = modeless; }
    static bool getDefaultModeless() { return s_bDefaultModeless; }

private:
    uint32_t m_uClosePermissions = eMayClose | eMayCancel;
    uint32_t m_uMode = 0;

    static bool s_bDefaultModeless;
};

} // namespace QV::UIA
