/*
 * Lets hooks see a target's events before the target does. Each target keeps a linked chain of
 * nodes, and each hook keeps a list of its targets; installing and removing update both. sendEvent
 * enters at the first live node, callNextHook moves on from there, and the target's onEvent comes
 * last. The chain lock is taken before a hook's own lock, and it must be recursive, because hooks
 * may be removed while this thread is delivering.
 */
#include "uia/src/events/EventHook.h"

#include <algorithm>

namespace QV::UIA
{

using DETAIL::EventHookNode;

EventHook::~EventHook()
{
    for (;;)
    {
        HookableEventTarget* target;
        {
            std::lock_guard lock(m_lock);
            if (m_targets.empty())
                return;
            target = m_targets.front();
        }
        // The target's lock comes before ours (as in installHook), so ours is not held here.
        target->deinstallHook(this);
        // deinstallHook normally has removed the target from the list already. If it is still in
        // front, it is dropped here so that the loop moves on.
        std::lock_guard lock(m_lock);
        if (!m_targets.empty() && m_targets.front() == target)
            m_targets.pop_front();
    }
}

bool EventHook::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id, EventData* data)
{
    return callNextHook(handle, target, id, data);
}

// A hook that returns without calling this ends the delivery, and neither later hooks nor the
// target see the event. The handle may be marked as removed by now; its links still work because
// the node is kept until the delivery ends.
bool EventHook::callNextHook(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                             EventData* data)
{
    EventHookNode* next = HookableEventTarget::firstLive(handle->m_pNext);
    if (next != nullptr)
        return next->m_pHook->onHookEvent(next, target, id, data);
    return handle->m_pTarget->onEvent(id, data);
}

// False for a target already listed, which makes a second installHook with the same hook do
// nothing.
bool EventHook::notifyInstall(HookableEventTarget* target)
{
    std::lock_guard lock(m_lock);
    if (std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end())
        return false;
    m_targets.push_front(target);
    return true;
}

bool EventHook::notifyDeinstall(HookableEventTarget* target)
{
    std::lock_guard lock(m_lock);
    auto it = std::find(m_targets.begin(), m_targets.end(), target);
    if (it == m_targets.end())
        return false;
    m_targets.erase(it);
    return true;
}

HookableEventTarget::~HookableEventTarget()
{
    std::lock_guard lock(m_chainLock);
    for (EventHookNode* node = firstLive(m_pHead); node != nullptr; node = firstLive(m_pHead))
        deinstallHook(node->m_pHook);
    // What remains are nodes marked as removed but not yet unlinked.
    while (m_pHead != nullptr)
        unlink(m_pHead);
}

EventHookNode* HookableEventTarget::firstLive(EventHookNode* node)
{
    while (node != nullptr && node->m_bRemoved)
        node = node->m_pNext;
    return node;
}

void HookableEventTarget::unlink(EventHookNode* node)
{
    (node->m_pPrev ? node->m_pPrev->m_pNext : m_pHead) = node->m_pNext;
    (node->m_pNext ? node->m_pNext->m_pPrev : m_pTail) = node->m_pPrev;
    delete node;
}

void HookableEventTarget::purgeRemoved()
{
    for (EventHookNode* node = m_pHead; node != nullptr;)
    {
        EventHookNode* next = node->m_pNext;
        if (node->m_bRemoved)
            unlink(node);
        node = next;
    }
}

void HookableEventTarget::installHook(EventHook* hook)
{
    std::lock_guard lock(m_chainLock);
    if (!hook->notifyInstall(this))
        return;
    // New nodes go to the head, so the hook installed last sees events first.
    auto* node = new EventHookNode{nullptr, m_pHead, hook, this, false};
    (m_pHead ? m_pHead->m_pPrev : m_pTail) = node;
    m_pHead = node;
    ++m_iLiveHooks;
}

void HookableEventTarget::deinstallHook(EventHook* hook)
{
    std::lock_guard lock(m_chainLock);
    if (!hook->notifyDeinstall(this))
        return;
    for (EventHookNode* node = firstLive(m_pHead); node != nullptr; node = firstLive(node->m_pNext))
    {
        if (node->m_pHook != hook)
            continue;
        // The count falls at once, even if the node itself stays in the chain until the delivery
        // is over.
        --m_iLiveHooks;
        // A delivery in progress on this thread may still hold the node as its handle.
        if (m_iDeliveries > 0)
            node->m_bRemoved = true;
        else
            unlink(node);
        return;
    }
}

bool HookableEventTarget::sendEvent(uint32_t id, EventData* data)
{
    // Without live hooks the event goes out without taking the chain lock.
    if (m_iLiveHooks.load(std::memory_order_acquire) == 0)
        return EventTarget::sendEvent(id, data);
    std::lock_guard lock(m_chainLock);
    EventHookNode* head = firstLive(m_pHead);
    if (head == nullptr)
        return EventTarget::sendEvent(id, data);
    // Counts nested deliveries, so marked nodes are freed only when the outermost one ends, also
    // by an exception. Being declared after the lock, the scope is destroyed first and purges
    // while the lock is still held.
    struct DeliveryScope
    {
        HookableEventTarget& t;
        explicit DeliveryScope(HookableEventTarget& target) : t(target) { ++t.m_iDeliveries; }
        ~DeliveryScope()
        {
            if (--t.m_iDeliveries == 0)
                t.purgeRemoved();
        }
    } scope(*this);
    return head->m_pHook->onHookEvent(head, this, id, data);
}

} // namespace QV::UIA
