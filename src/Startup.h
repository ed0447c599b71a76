#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "Application.h"

namespace kesto {

inline constexpr int STARTUP_FAILED_EXIT_CODE = 101;
inline constexpr char const* CONTEXT_THREAD_NAME = "generated kesto context creation";
inline constexpr size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr char const* CONTEXT_PANICKED = "the generated Kesto `Context` panicked during creation";

// Makes the application context; tests give one that fails or throws.
using ContextBuilder = std::function<Result<ApplicationContext>()>;

// 16 bytes from the operating system's random source, Z85-encoded: 20 characters.
std::string generate_invoke_key();

// Builds the compiled-in context on a thread of its own with an 8 MiB stack. Failures
// are the start-up texts, ready to print; a builder that fails or throws has its own
// message written to the standard error stream first.
Result<ApplicationContext> build_context_on_thread(ContextBuilder const& builder = build_application_context);

// Whether the value of KESTO_WEBVIEW_AUTOMATION asks for automation: exactly "true".
bool automation_requested(char const* variable_value);

// First thing at start: opens /dev/null on each of the standard descriptors 0 to 2 that is
// closed, so that no file the program opens later (the browser's pipe, say) takes its
// number and receives what is written to the standard streams; and ignores SIGPIPE, so that
// a write to a pipe whose reader is gone (a logger that died) fails with EPIPE instead of
// ending the program.
void guard_standard_streams();

// Has the allocator give large blocks back to the system when they are freed, so that the
// program's memory returns near its idle figure after a large call or message.
void return_freed_memory_to_the_system();

// Makes an exception that escapes any thread end the process with one line on the
// standard error stream and exit code 101, as start-up failures do, instead of aborting.
void end_with_101_on_uncaught_exceptions();

// The program from start to exit: builds everything, runs the loop, and returns the exit
// code. Start-up failures, and any exception that escapes start-up or the loop, write one
// line to `errors` and return 101. When a worker is still busy at the end, the
// application is left alive for it: the caller ends the process without destroying what
// the platform holds.
int run_program(Platform platform, std::ostream& errors, ContextBuilder const& builder = build_application_context);

}
