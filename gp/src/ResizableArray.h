// A byte buffer that is resized by throwing its contents away. Belongs to one thread at a time.
#pragma once

#include <cstdint>

namespace QV::GP
{
namespace DETAIL
{

template <typename T> class CArrayData
{
public:
    CArrayData() = default;
    CArrayData(const CArrayData&) = delete;
    CArrayData& operator=(const CArrayData&) = delete;

    T* getWriteBuffer() { return m_pData; }
    const T* getReadBuffer() const { return m_pData; }
    uint32_t getSize() const { return m_size; }

protected:
    T* m_pData = nullptr;
    uint32_t m_size = 0;
};

template <typename T, typename Data> class ArrayImpl : public Data
{
public:
    // No bounds check.
    T* operator[](unsigned long index) { return this->m_pData + index; }
    const T* operator[](unsigned long index) const { return this->m_pData + index; }
};

template <typename T> class LossyResizableArray : public ArrayImpl<T, CArrayData<T>>
{
public:
    explicit LossyResizableArray(unsigned long count = 0) { lossyResize(count); }
    ~LossyResizableArray() { delete[] this->m_pData; }

    // Keeps the buffer for the current size; otherwise the new buffer's contents are undefined
    // (null for 0).
    void lossyResize(unsigned long count)
    {
        if (count == this->m_size)
            return;
        delete[] this->m_pData;
        this->m_pData = count != 0 ? new T[count] : nullptr;
        this->m_size = static_cast<uint32_t>(count);
    }
};

} // namespace DETAIL

template <typename T> class ResizableArray : public DETAIL::LossyResizableArray<T>
{
public:
    explicit ResizableArray(unsigned long count = 0) : DETAIL::LossyResizableArray<T>(count) {}
};

} // namespace QV::GP
