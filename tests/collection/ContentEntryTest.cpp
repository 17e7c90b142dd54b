/*
 * Checks a single content entry: its key of type and path, its forwarding to another entry, and
 * the notifications it sends to a set of sinks shared by the whole process. The recording sink
 * registers itself on construction and unregisters on destruction, so just declaring one in a test
 * makes it listen. Most changes are triggered by a helper that reports an edited title, after
 * which the test reads the sink's counters. Because the sink set is static, a sink left registered
 * would carry over into the next test.
 */
#include "collection/ContentEntryDir.h"
#include "collection/ContentEntrySink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Records every call; an optional hook runs inside onEntryChanged.
class RecordingSink : public ContentEntrySink
{
public:
    explicit RecordingSink(std::vector<RecordingSink*>* order = nullptr) : m_order(order)
    {
        // Members with initialisers are ready before this body runs, so a notification arriving
        // from another thread right after the registration finds a usable sink.
        ContentEntry::addCallbackSink(this);
    }
    // The destructor body runs before the members are destroyed, so the mutex and counters still
    // exist while the sink is being unregistered.
    ~RecordingSink() override { ContentEntry::removeCallbackSink(this); }

    // Keeps the old key together with a counted reference to the entry, so tests can examine both
    // after the call has returned.
    void onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey, SmartPtr<ContentEntry> entry) override
    {
        std::lock_guard lock(m_mutex);
        m_oldKeys.push_back(oldKey);
        m_keyEntries.push_back(entry);
    }
    void onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                        EContentEntryProperties property, const Value& value) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_nChanged;
            m_lastEntry = entry.get();
            m_lastProperty = property;
            m_lastLevel = level;
            if (m_order)
                m_order->push_back(this);
        }
        // Runs after the lock is released. A hook may start another pass that comes back into this
        // sink, and locking a std::mutex twice on one thread is undefined.
        if (m_hook)
            m_hook();
    }

    // Takes the lock because other threads may still be counting while a test reads.
    int changedCount()
    {
        std::lock_guard lock(m_mutex);
        return m_nChanged;
    }

    std::mutex m_mutex;
    std::vector<RecordingSink*>* m_order;
    // Not guarded by the mutex: it has to be set and cleared on the thread that notifies, as these
    // tests do.
    std::function<void()> m_hook;
    int m_nChanged = 0;
    // A bare pointer, meant for comparison only. It does not keep the entry alive and may outlast
    // it.
    ContentEntry* m_lastEntry = nullptr;
    EContentEntryProperties m_lastProperty = eContentEntryPropertyAll;
    EContentListDirtyState m_lastLevel = eContentListDirtyStateTransient;
    std::vector<ContentEntryPrimaryKey> m_oldKeys;
    std::vector<SmartPtr<ContentEntry>> m_keyEntries;
};

SmartPtr<ContentEntry> makeDir()
{
    return ContentEntry::create(nullptr, eContentEntryTypeDir);
}

ContentEntryPrimaryKey dirKey(const wchar_t* path)
{
    return ContentEntryPrimaryKey(eContentEntryTypeDir, String(path));
}

void notifyTitle(const SmartPtr<ContentEntry>& entry)
{
    entry->notifyChanged(eContentListDirtyStateEdited, eContentEntryPropertyTitle, Value(String(L"old")));
}

} // namespace

TEST(ContentEntry, CreateMakesFoldersAndRefusesUnknownKinds)
{
    EXPECT_EQ(makeDir()->getEntryType(), eContentEntryTypeDir);
    EXPECT_FALSE(ContentEntry::create(nullptr, eContentEntryTypeList));
    EXPECT_FALSE(ContentEntry::create(nullptr, eContentEntryTypeNone));
}

TEST(ContentEntry, FirstKeyIsSilentLaterChangesTellTheOldKey)
{
    RecordingSink sink;
    SmartPtr<ContentEntry> entry = makeDir();
    EXPECT_FALSE(entry->hasPrimaryKey());

    // An entry that had no key has no old key to report, so the first one is set silently. Later
    // changes report the key being left, and setting an equal key again reports nothing.
    entry->setPrimaryKey(dirKey(L"vol:a:"));
    EXPECT_TRUE(entry->hasPrimaryKey());
    EXPECT_TRUE(sink.m_oldKeys.empty());

    entry->setPrimaryKey(dirKey(L"vol:b:"));
    ASSERT_EQ(sink.m_oldKeys.size(), 1u);
    EXPECT_EQ(sink.m_oldKeys[0], dirKey(L"vol:a:"));
    EXPECT_EQ(sink.m_keyEntries[0], entry);

    entry->setPrimaryKey(dirKey(L"vol:b:"));
    EXPECT_EQ(sink.m_oldKeys.size(), 1u);
}

TEST(ContentEntry, KeysOrderByTypeThenPathWithPrefixesFirst)
{
    const ContentEntryPrimaryKey track(eContentEntryTypeTrack, String(L"z"));
    // The type decides before the path does: a track with path z sorts before a folder with path
    // a. Paths are compared with their case, so a caller that wants case ignored has to fold it
    // first.
    EXPECT_LT(track, dirKey(L"a"));
    EXPECT_LT(dirKey(L"ab"), dirKey(L"abc"));
    EXPECT_LT(dirKey(L"abc"), dirKey(L"abd"));
    EXPECT_EQ(dirKey(L"abc"), dirKey(L"abc"));
    EXPECT_NE(dirKey(L"abc"), dirKey(L"ABC"));
    EXPECT_FALSE(ContentEntryPrimaryKey(eContentEntryTypeDir, String()).isValid());
}

TEST(ContentEntry, LoadingMarkSilencesNotifications)
{
    RecordingSink sink;
    SmartPtr<ContentEntry> entry = makeDir();
    entry->setSerializing(true);
    // This change is dropped, not postponed: after the mark is taken off, the next change brings
    // the count to 1 and not 2.
    notifyTitle(entry);
    EXPECT_EQ(sink.changedCount(), 0);
    entry->setSerializing(false);
    notifyTitle(entry);
    EXPECT_EQ(sink.changedCount(), 1);
    EXPECT_EQ(sink.m_lastProperty, eContentEntryPropertyTitle);
    EXPECT_EQ(sink.m_lastLevel, eContentListDirtyStateEdited);
}

TEST(ContentEntry, SinksAreCalledOnceEachInAddressOrder)
{
    std::vector<RecordingSink*> order;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    for (int i = 0; i < 5; ++i)
        sinks.push_back(std::make_unique<RecordingSink>(&order));
    notifyTitle(makeDir());
    ASSERT_EQ(order.size(), 5u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), std::less<RecordingSink*>()));
    // The sorted check alone would accept a sink called twice in a row; five distinct pointers
    // among five calls rule that out.
    EXPECT_EQ(std::set<RecordingSink*>(order.begin(), order.end()).size(), 5u);
}

TEST(ContentEntry, RegistrationsDuringAPassWaitForItsEnd)
{
    // Two sinks in known address order: the first changes the registrations of the other sinks.
    auto pair = std::make_unique<RecordingSink[]>(2);
    // Elements of one array have rising addresses, and sinks are called in address order, so the
    // first is reached before the second. Two separate objects would not guarantee that.
    RecordingSink& first = pair[0];
    RecordingSink& second = pair[1];
    // Construction has already registered the sinks. The second and the late one are taken out so
    // that the test decides when each of them joins.
    ContentEntry::removeCallbackSink(&second);
    RecordingSink late;
    ContentEntry::removeCallbackSink(&late);

    first.m_hook = [&]
    {
        ContentEntry::addCallbackSink(&late);
        ContentEntry::removeCallbackSink(&second);
    };
    ContentEntry::addCallbackSink(&second);
    SmartPtr<ContentEntry> entry = makeDir();
    // The hook runs while the walk stands at the first sink. Its addition waits for the end of the
    // pass, but its removal counts at once, so the second sink is skipped although it was in the
    // set when the pass began.
    notifyTitle(entry);
    EXPECT_EQ(first.changedCount(), 1);
    EXPECT_EQ(late.changedCount(), 0) << "added during the pass";
    EXPECT_EQ(second.changedCount(), 0) << "removed before it was reached";

    first.m_hook = nullptr;
    notifyTitle(entry);
    EXPECT_EQ(late.changedCount(), 1);
    EXPECT_EQ(second.changedCount(), 0);
}

TEST(ContentEntry, AddAndRemoveWithinOnePassCancelEachOther)
{
    struct Case
    {
        const char* name;
        bool registeredBefore;
        std::vector<bool> steps; // true: add, false: remove
        bool registeredAfter;
    };
    const Case cases[] = {
        {"add then remove", false, {true, false}, false},
        {"remove then add", true, {false, true}, true},
        {"add twice then remove", true, {true, false}, false},
        {"remove twice", true, {false, false}, false},
    };
    for (const Case& c : cases)
    {
        RecordingSink driver;
        RecordingSink target;
        // The constructor has registered the target, so cases that start without a registration
        // have to undo it.
        if (!c.registeredBefore)
            ContentEntry::removeCallbackSink(&target);
        driver.m_hook = [&]
        {
            for (bool add : c.steps)
                add ? ContentEntry::addCallbackSink(&target) : ContentEntry::removeCallbackSink(&target);
            driver.m_hook = nullptr;
        };
        SmartPtr<ContentEntry> entry = makeDir();
        notifyTitle(entry);
        // Whether the target is called in the first pass depends on where the two sinks lie in
        // memory. Only the second pass shows the settled registration, so the count is taken in
        // between and the difference is compared.
        const int before = target.changedCount();
        notifyTitle(entry);
        EXPECT_EQ(target.changedCount() - before, c.registeredAfter ? 1 : 0) << c.name;
    }
    // Outside a pass, registering twice still leaves one registration that one removal undoes.
    RecordingSink sink;
    // This is the second registration after the one in the constructor, yet the sink is called
    // once per change and one removal silences it.
    ContentEntry::addCallbackSink(&sink);
    notifyTitle(makeDir());
    EXPECT_EQ(sink.changedCount(), 1);
    ContentEntry::removeCallbackSink(&sink);
    notifyTitle(makeDir());
    EXPECT_EQ(sink.changedCount(), 1);
}

// A sink whose owner outlives the notifier (an application shut down while a caller still
// holds one of its lists) is gone from the next start's notifications.
TEST(ContentEntry, ASinkLeftAtShutdownNeverReachesTheNextStart)
{
    auto left = std::make_unique<RecordingSink>();
    ContentEntry::deInitSinkCS();
    // The sink is destroyed while the notifier is shut down, so its destructor unregisters at a
    // time when there is no sink set in service.
    left.reset();
    // Has to come before the next sink is constructed, since its constructor registers at once.
    // Had the destroyed sink stayed in the set, the notification below would call into freed
    // memory.
    ContentEntry::initSinkCS();
    RecordingSink fresh;
    notifyTitle(makeDir());
    EXPECT_EQ(fresh.changedCount(), 1);
}

TEST(ContentEntry, ForwardingActsAtTheEndOfTheChain)
{
    RecordingSink sink;
    SmartPtr<ContentEntry> oldEntry = makeDir();
    SmartPtr<ContentEntry> middle = makeDir();
    SmartPtr<ContentEntry> survivor = makeDir();
    oldEntry->setPrimaryKey(dirKey(L"vol:old:"));
    survivor->setPrimaryKey(dirKey(L"vol:survivor:"));
    // The chain is built from its end: the middle entry points to the survivor first, then the old
    // one to the middle. Reads, notifications and key changes made on the old entry land on the
    // survivor, and the old entry's own key is no longer seen.
    ASSERT_TRUE(middle->setThis(survivor.get()));
    ASSERT_TRUE(oldEntry->setThis(middle.get()));

    EXPECT_EQ(oldEntry->getThis(), survivor.get());
    EXPECT_EQ(oldEntry->getPrimaryKey(), dirKey(L"vol:survivor:"));
    EXPECT_TRUE(oldEntry->hasPrimaryKey());
    EXPECT_TRUE(oldEntry->isEqual(survivor));
    EXPECT_TRUE(survivor->isEqual(oldEntry));

    notifyTitle(oldEntry);
    EXPECT_EQ(sink.m_lastEntry, survivor.get());

    // A key set through the shell changes the survivor.
    oldEntry->setPrimaryKey(dirKey(L"vol:renamed:"));
    EXPECT_EQ(survivor->getPrimaryKey(), dirKey(L"vol:renamed:"));
    // Exactly one call is recorded, because the two keys set earlier were first keys and therefore
    // silent.
    ASSERT_EQ(sink.m_keyEntries.size(), 1u);
    EXPECT_EQ(sink.m_keyEntries[0], survivor);
}

TEST(ContentEntry, ForwardingRefusesCycles)
{
    SmartPtr<ContentEntry> a = makeDir();
    SmartPtr<ContentEntry> b = makeDir();
    SmartPtr<ContentEntry> c = makeDir();
    ASSERT_TRUE(a->setThis(b.get()));
    ASSERT_TRUE(b->setThis(c.get()));
    // With a forwarding to b and b to c, pointing c at either of them would close a loop. The
    // refusal leaves both c and the existing chain as they were.
    EXPECT_FALSE(c->setThis(a.get()));
    EXPECT_FALSE(c->setThis(b.get()));
    EXPECT_EQ(c->getThis(), c.get());
    EXPECT_EQ(a->getThis(), c.get());
    // Pointing at itself or at null ends the forwarding.
    EXPECT_TRUE(b->setThis(nullptr));
    EXPECT_EQ(a->getThis(), b.get());
}

TEST(ContentEntry, AShellKeepsItsTargetAlive)
{
    SmartPtr<ContentEntry> shell = makeDir();
    SmartPtr<ContentEntry> survivor = makeDir();
    survivor->setPrimaryKey(dirKey(L"vol:kept:"));
    shell->setThis(survivor.get());
    // setThis was given a bare pointer, but the shell holds its own reference. Without it this
    // reset would free the survivor, and the next line would read freed memory.
    survivor.reset();
    EXPECT_EQ(shell->getPrimaryKey(), dirKey(L"vol:kept:"));
}

TEST(ContentEntry, FoldersAreKeyedByTheirLowerCasedPath)
{
    RecordingSink sink;
    SmartPtr<ContentEntry> entry = makeDir();
    auto* dir = static_cast<ContentEntryDir*>(entry.get());
    // Setting the name also sets the key, in lower case, while the name keeps its spelling.
    // Folders whose paths differ only in case therefore count as the same entry.
    dir->setFileName(QV::GP::FileName("Music:Sets:House:"));
    EXPECT_EQ(entry->getPrimaryKey().m_type, eContentEntryTypeDir);
    EXPECT_EQ(entry->getPrimaryKey().m_path, String(L"music:sets:house:"));

    SmartPtr<ContentEntry> other = makeDir();
    static_cast<ContentEntryDir*>(other.get())->setFileName(QV::GP::FileName("MUSIC:sets:HOUSE:"));
    EXPECT_TRUE(entry->isEqual(other));

    // Folder assignment copies the name; the base assignment copies only the key.
    SmartPtr<ContentEntry> copy = makeDir();
    *static_cast<ContentEntryDir*>(copy.get()) = *dir;
    EXPECT_EQ(static_cast<ContentEntryDir*>(copy.get())->getFileName().getFull(), "Music:Sets:House:");
    SmartPtr<ContentEntry> keyOnly = makeDir();
    *keyOnly = *entry;
    EXPECT_TRUE(keyOnly->isEqual(entry));
    EXPECT_TRUE(static_cast<ContentEntryDir*>(keyOnly.get())->getFileName().getFull().empty());
    EXPECT_FALSE(entry->isEqual(nullptr));
}

TEST(ContentEntry, NestedPassesKeepTheWalkValid)
{
    // A sink that starts a further pass and registers a sink inside it: both walks finish over
    // an unchanged set and the new sink joins afterwards.
    RecordingSink outer;
    RecordingSink joiner;
    ContentEntry::removeCallbackSink(&joiner);
    SmartPtr<ContentEntry> other = makeDir();
    int depth = 0;
    outer.m_hook = [&]
    {
        if (depth++ > 0)
            return;
        ContentEntry::addCallbackSink(&joiner);
        notifyTitle(other);
    };
    // The outer sink is called once for this entry and once for the nested pass on the other one,
    // where the depth check stops it from recursing further. That makes 2, and the joiner misses
    // both passes.
    notifyTitle(makeDir());
    EXPECT_EQ(outer.changedCount(), 2);
    EXPECT_EQ(joiner.changedCount(), 0);
    outer.m_hook = nullptr;
    notifyTitle(other);
    EXPECT_EQ(joiner.changedCount(), 1);
}

TEST(ContentEntry, ThreadsNotifyWhileSinksComeAndGo)
{
    RecordingSink steady;
    std::atomic<bool> stop{false};
    std::vector<std::thread> notifiers;
    constexpr int kPerThread = 2000;
    for (int t = 0; t < 3; ++t)
        notifiers.emplace_back(
            [&]
            {
                SmartPtr<ContentEntry> entry = makeDir();
                for (int i = 0; i < kPerThread; ++i)
                    notifyTitle(entry);
            });
    // Sinks that unregister in their destructors while other threads may be calling them.
    std::thread churn(
        [&]
        {
            // Each round registers, unregisters and frees a sink. Removal must not return while
            // another thread is still inside that sink, or the thread would go on in freed memory.
            while (!stop.load())
                auto transient = std::make_unique<RecordingSink>();
        });
    for (auto& t : notifiers)
        t.join();
    // The notifiers are joined before this is set, so sinks come and go during all of their
    // passes. The steady sink must miss none of the 3 times 2000 changes.
    stop = true;
    churn.join();
    EXPECT_EQ(steady.changedCount(), 3 * kPerThread);
}
