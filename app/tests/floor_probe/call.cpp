// Calls one function of the application by its declaration alone, as a file would that declares
// what it needs rather than including the header of the floor that defines it. Built on several
// floors by app/CMakeLists.txt: it links where that floor or one below defines the function.
#include <cstdint>
#include <string>
#include <string_view>

#if defined(VELTO_PROBE_CALLS_counts)
namespace counts {
uint64_t char_count(std::string_view text);  // base
}
uint64_t velto_floor_probe() { return counts::char_count("probe"); }
#else
namespace reminders {
std::string escape_markup(std::string_view text);  // workspace
}
std::string velto_floor_probe() { return reminders::escape_markup("<probe>"); }
#endif
