// Finds chunks of the skin file: 3-byte tag, U32 length, payload. Over a storage it does not own.
#pragma once

#include "gp/src/Stream.h"

#include <cstdint>

namespace QV::KGL
{

class SkinStream : public QV::GP::Stream
{
public:
    explicit SkinStream(QV::GP::IStorage* storage);
    ~SkinStream() = default;

    // From the current position; on true the stream stands at the chunk's length field.
    bool seekTo(const char* tag);
    bool seekToPictureManager();
    // On true the stream stands at the first byte of the picture's TGA data.
    bool seekToPicture(uint32_t id);
    bool seekToForm(uint32_t id);

private:
    bool seekToChunkWithID(const char* tag, uint32_t id);
    void rewind();
};

} // namespace QV::KGL
