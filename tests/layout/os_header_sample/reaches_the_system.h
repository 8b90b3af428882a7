// A core file that took a call straight from the POSIX backend, for the
// check's own test: the check must refuse it.
#pragma once

#include <string>
#  include <sys/stat.h>
