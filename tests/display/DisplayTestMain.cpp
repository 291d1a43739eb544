// Entry point of the display tests: the tolerant X error handler goes in before anything
// opens the display; each test sets the framework's GUI up itself.

#include <gtest/gtest.h>

#include "XErrorHandler.h"

int main (int argc, char** argv)
{
    installTolerantXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
