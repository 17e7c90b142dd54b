// Intrusive pointer to a RefCount object.
#pragma once

#include "foundation/RefCount.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <utility>

// Holds one reference while it points at an object. Not atomic itself: one SmartPtr must not
// be assigned on one thread while another thread reads it. Ordered and compared by the
// pointer value, so that sets and maps of shared objects can be keyed by it.
template <class T> class SmartPtr
{
public:
    SmartPtr() = default;
    SmartPtr(std::nullptr_t) {}
    SmartPtr(T* object) : m_pObject(object) { acquire(); }
    SmartPtr(const SmartPtr& other) : m_pObject(other.m_pObject) { acquire(); }
    SmartPtr(SmartPtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    template <class U> SmartPtr(const SmartPtr<U>& other) : m_pObject(other.get()) { acquire(); }
    ~SmartPtr() { releaseObject(); }

    SmartPtr& operator=(T* object)
    {
        // Take the new reference first: the old object may be what keeps the new one alive.
        if (object)
            object->addRef();
        T* old = std::exchange(m_pObject, object);
        if (old)
            old->release();
        return *this;
    }
    SmartPtr& operator=(const SmartPtr& other) { return *this = other.m_pObject; }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other)
        {
            releaseObject();
            m_pObject = std::exchange(other.m_pObject, nullptr);
        }
        return *this;
    }

    void reset() { *this = static_cast<T*>(nullptr); }

    T* get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

    friend bool operator==(const SmartPtr& a, const SmartPtr& b) { return a.m_pObject == b.m_pObject; }
    // Compares with a plain pointer without making a temporary holder (whose release would
    // delete an object nobody holds yet).
    friend bool operator==(const SmartPtr& a, const T* b) { return a.m_pObject == b; }
    friend std::strong_ordering operator<=>(const SmartPtr& a, const SmartPtr& b)
    {
        // std::less gives a total order even for unrelated objects.
        if (std::less<T*>()(a.m_pObject, b.m_pObject))
            return std::strong_ordering::less;
        return a.m_pObject == b.m_pObject ? std::strong_ordering::equal : std::strong_ordering::greater;
    }

private:
    void acquire()
    {
        if (m_pObject)
            m_pObject->addRef();
    }
    void releaseObject()
    {
        if (T* old = std::exchange(m_pObject, nullptr))
            old->release();
    }

    T* m_pObject = nullptr;
};
