// The MIDI page of the setup dialog (form 5008): the MIDI device's input ports (list 1) and
// output ports (list 2), each "on" or "off"; a click on the state switches it. The 32 flags per
// direction are the page's result, which the dialog loads before and reads after; ports beyond
// the 32nd are not listed. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <cstdint>

namespace QV::AB
{
class InterfaceVSA;
}

namespace Base::GUI::AudioSetup
{

class ImpVSAMidiForm : public QV::KGL::Form, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5008;
    static constexpr int c_iMaxPorts = 32;
    enum : uint32_t
    {
        eInputList = 1,
        eOutputList = 2,
    };

    ImpVSAMidiForm();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override { return QV::KGL::Form::onEvent(id, data); }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    void setHostInterface(QV::AB::InterfaceVSA* host) { m_pHost = host; }
    void setData();
    void getData() {}
    void updateLists();

    int32_t m_aiMidiInPorts[c_iMaxPorts];
    int32_t m_aiMidiOutPorts[c_iMaxPorts];
    long m_lMidiDeviceID = -1;

    // The first column's widths of the two lists, computed once in the run.
    static int iWidth1;
    static int iWidth2;

private:
    void updateList(uint32_t listID, int& width, const int32_t* flags, bool output);

    QV::AB::InterfaceVSA* m_pHost = nullptr;
};

// The sync page: part of the dialog, but the dialog neither loads nor shows it.
class ImpVSASyncForm : public QV::KGL::Form, public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }
};

} // namespace Base::GUI::AudioSetup
