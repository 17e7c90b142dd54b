/*
 * Edits what is recorded and where it goes, with the settings keys as the only store: nothing is
 * cached in the pages. Creating a page fills its menu and starts listening, updating reads the
 * keys into the controls, and a control event writes a key. A menu entry is tied to its value by
 * position alone, so the tables and the menus built from them must keep the same order. The folder
 * helper is separate from both classes and works on the page and key it is given.
 */
#include "Base/GUI/Preferences/Data/PreferenceDialogPageRecording.h"

#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

namespace Base::GUI::Preferences
{

// The position in this table is the number stored under Recording.Source, so reordering the names
// would change the meaning of settings already saved.
const std::array<const char*, 4> PreferenceDialogPageRecordingSource::s_RecordingSources = {"Channel A", "Channel B",
                                                                                            "Channel C", "Channel D"};
// The size itself is stored, not its position, so entries can be reordered without touching saved
// settings.
const std::array<int, 4> PreferenceDialogPageRecording::s_FileSplitSize = {0, 650, 700, 2048};

namespace
{

constexpr const char* kSourceKey = "Recording.Source";
constexpr const char* kSplitKey = "Recording.Splitsize";

String splitText(int megabytes)
{
    String text("no splitting");
    // Zero keeps the text set above; another value is shown as a size, so 650 gives "650 MB".
    if (megabytes != 0)
        text.format(L"%d MB", megabytes);
    return text;
}

} // namespace

bool chooseFolderInto(PreferenceDialogPageBase& page, IAppBase* app, const String& start, const char* key)
{
    if (app == nullptr)
        return false;
    // Serves as input and output: it carries the start folder into the dialog and the chosen
    // folder out of it.
    QV::GP::FileName folder{std::string(static_cast<const char*>(start))};
    if (!app->doFileDialog(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, folder, nullptr))
        return false;
    if (page.getSettings() != nullptr)
        page.getSettings()->setEntry(String(key), ::Value(String(folder.getFull().c_str())), true);
    // The result reports the choice, not the write: it is also true for a page that has no
    // settings object.
    return true;
}

bool PreferenceDialogPageRecordingSource::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(eInputMenu))
    {
        menu->addEventListener(this);
        initButtonMenu(*menu);
        // Emptying the menu first makes entry 0 the first source, which the event handler relies
        // on when it stores the menu index.
        menu->m_menu.clear();
        for (const char* source : s_RecordingSources)
            menu->m_menu.addEntry(source, nullptr, -1);
    }
    listenTo({eInput, eMix});
    return true;
}

void PreferenceDialogPageRecordingSource::onUpdateControls()
{
    // A negative number stands for the mix and 0 to 3 for a channel pair, so 2 shows "Channel C".
    const int source = readKey(kSourceKey).getInt();
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(eInputMenu))
    {
        // A source beyond the four pairs (written elsewhere) shows as the mix's "---".
        const bool pair = source >= 0 && size_t(source) < s_RecordingSources.size();
        menu->setText(pair ? s_RecordingSources[size_t(source)] : "---");
        // Enabled for a source beyond the table too, so the user can pick a listed pair again.
        // With 7 the text is "---" but the menu still opens.
        menu->setEnable(source >= 0);
    }
    // The two conditions are opposites, so exactly one of the switches is lit.
    setSwitchControlActive(eMix, source < 0);
    setSwitchControlActive(eInput, source >= 0);
}

bool PreferenceDialogPageRecordingSource::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                         QV::KGL::ControlEventData*)
{
    if (controlID != eMix && controlID != eInput && controlID != eInputMenu)
        return false;
    // Other events of these three controls count as handled but change nothing.
    if (eventID != kEventValueChanged)
        return true;
    // The mix is stored as -1. The input switch goes to pair 0 whichever pair was chosen before,
    // and the menu stores its index, ignoring one of 4 or more.
    if (controlID == eMix)
        writeKey(kSourceKey, ::Value(-1));
    else if (controlID == eInput)
        writeKey(kSourceKey, ::Value(0));
    else if (auto* menu = control<QV::KGL::ButtonMenuControl>(eInputMenu); menu != nullptr && menu->getIndex() < 4)
        writeKey(kSourceKey, ::Value(int(menu->getIndex())));
    // Redrawing from the key moves the other switch and the menu along with the one that was used.
    onUpdateControls();
    return true;
}

bool PreferenceDialogPageRecording::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eFolder, ePrefix, eChooseFolder, eSplitMenu});
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(eSplitMenu))
    {
        initButtonMenu(*menu);
        menu->m_menu.clear();
        for (size_t i = 0; i < s_FileSplitSize.size(); ++i)
            menu->m_menu.addEntry(static_cast<const char*>(splitText(s_FileSplitSize[i])), nullptr, int(i));
    }
    return true;
}

void PreferenceDialogPageRecording::onUpdateControls()
{
    updateFolderText("Browser.Dir.Recordings", eFolder);
    updateText("Recording.Prefix", ePrefix);
    // The text comes from the stored number and not from a table lookup, so a size missing from
    // the menu, such as 1000, still shows as "1000 MB".
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(eSplitMenu))
        menu->setText(static_cast<const char*>(splitText(readKey(kSplitKey).getInt())));
}

bool PreferenceDialogPageRecording::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    switch (controlID)
    {
    case eFolder:
        receiveFolderText("Browser.Dir.Recordings", eFolder);
        return true;
    case ePrefix:
        receiveText("Recording.Prefix", ePrefix);
        return true;
    case eChooseFolder:
        // The dialog starts from the folder field's value. After a cancelled dialog the controls
        // are left as they are.
        if (chooseFolderInto(*this, m_pApp, folderFieldValue("Browser.Dir.Recordings", eFolder), "Browser.Dir.Recordings"))
            onUpdateControls();
        return true;
    case eSplitMenu:
        // The index selects the megabytes to store: position 2 writes 700.
        if (auto* menu = control<QV::KGL::ButtonMenuControl>(eSplitMenu); menu != nullptr && menu->getIndex() < 4)
            writeKey(kSplitKey, ::Value(s_FileSplitSize[menu->getIndex()]));
        return true;
    default:
        return false;
    }
}

} // namespace Base::GUI::Preferences
