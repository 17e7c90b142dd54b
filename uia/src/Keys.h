// Two-way translation between the framework's key codes and scan codes (key positions, plat::scan).
// The virtual translation puts the letters where the current keyboard layout has them, so a
// key event names the letter the user sees; the scan-code translation keeps the letters at
// their positions on a US keyboard. All other keys are the same in both.
// Built once on the main thread at the framework's start-up, read without locks afterwards.
#pragma once

#include <cstdint>
#include <functional>

namespace QV::UIA::DETAIL
{

class Keys
{
public:
    static constexpr unsigned c_uNumKeys = 173;      // framework key codes 0 to 172
    static constexpr unsigned c_uNumScancodes = 512; // plat::scan::eCount

    struct Table
    {
        Table();
        int32_t forward[c_uNumKeys];      // framework code -> scan code
        int32_t reverse[c_uNumScancodes]; // scan code -> framework code
    };

    // The keyboard layout: the character the layout puts on a scan code (lower case for letters).
    using Layout = std::function<int32_t(int scancode)>;

    // Builds both translations once from the current keyboard layout; always true.
    static bool init();
    // The tables stay as they are.
    static void deInit() {}
    // Both translations from a given layout into the given tables (which start at -1).
    static void build(const Layout& layout, Table& virtualKeys, Table& scanKeys);

    // The virtual translation's framework code of a scan code (below 512), -1 when none; the
    // scan-code translation's goes to scanKey.
    static int32_t scancodeToUIA(unsigned scancode, int32_t& scanKey);
    // The scan code a framework code (below 173) sits on in the current layout; -1 when none.
    static int32_t UIAToScancode(unsigned key);

    static bool isInitialized() { return s_bInit; }

private:
    static void add(Table& virtualKeys, Table& scanKeys, unsigned key, unsigned scancode, bool both);

    static Table s_uiaToVirtual;
    static Table s_uiaToScanCode;
    static bool s_bInit;
};

} // namespace QV::UIA::DETAIL
