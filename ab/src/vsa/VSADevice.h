// The base of every device of the layer: acquire, prime, MIDI output and named properties
// answered through three name-keyed tables of the device's own operations.
#pragma once

#include "ab/src/VSATypes.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace QV::AB
{

// Main thread, but for m_audioProc and its user pointers, which the device's I/O thread reads
// (the host sets them before priming), and WriteEvent, which any thread may call.
class VSADevice
{
public:
    explicit VSADevice(long kind);
    virtual ~VSADevice() = default;
    VSADevice(const VSADevice&) = delete;
    VSADevice& operator=(const VSADevice&) = delete;

    // Bits of a port's state: a port the device offers is ready; the host enables it and makes
    // it active.
    static constexpr uint8_t sc_uPortActive = 1;
    static constexpr uint8_t sc_uPortEnabled = 2;
    static constexpr uint8_t sc_uPortReady = 3;

    virtual long WriteEvent(VSAEvent* event) { return 0; }
    virtual long doAcquire(bool acquire) = 0;
    virtual bool isAcquired() const = 0;
    virtual long doPrime(bool start) = 0;
    virtual bool isPrimed() const = 0;
    // -9367 for a name the device does not answer.
    virtual long getPropertyInfo(const char* name, long* size, long* settable);
    virtual long setProperty(const char* name, void* value, long size);
    virtual long getProperty(const char* name, void* value, long* size);
    virtual long setVSACallback(QV::VSA::VSACallback* callback)
    {
        m_callback = callback;
        return 0;
    }

    long setPropertyNotifyInfo(VSANotifyTable* table)
    {
        m_notifyTable = table;
        return 0;
    }
    void setAudioIOProc(VSAAudioIOProc proc, void* user1, void* user2)
    {
        m_audioProc = proc;
        m_user1 = user1;
        m_user2 = user2;
    }

    long m_id = 0;
    VSAEventRing* m_eventRing = nullptr;
    VSAAudioIOProc m_audioProc = nullptr;
    void* m_user2 = nullptr;
    void* m_user1 = nullptr;
    VSAIOStream m_ioStream;
    VSANotifyTable* m_notifyTable = nullptr;
    QV::VSA::VSACallback* m_callback = nullptr;
    long m_kind;

protected:
    using InfoOp = std::function<long(long* size, long* settable)>;
    using GetOp = std::function<long(void* value, long* size)>;
    using SetOp = std::function<long(void* value, long size)>;

    void notify(const char* name) const;

    std::unordered_map<std::string, InfoOp> m_infoTable;
    std::unordered_map<std::string, SetOp> m_setTable;
    std::unordered_map<std::string, GetOp> m_getTable;
};

} // namespace QV::AB
