/*
 * Compresses bytes on their way to the storage below and decompresses them on the way back, one
 * 32768-byte buffer at a time. init remembers where the compressed data begins and prepares an
 * inflater and a deflater; deInit finishes pending output and then frees both. write marks the
 * stream unfinished until a call with count 0 closes it, and seek and deInit make that call
 * themselves. rewind returns to the remembered start and resets the inflater, so reading can begin
 * again from uncompressed position 0.
 */
#include "gp/src/ZLibStorage.h"

#include <zlib.h>

namespace QV::GP
{

struct ZLibStorage::ZStreamState
{
    // Zeroed, so that zlib finds null allocator pointers and uses its own allocation functions.
    z_stream stream{};
    bool initialised = false;
    // Compressed bytes in both directions: input waiting for inflate, or output of deflate on its
    // way below.
    unsigned char buffer[kBufferSize];
};

ZLibStorage::ZLibStorage() = default;

ZLibStorage::~ZLibStorage()
{
    deInit();
}

bool ZLibStorage::initZStream(ZStreamState& state, bool deflate)
{
    state.stream = z_stream{};
    int result = deflate ? deflateInit(&state.stream, Z_BEST_COMPRESSION) : inflateInit(&state.stream);
    state.initialised = result == Z_OK;
    return state.initialised;
}

void ZLibStorage::resetZStream(ZStreamState& state, bool deflate)
{
    // A stream whose init failed has no zlib state to reset or end, hence this guard here and in
    // disposeZStream.
    if (!state.initialised)
        return;
    if (deflate)
        deflateReset(&state.stream);
    else
        inflateReset(&state.stream);
    // zlib's reset leaves these fields alone. Input left over from before a rewind would otherwise
    // be decoded as the start of the stream; with avail_in at 0, read fetches fresh bytes.
    state.stream.next_in = nullptr;
    state.stream.avail_in = 0;
    state.stream.next_out = nullptr;
    state.stream.avail_out = 0;
}

void ZLibStorage::disposeZStream(ZStreamState& state, bool deflate)
{
    if (!state.initialised)
        return;
    if (deflate)
        deflateEnd(&state.stream);
    else
        inflateEnd(&state.stream);
    state.initialised = false;
}

bool ZLibStorage::init(IStorage* below)
{
    // Finishes and frees an earlier stream first, so init may be called again on the same object.
    deInit();
    if (below == nullptr || below->getPos() < 0)
        return false;
    m_start = static_cast<uint32_t>(below->getPos());
    m_bUnfinished = false;
    m_bInflateEnded = false;
    m_pInflater = std::make_unique<ZStreamState>();
    m_pDeflater = std::make_unique<ZStreamState>();
    if (!initZStream(*m_pInflater, false) || !initZStream(*m_pDeflater, true))
    {
        // Either stream may be the one that failed; disposeZStream skips the one that was not
        // initialised.
        disposeZStream(*m_pInflater, false);
        disposeZStream(*m_pDeflater, true);
        m_pInflater.reset();
        m_pDeflater.reset();
        return false;
    }
    m_pBelow = below;
    m_position = 0;
    setAccessMode(below->getAccessMode());
    setState(eStateOk);
    return true;
}

void ZLibStorage::deInit()
{
    // Must come before the deflater is freed and m_pBelow is cleared, as write needs both.
    if (m_bUnfinished)
        write(nullptr, 0);
    m_bUnfinished = false;
    if (m_pInflater)
        disposeZStream(*m_pInflater, false);
    if (m_pDeflater)
        disposeZStream(*m_pDeflater, true);
    m_pInflater.reset();
    m_pDeflater.reset();
    m_pBelow = nullptr;
    m_position = 0;
    markClosed();
}

uint32_t ZLibStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable() || m_pBelow == nullptr)
        return 0;
    // Count 0 selects Z_FINISH below, so an empty write with a real buffer is turned away here and
    // cannot end the stream by accident.
    if (buffer != nullptr && count == 0)
        return 0;
    z_stream& z = m_pDeflater->stream;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    z.avail_in = count;
    const bool finishing = count == 0;
    uint32_t produced;
    // A completely filled buffer may mean that more output is pending, so the loop goes round
    // again. If deflate yields 1000 bytes, avail_out is 31768 and the loop ends; if it yields
    // 32768, avail_out is 0 and another turn follows.
    do
    {
        z.next_out = m_pDeflater->buffer;
        z.avail_out = kBufferSize;
        int result = deflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
        // A buffer error only says that no progress was possible: the output area was filled
        // exactly on the previous turn and nothing more was pending.
        if (result != Z_OK && result != Z_BUF_ERROR && !(finishing && result == Z_STREAM_END))
        {
            setState(eStateError);
            return 0;
        }
        produced = kBufferSize - z.avail_out;
        if (produced > 0 && m_pBelow->write(m_pDeflater->buffer, produced) != produced)
        {
            setState(eStateError);
            return 0;
        }
    } while (produced != 0 && z.avail_out == 0);
    m_bUnfinished = !finishing;
    m_position += static_cast<int32_t>(count);
    return count;
}

uint32_t ZLibStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable() || m_pBelow == nullptr)
        return 0;
    if (buffer != nullptr && count == 0)
        return 0;
    z_stream& z = m_pInflater->stream;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = count;
    while (z.avail_out > 0 && !m_bInflateEnded)
    {
        // Refilled only once the previous input is used up. The storage below is therefore read
        // ahead, and its position says nothing about how far inflation has come.
        if (z.avail_in == 0)
        {
            z.next_in = m_pInflater->buffer;
            z.avail_in = m_pBelow->read(m_pInflater->buffer, kBufferSize);
        }
        int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            m_bInflateEnded = true;
        else if (result != Z_OK)
        {
            // Also a truncated stream: zlib reports running out of input as a buffer error.
            setState(eStateError);
            return 0;
        }
    }
    uint32_t produced = count - z.avail_out;
    m_position += static_cast<int32_t>(produced);
    // With 60 bytes left, a request for 100 returns 60 and sets the error state, while a request
    // for 60 that also meets the stream's end sets eStateEndReached.
    if (produced < count)
        setState(eStateError);
    else if (m_bInflateEnded)
        setState(eStateEndReached);
    return produced;
}

int64_t ZLibStorage::getPos() const
{
    return isOpen() ? m_position : -1;
}

void ZLibStorage::seek(int64_t offset, eSeekMode origin)
{
    // The end of the stream has to be written while the storage below still stands right after the
    // compressed data.
    if (m_bUnfinished && isUsable())
        write(nullptr, 0);
    EmulatedSeekingStorage::seek(offset, origin);
}

void ZLibStorage::rewind()
{
    if (!isOpen() || m_pBelow == nullptr)
        return;
    resetZStream(*m_pInflater, false);
    m_bInflateEnded = false;
    m_position = 0;
    // Goes to m_start and not to 0, because the storage below may hold other data ahead of the
    // compressed stream.
    m_pBelow->seek(static_cast<int>(m_start), eSeekFromStart);
    setState(m_pBelow->isUsable() ? eStateOk : eStateError);
}

} // namespace QV::GP
