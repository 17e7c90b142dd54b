// The clipboard through which the toolkit's text fields copy and paste, read and written by
// flavour type. Main thread only.
#pragma once

#include "gp/src/MemoryStorage.h"
#include "gp/src/MemoryStream.h"

#include <cstdint>
#include <string>

namespace QV::UIA
{

struct ClipBoardFormat
{
    ClipBoardFormat() = default;
    explicit ClipBoardFormat(uint32_t type) : m_uType(type) {}
    uint32_t m_uType = 0; // a four-character code, first character in the top byte
};

class ClipBoard
{
public:
    static constexpr uint32_t cTextFlavor = 0x54455854; // 'TEXT'

    static bool containsText();
    static bool containsFormat(const ClipBoardFormat& format);

    // The text up to its size or its first zero byte, carriage returns turned into line feeds;
    // false (text untouched) when the clipboard holds no text.
    static bool getText(std::string& text);
    // The format's bytes, the destination rewound to 0.
    static bool getData(const ClipBoardFormat& format, GP::MemoryStorage& storage);
    static bool getData(const ClipBoardFormat& format, GP::MemoryStream& stream);

    // The setters empty the clipboard and put one flavour; 0 on success, else the platform's error.
    // Text goes as it is (no line-end conversion, no terminating zero).
    static int setText(const std::string& text);
    static int setText(const char* text);
    static int setData(const ClipBoardFormat& format, const void* data, uint32_t size);
    // The bytes before the storage's position.
    static int setData(const ClipBoardFormat& format, GP::MemoryStorage& storage);
    static int setData(const ClipBoardFormat& format, GP::MemoryStream& stream);

    // The name is not used: a format is its type.
    static uint32_t registerFormat(const char* name, uint32_t type) { return type; }
    static void unregisterAllFormats() {}
};

} // namespace QV::UIA
