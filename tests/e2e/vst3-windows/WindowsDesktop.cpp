/*
 * Implements the desktop helpers with Win32 calls, passing window handles as std::uintptr_t so
 * callers never include the system's headers. The screen is read by copying it into a memory
 * bitmap and fetching that as 32-bit rows. Clicks are posted messages, so nothing happens until
 * the caller's message loop runs.
 */
#include "WindowsDesktop.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace desktop
{
std::vector<std::uint32_t> screenPixels (Area area)
{
    std::vector<std::uint32_t> pixels;

    // A zero or negative size gives an empty vector, the same result as an unreadable screen.
    if (area.width <= 0 || area.height <= 0)
        return pixels;

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, area.width, area.height);
    HGDIOBJ old = SelectObject (memory, bitmap);

    if (BitBlt (memory, 0, 0, area.width, area.height, screen, area.x, area.y, SRCCOPY))
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = area.width;
        info.bmiHeader.biHeight = -area.height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        pixels.resize ((size_t) area.width * (size_t) area.height);
        // GetDIBits requires the bitmap to be out of any device context, so it is deselected
        // first.
        SelectObject (memory, old);

        // A partial read is discarded whole, so callers never compare half an image.
        if (GetDIBits (memory, bitmap, 0, (UINT) area.height, pixels.data(), &info, DIB_RGB_COLORS) != area.height)
            pixels.clear();

        // In BI_RGB the top byte carries no colour; masking it keeps equal pixels equal.
        for (auto& p : pixels)
            p &= 0x00ffffffu;
    }
    else
    {
        SelectObject (memory, old);
    }

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return pixels;
}

std::uintptr_t windowAt (int x, int y) { return reinterpret_cast<std::uintptr_t> (WindowFromPoint (POINT { x, y })); }

Area clientArea (std::uintptr_t window)
{
    const auto hwnd = reinterpret_cast<HWND> (window);
    RECT r {};
    POINT origin { 0, 0 };

    // On failure the area is all zeros, which the caller's size check then rejects.
    if (hwnd == nullptr || ! GetClientRect (hwnd, &r) || ! ClientToScreen (hwnd, &origin))
        return {};

    return { origin.x, origin.y, r.right - r.left, r.bottom - r.top };
}

bool hasAreaToPaint (std::uintptr_t window)
{
    return GetUpdateRect (reinterpret_cast<HWND> (window), nullptr, FALSE) != 0;
}

bool clickAt (int x, int y)
{
    POINT point { x, y };
    const auto hwnd = WindowFromPoint (point);

    if (hwnd == nullptr || ! ScreenToClient (hwnd, &point))
        return false;

    const auto where = MAKELPARAM (point.x, point.y);
    // The move comes before the press, as with a real pointer; the chain stops at the first post
    // that fails.
    return PostMessageW (hwnd, WM_MOUSEMOVE, 0, where) && PostMessageW (hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where)
        && PostMessageW (hwnd, WM_LBUTTONUP, 0, where);
}

void setEnvironmentVariable (const std::string& name, const std::string& value)
{
    // Passing null deletes the variable instead of setting it to an empty string.
    SetEnvironmentVariableA (name.c_str(), value.empty() ? nullptr : value.c_str());
}
} // namespace desktop
