#include "media/AudioDecoderStream.h"

namespace QV::MEDIA
{

uint32_t AudioDecoderStream::getSamples(QV::AB::AudioBlock& block)
{
    const uint32_t length = block.getNumFrames();
    // Timed events inside the range about to be filled no longer describe it. A block at position 0
    // that owns its map starts afresh.
    if (QV::AB::SourceTargetMap* map = block.getSourceTargetMap())
    {
        const double start = block.getOffset();
        if (start == 0.0 && block.ownsSourceTargetMap())
            map->m_map.clear();
        else
            map->m_map.erase(map->m_map.lower_bound(start), map->m_map.lower_bound(start + length));
    }

    uint32_t got = 0;
    QV::AB::AudioBlock view;
    while (got < length)
    {
        view.setView(block, got, length - got);
        uint32_t n = implGetSamples(view);
        got += n;
        if (n == 0)
            break;
    }
    return got;
}

} // namespace QV::MEDIA
