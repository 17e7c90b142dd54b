// Read-only values that are not controls, sent to the OSC peers when they change.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IAppBase;

namespace mapping::osc
{

class MonitorOSC
{
public:
    explicit MonitorOSC(const std::string& name) : m_sName(name) {}
    virtual ~MonitorOSC() = default;
    // Audio thread: computes the value now, without allocating or locking.
    virtual float getValue(int deck) = 0;
    // True (and the value remembered) when it differs from the last one sent on that channel;
    // a value that is not a number counts as equal.
    bool getUpdateValue(int deck, float& value);
    const std::string& getName() const { return m_sName; }

private:
    std::string m_sName;
    float m_afLast[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

// Owns its monitors; filled before OSC starts, then only read on the audio thread.
class MonitorManagerOSC
{
public:
    explicit MonitorManagerOSC(IAppBase* app) : m_pApp(app) {}

    void addChannel(MonitorOSC* monitor) { m_channel.emplace_back(monitor); }
    void addGlobal(MonitorOSC* monitor) { m_global.emplace_back(monitor); }
    void send();

private:
    IAppBase* m_pApp;
    std::vector<std::unique_ptr<MonitorOSC>> m_channel;
    std::vector<std::unique_ptr<MonitorOSC>> m_global;
};

} // namespace mapping::osc
