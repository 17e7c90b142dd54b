// The observers of the application: collection loaded, settings seeded, changed and collected,
// a deck's entry changed, a volume came or went.
#pragma once

#include "foundation/SmartPtr.h"
#include "gp/src/VolumeManager.h"

class IAppBase;
class Settings;
class ContentEntry;

// Each operation has an empty body, so a sink overrides only what it needs. Every notification
// arrives on the main thread except onDeckEntryChanged after a finished or failed deck load, which
// arrives on the deck set's load thread.
class IAppBaseSink
{
public:
    virtual void onCollectionLoaded(IAppBase* app) {}
    virtual void onSettingsDefaultValues(IAppBase* app, Settings& settings) {}
    virtual void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) {}
    virtual void onSettingsRetrieve(IAppBase* app, Settings& settings) {}
    // deck 0 to 3 the play decks, 4 the preview deck; an empty entry after a failed load or an unload.
    virtual void onDeckEntryChanged(IAppBase* app, int deck, SmartPtr<ContentEntry>& entry) {}
    virtual void onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume) {}

protected:
    // Never deleted through this interface.
    ~IAppBaseSink() = default;
};
