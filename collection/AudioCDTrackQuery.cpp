/*
 * Forwards CD track queries through an atomic function pointer, loaded once per call, and answers
 * false while it is null.
 */
#include "collection/AudioCDTrackQuery.h"

#include <atomic>

namespace
{

std::atomic<AudioCDTrackQuery::Query> s_query{nullptr};

} // namespace

void AudioCDTrackQuery::set(Query query)
{
    s_query = query;
}

bool AudioCDTrackQuery::getTrackInfo(const char* volume, int index, int* playTime)
{
    Query query = s_query;
    return query && query(volume, index, playTime);
}
