/*
 * Connects the controls of three preference pages to named settings keys; the pages keep no values
 * of their own here. On each page create picks the controls to listen to, onUpdateControls copies
 * the keys into the controls, and onControlEvent copies the one changed control back into its key.
 * Text fields on the server and metadata pages run through a table used in both directions. Two
 * settings are choices instead: the proxy mode spreads one key over three switches, and the stream
 * format sets two keys from one menu.
 */
#include "Base/GUI/Preferences/Broadcast/PreferenceDialogPageBroadcast.h"

#include "kgl/src/Menus/ButtonMenu_KGL.h"

namespace Base::GUI::Preferences
{

namespace
{

// The proxy modes: direct, the system's settings, the address and port of this page.
constexpr std::pair<uint32_t, int> kProxyModes[] = {{PreferenceDialogPageBroadcastProxy::eDirect, 0},
                                                    {PreferenceDialogPageBroadcastProxy::eSystem, 1},
                                                    {PreferenceDialogPageBroadcastProxy::eManual, 2}};

// One row serves both showing and storing a text field. A new row also needs its control ID in the
// listenTo call of the page's create, or its edits never reach onControlEvent.
struct TextBinding
{
    uint32_t control;
    const char* key;
};

constexpr TextBinding kServerTexts[] = {
    {PreferenceDialogPageBroadcastIcecastServer::eAddress, "Broadcast.IcecastServer.Address"},
    {PreferenceDialogPageBroadcastIcecastServer::eMountPath, "Broadcast.IcecastServer.MountPath"},
    {PreferenceDialogPageBroadcastIcecastServer::ePassword, "Broadcast.IcecastServer.Password"},
};
constexpr TextBinding kMetadataTexts[] = {
    {PreferenceDialogPageBroadcastIcecastMetadata::eURL, "Broadcast.IcecastMetadata.URL"},
    {PreferenceDialogPageBroadcastIcecastMetadata::eName, "Broadcast.IcecastMetadata.Name"},
    {PreferenceDialogPageBroadcastIcecastMetadata::eDescription, "Broadcast.IcecastMetadata.Description"},
    {PreferenceDialogPageBroadcastIcecastMetadata::eGenre, "Broadcast.IcecastMetadata.Genre"},
};

// These two keys together describe one format, so the menu handler writes both from the same row
// of s_FormatInfo.
constexpr const char* kSampleRateKey = "Broadcast.IcecastServer.Samplerate";
constexpr const char* kBitRateKey = "Broadcast.IcecastServer.Bitrate";

} // namespace

bool PreferenceDialogPageBroadcastProxy::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eDirect, eSystem, eManual, eAddress, ePort});
    return true;
}

void PreferenceDialogPageBroadcastProxy::onUpdateControls()
{
    // Each switch is compared with its own number from kProxyModes, so a stored 1 belongs to
    // eSystem.
    for (const auto& [id, mode] : kProxyModes)
        updateBoolFromInt("Proxy.Mode", id, mode);
    updateText("Proxy.Address", eAddress);
    updateInt("Proxy.Port", ePort);
}

bool PreferenceDialogPageBroadcastProxy::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                        QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    for (const auto& [id, mode] : kProxyModes)
        if (controlID == id)
        {
            receiveIntFromBool("Proxy.Mode", id, mode);
            // All three switches show the same key, so they are refreshed together; after a change
            // from 0 to 2, eDirect has to go off as eManual comes on.
            onUpdateControls();
            return true;
        }
    if (controlID == eAddress)
        receiveText("Proxy.Address", eAddress);
    else if (controlID == ePort)
        receiveInt("Proxy.Port", ePort);
    else
        return false;
    return true;
}

// The row number doubles as the menu index, so the order here is the order of the menu. The
// settings hold the two rates and not the row, so reordering rows leaves a stored format intact.
// The declaration fixes the size at 17: with fewer rows here the rest would be zero-filled and
// still appear in the menu.
const std::array<std::pair<int, int>, 17> PreferenceDialogPageBroadcastIcecastServer::s_FormatInfo = {{
    {11025, 32000}, {11025, 64000},  {11025, 96000},  {22050, 64000},  {22050, 96000},  {22050, 128000},
    {22050, 160000}, {32000, 64000},  {32000, 96000},  {32000, 128000}, {32000, 160000}, {32000, 192000},
    {44100, 64000},  {44100, 96000},  {44100, 128000}, {44100, 160000}, {44100, 192000},
}};

// The bit rate is cut to whole thousands by integer division: 44100 and 128000 give "Ogg Vorbis,
// 44100 Hz, 128 kBit/s".
String PreferenceDialogPageBroadcastIcecastServer::getFormatString(int sampleRate, int bitRate)
{
    String text;
    text.format(L"Ogg Vorbis, %d Hz, %d kBit/s", sampleRate, bitRate / 1000);
    return text;
}

String PreferenceDialogPageBroadcastIcecastServer::getFormatString(int index)
{
    // Rows 0 to 16 exist, and an index outside them gives an empty string; row 14, for example, is
    // 44100 Hz at 128000 bits per second.
    if (index < 0 || size_t(index) >= s_FormatInfo.size())
        return String();
    return getFormatString(s_FormatInfo[size_t(index)].first, s_FormatInfo[size_t(index)].second);
}

bool PreferenceDialogPageBroadcastIcecastServer::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({ePort, eAddress, eMountPath, ePassword, eFormat});
    if (auto* button = control<QV::KGL::ButtonMenuControl>(eFormat))
    {
        initButtonMenu(*button);
        // Emptied before filling, so that entries already in the menu are not kept beside the new
        // ones.
        button->m_menu.clear();
        // Entries go in by ascending row, which lets onControlEvent use the button's index
        // directly on s_FormatInfo.
        for (size_t i = 0; i < s_FormatInfo.size(); ++i)
            button->m_menu.addEntry(static_cast<const char*>(getFormatString(int(i))), nullptr, int(i));
    }
    return true;
}

void PreferenceDialogPageBroadcastIcecastServer::onUpdateControls()
{
    updateInt("Broadcast.IcecastServer.Port", ePort);
    for (const TextBinding& b : kServerTexts)
        updateText(b.key, b.control);
    // The text is built from the stored rates without searching the table, so a pair that has no
    // menu entry, such as 48000 and 128000, is still shown as it is stored.
    if (auto* button = control<QV::KGL::ButtonMenuControl>(eFormat))
        button->setText(static_cast<const char*>(getFormatString(readKey(kSampleRateKey).getInt(), readKey(kBitRateKey).getInt())));
}

bool PreferenceDialogPageBroadcastIcecastServer::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                                QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    if (controlID == ePort)
    {
        receiveInt("Broadcast.IcecastServer.Port", ePort);
        return true;
    }
    for (const TextBinding& b : kServerTexts)
        if (controlID == b.control)
        {
            receiveText(b.key, b.control);
            return true;
        }
    if (controlID != eFormat)
        return false;
    auto* button = control<QV::KGL::ButtonMenuControl>(eFormat);
    // Without the button the index becomes 17, one past the last row, so the range test below
    // fails and both keys stay as they are.
    const uint32_t index = button != nullptr ? button->getIndex() : uint32_t(s_FormatInfo.size());
    if (index < s_FormatInfo.size())
    {
        writeKey(kSampleRateKey, ::Value(s_FormatInfo[index].first));
        writeKey(kBitRateKey, ::Value(s_FormatInfo[index].second));
    }
    // The event counts as handled even if no format was written, because the control belongs to
    // this page.
    return true;
}

bool PreferenceDialogPageBroadcastIcecastMetadata::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eURL, eName, eDescription, eGenre});
    return true;
}

void PreferenceDialogPageBroadcastIcecastMetadata::onUpdateControls()
{
    for (const TextBinding& b : kMetadataTexts)
        updateText(b.key, b.control);
}

bool PreferenceDialogPageBroadcastIcecastMetadata::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                                  QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    // The table also decides which controls are handled; an ID without a row ends in the false
    // below.
    for (const TextBinding& b : kMetadataTexts)
        if (controlID == b.control)
        {
            receiveText(b.key, b.control);
            return true;
        }
    return false;
}

} // namespace Base::GUI::Preferences
