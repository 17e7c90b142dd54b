#include "foundation/RefCount.h"

int RefCount::addRef()
{
    return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int RefCount::release()
{
    // acq_rel: every holder's writes are visible to the thread that deletes.
    const int count = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}
