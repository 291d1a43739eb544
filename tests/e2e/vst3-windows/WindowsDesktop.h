// What the tests need of the Windows desktop itself, beside the framework: the pixels on
// screen, a click as the window under a point receives it, and the process environment.
// Kept in a source file of its own, as the system's headers clash with the framework's names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop
{
// A rectangle in screen pixels.
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels the screen shows in `area`, row by row, each as 0x00RRGGBB; empty when the
// screen could not be read.
std::vector<std::uint32_t> screenPixels (Area area);

// The window that a click at the screen point lands on (the innermost one), or 0.
std::uintptr_t windowAt (int x, int y);

// The screen position of the top left corner of a window's client area.
Area clientArea (std::uintptr_t window);

// True while part of a window waits to be painted (the system has yet to send it a paint
// message).
bool hasAreaToPaint (std::uintptr_t window);

// A left click at the screen point, as the window under it receives one: the button goes
// down and up there. The messages are posted; the message loop delivers them.
bool clickAt (int x, int y);

// Sets a variable in the process's environment (which a plug-in reads as well); an empty
// value removes it.
void setEnvironmentVariable (const std::string& name, const std::string& value);
} // namespace desktop
