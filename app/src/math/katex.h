#pragma once
// The math layout engine (KaTeX) on its own thread: one QJSEngine, created when the thread
// starts, answers every rendering call in order; a caller waits for its own answer. A render
// that runs past the time limit is interrupted and counts as an error.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor::math::katex {

enum class Output : uint8_t { Html, MathMl };

// The engine's rendering of the source as given (no prefix, no trimming), none on any error.
std::optional<std::string> render(std::string_view source, bool display, Output output);

// Starts the thread unless it runs already.
void start();
// Whether the thread has been started in this process (by start or a first render).
bool started();

// The longest a render may run (1 s unless changed).
void set_time_limit(std::chrono::nanoseconds limit);
std::chrono::nanoseconds time_limit();

// Renders carried out by the engine so far (answered from a cache or not at all: not counted).
uint64_t calls();

}  // namespace editor::math::katex
