#include "uia/src/Keys.h"

#include "platform/events/InputEvent.h"
#include "platform/window/NativeWindow.h"

#include <algorithm>
#include <iterator>

namespace QV::UIA::DETAIL
{

Keys::Table Keys::s_uiaToVirtual;
Keys::Table Keys::s_uiaToScanCode;
bool Keys::s_bInit = false;

namespace
{
struct Row
{
    unsigned key;
    int scancode;
};

// Keys other than letters, digits, keypad digits and function keys.
constexpr Row c_controlKeys[] = {
    {1, plat::scan::eEscape},         {2, plat::scan::eGrave},          {3, plat::scan::eMinus},
    {4, plat::scan::eEquals},         {5, plat::scan::eBackspace},      {6, plat::scan::eTab},
    {7, plat::scan::eLeftBracket},    {8, plat::scan::eRightBracket},   {10, plat::scan::eSemicolon},
    {11, plat::scan::eApostrophe},    {12, plat::scan::eBackslash},     {13, plat::scan::eReturn},
    {15, plat::scan::eComma},         {16, plat::scan::ePeriod},        {17, plat::scan::eSlash},
    {19, plat::scan::eSpace},         {21, plat::scan::eDelete},        {22, plat::scan::eHome},
    {23, plat::scan::eEnd},           {24, plat::scan::ePageUp},        {25, plat::scan::ePageDown},
    {128, plat::scan::eNumLockClear}, {129, plat::scan::eUp},           {130, plat::scan::eDown},
    {131, plat::scan::eLeft},         {132, plat::scan::eRight},        {154, plat::scan::eKeypadDivide},
    {155, plat::scan::eKeypadMultiply}, {156, plat::scan::eKeypadMinus}, {157, plat::scan::eKeypadPlus},
    {158, plat::scan::eKeypadPeriod}, {159, plat::scan::eKeypadEnter},  {160, plat::scan::eKeypadEquals},
};

} // namespace

Keys::Table::Table()
{
    std::fill(std::begin(forward), std::end(forward), -1);
    std::fill(std::begin(reverse), std::end(reverse), -1);
}

void Keys::add(Table& virtualKeys, Table& scanKeys, unsigned key, unsigned scancode, bool both)
{
    virtualKeys.forward[key] = int32_t(scancode);
    virtualKeys.reverse[scancode] = int32_t(key);
    if (both)
    {
        scanKeys.forward[key] = int32_t(scancode);
        scanKeys.reverse[scancode] = int32_t(key);
    }
}

void Keys::build(const Layout& layout, Table& virtualKeys, Table& scanKeys)
{
    for (const Row& row : c_controlKeys)
        add(virtualKeys, scanKeys, row.key, row.scancode, true);

    // Letters where the layout has them: the first scan code giving a letter wins. Layout
    // letters replace the punctuation keys' reverse entries entered above.
    if (layout)
    {
        for (unsigned scancode = 0; scancode < c_uNumScancodes; ++scancode)
        {
            int32_t keycode = layout(int(scancode));
            int32_t letter = -1;
            if (keycode >= 'a' && keycode <= 'z')
                letter = keycode - 'a' + 'A';
            else if (keycode >= 'A' && keycode <= 'Z')
                letter = keycode;
            if (letter < 0 || virtualKeys.forward[letter] != -1)
                continue;
            virtualKeys.forward[letter] = int32_t(scancode);
            virtualKeys.reverse[scancode] = letter;
        }
    }

    // Letters at their US positions, scan-code translation only.
    for (unsigned i = 0; i < 26; ++i)
    {
        unsigned scancode = unsigned(plat::scan::eA) + i;
        scanKeys.forward['A' + i] = int32_t(scancode);
        scanKeys.reverse[scancode] = int32_t('A' + i);
    }

    // Entered after the layout's letters: a letter the layout puts on one of these keys keeps
    // its forward entry while the key's reverse entry names the digit or function key.
    for (unsigned i = 0; i < 10; ++i)
        add(virtualKeys, scanKeys, '0' + i, unsigned(plat::scan::digit(int(i))), true);
    for (unsigned i = 0; i < 10; ++i)
        add(virtualKeys, scanKeys, 144 + i, unsigned(plat::scan::keypadDigit(int(i))), true);
    for (unsigned i = 0; i < 12; ++i)
        add(virtualKeys, scanKeys, 161 + i, unsigned(plat::scan::function(int(i) + 1)), true);
}

bool Keys::init()
{
    if (s_bInit)
        return true;
    // The layout is the video driver's: started for the look-up when nobody has started it.
    bool video = plat::NativeWindow::initVideo();
    Layout layout;
    if (video)
        layout = &plat::NativeWindow::layoutCharacter;
    build(layout, s_uiaToVirtual, s_uiaToScanCode);
    if (video)
        plat::NativeWindow::deInitVideo();
    s_bInit = true;
    return true;
}

int32_t Keys::scancodeToUIA(unsigned scancode, int32_t& scanKey)
{
    scanKey = s_uiaToScanCode.reverse[scancode];
    return s_uiaToVirtual.reverse[scancode];
}

int32_t Keys::UIAToScancode(unsigned key)
{
    return s_uiaToVirtual.forward[key];
}

} // namespace QV::UIA::DETAIL
