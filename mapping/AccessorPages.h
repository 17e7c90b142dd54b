// The four pages of a keyboard or MIDI manager: per page, its accessors in list order, owned.
// The main thread changes them; the audio thread (MIDI input) walks them through a Reader
// without a lock. A change publishes new arrays, and an accessor taken off a page is destroyed
// only after no walker can still see it.
//
// Each published snapshot also holds every accessor's page key (T::getPageKey() where T has
// one: what the input matches on) in arrays beside the pointers, so a walker compares keys without touching
// the accessors. The keys belong to the edit count they were taken at: a walker that finds the
// manager's edit count moved on (an accessor's input changed in place) asks the accessors
// themselves until the main thread refreshes the keys.
#pragma once

#include "mapping/ControlAccessorManager.h"
#include "mapping/SharedSnapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace mapping
{

template <class T> class AccessorPages
{
public:
    static constexpr int kPages = 4;
    using Pages = std::array<std::vector<T*>, kPages>;
    struct Snapshot
    {
        Pages pages;
        std::array<std::vector<uint32_t>, kPages> keys;
        uint32_t edits = 0;
    };
    using Reader = typename SharedSnapshot<Snapshot>::Reader;

    // edits: the count the accessors bump when their input changes in place; may be null.
    explicit AccessorPages(const std::atomic<uint32_t>* edits = nullptr) : m_pEdits(edits) {}
    // Each page from its last accessor to its first.
    ~AccessorPages()
    {
        for (const std::vector<T*>& page : current())
            for (auto it = page.rbegin(); it != page.rend(); ++it)
                destroy(*it);
    }
    AccessorPages(const AccessorPages&) = delete;
    AccessorPages& operator=(const AccessorPages&) = delete;

    static bool isPage(int page) { return page >= 0 && page < kPages; }

    // Main thread.
    const Pages& current() const { return m_pages.current().pages; }
    int count(int page) const { return isPage(page) ? static_cast<int>(current()[page].size()) : 0; }
    T* at(int page, int index) const
    {
        return index >= 0 && index < count(page) ? current()[page][static_cast<size_t>(index)] : nullptr;
    }

    // Any thread: the pages as they are while the reader lives.
    Reader read() const { return Reader(m_pages); }
    // Whether the keys of a snapshot still stand for the accessors' inputs.
    bool keysCurrent(const Snapshot& snapshot) const
    {
        return m_pEdits == nullptr || snapshot.edits == m_pEdits->load(std::memory_order_acquire);
    }
    // Main thread: takes the keys again when an input changed in place since they were taken.
    void refreshKeys()
    {
        if (!keysCurrent(m_pages.current()))
            publish([](Pages&) {});
    }

    // Returns the new index, or -1 (no such page).
    int insert(int page, int index, T* accessor)
    {
        if (!isPage(page) || accessor == nullptr)
            return -1;
        const int at = std::clamp(index, 0, count(page));
        publish([&](Pages& pages) { pages[page].insert(pages[page].begin() + at, accessor); });
        return at;
    }
    int append(int page, T* accessor) { return insert(page, count(page), accessor); }

    void remove(int page, int index)
    {
        T* accessor = at(page, index);
        if (accessor == nullptr)
            return;
        publish([&](Pages& pages) { pages[page].erase(pages[page].begin() + index); });
        destroy(accessor);
    }

    // Puts new pages in place at once and destroys the accessors of the old ones.
    void replace(Pages&& next)
    {
        const Pages old = current();
        publish([&](Pages& pages) { pages = std::move(next); });
        for (const std::vector<T*>& page : old)
            for (auto it = page.rbegin(); it != page.rend(); ++it)
                destroy(*it);
    }

    // The accessor is on no page and no walker sees it.
    static void destroy(T* accessor)
    {
        ControlAccessorManager::removeRepeatAccessor(accessor);
        delete accessor;
    }

private:
    template <class Edit> void publish(Edit&& edit)
    {
        m_pages.update(
            [&](Snapshot& snapshot)
            {
                edit(snapshot.pages);
                // The count first: an input changed while the keys are taken moves it past this.
                snapshot.edits = m_pEdits != nullptr ? m_pEdits->load(std::memory_order_acquire) : 0;
                for (int page = 0; page < kPages; ++page)
                {
                    std::vector<uint32_t>& keys = snapshot.keys[static_cast<size_t>(page)];
                    keys.clear();
                    if constexpr (requires(const T* a) { a->getPageKey(); })
                        for (const T* accessor : snapshot.pages[static_cast<size_t>(page)])
                            keys.push_back(accessor->getPageKey());
                }
            });
    }

    const std::atomic<uint32_t>* m_pEdits;
    SharedSnapshot<Snapshot> m_pages;
};

} // namespace mapping
