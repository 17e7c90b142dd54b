/*
 * Entries can stand in for one another through a chain of m_this pointers, and changes to them are
 * told to one process-wide set of sinks. Key access, comparison, assignment and change notices
 * first go to the end of the chain through getThis, so a forwarding shell behaves as its target.
 * Each notify method wraps its sink operation in a lambda, which runSinkPass calls for one sink
 * after another with the lock left. Registrations and removals made during a pass are parked and
 * merged by applyPendingSinks when the last running pass ends. Nothing reaches a sink before
 * initSinkCS or after deInitSinkCS.
 */
#include "collection/ContentEntry.h"

#include "collection/ContentEntrySink.h"
#include "collection/MeasuredChanges.h"
#include "foundation/Log.h"

#include <algorithm>

// Guards the three sink sets, the pass counter and m_sinksInCall.
QV::GP::CriticalSection ContentEntry::m_csContentEntrySink;
std::set<ContentEntrySink*> ContentEntry::m_setContentEntrySink;
std::set<ContentEntrySink*> ContentEntry::m_setAddContentEntrySink;
std::set<ContentEntrySink*> ContentEntry::m_setRemoveContentEntrySink;
int ContentEntry::m_nCallingContentEntrySink = 0;
std::vector<std::pair<ContentEntrySink*, std::thread::id>> ContentEntry::m_sinksInCall;

// An entry that points to itself marks the end of a chain, so m_this is never null and the walks
// need no null test.
ContentEntry::ContentEntry(IAppBase* app) : m_app(app), m_this(this) {}

ContentEntry::~ContentEntry() = default;

bool ContentEntry::setThis(ContentEntry* target)
{
    if (!target)
        target = this;
    if (target != this)
    {
        // Walks the target's own chain looking for this entry. With A forwarding to B,
        // B.setThis(A) visits A, then B, and is refused; without this, getThis would circle
        // forever.
        for (const ContentEntry* e = target;; e = e->m_this.load(std::memory_order_acquire))
        {
            if (e == this)
            {
                Log::logf(Log::eWarning,
                          L"ContentEntry 0x%08x: refused to forward to 0x%08x, whose chain leads back.",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)),
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(target)));
                return false;
            }
            if (e->m_this.load(std::memory_order_acquire) == e)
                break;
        }
    }
    // Hold the new target before the old one is let go: the old may keep the new alive.
    SmartPtr<ContentEntry> hold(target == this ? nullptr : target);
    // The release store pairs with the acquire loads in getThis. After the swap below, hold
    // carries the old target, whose reference is dropped only on return, when m_this no longer
    // names it.
    m_this.store(target, std::memory_order_release);
    std::swap(m_thisHold, hold);
    return true;
}

// For A to B to C this gives C from any of the three. No reference is taken: the result lives only
// as long as something holds it, such as the m_thisHold of the shell before it.
ContentEntry* ContentEntry::getThis() const
{
    const ContentEntry* e = this;
    for (const ContentEntry* next = e->m_this.load(std::memory_order_acquire); next != e;
         next = e->m_this.load(std::memory_order_acquire))
        e = next;
    return const_cast<ContentEntry*>(e);
}

const ContentEntryPrimaryKey& ContentEntry::getPrimaryKey() const
{
    return getThis()->m_primaryKey;
}

bool ContentEntry::hasPrimaryKey() const
{
    return getPrimaryKey().isValid();
}

void ContentEntry::setPrimaryKey(const ContentEntryPrimaryKey& key)
{
    ContentEntry* self = getThis();
    if (self != this)
    {
        // Called on the target as a virtual, so an override in the target's class takes effect.
        self->setPrimaryKey(key);
        return;
    }
    if (m_primaryKey == key)
        return;
    const ContentEntryPrimaryKey oldKey = m_primaryKey;
    m_primaryKey = key;
    if (!oldKey.isValid())
        return;
    // The sinks find the new key in the entry already, which is why the old one was copied and
    // travels separately.
    SmartPtr<ContentEntry> entry(this);
    forEachSink([&](ContentEntrySink* sink) { sink->onEntryPrimaryKeyChanged(oldKey, entry); });
}

bool ContentEntry::isEqual(const SmartPtr<ContentEntry>& other) const
{
    const ContentEntry* self = getThis();
    if (!other)
        return false;
    const ContentEntry* that = other->getThis();
    if (self->getEntryType() != that->getEntryType())
        return false;
    return self->m_primaryKey == that->m_primaryKey;
}

ContentEntry& ContentEntry::operator=(const ContentEntry& other)
{
    ContentEntry* self = getThis();
    if (self != this)
    {
        *self = other;
        // The caller gets the shell it assigned to, although the values went into the target.
        return *this;
    }
    // Assigning an entry to itself or from another kind changes nothing and reports nothing.
    if (&other == this || other.getEntryType() != getEntryType())
        return *this;
    setPrimaryKey(other.getPrimaryKey());
    m_bSerializing = other.m_bSerializing;
    return *this;
}

void ContentEntry::notifyChanged(EContentListDirtyState level, EContentEntryProperties property,
                                 const Value& value)
{
    ContentEntry* self = getThis();
    if (self->m_bSerializing)
        return;
    // Transient changes still reach the sinks but are not counted; changes during loading are
    // neither counted nor told.
    if (level != eContentListDirtyStateTransient)
        MeasuredChanges::count();
    SmartPtr<ContentEntry> entry(self);
    forEachSink([&](ContentEntrySink* sink) { sink->onEntryChanged(entry, level, property, value); });
}

// Unlike notifyChanged, this passes the entry as given, without following its chain or looking at
// the loading mark.
void ContentEntry::notifyProgress(const SmartPtr<ContentEntry>& entry, EContentEntryTask task, float percent)
{
    forEachSink([&](ContentEntrySink* sink) { sink->onProgress(entry, task, percent); });
}

void ContentEntry::notifyEntryAddedToContentList(SmartPtr<ContentEntry>& entry, SmartPtr<ContentList>& list)
{
    forEachSink([&](ContentEntrySink* sink) { sink->onEntryAddedToContentList(entry, list); });
}

void ContentEntry::notifyEntryRemovedFromContentList(SmartPtr<ContentEntry>& entry,
                                                     SmartPtr<ContentList>& list)
{
    forEachSink([&](ContentEntrySink* sink) { sink->onEntryRemovedFromContentList(entry, list); });
}

void ContentEntry::initSinkCS()
{
    m_csContentEntrySink.init();
}

void ContentEntry::deInitSinkCS()
{
    if (!m_csContentEntrySink.isInitialised())
        return;
    // A sink whose owner outlives the notifier (a list held past the application's shutdown keeps
    // its collection manager) cannot take itself out any more: it is forgotten here, so that it
    // never reaches the entries of a later application.
    m_csContentEntrySink.enter();
    m_setContentEntrySink.clear();
    m_setAddContentEntrySink.clear();
    m_setRemoveContentEntrySink.clear();
    m_csContentEntrySink.leave();
    m_csContentEntrySink.deInit();
}

void ContentEntry::addCallbackSink(ContentEntrySink* sink)
{
    if (!sink || !m_csContentEntrySink.isInitialised())
        return;
    m_csContentEntrySink.enter();
    // A sink pending removal is still in the main set: cancelling the removal is enough. A sink
    // already registered is not parked again, so that one removal always undoes it.
    if (m_setRemoveContentEntrySink.erase(sink) == 0 && m_setContentEntrySink.count(sink) == 0)
    {
        // A parked sink is not called by the passes now running, even if its address lies ahead of
        // their position.
        if (m_nCallingContentEntrySink > 0)
            m_setAddContentEntrySink.insert(sink);
        else
            m_setContentEntrySink.insert(sink);
    }
    m_csContentEntrySink.leave();
}

void ContentEntry::removeCallbackSink(ContentEntrySink* sink)
{
    if (!sink || !m_csContentEntrySink.isInitialised())
        return;
    m_csContentEntrySink.enter();
    // A sink still parked for adding never entered the main set, so dropping it there completes
    // the removal.
    if (m_setAddContentEntrySink.erase(sink) == 0 && m_setContentEntrySink.count(sink) != 0)
    {
        if (m_nCallingContentEntrySink > 0)
            m_setRemoveContentEntrySink.insert(sink);
        else
            m_setContentEntrySink.erase(sink);
    }
    // The sink may be destroyed as soon as this returns: wait until no other thread is inside it.
    const std::thread::id me = std::this_thread::get_id();
    // Calls on this thread are left out: a sink that unregisters from inside its own callback
    // would otherwise wait for itself forever.
    auto calledElsewhere = [&]
    {
        return std::any_of(m_sinksInCall.begin(), m_sinksInCall.end(),
                           [&](const auto& call) { return call.first == sink && call.second != me; });
    };
    // The lock is left between checks because runSinkPass needs it to erase its record. The wait
    // also applies when the sink was no longer registered, as a call begun earlier may still be
    // running.
    while (calledElsewhere())
    {
        m_csContentEntrySink.leave();
        std::this_thread::yield();
        m_csContentEntrySink.enter();
    }
    m_csContentEntrySink.leave();
}

void ContentEntry::runSinkPass(void (*call)(ContentEntrySink*, void*), void* context)
{
    if (!m_csContentEntrySink.isInitialised())
        return;
    const std::thread::id me = std::this_thread::get_id();
    m_csContentEntrySink.enter();
    ++m_nCallingContentEntrySink;
    // The main set does not change while any pass runs, so the iterator stays valid while the
    // lock is left around each call.
    for (auto it = m_setContentEntrySink.begin(); it != m_setContentEntrySink.end(); ++it)
    {
        ContentEntrySink* sink = *it;
        // Looked up anew for each sink, so a removal takes effect even in a pass already under
        // way. As the call is recorded before the lock is left, a remover either prevents the call
        // or sees it and waits.
        if (m_setRemoveContentEntrySink.count(sink) != 0)
            continue;
        m_sinksInCall.emplace_back(sink, me);
        m_csContentEntrySink.leave();
        call(sink, context);
        m_csContentEntrySink.enter();
        // Nested passes on one thread can record the same pair twice; each erases just one, and
        // equal records are interchangeable.
        m_sinksInCall.erase(std::find(m_sinksInCall.begin(), m_sinksInCall.end(), std::make_pair(sink, me)));
    }
    // If a sink notifies from within a call, the counter goes to 2; the inner pass brings it back
    // to 1 and merges nothing, and the outer one reaches 0 and does.
    if (--m_nCallingContentEntrySink == 0)
        applyPendingSinks();
    m_csContentEntrySink.leave();
}

// Runs with the lock held and no pass active. A sink is never in both pending sets, since only
// unregistered sinks are parked for adding and only registered ones for removal.
void ContentEntry::applyPendingSinks()
{
    m_setContentEntrySink.insert(m_setAddContentEntrySink.begin(), m_setAddContentEntrySink.end());
    m_setAddContentEntrySink.clear();
    for (ContentEntrySink* sink : m_setRemoveContentEntrySink)
        m_setContentEntrySink.erase(sink);
    m_setRemoveContentEntrySink.clear();
}
