// Closes what cmake/pch_quiet_begin.h opened.
#pragma clang diagnostic pop
