// Points at which the tests stop or pause a run, to show what a kill at that instant leaves or
// what happens when another program changes the image under it. Only the test build of the
// program reads them; the program people run is built with the version that does nothing.
#pragma once

#include <string>

// With MERROW_TEST_STOP_AT naming this point, the run ends here at once, as a kill would.
void stop_here_for_tests(const char* point);

// With MERROW_TEST_PAUSE_AT naming this point, the run creates IMAGE.paused and waits, for at
// most 30 seconds, until the test has made its change and removed that file.
void pause_here_for_tests(const char* point, const std::string& image_path);
