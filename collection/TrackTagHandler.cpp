/*
 * Keeps one installable factory per tag format and one genre lookup in atomics, and answers null
 * or an empty name where nothing is installed.
 */
#include "collection/TrackTagHandler.h"

#include <atomic>

namespace
{

std::atomic<TrackTagHandler::Factory> s_factories[eTrackTagFormatCount];
std::atomic<TrackTagHandler::GenreNamer> s_genreNamer;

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
    // One load into a local: the pointer tested is the pointer called, even if setFactory stores
    // null in between.
    Factory factory = s_factories[format];
    return factory ? factory() : nullptr;
}

void TrackTagHandler::setGenreNamer(GenreNamer namer)
{
    s_genreNamer = namer;
}

String TrackTagHandler::getGenreName(int index)
{
    GenreNamer namer = s_genreNamer;
    const char* name = namer ? namer(index) : nullptr;
    return String(name ? name : "");
}
