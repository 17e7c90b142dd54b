// The empty page: shown when no tree node is selected, on a group or a leaf without pages, and
// built for any page id the factory does not know.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPageBase.h"

namespace Base::GUI::Preferences
{

class PreferenceDialogPageBlank : public PreferenceDialogPageBase
{
public:
    static constexpr uint32_t kFormID = 5032;
};

} // namespace Base::GUI::Preferences
