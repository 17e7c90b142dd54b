#include "uia/src/Keys.h"

#include "platform/window/NativeWindow.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

namespace QV::UIA::DETAIL
{

Keys::Table Keys::s_uiaToSDL;
Keys::Table Keys::s_uiaToScanCode;
bool Keys::s_bInit = false;

namespace
{
struct Row
{
    unsigned key;
    SDL_Scancode scancode;
};

// Keys other than letters, digits, keypad digits and function keys.
constexpr Row c_controlKeys[] = {
    {1, SDL_SCANCODE_ESCAPE},         {2, SDL_SCANCODE_GRAVE},        {3, SDL_SCANCODE_MINUS},
    {4, SDL_SCANCODE_EQUALS},         {5, SDL_SCANCODE_BACKSPACE},    {6, SDL_SCANCODE_TAB},
    {7, SDL_SCANCODE_LEFTBRACKET},    {8, SDL_SCANCODE_RIGHTBRACKET}, {10, SDL_SCANCODE_SEMICOLON},
    {11, SDL_SCANCODE_APOSTROPHE},    {12, SDL_SCANCODE_BACKSLASH},   {13, SDL_SCANCODE_RETURN},
    {15, SDL_SCANCODE_COMMA},         {16, SDL_SCANCODE_PERIOD},      {17, SDL_SCANCODE_SLASH},
    {19, SDL_SCANCODE_SPACE},         {21, SDL_SCANCODE_DELETE},      {22, SDL_SCANCODE_HOME},
    {23, SDL_SCANCODE_END},           {24, SDL_SCANCODE_PAGEUP},      {25, SDL_SCANCODE_PAGEDOWN},
    {128, SDL_SCANCODE_NUMLOCKCLEAR}, {129, SDL_SCANCODE_UP},         {130, SDL_SCANCODE_DOWN},
    {131, SDL_SCANCODE_LEFT},         {132, SDL_SCANCODE_RIGHT},      {154, SDL_SCANCODE_KP_DIVIDE},
    {155, SDL_SCANCODE_KP_MULTIPLY},  {156, SDL_SCANCODE_KP_MINUS},   {157, SDL_SCANCODE_KP_PLUS},
    {158, SDL_SCANCODE_KP_PERIOD},    {159, SDL_SCANCODE_KP_ENTER},   {160, SDL_SCANCODE_KP_EQUALS},
};

constexpr SDL_Scancode c_digits[] = {SDL_SCANCODE_0, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3,
                                     SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7,
                                     SDL_SCANCODE_8, SDL_SCANCODE_9};
constexpr SDL_Scancode c_keypadDigits[] = {
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4,
    SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
constexpr SDL_Scancode c_functionKeys[] = {
    SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,  SDL_SCANCODE_F5,  SDL_SCANCODE_F6,
    SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12};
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
        unsigned scancode = SDL_SCANCODE_A + i;
        scanKeys.forward['A' + i] = int32_t(scancode);
        scanKeys.reverse[scancode] = int32_t('A' + i);
    }

    // Entered after the layout's letters: a letter the layout puts on one of these keys keeps
    // its forward entry while the key's reverse entry names the digit or function key.
    for (unsigned i = 0; i < 10; ++i)
        add(virtualKeys, scanKeys, '0' + i, c_digits[i], true);
    for (unsigned i = 0; i < 10; ++i)
        add(virtualKeys, scanKeys, 144 + i, c_keypadDigits[i], true);
    for (unsigned i = 0; i < 12; ++i)
        add(virtualKeys, scanKeys, 161 + i, c_functionKeys[i], true);
}

bool Keys::init()
{
    if (s_bInit)
        return true;
    // The layout is the video driver's: started for the look-up when nobody has started it.
    bool video = plat::NativeWindow::initVideo();
    Layout layout;
    if (video)
        layout = [](int scancode) { return int32_t(SDL_GetKeyFromScancode(SDL_Scancode(scancode))); };
    build(layout, s_uiaToSDL, s_uiaToScanCode);
    if (video)
        plat::NativeWindow::deInitVideo();
    s_bInit = true;
    return true;
}

int32_t Keys::scancodeToUIA(unsigned scancode, int32_t& scanKey)
{
    scanKey = s_uiaToScanCode.reverse[scancode];
    return s_uiaToSDL.reverse[scancode];
}

int32_t Keys::UIAToScancode(unsigned key)
{
    return s_uiaToSDL.forward[key];
}

} // namespace QV::UIA::DETAIL
