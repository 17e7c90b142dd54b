// The "Open Sound Control (OSC)" page: the endpoint on or off, its identity and port (handed to
// the port manager by the page's own Apply), the network clock role and source, and whether and
// to whom controls are sent and whether received messages drive them. The endpoint switch and
// the clock act on the live port manager at once; the four keys go through the settings copy.
// Main thread only.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <string>

namespace mapping::osc
{
class TOSCPortManager;
}

namespace Base::GUI::Preferences
{

class PreferenceDialogPageSyncOSC : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        ePort = 1,
        eEndpoint = 2,
        eMaster = 3,
        eFollow = 4,
        eSend = 5,
        eAddress = 7,
        eIdentity = 9,
        eReceive = 15,
        eClockSource = 18,
        eApply = 19,
        eSendTo = 20,
    };
    // The port manager's network sync states as the page sets them.
    enum : int
    {
        eSyncOff = 0,
        eSyncMaster = 1,
        eSyncFollowPeer = 2,
        eSyncMasterToo = 3,
        eSyncFollowAny = 4,
    };
    static constexpr const char* kEndpointKey = "Sync.OSC.LocalIP.OnOff";
    static constexpr const char* kSendKey = "Sync.OSC.SendControls.OnOff";
    static constexpr const char* kReceiveKey = "Sync.OSC.ReceiveControls.OnOff";
    static constexpr const char* kSendToKey = "Sync.OSC.SendControlsTo";
    // The user data of the menus' entries.
    static constexpr int kEntryOff = 0, kEntryClockSync = 1, kEntryPeer = 2;

    explicit PreferenceDialogPageSyncOSC(IAppBase* app);

    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    void getDataFromOSC();
    void applyOSC();
    std::string getSourceLabel() const;
    std::string getSendLabel() const;
    void addPorts(QV::KGL::PopupMenu& menu) const;
    // Refills a menu before it opens.
    void fillMenu(uint32_t controlID);

private:
    void chooseClockSource(int userData, const std::string& title);
    void chooseSendTarget(int userData, const std::string& title);
    // Says which hosts may now drive the controls.
    void warnReceive() const;

    mapping::osc::TOSCPortManager* m_pOSC = nullptr;
    bool m_bFollow = false;
    bool m_bMaster = false;
    std::string m_sClockSource;
    std::string m_sIdentity;
    uint32_t m_uPort = 0;
};

} // namespace Base::GUI::Preferences
