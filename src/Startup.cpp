#include "Startup.h"

#include <array>
#include <cstring>
#include <iostream>
#include <pthread.h>

#include "base/RandomBytes.h"
#include "base/Z85.h"

namespace kesto {

std::string generate_invoke_key()
{
    std::array<uint8_t, 16> bytes {};
    fill_random_bytes(bytes);
    return z85_encode(bytes).value();
}

namespace {

struct ContextThreadState {
    std::optional<Result<ApplicationContext>> result;
};

void* build_context_thread(void* argument)
{
    auto& state = *static_cast<ContextThreadState*>(argument);
    state.result = build_application_context();
    return nullptr;
}

}

Result<ApplicationContext> build_context_on_thread()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_SIZE);
    ContextThreadState state;
    pthread_t thread;
    int const created = pthread_create(&thread, &attributes, build_context_thread, &state);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        return failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    // The system keeps 15 bytes of a thread name; the full name stays in the code.
    std::string const os_name = std::string(CONTEXT_THREAD_NAME).substr(0, 15);
    pthread_setname_np(thread, os_name.c_str());
    pthread_join(thread, nullptr);

    if (!state.result || !*state.result) {
        // The thread has reported its own failure; this is the follow-up line.
        if (state.result)
            std::cerr << state.result->error().message << '\n';
        return failure("the generated Kesto `Context` panicked during creation");
    }
    return std::move(**state.result);
}

int run_program(Platform platform, std::ostream& errors)
{
    std::string invoke_key = generate_invoke_key();

    auto context = build_context_on_thread();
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
