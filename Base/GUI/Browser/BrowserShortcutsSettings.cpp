// The favorites in the settings: ten tree paths, slot 0 first, in their stored form.
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"
#include "controls/Settings.h"

#include <algorithm>
#include <vector>

namespace Base::GUI::Browser
{

namespace
{

const wchar_t* const kShortcutsKey = L"Browser.Shortcuts";

} // namespace

void BrowserFormBase::applyShortcuts(const Settings& settings)
{
    // Without the bar or a stored entry the slots stay as they are. A short list sets only its
    // first slots: with 4 stored paths, slots 4 to 9 keep what they had. Entries past the tenth
    // are ignored.
    Value value;
    if (m_pShortCuts == nullptr || !settings.getEntry(String(kShortcutsKey), value))
        return;
    std::vector<String> paths;
    value.getStringArray(paths);
    const size_t count = std::min(paths.size(), size_t(BrowserShortCutsForm::kSlots));
    for (size_t i = 0; i < count; ++i)
        m_pShortCuts->setSlot(int(i), BrowserShortCutsForm::convertTreePathAfterLoading(paths[i]));
}

void BrowserFormBase::writeShortcuts(Settings& settings) const
{
    if (m_pShortCuts == nullptr)
        return;
    std::vector<String> paths;
    for (int i = 0; i < BrowserShortCutsForm::kSlots; ++i)
    {
        // Empty slots are written too, as a path's position in the array is its slot number on the
        // next load.
        String path;
        m_pShortCuts->getSlot(i, path);
        paths.push_back(BrowserShortCutsForm::convertTreePathBeforeStorage(path));
    }
    settings.setEntry(String(kShortcutsKey), Value(paths), true);
}

} // namespace Base::GUI::Browser
