// The base of the setup dialog's sound card page: the state the whole dialog shares as class-wide
// members (one setup dialog exists at a time), and the four choosers (device, sample rate,
// interface type, input device) on one popup menu whose control id tells which one it serves.
// User-interface thread only.
#pragma once

#include "ab/src/VSATypes.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <string>
#include <vector>

namespace QV::AB
{
class InterfaceVSA;
}

namespace Base::GUI::AudioSetup
{

class ImpVSARoutingForm;

class ImpVSASetupFormBase : public QV::KGL::Form, public QV::KGL::ControlListener
{
public:
    enum : uint32_t
    {
        eDeviceMenu = 5555,
        eSampleRateMenu = 5557,
        eInterfaceMenu = 5558,
        eInputDeviceMenu = 5559,
    };
    static constexpr int c_iInterfaceTypes = 10;

    ImpVSASetupFormBase();
    ~ImpVSASetupFormBase() override;

    virtual void updateDevice() = 0;
    virtual void updateSampleRate() = 0;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // Releases the current device, acquires the new one and tells the routing page; false when
    // the acquisition failed (the new id stays current all the same).
    bool changeDevice(long device);
    void doReadDeviceIDs();
    // Types 0 to 9 have an entry; a device of a higher type (JACK's 12) is always offered.
    void disableInterfaceType(long type);
    bool isInterfaceTypeEnabled(long type) const;
    void doDevicePopup(const QV::GP::Rect& anchor);
    void doInterfacePopup(const QV::GP::Rect& anchor);
    void doInDevicePopup(const QV::GP::Rect& anchor);
    void doSampleRatePopup(const QV::GP::Rect& anchor);
    static void idToInterfaceName(int type, std::string& name);
    void getPortName(int port, std::string& name) const;

    const std::vector<long>& getDeviceList() const { return m_vDeviceIDs; }
    QV::KGL::PopupMenu& getMenu() { return m_menu; }

    // The current device (-1 none), the interface type the device menu offers, the device's rate,
    // and the output and input latency chosen on the page. Here the output latency is the device's
    // buffer in frames (the page offers a grid of 64 frames); the input latency is in milliseconds.
    static long m_gDeviceID;
    static int m_iInterfaceID;
    static float m_fSampleRate;
    static unsigned m_uLatency;
    static unsigned m_uInputLatency;
    static QV::AB::InterfaceVSA* m_pVSAInterface;
    static ImpVSARoutingForm* m_pRoutingForm;

protected:
    // Sets the menu up for one chooser and opens it below the anchor (page coordinates).
    void openMenu(uint32_t menuID, const QV::GP::Rect& anchor);

    std::vector<long> m_vDeviceIDs;
    std::vector<long> m_vSampleRates;
    std::vector<QV::AB::VSAAudioInDevice> m_vInputDevices;
    QV::KGL::PopupMenu m_menu;
    bool m_abInterfaceEnabled[c_iInterfaceTypes];
};

// Gives a popup menu the look of the setup pages (the dialogs' font 5002, the selection font, a
// panel-coloured face).
void styleSetupMenu(QV::KGL::PopupMenu& menu);

// The entry datum of a menu's choice event; false when nothing was chosen.
bool chosenDatum(const QV::KGL::PopupMenu& menu, const QV::KGL::ControlEventData* data, int& datum);

} // namespace Base::GUI::AudioSetup
