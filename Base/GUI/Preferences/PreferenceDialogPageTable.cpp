/*
 * Runs a whole page from tables of bindings for switches, radio groups, knobs with fields, and
 * texts. After create has registered the page with the bound controls, onUpdateControls fills them
 * from the settings, and onControlEvent searches the tables in that same order to store a change.
 * The first match ends the search, so a control id should stand in one binding only.
 */
#include "Base/GUI/Preferences/PreferenceDialogPageTable.h"

#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::Preferences
{

bool PreferenceDialogPageTable::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    for (const auto& s : m_bindings.switches)
        listenTo({s.control});
    for (const auto& r : m_bindings.radios)
        for (const auto& [id, value] : r.switches)
            listenTo({id});
    for (const auto& k : m_bindings.knobs)
        listenTo({k.knob, k.field});
    for (const auto& t : m_bindings.texts)
        listenTo({t.control});
    return true;
}

void PreferenceDialogPageTable::onUpdateControls()
{
    for (const auto& s : m_bindings.switches)
        updateBool(s.key, s.control);
    for (const auto& r : m_bindings.radios)
    {
        // One read serves the whole group; a key that holds no int turns every switch of it off.
        const ::Value stored = readKey(r.key);
        for (const auto& [id, value] : r.switches)
            setSwitchControlActive(id, stored.getKind() == ::Value::kInt && stored.getInt() == value);
    }
    for (const auto& k : m_bindings.knobs)
        updateSlider(k.key, k.knob, k.field, k.floatKey);
    for (const auto& t : m_bindings.texts)
        updateText(t.key, t.control);
}

bool PreferenceDialogPageTable::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    for (const auto& s : m_bindings.switches)
        if (s.control == controlID)
        {
            receiveBool(s.key, controlID);
            return true;
        }
    for (const auto& r : m_bindings.radios)
        for (const auto& [id, value] : r.switches)
            if (id == controlID)
            {
                // The pressed switch's own state is not read. With 1 stored, pressing the switch
                // for 3 writes 3, and the refresh then turns the switch for 1 off.
                writeKey(r.key, ::Value(value));
                onUpdateControls();
                return true;
            }
    for (const auto& k : m_bindings.knobs)
        if (k.knob == controlID || k.field == controlID)
        {
            if (k.knob == controlID)
                receiveSlider(k.key, controlID, k.floatKey);
            else if (k.floatKey)
                receiveFloat(k.key, controlID);
            else
                receiveInt(k.key, controlID);
            // Knob and field are both set again from the stored value: on an int key, a knob at
            // 2.6 stores 3 and both then show 3.
            updateSlider(k.key, k.knob, k.field, k.floatKey);
            return true;
        }
    for (const auto& t : m_bindings.texts)
        if (t.control == controlID)
        {
            receiveText(t.key, controlID);
            return true;
        }
    return false;
}

} // namespace Base::GUI::Preferences
