/*
 * Builds the table of standard cursors and owns the cursor records behind it and behind cursors
 * loaded from resources. Some table entries are theme numbers; the others are drawn from the
 * character pictures below and turned into classic records by makeRecord. All records sit in one
 * list, and a registration marks the index where its share begins. Registrations work as a stack:
 * one must be ended before the next begins, and only the newest can be undone, which frees the
 * records from its first index to the end of the list.
 */
#include "uia/src/CursorManager.h"

#include "foundation/Log.h"
#include "gp/src/ResourceStorage.h"
#include "platform/cursor/Cursor.h"

#include <cstring>

namespace QV::UIA
{

HCursor CursorManager::s_hStdCursors[eSC_COUNT] = {};
bool CursorManager::s_bInit = false;
std::vector<HCursor> CursorManager::s_collCursors;
// Index of the first cursor of the registration now open, or -1 while none is open.
int32_t CursorManager::s_nCurrentRegistrationPos = -1;
// Also the number the next registration gets, so the newest registration is always this count
// minus 1.
int32_t CursorManager::s_nRegistrationCount = 0;
CursorManager::RegistrationHandle CursorManager::s_hStdRegistration;

namespace
{

// Stores the number itself in the pointer, which must not be dereferenced; isThemeCursor tells the
// two kinds apart. Number 0, the arrow, is the same value as a null pointer.
HCursor theme(uintptr_t number)
{
    return reinterpret_cast<HCursor>(number);
}

// Cursor pictures: 'X' black; the white outline around them is made by the mask.
struct CursorArt
{
    // Top row first, 16 characters in each. makeRecord indexes all 16 columns, so every string
    // must keep its full length.
    const char* rows[16];
    // The hot spot as row, then column, counted from 0. The up arrow's 0, 8 is the X at its tip.
    int16_t hotV;
    int16_t hotH;
};

const CursorArt cSizeAllCursor = {
    {"................", ".......X........", "......XXX.......", ".....XXXXX......", "....XXXXXXX.....",
     "...X...X...X....", "..XX...X...XX...", ".XXX...X...XXX..", "XXXXXXXXXXXXXXX.", ".XXX...X...XXX..",
     "..XX...X...XX...", "...X...X...X....", "....XXXXXXX.....", ".....XXXXX......", "......XXX.......",
     ".......X........"},
    8,
    7};
const CursorArt cSizeSWCursor = {
    {"................", ".........XXXXXX.", "..........XXXXX.", "...........XXXX.", "..........XXXXX.",
     ".........XXX.XX.", "........XXX...X.", ".......XXX......", "......XXX.......", ".X...XXX........",
     ".XX.XXX.........", ".XXXXX..........", ".XXXX...........", ".XXXXX..........", ".XXXXXX.........",
     "................"},
    8,
    7};
const CursorArt cSizeNSCursor = {
    {"................", ".......X........", "......XXX.......", ".....XXXXX......", "....XXXXXXX.....",
     ".......X........", ".......X........", ".......X........", ".......X........", ".......X........",
     "....XXXXXXX.....", ".....XXXXX......", "......XXX.......", ".......X........", "................",
     "................"},
    7,
    7};
const CursorArt cSizeNWSECursor = {
    {"................", ".XXXXXX.........", ".XXXXX..........", ".XXXX...........", ".XXXXX..........",
     ".XX.XXX.........", ".X...XXX........", "......XXX.......", ".......XXX......", "........XXX...X.",
     ".........XXX.XX.", "..........XXXXX.", "...........XXXX.", "..........XXXXX.", ".........XXXXXX.",
     "................"},
    7,
    7};
const CursorArt cSizeWECursor = {
    {"................", "................", "................", "................", "...X.......X....",
     "..XX.......XX...", ".XXX.......XXX..", "XXXXXXXXXXXXXXX.", ".XXX.......XXX..", "..XX.......XX...",
     "...X.......X....", "................", "................", "................", "................",
     "................"},
    7,
    7};
const CursorArt cUpArrowCursor = {
    {"........X.......", ".......XXX......", "......XXXXX.....", ".....XXXXXXX....", "....XXXXXXXXX...",
     "...XXXXXXXXXXX..", "........X.......", "........X.......", "........X.......", "........X.......",
     "........X.......", "........X.......", "........X.......", "........X.......", "........X.......",
     "................"},
    0,
    8};
// With no X anywhere, both data and mask come out as zero, so nothing is drawn.
const CursorArt cEmptyCursor = {
    {"................", "................", "................", "................", "................",
     "................", "................", "................", "................", "................",
     "................", "................", "................", "................", "................",
     "................"},
    0,
    0};

// Turns a picture into two 16 by 16 bitmaps. For the X at row 1, column 7 of cSizeAllCursor, data
// row 1 gets 0x0100, and mask row 0 gets columns 6 to 8, which is 0x0380.
plat::CursorRecord makeRecord(const CursorArt& art)
{
    plat::CursorRecord record{};
    // Cells outside the picture count as not black, so the neighbour search below can run over the
    // edges.
    auto black = [&](int r, int c) { return r >= 0 && r < 16 && c >= 0 && c < 16 && art.rows[r][c] == 'X'; };
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
        {
            // The leftmost column is the highest bit.
            const uint16_t bit = static_cast<uint16_t>(0x8000u >> c);
            if (black(r, c))
                record.data[r] |= bit;
            // A mask bit is set when the cell or one of its eight neighbours is black. The mask
            // thus covers the shape plus a border one pixel wide, cut off at the picture's edge.
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if (black(r + dr, c + dc))
                        record.mask[r] |= bit;
        }
    record.hotV = art.hotV;
    record.hotH = art.hotH;
    return record;
}

uint16_t bigEndian16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

// Copies sizeof(plat::CursorRecord) bytes, so the source must hold that many. Each record is
// allocated on its own because its address is the cursor value and must stay the same when the
// list grows.
HCursor CursorManager::addRecord(const void* bytes)
{
    auto* record = new plat::CursorRecord;
    std::memcpy(record, bytes, sizeof(plat::CursorRecord));
    s_collCursors.push_back(record);
    return record;
}

bool CursorManager::init()
{
    if (s_bInit)
        return true;
    RegistrationHandle handle = beginRegister();
    s_hStdCursors[eSC_ARROW] = theme(0);
    s_hStdCursors[eSC_CROSS] = theme(5);
    s_hStdCursors[eSC_POINTING_HAND] = theme(10);
    s_hStdCursors[eSC_IBEAM] = theme(4);
    s_hStdCursors[eSC_NOT_ALLOWED] = theme(18);
    // The order must match the enum from eSC_SIZE_ALL to eSC_UP_ARROW, as the loop fills
    // eSC_SIZE_ALL + i: index 0 goes to entry 5 and index 5 to entry 10.
    const CursorArt* records[] = {&cSizeAllCursor,  &cSizeSWCursor, &cSizeNSCursor,
                                  &cSizeNWSECursor, &cSizeWECursor, &cUpArrowCursor};
    for (int i = 0; i < 6; ++i)
    {
        plat::CursorRecord record = makeRecord(*records[i]);
        s_hStdCursors[eSC_SIZE_ALL + i] = addRecord(&record);
    }
    s_hStdCursors[eSC_WAIT] = theme(7);
    plat::CursorRecord empty = makeRecord(cEmptyCursor);
    s_hStdCursors[eSC_EMPTY] = addRecord(&empty);
    s_hStdRegistration = handle;
    endRegister(handle);
    s_bInit = true;
    return true;
}

void CursorManager::deInit()
{
    if (!s_bInit)
        return;
    // This takes effect only if the standard registration is the newest one left, so later
    // registrations have to be undone before.
    unregister(s_hStdRegistration);
    // SDL frees its cursors when its video system stops, which the window layer does after this.
    plat::Cursor::releaseAll();
    s_hStdRegistration = RegistrationHandle{};
    for (HCursor& cursor : s_hStdCursors)
        cursor = nullptr;
    s_bInit = false;
}

// Returns a handle of -1, -1 while another registration is open; endRegister and unregister ignore
// such a handle. After init has added its 7 records under handle 0, 0, the next call returns 1, 7.
CursorManager::RegistrationHandle CursorManager::beginRegister()
{
    if (s_nCurrentRegistrationPos >= 0)
        return RegistrationHandle{};
    s_nCurrentRegistrationPos = static_cast<int32_t>(s_collCursors.size());
    return RegistrationHandle{s_nRegistrationCount++, s_nCurrentRegistrationPos};
}

void CursorManager::endRegister(const RegistrationHandle& handle)
{
    // Only the handle of the registration now open can close it; others leave it open.
    if (handle.m_nRegistration < 0 || handle.m_nFirstIndex != s_nCurrentRegistrationPos)
        return;
    if (handle.m_nRegistration == s_nRegistrationCount - 1)
        s_nCurrentRegistrationPos = -1;
}

void CursorManager::unregister(const RegistrationHandle& handle)
{
    // Refused while a registration is open or when the handle is not the newest. Undoing an older
    // one would also delete the records of those that came after it.
    if (s_nCurrentRegistrationPos >= 0 || handle.m_nRegistration != s_nRegistrationCount - 1 ||
        handle.m_nRegistration < 0 || handle.m_nFirstIndex < 0)
        return;
    const size_t first = static_cast<size_t>(handle.m_nFirstIndex);
    // Runs to the end of the list, so cursors added after the registration was ended go too. Their
    // values must not be used afterwards.
    for (size_t i = first; i < s_collCursors.size(); ++i)
    {
        auto* record = static_cast<plat::CursorRecord*>(s_collCursors[i]);
        // The platform layer is told while the record still exists.
        plat::Cursor::forget(record);
        delete record;
    }
    if (first < s_collCursors.size())
        s_collCursors.resize(first);
    // Makes the previous registration the newest, so it can be undone next.
    --s_nRegistrationCount;
}

HCursor CursorManager::registerCursor(int resourceId)
{
    if (resourceId == 0)
        return nullptr;
    GP::ResourceStorage resource;
    if (!resource.init(nullptr, static_cast<unsigned>(resourceId), "CURS"))
        return nullptr;
    // The layout read below is 16 data words from byte 0, 16 mask words from byte 32, then the hot
    // spot's row at 64 and column at 66.
    unsigned char bytes[sizeof(plat::CursorRecord)];
    if (resource.read(bytes, sizeof bytes) != sizeof bytes)
    {
        Log::logf(Log::eWarning, "Cursors: cursor resource %d is cut short", resourceId);
        return nullptr;
    }
    plat::CursorRecord record{};
    for (int i = 0; i < 16; ++i)
    {
        // Words are put together byte by byte, so the result does not depend on the machine's byte
        // order: 0x01 0x80 gives 0x0180.
        record.data[i] = bigEndian16(bytes + 2 * i);
        record.mask[i] = bigEndian16(bytes + 32 + 2 * i);
    }
    record.hotV = static_cast<int16_t>(bigEndian16(bytes + 64));
    record.hotH = static_cast<int16_t>(bigEndian16(bytes + 66));
    // The record joins the end of the list, and the next unregister that reaches its index frees
    // it.
    return addRecord(&record);
}

bool CursorManager::setCursorPos(const GP::Point& position)
{
    return plat::Cursor::warpPointer(position.x, position.y);
}

} // namespace QV::UIA
