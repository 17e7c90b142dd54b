// Sends the master tempo as MIDI beat clock to one output port: start, one timing clock per
// twenty-fourth of a beat, stop. Driven once per engine block.
#pragma once

namespace QV::AB
{
class InterfaceVSA;
}

// Audio thread (the application's engine update); linkVSAInterface and the switch: main thread.
class MidiOut
{
public:
    MidiOut() = default;
    ~MidiOut() { m_pInterface = nullptr; }

    bool linkVSAInterface(QV::AB::InterfaceVSA* host, int port);
    void setEnabled(bool enabled) { m_bEnabled = enabled; }
    // Clock sending is switched on (the preference), whether or not a port is linked.
    bool isEnabled() const { return m_bEnabled; }
    void setStartOffset(float seconds) { m_fStartOffset = seconds; }
    float getStartOffset() const { return m_fStartOffset; }

    void startClock();
    void continueClock();
    void stopClock();
    // ms: the block's duration; tempo: the master tempo in beats per minute.
    void updateClock(double ms, double tempo);

private:
    bool isLinked() const { return m_bEnabled && m_pInterface != nullptr && m_iPort != -1; }
    void send(unsigned char status);

    int m_iPort = -1;
    bool m_bEnabled = false;
    double m_dPhase = 0.0;
    QV::AB::InterfaceVSA* m_pInterface = nullptr;
    float m_fStartOffset = 3.0f;
};
