// The deck pages: synchronised start, loops, tempo range, fine pitch, read-ahead caches with a
// memory estimate, key-lock quality, crossfade time, loop auto-play and two timecode options.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPageTable.h"

#include <cstdint>
#include <string>

namespace Base::GUI::Preferences
{

DISQORA_TABLE_PAGE(PreferenceDialogPageTransportSynchronize);
DISQORA_TABLE_PAGE(PreferenceDialogPageTransportLoops);
DISQORA_TABLE_PAGE(PreferenceDialogPageTransportPitch);
DISQORA_TABLE_PAGE(PreferenceDialogPageTransportPitchFine);
DISQORA_TABLE_PAGE(PreferenceDialogPageSoundTimeStretch);
DISQORA_TABLE_PAGE(PreferenceDialogPageSoundMixer);
DISQORA_TABLE_PAGE(PreferenceDialogPageAutoLoop);
DISQORA_TABLE_PAGE(PreferenceDialogPageTransportTL);
DISQORA_TABLE_PAGE(PreferenceDialogPageSoundTimeStretchEnable);

class PreferenceDialogPageTransportCache : public PreferenceDialogPageTable
{
public:
    static constexpr uint32_t kEstimateLabel = 18;
    // The memory the program itself needs besides the decks' caches.
    static constexpr int kReservedMiB = 384;
    static const PageBindings s_Bindings;

    explicit PreferenceDialogPageTransportCache(IAppBase* app) : PreferenceDialogPageTable(app, s_Bindings) {}

    void onUpdateControls() override;
    static int getCacheSizeFromType(int type);
    void updateCacheInfo(int typeAB, int typeCD);
    // The label's text for this much installed memory.
    static std::string cacheInfoText(uint64_t totalKB, int typeAB, int typeCD);
};

} // namespace Base::GUI::Preferences
