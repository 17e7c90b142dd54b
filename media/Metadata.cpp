#include "media/Metadata.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace QV::MEDIA
{

namespace
{

bool keysEqual(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

Metadata::~Metadata()
{
    clearMetadata();
}

tMetaDataValue* Metadata::allocateValue(const char* key, tMetaDataType type)
{
    auto* record = new (std::nothrow) tMetaDataValue;
    if (!record)
        return nullptr;
    record->key = key ? key : "";
    record->type = type;
    return record;
}

void Metadata::addMetadata(const char* key, float value)
{
    if (tMetaDataValue* record = allocateValue(key, eMetaDataFloat))
    {
        record->value.f = value;
        addToCollection(record);
    }
}

void Metadata::addMetadata(const char* key, int32_t value)
{
    if (tMetaDataValue* record = allocateValue(key, eMetaDataInt))
    {
        record->value.i = value;
        addToCollection(record);
    }
}

void Metadata::addMetadata(const char* key, uint32_t value)
{
    if (tMetaDataValue* record = allocateValue(key, eMetaDataUInt))
    {
        record->value.u = value;
        addToCollection(record);
    }
}

void Metadata::addMetadata(const char* key, const char* value)
{
    if (tMetaDataValue* record = allocateValue(key, eMetaDataString))
    {
        const char* text = value ? value : "";
        record->data.assign(text, text + std::strlen(text) + 1);
        addToCollection(record);
    }
}

void Metadata::addMetadata(const char* key, const void* bytes, uint32_t length)
{
    if (tMetaDataValue* record = allocateValue(key, eMetaDataBytes))
    {
        const char* p = static_cast<const char*>(bytes);
        if (p && length)
            record->data.assign(p, p + length);
        addToCollection(record);
    }
}

void Metadata::addToCollection(tMetaDataValue* record)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (tMetaDataValue* old = findInCollection(record->key.c_str(), eMetaDataAny))
        freeValue(old);
    m_values.push_back(record);
    m_bChanged = true;
}

tMetaDataValue* Metadata::findInCollection(const char* key, tMetaDataType type) const
{
    for (tMetaDataValue* record : m_values)
        if ((type == eMetaDataAny || record->type == type) && keysEqual(record->key, key))
            return record;
    return nullptr;
}

void Metadata::freeValue(tMetaDataValue* record)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = std::find(m_values.begin(), m_values.end(), record);
    if (it != m_values.end())
        m_values.erase(it);
    delete record;
}

bool Metadata::getMetadata(const char* key, float& value) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const tMetaDataValue* record = findInCollection(key, eMetaDataFloat);
    if (record)
        value = record->value.f;
    return record != nullptr;
}

bool Metadata::getMetadata(const char* key, int32_t& value) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const tMetaDataValue* record = findInCollection(key, eMetaDataInt);
    if (record)
        value = record->value.i;
    return record != nullptr;
}

bool Metadata::getMetadata(const char* key, uint32_t& value) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const tMetaDataValue* record = findInCollection(key, eMetaDataUInt);
    if (record)
        value = record->value.u;
    return record != nullptr;
}

bool Metadata::getMetadata(const char* key, std::string& value) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const tMetaDataValue* record = findInCollection(key, eMetaDataString);
    if (record)
        value = record->data.data();
    return record != nullptr;
}

uint32_t Metadata::getMetadata(const char* key, void* destination, uint32_t& length) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const tMetaDataValue* record = findInCollection(key, eMetaDataBytes);
    if (!record)
    {
        length = 0;
        return 0;
    }
    uint32_t stored = static_cast<uint32_t>(record->data.size());
    uint32_t n = destination ? std::min(length, stored) : 0;
    if (n)
        std::memcpy(destination, record->data.data(), n);
    length = stored;
    return n;
}

void Metadata::clearMetadata()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (tMetaDataValue* record : m_values)
        delete record;
    m_values.clear();
    m_bChanged = true;
}

} // namespace QV::MEDIA
