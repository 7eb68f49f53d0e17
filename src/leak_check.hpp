// What the leak checker of a sanitizer build needs from the program: the GL
// driver's libraries kept loaded to the end. Mesa's loader unloads its driver
// at exit with some of the driver's blocks still allocated; the checker then
// sees frames of no module, which no suppression can name, and fails every
// windowed run. Kept loaded, the frames name the driver and tests/lsan.supp
// suppresses its leaks by name, while SDL's and ours are still reported.
#pragma once

// After the GL context is made (the driver is loaded then); does nothing
// outside AddressSanitizer builds and in the browser.
void leak_check_keep_driver_loaded();
