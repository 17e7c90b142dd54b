/*
 * Describes the deck pages as tables that tie control IDs to setting keys, which the shared table
 * page works from. Only the cache page adds code of its own: after the table's update it reads
 * both cache types, turns them into bytes and shows how much memory would remain. Its table and
 * its size function must agree on what each type number means.
 */
#include "Base/GUI/Preferences/Deck/PreferenceDialogPageDeck.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "gp/src/SystemInfo.h"
#include "kgl/src/Controls/LabelControl_KGL.h"

namespace Base::GUI::Preferences
{

const PageBindings PreferenceDialogPageTransportSynchronize::s_Bindings{
    {{2, "Transport.Synchronize.Start"}, {3, "Transport.Synchronize.FadeMarkers"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageTransportLoops::s_Bindings{
    {{2, "Transport.Loops.Seamless"}}, {}, {{"Transport.Loops.AutodetectSize", 1, 28, false}}, {}};
// No switch stands for range mode 3.
const PageBindings PreferenceDialogPageTransportPitch::s_Bindings{
    {}, {{"Transport.Pitch.Coarse", {{30, 0}, {31, 1}, {32, 2}, {33, 4}}}}, {}, {}};
const PageBindings PreferenceDialogPageTransportPitchFine::s_Bindings{
    {}, {}, {{"Transport.Pitch.Fine", 1, 28, true}}, {}};
// Each pair is a switch and the type it stores. The IDs do not run on: type 3 sits on 36 and 37.
// The types are those getCacheSizeFromType knows, so a new one needs a case there.
const PageBindings PreferenceDialogPageTransportCache::s_Bindings{
    {},
    {{"Transport.Cache.AB", {{30, 0}, {31, 1}, {32, 2}, {36, 3}}}, {"Transport.Cache.CD", {{33, 0}, {34, 1}, {35, 2}, {37, 3}}}},
    {},
    {}};
// No switch stands for quality 0.
const PageBindings PreferenceDialogPageSoundTimeStretch::s_Bindings{
    {}, {{"TimeStretch.Quality", {{4, 1}, {7, 2}, {2, 3}}}}, {}, {}};
const PageBindings PreferenceDialogPageSoundMixer::s_Bindings{{}, {}, {{"Mixer.CrossfadeTime", 1, 28, true}}, {}};
const PageBindings PreferenceDialogPageAutoLoop::s_Bindings{{{3, "Browser.Disqora.List.AutoplayLoops"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageTransportTL::s_Bindings{
    {{2, "Transport.TL.Continue"}, {3, "Transport.TL.Ignore"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageSoundTimeStretchEnable::s_Bindings{{{2, "TimeStretch.Enable"}}, {}, {}, {}};

// Gives the bytes for one deck. An unknown type counts as 0, so it adds nothing to the estimate.
int PreferenceDialogPageTransportCache::getCacheSizeFromType(int type)
{
    switch (type)
    {
    case 0:
        return 8 << 20;
    case 1:
        return 32 << 20;
    case 2:
        return 128 << 20;
    case 3:
        return 256 << 20;
    default:
        return 0;
    }
}

std::string PreferenceDialogPageTransportCache::cacheInfoText(uint64_t totalKB, int typeAB, int typeCD)
{
    // Whole MiB, rounded down.
    const auto totalMiB = uint32_t(totalKB / 1024);
    // Two decks per pair: (AB + CD) * 2 bytes in MiB.
    const uint32_t decksMiB = (uint32_t(getCacheSizeFromType(typeAB)) + uint32_t(getCacheSizeFromType(typeCD))) >> 19;
    // The unsigned subtraction may wrap; the cast turns that back into a negative number. With
    // 8192 MiB and types 2 and 3 the decks take (128 + 256) * 2 = 768, leaving 8192 - 768 - 384 =
    // 7040. With 1024 MiB and type 3 twice the result is -384.
    const int32_t available = int32_t(totalMiB - decksMiB - uint32_t(kReservedMiB));
    // Exactly 0 is not a shortage and shows as "0 MB available".
    if (available < 0)
        return UserTexts::text("IDS_CACHE_NOT_ENOUGH_MEMORY", "Setting to high - not enough physical memory!");
    return UserTexts::format("IDSF_CACHE_MEMORY_AVAILABLE", "%1% MB available", std::to_string(available));
}

void PreferenceDialogPageTransportCache::updateCacheInfo(int typeAB, int typeCD)
{
    if (auto* label = control<QV::KGL::LabelControl>(kEstimateLabel))
        label->setText(cacheInfoText(QV::GP::SystemInfo::getTotalPhysicalMemKB(), typeAB, typeCD).c_str());
}

void PreferenceDialogPageTransportCache::onUpdateControls()
{
    PreferenceDialogPageTable::onUpdateControls();
    // The estimate follows the stored keys, not the switches, so a change shows once its key is
    // written and the controls are updated.
    updateCacheInfo(readKey("Transport.Cache.AB").getInt(), readKey("Transport.Cache.CD").getInt());
}

} // namespace Base::GUI::Preferences
