// The framework's event ids the browser's forms and controls handle.
#pragma once

#include <cstdint>

namespace Base::GUI::Browser
{

constexpr uint32_t kEventMouseButton = 1000;
constexpr uint32_t kEventMouseMove = 1001;
constexpr uint32_t kEventKeyDown = 1100;
constexpr uint32_t kEventDragDropFinished = 1304;

} // namespace Base::GUI::Browser
