// The "Data Location" node: the collection and playlist folders, the recordings, music library
// and web store folders (one class with a trait each), and the list of music folders.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <vector>

namespace Base::GUI::Preferences
{

class PreferenceDialogPageBrowserLocation1 : public PreferenceDialogPage
{
public:
    // The values are control IDs; the fixed uint32_t type lets them be compared with
    // onControlEvent's controlID without a cast.
    enum : uint32_t
    {
        eCollection = 2,
        ePlaylists = 5,
        eChooseCollection = 11,
        eChoosePlaylists = 12,
    };
    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

// The constructor takes a trait, so one set of methods can serve several folders. A further folder
// of this kind needs a new static trait, not a new class.
class PreferenceDialogPageBrowserLocation2 : public PreferenceDialogPage
{
public:
    struct PreferenceLocationTrait
    {
        int m_iTextID;
        int m_iButtonID;
        // Only the pointer is kept, so the key text has to live as long as the trait; a string
        // literal does.
        const char* m_szKey;
    };
    static const PreferenceLocationTrait s_Recordings;
    static const PreferenceLocationTrait s_ITunes;
    static const PreferenceLocationTrait s_Trackstore;

    PreferenceDialogPageBrowserLocation2(IAppBase* app, const PreferenceLocationTrait& trait)
        : PreferenceDialogPage(app), m_trait(trait)
    {
    }
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    void onSelectPage() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    // Held by reference and not copied, so the trait given to the constructor must outlive the
    // page. The static traits above do; a temporary would leave this dangling.
    const PreferenceLocationTrait& m_trait;
};

class PreferenceDialogPageBrowserLocation3 : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eList = 2,
        eAdd = 11,
        eChange = 12,
        eRemove = 13,
    };
    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void updateButtons();
    // Compared without regard to letter case.
    bool existsMusicDir(const String& path) const;
    // Gives the page's own list, not a copy, so the reference ends with the page and its elements
    // may move when the list changes.
    const std::vector<String>& getFolders() const { return m_folders; }

private:
    int selectedRow() const;
    void store();

    std::vector<String> m_folders;
};

} // namespace Base::GUI::Preferences
