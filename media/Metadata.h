// A small set of typed values under text keys, safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QV::MEDIA
{

enum tMetaDataType : uint32_t
{
    eMetaDataAny = 0, // only as a search argument
    eMetaDataFloat = 1,
    eMetaDataInt = 2,
    eMetaDataUInt = 3,
    eMetaDataString = 4,
    eMetaDataBytes = 5,
};

struct tMetaDataValue
{
    std::string key;
    tMetaDataType type = eMetaDataAny;
    union
    {
        float f;
        int32_t i;
        uint32_t u;
    } value{};
    // Text (with its terminator) or raw bytes; the length of raw bytes is the vector's size.
    std::vector<char> data;
};

// Keys compare without regard to case and occur once whatever their type. Every public operation
// holds the set's recursive lock for its whole duration; getters copy out under it.
class Metadata
{
public:
    Metadata() = default;
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;
    ~Metadata();

    void addMetadata(const char* key, float value);
    void addMetadata(const char* key, int32_t value);
    void addMetadata(const char* key, uint32_t value);
    void addMetadata(const char* key, const char* value);
    void addMetadata(const char* key, const void* bytes, uint32_t length);

    bool getMetadata(const char* key, float& value) const;
    bool getMetadata(const char* key, int32_t& value) const;
    bool getMetadata(const char* key, uint32_t& value) const;
    bool getMetadata(const char* key, std::string& value) const;
    // Copies at most length bytes; length becomes the stored length (0 when absent).
    uint32_t getMetadata(const char* key, void* destination, uint32_t& length) const;

    void clearMetadata();
    bool isChanged() const { return m_bChanged; }

protected:
    // For a subclass that acts on a change and then clears the flag under the same lock.
    std::recursive_mutex& getMetadataLock() const { return m_lock; }
    void clearChanged() { m_bChanged = false; }

    void addToCollection(tMetaDataValue* record);
    // Called with the lock held.
    tMetaDataValue* findInCollection(const char* key, tMetaDataType type) const;
    void freeValue(tMetaDataValue* record);
    static tMetaDataValue* allocateValue(const char* key, tMetaDataType type);

private:
    std::vector<tMetaDataValue*> m_values;
    mutable std::recursive_mutex m_lock;
    bool m_bChanged = false;
};

} // namespace QV::MEDIA
