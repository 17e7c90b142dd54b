// What the lists need of the text field that edits one cell in place. The toolkit's text field
// implements it beside its control base; the lists create their editor through the factory that
// the text field registers, and run without in-place editing while none is registered.
// User-interface thread only.
#pragma once

#include "gp/src/Point.h"

#include <cstdint>
#include <string>

namespace QV::KGL
{

class Control;

class InPlaceEditor
{
public:
    // The editor as a control of the list's form; deleting it deletes the editor.
    virtual Control& getControl() = 0;
    virtual void setEditText(const std::string& text) = 0;
    virtual std::string getEditText() const = 0;
    // Starts editing at the point; false when the editor cannot edit (an empty rectangle).
    virtual bool startEditing(QV::GP::Point point) = 0;
    // Whether an edit runs (a shown editor may have ended its edit).
    virtual bool isEditing() const = 0;

    // Creates an editor with the control id, the font and the form layer.
    using Factory = InPlaceEditor* (*)(uint32_t controlID, uint32_t fontID, uint32_t layer);
    static void setFactory(Factory factory) { s_factory = factory; }
    static Factory getFactory() { return s_factory; }

protected:
    ~InPlaceEditor() = default;

private:
    static inline Factory s_factory = nullptr;
};

} // namespace QV::KGL
