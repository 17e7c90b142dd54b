// The track editor: the form in which the DJ edits the tags of one or several tracks at once. It
// keeps the handed-in tracks and a working copy of each, shows the copies (merged, where a field
// shows a value only when every track agrees, or one track at a time), stores the fields whose
// switch is on back into the copies, and on Apply or OK writes each changed copy into its entry.
// It also rereads the files' tags into the copies and queues the writing of the tags.
//
// The input aids live here too: a field's switch turns on when the field changes or is confirmed
// with Return, Tab walks the fields, the name and key menus fill a field, Return and Escape end the
// edit. User-interface thread only; the listener set may be changed from any thread.
#pragma once

#include "Base/GUI/Browser/BrowserTrackEditSink.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentList.h"
#include "collection/SinkSet.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Lists/ScrollableForm_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <string>

class IAppBase;

namespace Base::GUI::Browser
{

class BrowserFormBase;
class BrowserPageTrackEdit;

class BrowserTrackEdit : public QV::KGL::ScrollableForm, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 10;
    using NameMap = ContentCollection::HashMap;

    // Controls of the editor's form that the operations name.
    enum : uint32_t
    {
        kLocationLabel = 25,
        kLocationButton = 27,
        kKeyField = 39,
        kKeyButton = 40,
        kRankingSelector = 42,
        kPositionLabel = 60,
        kPrevious = 61,
        kAll = 62,
        kNext = 63,
        kOk = 64,
        kCancel = 65,
        kBitrateLabel = 66,
        kLoudnessLabel = 69,
        kReadTag = 70,
        kWriteTag = 71,
        kApply = 72,
        kShowCopies = 59,
    };
    // The choice menu's ids, one per menu it shows.
    enum : uint32_t
    {
        kMenuArtists = 5556,
        kMenuReleases = 5557,
        kMenuGenres = 5558,
        kMenuLabels = 5559,
        kMenuKeys = 5560,
    };
    static constexpr int kMaxShownPath = 120;

    // (switch, field): the switch of a field is the first pair naming the field.
    struct SwitchField
    {
        uint32_t switchID;
        uint32_t fieldID;
    };
    static const SwitchField s_automaticButton[26];
    static const char* const s_pchDefaultGenres[21];
    static const char* const s_pchKeyScale[17];

    explicit BrowserTrackEdit(BrowserPageTrackEdit* page);
    ~BrowserTrackEdit() override;

    void init() override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // The form's least size: the content its bars scroll over when the page is smaller.
    void getTotalSize(int& width, int& height) const override;

    void setData(IAppBase* app, BrowserFormBase* browser, bool flag);
    void setCurrContentList(const SmartPtr<ContentList>& list, bool selectedOnly, bool locationEditable);
    void setUIFields();
    void getUIFields();
    void onApply();
    void onOk();
    void onCancel();
    void onReadTag();
    void onWriteTag();
    void onWriteTag(const SmartPtr<ContentList>& list);
    void displayFileName(const std::string& path);

    void addCallbackSink(BrowserTrackEditSink* sink) { m_callbackSinks.add(sink); }
    void removeCallbackSink(BrowserTrackEditSink* sink) { m_callbackSinks.remove(sink); }

    // Input aids.
    std::string getTextFieldString(uint32_t id) const;
    void onTabPressed(uint32_t currentID, bool backwards);
    void doSelectPopup(const NameMap& names, uint32_t menuID, uint32_t fieldID);
    void doKeyPopup();
    // The switch of a field, 0 for a control that has none.
    static uint32_t switchOf(uint32_t fieldID);
    static bool isTextField(uint32_t id);
    static bool isValueField(uint32_t id);

    int getCurrentTrack() const { return m_nCurrentTrack; }
    const SmartPtr<ContentList>& getOriginalList() const { return m_pOriginalList; }
    const SmartPtr<ContentList>& getEditList() const { return m_pEditList; }
    const std::string& getLocation() const { return m_location; }
    const NameMap& getGenres() const { return m_genres; }
    QV::KGL::PopupMenu& getChoiceMenu() { return m_choiceMenu; }

private:
    std::string getTextEdit(uint32_t id) const;
    float getValueEdit(uint32_t id) const;
    void setTextEdit(uint32_t switchID, uint32_t fieldID, const std::string& text);
    void setValueEdit(uint32_t id, float value);
    void setValueEdit(uint32_t id, float value, bool on, uint32_t switchID);
    void setSwitch(uint32_t id, bool on);
    bool isButtonActive(uint32_t id) const;
    void setLabel(uint32_t id, const std::string& text);
    void step(uint32_t button);
    void chooseLocation();
    void onChoice(int index);
    void notifySinks(bool ok);
    void releaseLists();
    int trackCount() const;

    SinkSet<BrowserTrackEditSink> m_callbackSinks;
    bool m_bInitialized = false;
    NameMap m_artists;
    NameMap m_albums;
    NameMap m_genres;
    NameMap m_labels;
    SmartPtr<ContentList> m_pOriginalList;
    SmartPtr<ContentList> m_pEditList;
    std::string m_location;
    std::string m_selectedFieldText;
    int m_nCurrentTrack = -1;
    QV::KGL::PopupMenu m_choiceMenu;
    IAppBase* m_pApp = nullptr;
    BrowserPageTrackEdit* m_pPage;
    // Keys of the menu shown, by entry index (the menu keeps only narrow labels).
    std::vector<std::string> m_choiceTexts;
    uint32_t m_choiceField = 0;
};

} // namespace Base::GUI::Browser
