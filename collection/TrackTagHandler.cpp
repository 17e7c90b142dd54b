#include "collection/TrackTagHandler.h"

#include <atomic>

namespace
{

std::atomic<TrackTagHandler::Factory> s_factories[eTrackTagFormatCount];

} // namespace

void TrackTagHandler::setFactory(ETrackTagFormat format, Factory factory)
{
    if (format >= 0 && format < eTrackTagFormatCount)
        s_factories[format] = factory;
}

std::unique_ptr<TrackTagHandler> TrackTagHandler::create(ETrackTagFormat format)
{
    if (format < 0 || format >= eTrackTagFormatCount)
        return nullptr;
    Factory factory = s_factories[format];
    return factory ? factory() : nullptr;
}
