// The panel kinds the details area offers by name, in the order of its add-panel menu.
#pragma once

namespace Base::GUI::Panels
{

class DetailsForm;
void registerPanelFactories(DetailsForm& area);

} // namespace Base::GUI::Panels
