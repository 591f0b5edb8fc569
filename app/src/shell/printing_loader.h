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

// Loads the library and starts the engine now, as the first job would, in an idle moment
// before any job: the engine's own start then holds no job's first frames. Each step that must
// run on the window's thread takes a turn of its own; the graphics driver the engine's entry
// sets up is read on another thread first. Nothing when no library is installed.
void warm();

// Whether the library has been loaded into this process.
bool loaded();

// The symbol the library exports for warm(): starts the engine.
inline constexpr char WARM[] = "velto_printing_warm";
using Warm = void (*)();

}  // namespace printing_loader
