#pragma once
// The program's printing engine: the web engine lives in its own shared library, loaded with
// dlopen at the first print or PDF job, so that a start that never prints maps none of Qt
// WebEngine's libraries. The library is read on another thread while the first job waits; its
// entry then runs on the main thread in a turn of its own. A library that cannot be loaded
// ends each job with the printing failure message; the reason goes to the log.
#include <filesystem>

#include "export/printing.h"

namespace printing_loader {

// The symbol the library exports: fills `engine` and answers true once the engine is ready.
inline constexpr char ENTRY[] = "velto_printing_engine";
using Entry = bool (*)(printing::Engine* engine);

// The library beside the program (a build) or in the program's library folder (installed).
std::filesystem::path module_path();

// Makes the library at `module` the engine of printing::run; it is loaded at the first job
// (a library loaded already stays the engine).
void install(std::filesystem::path module = module_path());

// Whether the library has been loaded into this process.
bool loaded();

}  // namespace printing_loader
