// The message box presenter on SDL2, installed by the event loop when it starts.
#pragma once

#include "platform/msgbox/MessageBox.h"

namespace plat
{

std::optional<int> showSdlMessageBox(const msgbox::Request& request);

} // namespace plat
