/*
 * Turns the text description of a form into the binary record the toolkit writes for it. readForm
 * reads the elements and resolves them against the palette, then buildForm makes a live form,
 * applies BACKGROUND and CONTROL elements in source order, and has the form write itself to
 * memory. A control's attributes are set through tables of setters, looked up by class id and then
 * by field name. FormSource gathers the results on the way: the control, picture and font ids and
 * at last the record. The first error ends the work with a message that starts with the element's
 * place.
 */
#include "tools/FormSource.h"

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "gp/src/MemoryStream.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include <functional>
#include <map>
#include <memory>

namespace tools
{

namespace
{

using QV::KGL::Control;

// One field's value as the setters take it; false when the text is not of that kind.
struct Value
{
    // A reference, not a copy: a Value must not outlive the attribute it was made from. The
    // callers make one per attribute inside their loop.
    const std::string& text;

    bool integer(int64_t& v, int64_t low, int64_t high) const
    {
        // Both ends of the range are allowed. The number is parsed as 64 bits, so one too large
        // for 32 bits fails the range test instead of wrapping into it. After a false result v may
        // already hold the refused number, so callers use it only on true.
        return parseInt(text, v) && v >= low && v <= high;
    }
    bool boolean(bool& v) const
    {
        // Only these two lower-case words count; "1", "yes" or "True" are refused and v keeps its
        // value.
        if (text != "true" && text != "false")
            return false;
        v = text == "true";
        return true;
    }
    bool number(float& v) const
    {
        try
        {
            // std::stof stops at the first character it cannot use, so the count of used
            // characters is compared with the length: "1.5x" converts to 1.5 but uses 3 of 4
            // characters and is refused.
            size_t used = 0;
            v = std::stof(text, &used);
            return used == text.size();
        }
        catch (...)
        {
            // std::stof throws on text without a number, the empty text included, and on a number
            // out of float's range. Both become an ordinary false, so the caller can report the
            // element and the field.
            return false;
        }
    }
    bool drawMode(QV::KGL::eDrawMode& v) const
    {
        // Static, so the table is built on the first call and shared by later ones. The words are
        // matched exactly, case included.
        static const std::map<std::string, QV::KGL::eDrawMode> modes = {
            {"none", QV::KGL::eDrawModeNone},
            {"color", QV::KGL::eDrawModeColor},
            {"picture", QV::KGL::eDrawModePicture},
            {"stretched", QV::KGL::eDrawModeStretched}};
        const auto found = modes.find(text);
        if (found == modes.end())
            return false;
        v = found->second;
        return true;
    }
    bool alignment(QV::KGL::eAlignment& v) const
    {
        // One enum serves both axes, so "top" gives the same value as "left" and "bottom" the same
        // as "right". As both directions use this function, the vertical words are also taken in a
        // horizontal field and the other way round.
        static const std::map<std::string, QV::KGL::eAlignment> alignments = {
            {"left", QV::KGL::eAlignLeft},
            {"top", QV::KGL::eAlignLeft},
            {"center", QV::KGL::eAlignCenter},
            {"right", QV::KGL::eAlignRight},
            {"bottom", QV::KGL::eAlignRight}};
        const auto found = alignments.find(text);
        if (found == alignments.end())
            return false;
        v = found->second;
        return true;
    }
};

// What a field setter needs besides the value: where picture and font ids are collected.
struct FieldContext
{
    // A reference to the caller's FormSource, so ids that a setter inserts are there once the
    // control is built.
    FormSource& form;
};

using Setter = std::function<bool(Control&, const Value&, FieldContext&)>;

// The cast is not checked at run time. It holds only because classFields pairs a class id with
// setters for that class or a base of it; a table given to an unrelated class would write through
// the wrong type.
template <class C> C& as(Control& control)
{
    return static_cast<C&>(control);
}

// The picture a control draws; the form must list it in its picture table.
template <class C> void addPictureIDField(std::map<std::string, Setter>& fields)
{
    fields["PictureID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        // An id of 0 is refused, as are negative ones and those above 2147483647. The id is
        // collected only after this test, so a refused value does not reach the picture list.
        int64_t id = 0;
        if (!v.integer(id, 1, 0x7FFFFFFF))
            return false;
        context.form.pictures.insert(uint32_t(id));
        as<C>(c).setPictureID(uint32_t(id));
        return true;
    };
}

// The text fields of everything that shows a text: labels, switches and text fields.
template <class C> void addTextFields(std::map<std::string, Setter>& fields)
{
    fields["Color"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        // The pattern of most setters here: && calls the control's setter only if the text parsed,
        // and the comma operator turns that call into true. A failed parse gives false and leaves
        // the control as it was.
        return parseColour(v.text, colour) && (as<C>(c).setColor(colour), true);
    };
    fields["FontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        int64_t id = 0;
        if (!v.integer(id, 1, 0x7FFFFFFF))
            return false;
        context.form.fonts.insert(uint32_t(id));
        as<C>(c).setFontID(uint32_t(id));
        return true;
    };
    // Every text is accepted, the empty one too, so this field cannot give a bad value.
    fields["Text"] = [](Control& c, const Value& v, FieldContext&) { return as<C>(c).setText(v.text), true; };
    fields["HorzAlignment"] = [](Control& c, const Value& v, FieldContext&)
    {
        QV::KGL::eAlignment a;
        return v.alignment(a) && (as<C>(c).setHorzAlignment(a), true);
    };
    fields["VertAlignment"] = [](Control& c, const Value& v, FieldContext&)
    {
        QV::KGL::eAlignment a;
        return v.alignment(a) && (as<C>(c).setVertAlignment(a), true);
    };
    // Pointers to member functions let one loop make four setters that differ only in the function
    // they call. The four must have the same signature to share this array.
    const std::pair<const char*, void (C::*)(int32_t)> borders[] = {
        {"TextBorderLeft", &C::setTextBorderLeft},
        {"TextBorderRight", &C::setTextBorderRight},
        {"TextBorderTop", &C::setTextBorderTop},
        {"TextBorderBottom", &C::setTextBorderBottom}};
    // The init-capture copies the pointer into the lambda. That copy is needed for two reasons:
    // the setter runs long after this array is gone, and C++17 does not let a lambda capture a
    // structured binding by its plain name.
    for (const auto& [name, setter] : borders)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            int64_t pixels = 0;
            // Borders may be negative, down to -1000. The range also makes the cast to int32_t
            // lossless.
            return v.integer(pixels, -1000, 1000) && ((as<C>(c).*setter)(int32_t(pixels)), true);
        };
}

// The text panel fields labels and switches share.
template <class C> void addTextPanelFields(std::map<std::string, Setter>& fields)
{
    fields["DrawMode"] = [](Control& c, const Value& v, FieldContext&)
    {
        QV::KGL::eDrawMode mode;
        return v.drawMode(mode) && (as<C>(c).setDrawMode(mode), true);
    };
    // Fields are added to the caller's map, so a class's table is put together from shared parts.
    // A name that is assigned again later replaces the earlier setter.
    addPictureIDField<C>(fields);
    addTextFields<C>(fields);
}

std::map<std::string, Setter> labelFields()
{
    std::map<std::string, Setter> fields;
    addTextPanelFields<QV::KGL::LabelControl>(fields);
    // Added for labels alone: the switch table has "Index" in its place, with the same range of 0
    // to 10000.
    fields["PictureIndex"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t index = 0;
        return v.integer(index, 0, 10000) &&
               (as<QV::KGL::LabelControl>(c).setPictureIndex(uint32_t(index)), true);
    };
    return fields;
}

template <class C> std::map<std::string, Setter> switchFields()
{
    using S = QV::KGL::SwitchControl;
    // The setters cast to SwitchControl whatever C is, so a class that takes this table must
    // derive from SwitchControl.
    std::map<std::string, Setter> fields;
    addTextPanelFields<S>(fields);
    // Static because the Behaviour setter reads it after this function has returned; a static
    // needs no capture, while a local map would be gone by then.
    static const std::map<std::string, S::eBehaviour> behaviours = {
        {"press", S::eBehaviourPress},
        {"press-release", S::eBehaviourPressRelease},
        {"spin", S::eBehaviourSpin},
        {"passive", S::eBehaviourPassive},
        {"release-inside", S::eBehaviourReleaseInside},
        {"link", S::eBehaviourLink}};
    fields["Behaviour"] = [](Control& c, const Value& v, FieldContext&)
    {
        const auto found = behaviours.find(v.text);
        // An unknown word stops at the comparison, so found is not dereferenced when it is the end
        // of the map.
        return found != behaviours.end() && (as<S>(c).setBehaviour(found->second), true);
    };
    const std::pair<const char*, void (S::*)(bool)> flags[] = {
        {"HasHotspotState", &S::setHasHotspotState},   {"HasClickedState", &S::setHasClickedState},
        {"HasDisabledState", &S::setHasDisabledState}, {"AutoOnOff", &S::setAutoOnOff},
        {"LeftButtonOnly", &S::setLeftButtonOnly},     {"DblClickToClick", &S::setDblClickToClick}};
    for (const auto& [name, setter] : flags)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            bool on = false;
            return v.boolean(on) && ((as<S>(c).*setter)(on), true);
        };
    // The index is checked against a fixed limit only, not against the pictures the control really
    // has.
    fields["Index"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t index = 0;
        return v.integer(index, 0, 10000) && (as<S>(c).setIndex(uint32_t(index)), true);
    };
    fields["URL"] = [](Control& c, const Value& v, FieldContext&) { return as<S>(c).setURL(v.text), true; };
    return fields;
}

std::map<std::string, Setter> meterFields()
{
    using M = QV::KGL::LevelMonitorControl;
    std::map<std::string, Setter> fields;
    addPictureIDField<M>(fields);
    fields["Range"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t range = 0;
        // The range must be at least 1 and at most 1 << 24, which is 16777216; 0 is refused here,
        // while NumPeakPictures below may be 0.
        return v.integer(range, 1, 1 << 24) && (as<M>(c).setRange(uint32_t(range)), true);
    };
    fields["NumPeakPictures"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t count = 0;
        return v.integer(count, 0, 10000) && (as<M>(c).setNumPeakPictures(uint32_t(count)), true);
    };
    return fields;
}

// The value range fields sliders and selectors share.
template <class C> void addRangeFields(std::map<std::string, Setter>& fields)
{
    // Booleans, floats and the step count each get a block of their own because the member
    // pointers in one array must share one signature.
    const std::pair<const char*, void (C::*)(bool)> flags[] = {{"Animation", &C::setAnimation},
                                                               {"Vertical", &C::setVertical}};
    for (const auto& [name, setter] : flags)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            bool on = false;
            return v.boolean(on) && ((as<C>(c).*setter)(on), true);
        };
    const std::pair<const char*, void (C::*)(float)> numbers[] = {
        {"MinValue", &C::setMinValue}, {"MaxValue", &C::setMaxValue}, {"DefaultValue", &C::setDefaultValue}};
    for (const auto& [name, setter] : numbers)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            float number = 0;
            // A bound is passed on as parsed: text that is not wholly a number is refused, but the
            // value has no range limit here.
            return v.number(number) && ((as<C>(c).*setter)(number), true);
        };
    fields["Steps"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t steps = 0;
        // 0 steps are allowed; the upper limit 1 << 20 is 1048576.
        return v.integer(steps, 0, 1 << 20) && (as<C>(c).setSteps(uint32_t(steps)), true);
    };
}

std::map<std::string, Setter> sliderFields()
{
    using F = QV::KGL::SliderControl;
    std::map<std::string, Setter> fields;
    // A slider has two pictures, its own and the background's. Both setters insert the id into the
    // form's pictures before they pass it on, so both ids are collected.
    const std::pair<const char*, void (F::*)(uint32_t)> pictures[] = {
        {"PictureID", &F::setPictureID}, {"BackgroundPictureID", &F::setBackgroundPictureID}};
    for (const auto& [name, setter] : pictures)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext& context)
        {
            int64_t id = 0;
            if (!v.integer(id, 1, 0x7FFFFFFF))
                return false;
            context.form.pictures.insert(uint32_t(id));
            (as<F>(c).*setter)(uint32_t(id));
            return true;
        };
    fields["BackgroundDrawMode"] = [](Control& c, const Value& v, FieldContext&)
    {
        QV::KGL::eDrawMode mode;
        // mode is left uninitialised on purpose of the pattern: drawMode fills it before it
        // returns true, and && keeps it from being read otherwise.
        return v.drawMode(mode) && (as<F>(c).setBackgroundDrawMode(mode), true);
    };
    fields["BackgroundColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        return parseColour(v.text, colour) && (as<F>(c).setBackgroundColor(colour), true);
    };
    addRangeFields<F>(fields);
    return fields;
}

// A drop-down button: a switch whose menu entries the record keeps, "," between them, "-" a
// separator; an entry's index is its user datum.
std::map<std::string, Setter> buttonMenuFields()
{
    std::map<std::string, Setter> fields = switchFields<QV::KGL::ButtonMenuControl>();
    // An empty list is refused here, unlike an empty Text. The entries themselves are not
    // examined: the whole text goes to the control as it stands.
    fields["MenuItems"] = [](Control& c, const Value& v, FieldContext&)
    { return !v.text.empty() && (as<QV::KGL::ButtonMenuControl>(c).setMenuItems(v.text), true); };
    return fields;
}

// A sub-form names the form it embeds by resource id and, for a form of the application's own
// class, by the class's registered name.
std::map<std::string, Setter> subFormFields()
{
    using S = QV::KGL::SubFormControl;
    std::map<std::string, Setter> fields;
    fields["FormResourceID"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t id = 0;
        // The embedded form's id is range-checked but not collected; FormSource gathers the
        // picture and font ids of this form's own fields.
        return v.integer(id, 1, 0x7FFFFFFF) && (as<S>(c).setFormResourceID(uint32_t(id)), true);
    };
    fields["FormClass"] = [](Control& c, const Value& v, FieldContext&)
    { return !v.text.empty() && (as<S>(c).setFormClass(v.text), true); };
    return fields;
}

std::map<std::string, Setter> textEditFields()
{
    using T = QV::KGL::TextEditControl;
    std::map<std::string, Setter> fields;
    // Takes the text fields without the panel's DrawMode and PictureID, so those two names are
    // refused on a text field.
    addTextFields<T>(fields);
    const std::pair<const char*, void (T::*)(bool)> modes[] = {{"MultiLine", &T::setMultiLine},
                                                               {"ReadOnly", &T::setReadOnly},
                                                               {"PasswordMode", &T::setPasswordMode},
                                                               {"HasDisabledState", &T::setHasDisabledState}};
    for (const auto& [name, setter] : modes)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            bool on = false;
            return v.boolean(on) && ((as<T>(c).*setter)(on), true);
        };
    return fields;
}

std::map<std::string, Setter> selectorFields()
{
    using S = QV::KGL::SelectorControl;
    std::map<std::string, Setter> fields;
    // The picture and range parts together are the whole table: a selector adds no field of its
    // own.
    addPictureIDField<S>(fields);
    addRangeFields<S>(fields);
    return fields;
}

// A font id the form's font table must hold.
bool fontField(const Value& v, FieldContext& context, uint32_t& id)
{
    int64_t number = 0;
    if (!v.integer(number, 1, 0x7FFFFFFF))
        return false;
    // The id is collected here, before the caller hands it to its control, so the setters built on
    // this helper need not do it themselves. id is written only when the result is true.
    context.form.fonts.insert(uint32_t(number));
    id = uint32_t(number);
    return true;
}

std::map<std::string, Setter> valueEditFields()
{
    using E = QV::KGL::ValueEditControl;
    std::map<std::string, Setter> fields;
    fields["FontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        uint32_t id = 0;
        return fontField(v, context, id) && (as<E>(c).setFontID(id), true);
    };
    fields["ValueMode"] = [](Control& c, const Value& v, FieldContext&)
    {
        // Both words are tested before the mode is set, so the choice below need only tell "int"
        // from "float".
        if (v.text != "float" && v.text != "int")
            return false;
        as<E>(c).setValueMode(v.text == "int" ? QV::KGL::eValueModeInt : QV::KGL::eValueModeFloat);
        return true;
    };
    // QV::KGL::Value is the toolkit's value type, not the Value of this file that holds the
    // attribute's text; the qualified name keeps the two apart.
    const std::pair<const char*, void (E::*)(const QV::KGL::Value&)> bounds[] = {{"MinValue", &E::setValueMin},
                                                                                {"MaxValue", &E::setValueMax}};
    for (const auto& [name, setter] : bounds)
        fields[name] = [setter = setter](Control& c, const Value& v, FieldContext&)
        {
            float number = 0;
            // The bound is read as a float in either ValueMode. Whole numbers up to 16777216 stay
            // exact that way, so a port limit of 65535 arrives unchanged.
            return v.number(number) && ((as<E>(c).*setter)(QV::KGL::Value(number)), true);
        };
    fields["Format"] = [](Control& c, const Value& v, FieldContext&) { return as<E>(c).setValueFormat(v.text), true; };
    // Without TextEntry a field only drags its value: a port or an offset could not be typed.
    fields["TextEntry"] = [](Control& c, const Value& v, FieldContext&)
    {
        bool on = false;
        return v.boolean(on) && (as<E>(c).setTextEntry(on), true);
    };
    fields["SliderMode"] = [](Control& c, const Value& v, FieldContext&)
    {
        // A list this short is searched in order. The first match sets the mode and returns from
        // inside the loop, so reaching the end of the loop means the word is unknown.
        const std::pair<const char*, E::eSliderMode> modes[] = {
            {"none", E::eSliderNone}, {"linear", E::eSliderLinear}, {"log", E::eSliderLog}};
        for (const auto& [name, mode] : modes)
            if (v.text == name)
                return as<E>(c).setSliderMode(mode), true;
        return false;
    };
    return fields;
}

std::map<std::string, Setter> treeFields()
{
    using T = QV::KGL::TreeControl;
    std::map<std::string, Setter> fields;
    fields["FontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        uint32_t id = 0;
        return fontField(v, context, id) && (as<T>(c).setItemFontID(id), true);
    };
    // Rows have two fonts, one for the selected row and one for the others. Each goes through
    // fontField, so both ids are collected for the form.
    fields["SelectedFontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        uint32_t id = 0;
        return fontField(v, context, id) && (as<T>(c).setItemSelectedFontID(id), true);
    };
    fields["IconPictureID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        int64_t id = 0;
        if (!v.integer(id, 1, 0x7FFFFFFF))
            return false;
        context.form.pictures.insert(uint32_t(id));
        as<T>(c).setIconPictureID(uint32_t(id));
        return true;
    };
    fields["ItemHeight"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t height = 0;
        // A row must be at least one pixel high, whereas an indent of 0 is allowed below; both
        // stop at 200.
        return v.integer(height, 1, 200) && (as<T>(c).setItemHeight(uint32_t(height)), true);
    };
    fields["Indent"] = [](Control& c, const Value& v, FieldContext&)
    {
        int64_t indent = 0;
        return v.integer(indent, 0, 200) && (as<T>(c).setIndent(int(indent)), true);
    };
    fields["BackgroundColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        if (!parseColour(v.text, colour))
            return false;
        // The draw mode is set with the colour because the tree's table has no field for it: the
        // one attribute has to do both.
        as<T>(c).setBackgroundDrawMode(QV::KGL::eDrawModeColor);
        as<T>(c).setBackgroundColor(colour);
        return true;
    };
    fields["SelectionColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        if (!parseColour(v.text, colour))
            return false;
        // Rows are filled with the tree's own face, the selected one with this colour.
        T& tree = as<T>(c);
        tree.setItemDrawMode(QV::KGL::eDrawModeColor);
        // The background colour is read at the moment this setter runs, so the result depends on
        // the order of the attributes: for rows in the colour of a BackgroundColor attribute, that
        // one must be applied first.
        tree.setItemColor(tree.getBackgroundColor());
        tree.setItemSelectionColor(colour);
        return true;
    };
    return fields;
}

// A list's header and rows are text panels of their own: "Header..." and "List..." name their
// fields, beside the list's spacing and colours.
std::map<std::string, Setter> listFields()
{
    using L = QV::KGL::ListControl;
    std::map<std::string, Setter> fields;
    // One row of this table describes a panel by the list's setters for it, so the loop below can
    // make the same eight fields for the header and for the rows.
    struct Panel
    {
        const char* prefix;
        void (L::*drawMode)(QV::KGL::eDrawMode);
        void (L::*picture)(uint32_t);
        void (L::*colour)(uint32_t);
        void (L::*font)(uint32_t);
        void (L::*horz)(QV::KGL::eAlignment);
        void (L::*vert)(QV::KGL::eAlignment);
        void (L::*borderLeft)(int32_t);
        void (L::*borderRight)(int32_t);
    };
    const Panel panels[] = {
        {"Header", &L::setHeaderDrawMode, &L::setHeaderPictureID, &L::setHeaderColor, &L::setHeaderFontID,
         &L::setHeaderHorzAlignment, &L::setHeaderVertAlignment, &L::setHeaderTextBorderLeft,
         &L::setHeaderTextBorderRight},
        {"List", &L::setListDrawMode, &L::setListPictureID, &L::setListColor, &L::setListFontID,
         &L::setListHorzAlignment, &L::setListVertAlignment, &L::setListTextBorderLeft,
         &L::setListTextBorderRight}};
    for (const Panel& p : panels)
    {
        // The prefix makes the field names: "Header" with "DrawMode" gives "HeaderDrawMode",
        // "List" gives "ListDrawMode". It is used only while the maps are filled; the setters keep
        // just their member pointer.
        const std::string prefix = p.prefix;
        fields[prefix + "DrawMode"] = [f = p.drawMode](Control& c, const Value& v, FieldContext&)
        {
            QV::KGL::eDrawMode mode;
            return v.drawMode(mode) && ((as<L>(c).*f)(mode), true);
        };
        fields[prefix + "PictureID"] = [f = p.picture](Control& c, const Value& v, FieldContext& context)
        {
            int64_t id = 0;
            if (!v.integer(id, 1, 0x7FFFFFFF))
                return false;
            context.form.pictures.insert(uint32_t(id));
            (as<L>(c).*f)(uint32_t(id));
            return true;
        };
        fields[prefix + "Color"] = [f = p.colour](Control& c, const Value& v, FieldContext&)
        {
            uint32_t colour = 0;
            return parseColour(v.text, colour) && ((as<L>(c).*f)(colour), true);
        };
        fields[prefix + "FontID"] = [f = p.font](Control& c, const Value& v, FieldContext& context)
        {
            int64_t id = 0;
            if (!v.integer(id, 1, 0x7FFFFFFF))
                return false;
            context.form.fonts.insert(uint32_t(id));
            (as<L>(c).*f)(uint32_t(id));
            return true;
        };
        // The pairs in one braced list must have the same type. The alignment setters share a
        // signature and so a loop; the border setters take an int32_t and need the next one.
        for (const auto& [name, f] : {std::pair{"HorzAlignment", p.horz}, std::pair{"VertAlignment", p.vert}})
            fields[prefix + name] = [f = f](Control& c, const Value& v, FieldContext&)
            {
                QV::KGL::eAlignment a;
                return v.alignment(a) && ((as<L>(c).*f)(a), true);
            };
        for (const auto& [name, f] :
             {std::pair{"TextBorderLeft", p.borderLeft}, std::pair{"TextBorderRight", p.borderRight}})
            fields[prefix + name] = [f = f](Control& c, const Value& v, FieldContext&)
            {
                int64_t pixels = 0;
                return v.integer(pixels, -1000, 1000) && ((as<L>(c).*f)(int32_t(pixels)), true);
            };
    }
    // These are data members of the list, not functions, so the setter assigns through the
    // pointer. No setter code of the control runs for them.
    for (const auto& [name, member] : {std::pair{"ColumnSpacing", &L::m_iColumnSpacing},
                                       std::pair{"LineSpacing", &L::m_iLineSpacing}})
        fields[name] = [member = member](Control& c, const Value& v, FieldContext&)
        {
            int64_t pixels = 0;
            return v.integer(pixels, 0, 100) && ((as<L>(c).*member) = int(pixels), true);
        };
    for (const auto& [name, member] : {std::pair{"SelectionColor", &L::m_uSelectionColor},
                                       std::pair{"HighlightColor", &L::m_uHighlightColor},
                                       std::pair{"GridColor", &L::m_uGridColor}})
        fields[name] = [member = member](Control& c, const Value& v, FieldContext&)
        {
            uint32_t colour = 0;
            return parseColour(v.text, colour) && ((as<L>(c).*member) = colour, true);
        };
    // Unlike the colours just above, these two go through the control's functions.
    for (const auto& [name, f] : {std::pair{"BackgroundColor", &L::setBackgroundColor},
                                  std::pair{"ForegroundColor", &L::setForegroundColor}})
        fields[name] = [f = f](Control& c, const Value& v, FieldContext&)
        {
            uint32_t colour = 0;
            return parseColour(v.text, colour) && ((as<L>(c).*f)(colour), true);
        };
    // FillUnderCells: a row's mark and selection are painted under its text rather than over it.
    for (const auto& [name, member] : {std::pair{"GridLines", &L::m_bGridLines},
                                       std::pair{"SortOnHeaderClick", &L::m_bSortOnHeaderClick},
                                       std::pair{"FillUnderCells", &L::m_bFillUnderCells}})
        fields[name] = [member = member](Control& c, const Value& v, FieldContext&)
        {
            bool on = false;
            return v.boolean(on) && ((as<L>(c).*member) = on, true);
        };
    // Reaches the same setListFontID as "ListFontID" from the loop above. If an element has both,
    // the one applied later decides the font.
    fields["FontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        uint32_t id = 0;
        return fontField(v, context, id) && (as<L>(c).setListFontID(id), true);
    };
    fields["HeaderFontID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        uint32_t id = 0;
        return fontField(v, context, id) && (as<L>(c).setHeaderFontID(id), true);
    };
    fields["IconPictureID"] = [](Control& c, const Value& v, FieldContext& context)
    {
        int64_t id = 0;
        if (!v.integer(id, 1, 0x7FFFFFFF))
            return false;
        context.form.pictures.insert(uint32_t(id));
        // The picture id is stored straight into the list's member, so the range test and the
        // collecting above are all that happens to it here.
        as<L>(c).m_uIcon1PictureID = uint32_t(id);
        return true;
    };
    fields["BackgroundColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        return parseColour(v.text, colour) && (as<L>(c).setBackgroundColor(colour), true);
    };
    // Replaces the plain "HeaderColor" that the panel loop entered, so it must stay below that
    // loop. This version also switches the header to colour drawing, which overrides a
    // HeaderDrawMode applied before it.
    fields["HeaderColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        if (!parseColour(v.text, colour))
            return false;
        as<L>(c).setHeaderDrawMode(QV::KGL::eDrawModeColor);
        as<L>(c).setHeaderColor(colour);
        return true;
    };
    fields["ItemColor"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        // Sets the rows' draw mode and then their colour, both only if the colour parsed.
        // "ListColor" from the panel loop sets the same colour but leaves the draw mode alone.
        return parseColour(v.text, colour) && (as<L>(c).setListDrawMode(QV::KGL::eDrawModeColor),
                                                 as<L>(c).setListColor(colour), true);
    };
    return fields;
}

// A shaded area: its colour.
std::map<std::string, Setter> shadeFields()
{
    std::map<std::string, Setter> fields;
    fields["Color"] = [](Control& c, const Value& v, FieldContext&)
    {
        uint32_t colour = 0;
        return parseColour(v.text, colour) && (as<QV::KGL::ShadeAreaControl>(c).setShadeColor(colour), true);
    };
    return fields;
}

// The classes forms may use, with the fields their records keep (a setter whose value the record
// does not keep has no field here), with their fields by name.
const std::map<std::string, std::map<std::string, Setter>>& classFields()
{
    // Built once, on the first call, and kept to the program's end, so callers may hold iterators
    // into it. A class listed here must also be registered in registerStockControls, or
    // buildControl accepts its name and then cannot create it. An empty table still allows the
    // base fields, such as Layer.
    static const std::map<std::string, std::map<std::string, Setter>> classes = {
        {QV::KGL::LabelControl::getClassID(), labelFields()},
        {QV::KGL::SwitchControl::getClassID(), switchFields<QV::KGL::SwitchControl>()},
        {QV::KGL::ButtonMenuControl::getClassID(), buttonMenuFields()},
        {QV::KGL::LevelMonitorControl::getClassID(), meterFields()},
        {QV::KGL::SliderControl::getClassID(), sliderFields()},
        {QV::KGL::TextEditControl::getClassID(), textEditFields()},
        {QV::KGL::SelectorControl::getClassID(), selectorFields()},
        {QV::KGL::SwitchControlEx::getClassID(), switchFields<QV::KGL::SwitchControlEx>()},
        {QV::KGL::PhaseTempoControl::getClassID(), sliderFields()},
        {QV::KGL::WaveDisplayControl::getClassID(), {}},
        {QV::KGL::SubFormControl::getClassID(), subFormFields()},
        // A slot of the main window's forms: a sub-form the tooltip lookup looks into.
        {QV::KGL::PanelSubFormControl::getClassID(), subFormFields()},
        {QV::KGL::ValueEditControl::getClassID(), valueEditFields()},
        {QV::KGL::TreeControl::getClassID(), treeFields()},
        // A row or column of forms the program fills: nothing to set here.
        {QV::KGL::MultiSubFormControl::getClassID(), {}},
        // A page control: its pages are the forms the owner adds.
        {QV::KGL::TabSubFormControl::getClassID(), {}},
        {QV::KGL::ListControl::getClassID(), listFields()},
        {Base::GUI::Controls::LevelMeterClipControl::getClassID(), labelFields()},
        {QV::KGL::ShadeAreaControl::getClassID(), shadeFields()},
    };
    return classes;
}

bool fail(std::string& error, const SourceElement& element, const std::string& message)
{
    // The result is always false, so a caller can set the message and leave in a single return
    // statement.
    error = element.where + ": " + message;
    return false;
}

// The base control record's fields every class has.
bool applyBaseField(Control& control, const std::string& name, const Value& v, bool& known)
{
    // known splits the false result in two: with known true the name is a base field with a bad
    // value, with known false it is no base field and the class's own table must be asked. For
    // example, Layer="9" gives false with known true.
    known = true;
    int64_t number = 0;
    bool on = false;
    // Base names are tested before the class tables, so a class field with one of these three
    // names would not be reached.
    if (name == "Layer")
        return v.integer(number, 0, 7) && (control.setFormLayer(uint32_t(number)), true);
    if (name == "Anchors")
        return v.integer(number, 0, 0xFF) && (control.setAnchors(uint32_t(number)), true);
    if (name == "Transparent")
        return v.boolean(on) && (control.setTransparent(on), true);
    known = false;
    return false;
}

bool buildControl(const SourceElement& element, QV::KGL::Form& form, FormSource& source, std::string& error)
{
    const std::string& className = element.get("CLASS");
    const auto fields = classFields().find(className);
    if (fields == classFields().end())
        return fail(error, element, "unknown control class \"" + className + "\"");
    int64_t id = 0;
    // 0 is a valid control id, and the highest is 2147483647. The upper test is done on 64 bits,
    // before the cast to uint32_t.
    if (!parseInt(element.get("ID"), id) || id < 0 || id >= 0x80000000ll)
        return fail(error, element, "ID must be a control id below 2^31");
    // source.controls holds the ids of the controls finished so far, as an id is added only at the
    // end of this function. A repeated id is therefore reported at the second control that uses
    // it.
    for (uint32_t existing : source.controls)
        if (existing == uint32_t(id))
            return fail(error, element, "control id " + std::to_string(id) + " is used twice");
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!parseRect(element.get("RECT"), left, top, width, height))
        return fail(error, element, "RECT must be \"left,top,width,height\"");
    // The unique_ptr owns the control until it joins the form, so each error return below frees
    // the half-built control.
    std::unique_ptr<Control> control(Control::createObject(className.c_str()));
    if (control == nullptr)
        return fail(error, element, "the class \"" + className + "\" is not registered");
    control->setID(uint32_t(id));
    // RECT gives a size but Rect takes the far edges: "10,20,100,30" becomes Rect(10, 20, 110,
    // 50).
    control->setPosition(QV::GP::Rect(left, top, left + width, top + height));
    FieldContext context{source};
    for (const auto& [name, text] : element.attributes)
    {
        // These three were read above and are in no setter table, so without the skip each control
        // would fail on its own CLASS.
        if (name == "CLASS" || name == "ID" || name == "RECT")
            continue;
        const Value value{text};
        bool known = false;
        if (applyBaseField(*control, name, value, known))
            continue;
        // A base field with a bad value ends here. Without this test it would go on to the class
        // table and be reported as an unknown field.
        if (known)
            return fail(error, element, "bad value \"" + text + "\" for " + name);
        const auto setter = fields->second.find(name);
        if (setter == fields->second.end())
            return fail(error, element, "a " + className + " has no field " + name);
        if (!setter->second(*control, value, context))
            return fail(error, element, "bad value \"" + text + "\" for " + name);
    }
    // Setters may have fitted the control to a picture it could not load here: the source's
    // rectangle is what the record keeps.
    control->setPosition(QV::GP::Rect(left, top, left + width, top + height));
    // Ownership passes to the form only now, after every attribute was accepted; the id is noted
    // next, so source.controls follows the order in which controls were added.
    form.addControl(control.release());
    source.controls.push_back(uint32_t(id));
    return true;
}

bool applyBackground(const SourceElement& element, QV::KGL::Form& form, FormSource& source,
                     std::string& error)
{
    // Each attribute is applied as it is met, and a name outside the three handled here is an
    // error. A second BACKGROUND element works on the same form and overrides the fields it
    // repeats.
    for (const auto& [name, text] : element.attributes)
    {
        const Value value{text};
        if (name == "DrawMode")
        {
            QV::KGL::eDrawMode mode;
            if (!value.drawMode(mode))
                return fail(error, element, "bad DrawMode \"" + text + "\"");
            form.setBackgroundDrawMode(mode);
        }
        else if (name == "Color")
        {
            uint32_t colour = 0;
            if (!parseColour(text, colour))
                return fail(error, element, "bad Color \"" + text + "\"");
            form.setBackgroundColor(colour);
        }
        else if (name == "PictureID")
        {
            int64_t id = 0;
            if (!value.integer(id, 1, 0x7FFFFFFF))
                return fail(error, element, "bad PictureID \"" + text + "\"");
            form.setBackgroundPictureID(uint32_t(id));
            // The background's picture is collected like those of the controls, as the form needs
            // it too.
            source.pictures.insert(uint32_t(id));
        }
        else
            return fail(error, element, "a BACKGROUND has no field " + name);
    }
    return true;
}

} // namespace

void registerStockControls()
{
    // A static initialised by a lambda runs the registrations once, however often the function is
    // called; both buildForm and PreviewForm::load call it. C++ also makes a second thread wait
    // until the first has finished them.
    static const bool s_registered = []
    {
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::SelectorControl::doRegister();
        // Some classes are entered directly, by the functions that give their id and create them,
        // instead of through doRegister. Either way the id must be the one classFields uses as its
        // key.
        Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID, &QV::KGL::SwitchControlEx::createControl);
        QV::KGL::PhaseTempoControl::doRegister();
        Control::addControlClass(&QV::KGL::WaveDisplayControl::getClassID, &QV::KGL::WaveDisplayControl::createControl);
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID, &QV::KGL::MultiSubFormControl::createControl);
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::ListControl::doRegister();
        Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                 &Base::GUI::Controls::LevelMeterClipControl::createControl);
        QV::KGL::ShadeAreaControl::doRegister();
        return true;
    }();
    (void)s_registered;
}

bool buildForm(const SourceElement& root, const std::vector<SourceElement>& children, FormSource& source,
               std::string& error)
{
    registerStockControls();
    // Clears what an earlier build left, so that old control ids are not taken for duplicates and
    // old picture or font ids do not stay listed. When the build fails, source may be partly
    // filled and should not be used.
    source = FormSource();
    if (root.name != "FORM")
        return fail(error, root, "the root element must be FORM");
    int64_t id = 0;
    // A form id starts at 1, unlike a control id, which may be 0.
    if (!parseInt(root.get("ID"), id) || id <= 0 || id > 0x7FFFFFFF)
        return fail(error, root, "ID must be a form resource id above 0");
    int32_t x = 0, y = 0;
    if (!parsePoint(root.get("SIZE"), source.width, source.height) || source.width <= 0 || source.height <= 0)
        return fail(error, root, "SIZE must be \"width,height\"");
    std::vector<uint32_t> tables;
    // Exactly two ids in a fixed order: the first is the picture table, the second the font table.
    if (!parseIdList(root.get("TABLES"), tables) || tables.size() != 2)
        return fail(error, root, "TABLES must name the picture table and the font table");
    source.id = uint32_t(id);
    source.pictureTable = tables[0];
    source.fontTable = tables[1];
    // Unknown names are refused so that a misspelt attribute shows up as an error; a mistyped
    // MINSIZE would otherwise just leave the form without one.
    for (const auto& [name, text] : root.attributes)
        if (name != "ID" && name != "SIZE" && name != "TABLES" && name != "MINSIZE")
            return fail(error, root, "a FORM has no field " + name);

    QV::KGL::Form form;
    form.resize(QV::GP::Point(source.width, source.height));
    if (root.has("MINSIZE"))
    {
        // x and y are filled here and used only for this. A form becomes resizable by having a
        // MINSIZE; without the attribute setResizable is not called.
        if (!parsePoint(root.get("MINSIZE"), x, y))
            return fail(error, root, "MINSIZE must be \"width,height\"");
        form.setResizable(true, QV::GP::Point(x, y));
    }
    // Children are applied in source order, which is also the order in which controls join the
    // form. The first one that fails ends the build, with error already set by the function that
    // refused it.
    for (const SourceElement& child : children)
    {
        if (child.name == "BACKGROUND")
        {
            if (!applyBackground(child, form, source, error))
                return false;
        }
        else if (child.name == "CONTROL")
        {
            if (!buildControl(child, form, source, error))
                return false;
        }
        else
            return fail(error, child, "a form holds BACKGROUND and CONTROL elements only");
    }
    QV::GP::MemoryStream out;
    out.init(QV::GP::IStorage::eAccessReadWrite, 4096u, 4096u);
    if (!form.write(out))
        return fail(error, root, "the toolkit could not write the form record");
    // The stream's position after writing is taken as the record's length.
    const int size = out.getStorage()->getPos();
    // The bytes are copied, because the stream and its buffer end with this function. The length
    // is passed explicitly, so zero bytes inside the record do not cut it short.
    source.record.assign(reinterpret_cast<const char*>(out.getMemoryStorage().getBuffer()), size_t(size));
    return true;
}

bool readForm(const std::string& path, const Palette& palette, FormSource& form, std::string& error)
{
    SourceElement root;
    std::vector<SourceElement> children;
    // The || keeps the palette from being applied to a root that was not read. The palette comes
    // before buildForm because the setters parse the attribute texts as they then stand.
    if (!readSourceFile(path, root, children, error) || !palette.resolve(root, error))
        return false;
    // By non-const reference, so that what resolve changes is changed in the vector that buildForm
    // receives, not in a copy.
    for (SourceElement& child : children)
        if (!palette.resolve(child, error))
            return false;
    return buildForm(root, children, form, error);
}

} // namespace tools
