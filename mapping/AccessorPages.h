// The four pages of a keyboard or MIDI manager: per page, its accessors in list order, owned.
// The main thread changes them; the audio thread (MIDI input) walks them through a Reader
// without a lock. A change publishes new arrays, and an accessor taken off a page is destroyed
// only after no walker can still see it.
#pragma once

#include "mapping/ControlAccessorManager.h"
#include "mapping/SharedSnapshot.h"

#include <algorithm>
#include <array>
#include <vector>

namespace mapping
{

template <class T> class AccessorPages
{
public:
    static constexpr int kPages = 4;
    using Pages = std::array<std::vector<T*>, kPages>;
    using Reader = typename SharedSnapshot<Pages>::Reader;

    AccessorPages() = default;
    // Each page from its last accessor to its first.
    ~AccessorPages()
    {
        const Pages& pages = m_pages.current();
        for (const std::vector<T*>& page : pages)
            for (auto it = page.rbegin(); it != page.rend(); ++it)
                destroy(*it);
    }
    AccessorPages(const AccessorPages&) = delete;
    AccessorPages& operator=(const AccessorPages&) = delete;

    static bool isPage(int page) { return page >= 0 && page < kPages; }

    // Main thread.
    int count(int page) const { return isPage(page) ? static_cast<int>(m_pages.current()[page].size()) : 0; }
    T* at(int page, int index) const
    {
        return index >= 0 && index < count(page) ? m_pages.current()[page][static_cast<size_t>(index)] : nullptr;
    }
    const Pages& current() const { return m_pages.current(); }

    // Any thread: the pages as they are while the reader lives.
    Reader read() const { return Reader(m_pages); }

    // Returns the new index, or -1 (no such page).
    int insert(int page, int index, T* accessor)
    {
        if (!isPage(page) || accessor == nullptr)
            return -1;
        const int at = std::clamp(index, 0, count(page));
        m_pages.update([&](Pages& pages) { pages[page].insert(pages[page].begin() + at, accessor); });
        return at;
    }
    int append(int page, T* accessor) { return insert(page, count(page), accessor); }

    void remove(int page, int index)
    {
        T* accessor = at(page, index);
        if (accessor == nullptr)
            return;
        m_pages.update([&](Pages& pages) { pages[page].erase(pages[page].begin() + index); });
        destroy(accessor);
    }

    // Puts new pages in place at once and destroys the accessors of the old ones.
    void replace(Pages&& next)
    {
        const Pages old = m_pages.current();
        m_pages.update([&](Pages& pages) { pages = std::move(next); });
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
    SharedSnapshot<Pages> m_pages;
};

} // namespace mapping
