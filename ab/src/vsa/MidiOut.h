// Sends the master tempo as MIDI beat clock to one output port: start, one timing clock per
// twenty-fourth of a beat, stop. Driven once per engine block.
#pragma once

#include <atomic>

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
    // The switch and the start offset are the application's settings; any thread.
    void setEnabled(bool enabled) { m_bEnabled.store(enabled, std::memory_order_relaxed); }
    // Clock sending is switched on (the preference), whether or not a port is linked.
    bool isEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
    void setStartOffset(float seconds) { m_fStartOffset.store(seconds, std::memory_order_relaxed); }
    float getStartOffset() const { return m_fStartOffset.load(std::memory_order_relaxed); }

    void startClock();
    void continueClock();
    void stopClock();
    // ms: the block's duration; tempo: the master tempo in beats per minute.
    void updateClock(double ms, double tempo);

private:
    bool isLinked() const { return isEnabled() && m_pInterface != nullptr && m_iPort != -1; }
    void send(unsigned char status);

    int m_iPort = -1;
    std::atomic<bool> m_bEnabled{false};
    double m_dPhase = 0.0;
    QV::AB::InterfaceVSA* m_pInterface = nullptr;
    std::atomic<float> m_fStartOffset{3.0f};
};
