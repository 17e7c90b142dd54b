// An event target of class T that receives events posted from any thread, on the main thread.
#pragma once

#include "uia/src/AsyncEventTargetImpl.h"

#include <utility>

namespace QV::UIA
{

template <class T> class AsyncEventTarget : public T
{
public:
    template <class... Args>
    explicit AsyncEventTarget(Args&&... args)
        : T(std::forward<Args>(args)...), m_uHandle(AsyncEventTargetImpl::getHandle(this))
    {
    }
    AsyncEventTarget(const AsyncEventTarget&) = delete;
    AsyncEventTarget& operator=(const AsyncEventTarget&) = delete;
    // Events still queued for this object are dropped; a delivery running on another thread is
    // waited for.
    ~AsyncEventTarget() override { AsyncEventTargetImpl::releaseHandle(m_uHandle); }

    // Any thread; the event arrives through sendEvent with no data.
    void postEvent(uint32_t id) { AsyncEventTargetImpl::postEvent(m_uHandle, id); }
    uint32_t getAsyncHandle() const { return m_uHandle; }

private:
    uint32_t m_uHandle;
};

} // namespace QV::UIA
