// The three pages of the "Broadcasting" node: how the program reaches the network (proxy), the
// Icecast server with the stream's format, and the stream's metadata. The server password is a
// text field that hides what is typed; the settings store keeps it out of the settings file.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <array>
#include <utility>

namespace Base::GUI::Preferences
{

class PreferenceDialogPageBroadcastProxy : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        ePort = 1,
        eDirect = 2,
        eSystem = 3,
        eManual = 4,
        eAddress = 7,
    };
    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

class PreferenceDialogPageBroadcastIcecastServer : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        ePort = 1,
        eAddress = 7,
        eMountPath = 9,
        ePassword = 15,
        eFormat = 18,
    };
    // Sample rate in Hz and bit rate in bits per second, by menu position.
    static const std::array<std::pair<int, int>, 17> s_FormatInfo;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    static String getFormatString(int index);
    static String getFormatString(int sampleRate, int bitRate);
};

class PreferenceDialogPageBroadcastIcecastMetadata : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eURL = 9,
        eName = 20,
        eDescription = 22,
        eGenre = 23,
    };
    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

} // namespace Base::GUI::Preferences
