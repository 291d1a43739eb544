#pragma once

// Replaces Xlib's default error handler (which ends the process) with one that reports
// the error on stderr and carries on. Call before the framework opens the display.
void installTolerantXErrorHandler();
