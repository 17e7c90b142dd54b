// Reads a tagged chunk stream: enter the chunks expected, read what is known, skip the rest.
#pragma once

#include "gp/src/TaggedStream.h"

namespace QV::GP
{

class TaggedReadStream : public TaggedStream
{
public:
    enum eReadCharConversion : int32_t
    {
        eNoConversion = 0
    };

    TaggedReadStream() = default;
    ~TaggedReadStream() override;

    // The storage must be open for reading; enters the root chunk.
    bool attachStorage(IStorage* storage, bool flag = true);
    // Skips to the end of the root chunk and releases the storage.
    void detachStorage();

    // Enters the next chunk, which must match the requested tag (version 0 accepts any version; the
    // wildcard tag accepts any chunk, entered as a container). Returns the tag read, or 0 on error.
    // A chunk longer than what remains of its parent is an error.
    uint32_t descend(uint32_t requestedTag);
    // True when exactly count bytes were read from the current data chunk.
    bool read(void* buffer, uint32_t count);
    // The marker byte 1, then count characters. A wrong marker gives false without an error.
    bool readChars(char* buffer, uint32_t count, eReadCharConversion conversion = eNoConversion);
    // What is left of the current data chunk is optional: reading past it gives false, not an error.
    void beginUnnecessary() { m_bUnnecessary = true; }
    // Leaves the current chunk, skipping what was not read.
    bool ascend();

protected:
    uint32_t readStorage(void* buffer, uint32_t count);

private:
    uint32_t readWord();

    bool m_bUnnecessary = false;
};

} // namespace QV::GP
