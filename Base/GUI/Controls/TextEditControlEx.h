// The toolkit's text field under the application's own class id, for forms that place it by that
// id. It adds one operation: starting to edit at a point with no text selected. The record is the
// text field's. User-interface thread only.
#pragma once

#include "kgl/src/Controls/TextEditControl_KGL.h"

namespace Base::GUI::Controls
{

class TextEditControlEx : public QV::KGL::TextEditControl
{
public:
    TextEditControlEx() = default;
    ~TextEditControlEx() override = default;

    static const char* getClassID() { return "Disqora.TextEditControlEx"; }
    static QV::KGL::Control* createControl() { return new TextEditControlEx(); }

    // Starts editing when the point (form coordinates) lies inside the field, with nothing
    // selected (a plain start selects the whole text).
    void setCursorPos(QV::GP::Point point)
    {
        startEditMode(point);
        resetSelection();
    }
};

} // namespace Base::GUI::Controls
