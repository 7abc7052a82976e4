// The program people run: no test can stop or pause it.
#include "platform/test_hooks.h"

void stop_here_for_tests(const char*) {}

void pause_here_for_tests(const char*, const std::string&) {}
