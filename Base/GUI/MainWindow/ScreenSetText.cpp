/*
 * Converts a ScreenSet to a list of text entries and back. The position of an entry is its
 * meaning, so screenSetToList() and screenSetFromList() must keep the same order, and a new entry
 * belongs at the end. Shorter lists are accepted from 11 entries on; fields they do not cover keep
 * the values the caller's set already had.
 */
#include "Base/GUI/MainWindow/ScreenSetText.h"

#include <string>

namespace Base::GUI::MainWindow
{

namespace
{

String flag(bool on)
{
    return String(on ? L"1" : L"0");
}

bool readFlag(const String& entry)
{
    return entry.isEqual(String(L"1"), false);
}

EDeckStyle readStyle(const String& entry)
{
    // Any text other than "big" counts as small.
    return entry.isEqual(String(L"big"), false) ? eDeckStyleBig : eDeckStyleSmall;
}

String escapeName(const String& name)
{
    std::wstring out;
    for (int i = 0; i < name.getLength(); ++i)
    {
        const wchar_t c = name[i];
        if (c == L';')
            out += L"%3B";
        else if (c == L'%')
            out += L"%25";
        else
            out += c;
    }
    return String(out.c_str());
}

String unescapeName(const String& text)
{
    std::wstring out;
    const std::wstring in = text.getBuffer();
    for (size_t i = 0; i < in.size(); ++i)
    {
        const bool semicolon = in.compare(i, 3, L"%3B") == 0;
        if (semicolon || in.compare(i, 3, L"%25") == 0)
        {
            out += semicolon ? L';' : L'%';
            // Skips the whole sequence, so the decoded sign is not read again: "%253B" gives
            // "%3B", not a semicolon. Other percent sequences are copied unchanged.
            i += 2;
        }
        else
            out += in[i];
    }
    return String(out.c_str());
}

// A decimal page number in range; anything else keeps the current page.
void readDetailPage(const String& entry, int32_t& page)
{
    const std::wstring text = entry.getBuffer();
    // Four digits at most keep the value below 10000, so the sum cannot overflow.
    if (text.empty() || text.size() > 4)
        return;
    int32_t value = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] < L'0' || text[i] > L'9')
            return;
        value = value * 10 + (text[i] - L'0');
    }
    if (value <= kMaxDetailPage)
        page = value;
}

} // namespace

std::vector<String> screenSetToList(const ScreenSet& set)
{
    String page;
    page.format(L"%d", set.detailPage);
    return {escapeName(set.name),
            flag(set.locked),
            flag(set.showBrowserButtonControls),
            flag(set.showDetails),
            flag(set.showMessages),
            flag(set.showMixerChannelControls),
            flag(set.showMixerEQControls),
            flag(set.showMixerEffectControls),
            flag(set.showMixerMasterControls),
            String(set.deckStyleAB == eDeckStyleBig ? L"big" : L"small"),
            String(set.deckStyleCD == eDeckStyleBig ? L"big" : L"small"),
            String(L"0"),
            flag(set.showDecksCD),
            page,
            flag(set.showProgressBar),
            flag(set.showFavorites),
            flag(set.showBrowser),
            flag(set.showPitchFader)};
}

bool screenSetFromList(const std::vector<String>& e, ScreenSet& set)
{
    const size_t n = e.size();
    // Refused before the first assignment, so the caller's set is unchanged on failure.
    if (n <= 10)
        return false;
    set.name = unescapeName(e[0]);
    set.locked = readFlag(e[1]);
    set.showBrowserButtonControls = readFlag(e[2]);
    set.showDetails = readFlag(e[3]);
    set.showMessages = readFlag(e[4]);
    set.showMixerChannelControls = readFlag(e[5]);
    set.showMixerEQControls = readFlag(e[6]);
    set.showMixerEffectControls = readFlag(e[7]);
    set.showMixerMasterControls = readFlag(e[8]);
    set.deckStyleAB = readStyle(e[9]);
    set.deckStyleCD = readStyle(e[10]);
    // In lists of 12 to 15 entries this one flag sets both fields. From 16 on, entries 14 and 15
    // override it, which is why the writer can put a fixed "0" here.
    if (n >= 12)
        set.showProgressBar = set.showFavorites = readFlag(e[11]);
    if (n >= 13)
        set.showDecksCD = readFlag(e[12]);
    if (n >= 14)
        readDetailPage(e[13], set.detailPage);
    if (n >= 16)
    {
        set.showProgressBar = readFlag(e[14]);
        set.showFavorites = readFlag(e[15]);
    }
    if (n >= 17)
        set.showBrowser = readFlag(e[16]);
    if (n >= 18)
        set.showPitchFader = readFlag(e[17]);
    return true;
}

} // namespace Base::GUI::MainWindow
