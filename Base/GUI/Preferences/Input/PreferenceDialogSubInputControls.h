// The assignment editor inside the MIDI and keyboard pages: the assignments of one mapping page
// of a live input mapping in a list, a cascading menu of every assignable control to add one,
// delete, duplicate, access type and deck channel of the selected one, the mapping page, clearing
// a page, and import and export of a mapping file. Every change acts on the live mapping at once.
// The list may be sorted by a column; a row table keeps list rows and accessor indices together.
// Main thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "foundation/String.h"
#include "gp/src/FileName.h"

#include <memory>
#include <vector>

class ControlManager;
class IAppBase;

namespace QV::KGL
{
class ButtonMenuControl;
class ListControl;
} // namespace QV::KGL
namespace mapping
{
class ControlAccessor;
class ControlAccessorManagerInput;
} // namespace mapping

namespace Base::GUI::Preferences
{

class PreferenceDialogPageInputAssign;

class PreferenceDialogSubInputControls : public QV::KGL::Form, public QV::KGL::ControlListener
{
public:
    static constexpr const char* kFormClass = "Disqora.PrefSubInputControls";
    static constexpr uint32_t kFormID = 5091;
    static constexpr uint32_t kAddPopupID = 5555;
    // The control "Audio Recorder On", pre-selected in the add menu.
    static constexpr int kPreselectedControl = 2056;
    enum : uint32_t
    {
        eList = 1,
        eTypeMenu = 13,
        eChannelMenu = 14,
        ePageMenu = 18,
        eImport = 41,
        eExport = 42,
        eClearPage = 43,
        eAdd = 44,
        eDelete = 45,
        eDuplicate = 46,
    };

    // One node of the tree of assignable controls: a group (children) or a leaf (a control id).
    struct ControlNode
    {
        unsigned m_uValue = 0;
        String m_strName;
        std::vector<std::unique_ptr<ControlNode>> m_children;

        void insertLeafNode(const String& path, unsigned id);
        // Fills the menu from the children: groups as submenus, leaves with their control id.
        void buildPopup(QV::KGL::PopupMenu* menu);
        void destroy() { m_children.clear(); }
    };

    static QV::KGL::Form* createObject() { return new PreferenceDialogSubInputControls(); }

    PreferenceDialogSubInputControls() = default;
    ~PreferenceDialogSubInputControls() override;

    bool create(uint32_t resourceID) override;
    void setData(IAppBase* app, PreferenceDialogPageInputAssign* host, ControlManager* controls,
                 mapping::ControlAccessorManagerInput* manager, bool directAllowed, bool outputAllowed);

    void setPage(int page);
    void onUpdateControls() { setPage(m_iPage); }
    void updateAccessorList(bool resetOrder);
    void setSelectedAccessor(int index);
    void updateAccessor();
    void updateMultiAssignments();
    void updateListOrderFromList();
    void addAccessor(int index);
    void deleteAccessor(int index);
    mapping::ControlAccessor* getCurrentAccessor() const;

    static void getAccessTypeString(unsigned controlType, int accessType, String& out);
    void buildTypePopup(QV::KGL::PopupMenu& menu, unsigned controlType) const;
    static void getChannelString(int channel, int channelCount, String& out);
    static void buildChannelPopup(QV::KGL::PopupMenu& menu, int channelCount);
    static void getPageString(int page, String& out);
    static void buildPagePopup(QV::KGL::PopupMenu& menu);
    void doAddControlPopup(const QV::GP::Point& point);
    // Adds an assignment of that control with its default type and channel.
    void addControl(unsigned controlID);

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    int getPage() const { return m_iPage; }
    int getSelected() const { return m_iSelected; }
    const std::vector<int>& getRowTable() const { return m_rows; }
    const ControlNode& getControlTree() const { return m_root; }
    QV::KGL::PopupMenu& getAddPopup() { return m_addPopup; }

private:
    void importFile();
    void exportFile();
    QV::GP::FileName startFolder() const;

    IAppBase* m_pApp = nullptr;
    int m_iPage = 0;
    QV::KGL::PopupMenu m_addPopup;
    QV::KGL::ButtonMenuControl* m_pChannelMenu = nullptr;
    QV::KGL::ButtonMenuControl* m_pTypeMenu = nullptr;
    QV::KGL::ButtonMenuControl* m_pPageMenu = nullptr;
    QV::KGL::ListControl* m_pList = nullptr;
    ControlNode m_root{0, String("root"), {}};
    ControlManager* m_pControls = nullptr;
    mapping::ControlAccessorManagerInput* m_pManager = nullptr;
    PreferenceDialogPageInputAssign* m_pHost = nullptr;
    int m_iSelected = -1;
    bool m_bDirectAllowed = false;
    bool m_bOutputAllowed = false;
    std::vector<int> m_rows;
};

} // namespace Base::GUI::Preferences
