// Opens the precompiled headers of a clang build; cmake/pch_quiet_end.h closes them.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
