// The application's service interface: the one door through which the collection model, the
// lists and the other subsystems reach the application's managers and services.
#pragma once

#include "foundation/SmartPtr.h"
#include "foundation/String.h"

class Scheduler;
class Settings;
class ContentCollectionManager;
class ContentListManager;
class DisqoraFileTypes;
class ProgressIndicator;
class ContentListAccessorBase;

// Operations whose object does not exist yet answer an empty pointer; callers test for it.
class IAppBase
{
public:
    virtual ~IAppBase() = default;

    // The background job scheduler; none before the start-up has created it.
    virtual Scheduler* getScheduler() = 0;
    // The settings in force; present from construction.
    virtual Settings* getSettings() = 0;
    virtual SmartPtr<ContentCollectionManager> getContentCollectionManager() = 0;
    virtual SmartPtr<ContentListManager> getContentListManager() = 0;
    virtual String getApplicationTitle() = 0;
    virtual DisqoraFileTypes* getFileTypes() = 0;
    // The main window's progress indicator; none while there is no main window.
    virtual ProgressIndicator* getProgressIndicator() = 0;
    // The play cursor over the list the decks load from.
    virtual SmartPtr<ContentListAccessorBase> getPlaylistAccessor() = 0;
    // Seconds deck 0-3 has played since a track was last loaded into it.
    virtual float getDeckPlayTime(unsigned deck) = 0;
    // The present moment in local time, the time the user sees; always true.
    virtual bool getLocalDate(int& day, int& month, int& year) = 0;
    virtual bool getLocalTime(int& second, int& minute, int& hour) = 0;
};
