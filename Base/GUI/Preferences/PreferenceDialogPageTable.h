// A page whose controls are all plain bindings, listed in a table: switches on bool keys, radio
// groups on int keys, knobs with their value fields, and text fields. The named pages that need
// nothing else derive from it with their own table. Main thread only.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <utility>
#include <vector>

namespace Base::GUI::Preferences
{

struct PageBindings
{
    struct Switch
    {
        uint32_t control;
        const char* key;
    };
    // Each switch writes its value, whatever its new state; exactly the switch of the stored
    // value is on.
    struct Radio
    {
        const char* key;
        std::vector<std::pair<uint32_t, int>> switches;
    };
    struct Knob
    {
        const char* key;
        uint32_t knob;
        uint32_t field;
        bool floatKey;
    };
    struct Text
    {
        uint32_t control;
        const char* key;
    };

    std::vector<Switch> switches;
    std::vector<Radio> radios;
    std::vector<Knob> knobs;
    std::vector<Text> texts;
};

class PreferenceDialogPageTable : public PreferenceDialogPage
{
public:
    PreferenceDialogPageTable(IAppBase* app, const PageBindings& bindings) : PreferenceDialogPage(app), m_bindings(bindings)
    {
    }

    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    const PageBindings& m_bindings;
};

// A named page made of its table alone.
#define DISQORA_TABLE_PAGE(Name)                                                                            \
    class Name : public PreferenceDialogPageTable                                                            \
    {                                                                                                        \
    public:                                                                                                  \
        static const PageBindings s_Bindings;                                                                \
        explicit Name(IAppBase* app) : PreferenceDialogPageTable(app, s_Bindings) {}                        \
    }

} // namespace Base::GUI::Preferences
