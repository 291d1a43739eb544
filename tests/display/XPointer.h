#pragma once

// Moves the X pointer to a point of the screen through a connection of the test's own and
// waits until the server has done it. The framework's own warp only queues the request on
// its connection, where it can sit unsent until something else flushes that connection.
void warpPointerAndSync (int screenX, int screenY);
