// The collection's file analysis joined to the application: the track analyser every track entry
// uses, and the waveform stripe store in the collection folder.
#include "app/DisqoraApp.h"

#include "analysis/track/TrackAnalyzer.h"
#include "collection/ContentEntryTrack.h"
#include "collection/StripeFileStore.h"
#include "foundation/Log.h"
#include "gp/src/ShownPath.h"

bool DisqoraApp::initAnalysis()
{
    m_pTrackAnalyzer = std::make_unique<TrackAnalyzer>();
    ContentEntryTrack::setAnalyzer(m_pTrackAnalyzer.get());
    auto store = std::make_unique<StripeFileStore>();
    if (!store->init(this, getCollectionDir()))
    {
        Log::log(
            Log::eError,
            String(("No stripe folder can be made in " + QV::GP::shownPath(getCollectionDir())).c_str()));
        return false;
    }
    m_pStripeStore = std::move(store);
    StripeManager::setInstance(m_pStripeStore.get());
    return true;
}

void DisqoraApp::deInitAnalysis()
{
    // The background thread, the only one that analyses, has ended.
    if (StripeManager::getInstance() == m_pStripeStore.get())
        StripeManager::setInstance(nullptr);
    m_pStripeStore.reset();
    if (ContentEntryTrack::getAnalyzer() == m_pTrackAnalyzer.get())
        ContentEntryTrack::setAnalyzer(nullptr);
    m_pTrackAnalyzer.reset();
}
