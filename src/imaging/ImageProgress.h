#pragma once

#include <cstdint>

// Polled by the readers once per band of rows. The argument is the share
// done so far in percent (callers may ignore it); the function returns 1 to
// go on and 0 to stop the read, which then fails at once.
using ImageProgressProc = int (*)(intptr_t percentDone);
