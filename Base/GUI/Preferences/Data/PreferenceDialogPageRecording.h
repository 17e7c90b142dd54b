// The "Recording" node: what the recorder records (the mix or one input pair), and where the
// recordings go, their file name prefix and the size at which a recording goes on in a new file.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <array>

namespace Base::GUI::Preferences
{

class PreferenceDialogPageRecordingSource : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eMix = 28,
        eInput = 36,
        eInputMenu = 53,
    };
    static const std::array<const char*, 4> s_RecordingSources;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

class PreferenceDialogPageRecording : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eFolder = 7,
        ePrefix = 9,
        eChooseFolder = 16,
        eSplitMenu = 18,
    };
    // Megabytes by menu position; 0 does not split.
    static const std::array<int, 4> s_FileSplitSize;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    // The data-location page edits the same folder.
    void onSelectPage() override { updateFolderText("Browser.Dir.Recordings", eFolder); }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

// Opens the application's folder dialog at start and, when the user chose one, writes its full
// path into the key. True when a folder was chosen.
bool chooseFolderInto(PreferenceDialogPageBase& page, IAppBase* app, const String& start, const char* key);

} // namespace Base::GUI::Preferences
