// Hook chains: hooks see a target's events, newest first, before the target does, and may
// swallow them.
#pragma once

#include "uia/src/events/EventTarget.h"

#include <atomic>
#include <list>
#include <mutex>

namespace QV::UIA
{

class EventHook;
class HookableEventTarget;

namespace DETAIL
{
// One hook's place in one target's chain.
struct EventHookNode
{
    EventHookNode* m_pPrev = nullptr;
    EventHookNode* m_pNext = nullptr;
    EventHook* m_pHook = nullptr;
    HookableEventTarget* m_pTarget = nullptr;
    // Removed while a delivery ran through the chain; freed when the last delivery ends.
    bool m_bRemoved = false;
};
} // namespace DETAIL

class EventHook
{
public:
    using EventHookHandle = DETAIL::EventHookNode*;

    EventHook() = default;
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;
    // Deinstalls from every target. A hook that may be called on another thread deinstalls itself
    // in its own destructor, before its derived part is gone.
    ~EventHook();

    // Default: passes the event on.
    virtual bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                             EventData* data);
    // The next older hook of the chain, or the target's onEvent after the oldest.
    bool callNextHook(EventHookHandle handle, HookableEventTarget* target, uint32_t id, EventData* data);

    // Bookkeeping of the targets this hook is installed in; called by the targets.
    bool notifyInstall(HookableEventTarget* target);
    bool notifyDeinstall(HookableEventTarget* target);

private:
    std::mutex m_lock;
    std::list<HookableEventTarget*> m_targets; // newest first
};

// Chains may be changed from any thread. A delivery through hooks holds the target's chain lock,
// so an install or removal from another thread waits until the delivery has ended (after
// deinstallHook returns the hook is not called again); on the delivering thread itself the chain
// may change at once. A target without hooks takes its events without the lock, so a window that
// nobody hooks holds no lock across its handlers (and the modal loops they run).
class HookableEventTarget : public EventTarget
{
public:
    HookableEventTarget() = default;
    HookableEventTarget(const HookableEventTarget&) : EventTarget() {}
    HookableEventTarget& operator=(const HookableEventTarget&) { return *this; }
    ~HookableEventTarget() override;

    void installHook(EventHook* hook);
    void deinstallHook(EventHook* hook);
    bool sendEvent(uint32_t id, EventData* data) override;

private:
    friend class EventHook;
    static DETAIL::EventHookNode* firstLive(DETAIL::EventHookNode* node);
    void unlink(DETAIL::EventHookNode* node);
    void purgeRemoved();

    std::recursive_mutex m_chainLock;
    DETAIL::EventHookNode* m_pHead = nullptr;
    DETAIL::EventHookNode* m_pTail = nullptr;
    int m_iDeliveries = 0;
    std::atomic<int> m_iLiveHooks{0}; // changed under the chain lock
};

} // namespace QV::UIA
