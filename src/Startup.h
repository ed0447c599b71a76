#pragma once

#include <ostream>
#include <string>

#include "Application.h"

namespace kesto {

inline constexpr int STARTUP_FAILED_EXIT_CODE = 101;
inline constexpr char const* CONTEXT_THREAD_NAME = "generated kesto context creation";
inline constexpr size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;

// 16 bytes from the operating system's random source, Z85-encoded: 20 characters.
std::string generate_invoke_key();

// Builds the compiled-in context on a thread of its own with an 8 MiB stack. Failures
// are the start-up texts, ready to print.
Result<ApplicationContext> build_context_on_thread();

// The program from start to exit: builds everything, runs the loop, and returns the exit
// code. Start-up failures write one line to `errors` and return 101. When a worker is
// still busy at the end, the application is left alive for it: the caller ends the
// process without destroying what the platform holds.
int run_program(Platform platform, std::ostream& errors);

}
