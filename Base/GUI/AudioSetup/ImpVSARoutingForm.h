// The routing page of the setup dialog (form 5006): one row per host channel, outputs or inputs,
// named after the host's buses, with the device port it is connected to; a click on a row's port
// opens the device's ports. The two 32-entry maps are the page's result, which the dialog loads
// before and reads after. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::AB
{
class InterfaceVSA;
}

namespace Base::GUI::AudioSetup
{

class ImpVSARoutingForm : public QV::KGL::Form, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5006;
    static constexpr int c_iMaxChannels = 32;
    enum : uint32_t
    {
        eList = 1,
        eInputsSwitch = 116,
        eOutputsSwitch = 117,
        ePortMenu = 5556,
    };

    ImpVSARoutingForm();
    ~ImpVSARoutingForm() override;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override { return QV::KGL::Form::onEvent(id, data); }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    void setHostInterface(QV::AB::InterfaceVSA* host) { m_pHost = host; }
    void setDeviceID(long device) { m_lDeviceID = device; }
    long getDeviceID() const { return m_lDeviceID; }
    void setData();
    void getData() {}
    void updateList();
    void fillListWithPortNames();
    void createPortNames(std::vector<std::string>& names) const;
    void createPortNamesPopupMenu();
    void getPortName(int port, std::string& name) const;
    void setNewDeviceID(long device);
    void switchInput(uint32_t switchID);
    void doChannelPopup(int row, int);
    int getPopupMenuMinWidth() const;
    bool showsInputs() const { return m_iDirection != 0; }
    QV::KGL::PopupMenu& getPortMenu() { return m_portMenu; }

    // Host channel to device port (-1 none); the dialog copies them in and out.
    int32_t m_aiInputChannelMap[c_iMaxChannels];
    int32_t m_aiOutputChannelMap[c_iMaxChannels];

    // The text columns' width, computed from the first list filled in the run.
    static int iWidth;

private:
    // The host channels of the shown direction, held to the maps' 32.
    int channelCount() const;
    int32_t* shownMap() { return m_iDirection != 0 ? m_aiInputChannelMap : m_aiOutputChannelMap; }
    const int32_t* shownMap() const { return m_iDirection != 0 ? m_aiInputChannelMap : m_aiOutputChannelMap; }

    long m_lDeviceID = 0;
    int32_t m_iDirection = 0;
    QV::AB::InterfaceVSA* m_pHost = nullptr;
    QV::KGL::PopupMenu m_portMenu;
    int m_iRow = -1;
};

} // namespace Base::GUI::AudioSetup
