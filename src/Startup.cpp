#include "Startup.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <iostream>
#include <exception>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include "base/RandomBytes.h"
#include "base/Z85.h"

namespace kesto {

void guard_standard_streams()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the closed one.
        int const opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

std::string generate_invoke_key()
{
    std::array<uint8_t, 16> bytes {};
    fill_random_bytes(bytes);
    return z85_encode(bytes).value();
}

namespace {

struct ContextThreadState {
    ContextBuilder const& builder;
    std::optional<Result<ApplicationContext>> result;
};

// Nothing may escape the thread: an exception there would end the process without the
// follow-up line. The thread reports its own failure; the main thread adds the line.
void* build_context_thread(void* argument)
{
    auto& state = *static_cast<ContextThreadState*>(argument);
    try {
        state.result = state.builder();
        if (!*state.result)
            std::cerr << state.result->error().message << '\n';
    } catch (std::exception const& exception) {
        std::cerr << "the context builder failed: " << exception.what() << '\n';
    } catch (...) {
        std::cerr << "the context builder failed\n";
    }
    return nullptr;
}

int run_program_unguarded(Platform platform, std::ostream& errors, ContextBuilder const& builder)
{
    std::string invoke_key = generate_invoke_key();

    auto context = build_context_on_thread(builder);
    if (!context) {
        errors << context.error().message << '\n';
        return STARTUP_FAILED_EXIT_CODE;
    }

    auto application = Application::build(std::move(invoke_key), std::move(*context), std::move(platform));
    if (!application) {
        errors << "error while running kesto application: " << application.error().message << '\n';
        return STARTUP_FAILED_EXIT_CODE;
    }

    (*application)->start();
    int const exit_code = (*application)->run();
    if (auto const& failure = (*application)->setup_failure()) {
        errors << "Failed to setup app: " << *failure << '\n';
        return STARTUP_FAILED_EXIT_CODE;
    }
    if (auto const& failure = (*application)->run_failure())
        errors << *failure << '\n';
    // A command handler still running uses the application: it is left to the end of the
    // process, which does not wait for the handler.
    if (!(*application)->workers().idle())
        (void)application->release();
    return exit_code;
}

}

Result<ApplicationContext> build_context_on_thread(ContextBuilder const& builder)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_SIZE);
    ContextThreadState state { builder, std::nullopt };
    pthread_t thread;
    int const created = pthread_create(&thread, &attributes, build_context_thread, &state);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        return failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    // The system keeps 15 bytes of a thread name; the full name stays in the code.
    std::string const os_name = std::string(CONTEXT_THREAD_NAME).substr(0, 15);
    pthread_setname_np(thread, os_name.c_str());
    pthread_join(thread, nullptr);

    if (!state.result || !*state.result)
        return failure(CONTEXT_PANICKED);
    return std::move(**state.result);
}

bool automation_requested(char const* variable_value)
{
    return variable_value && std::strcmp(variable_value, "true") == 0;
}

void return_freed_memory_to_the_system()
{
    // Without fixed thresholds the allocator raises them after each large block it frees,
    // and then keeps tens of megabytes in every thread's arena for good. Blocks from a
    // mebibyte up get pages of their own, which go back when freed.
    constexpr int LARGE_BLOCK = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    mallopt(M_TRIM_THRESHOLD, 4 * LARGE_BLOCK);
}

void end_with_101_on_uncaught_exceptions()
{
    std::set_terminate([] {
        std::string message = "an unknown failure";
        try {
            if (auto const exception = std::current_exception())
                std::rethrow_exception(exception);
        } catch (std::exception const& exception) {
            message = exception.what();
        } catch (...) {
        }
        std::string const line = "error while running kesto application: " + message + "\n";
        // Only what is safe after a failure: one write, then the exit without clean-up.
        [[maybe_unused]] auto const written = write(STDERR_FILENO, line.data(), line.size());
        _exit(STARTUP_FAILED_EXIT_CODE);
    });
}

int run_program(Platform platform, std::ostream& errors, ContextBuilder const& builder)
{
    // A failure that escapes start-up or the loop ends the program as start-up failures
    // do, instead of aborting it.
    try {
        return run_program_unguarded(std::move(platform), errors, builder);
    } catch (std::exception const& exception) {
        errors << "error while running kesto application: " << exception.what() << '\n';
    } catch (...) {
        errors << "error while running kesto application: an unknown failure\n";
    }
    return STARTUP_FAILED_EXIT_CODE;
}

}
