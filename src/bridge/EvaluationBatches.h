#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shell/webview/Engine.h"

namespace kesto::bridge {

// Scripts on their way to documents, joined while they wait for the main loop: the scripts
// for one document that arrive before the loop comes round go out as one evaluation, in the
// order given, and scripts for different documents keep their order too. A burst of
// thousands of answers then costs the engine a few evaluations instead of thousands. Any
// thread.
class EvaluationBatches {
public:
    // Posts a task to the main loop; false once the loop has ended.
    using Post = std::function<bool(std::move_only_function<void()>)>;
    // Main thread: evaluates a script in a document of the web view; the completion tells
    // whether it ran.
    using Evaluate = std::function<void(std::string const& webview_label, webview::DocumentId const& document, std::string const& script, webview::ScriptCompletion completion)>;

    // The longest text one evaluation grows to by joining; a longer script goes alone.
    static constexpr size_t MAX_BATCH_SIZE = 1024 * 1024;

    EvaluationBatches(Post post, Evaluate evaluate);

    // `not_run`, if given, runs on the main thread when the script did not run to its end.
    void add(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run = {});

    // The text that runs several scripts in turn, each in a block of its own so that one
    // that throws keeps none of the later ones from running; its own value is undefined.
    static std::string joined(std::span<std::string const> scripts);

private:
    struct Batch {
        std::string webview_label;
        webview::DocumentId document;
        std::vector<std::string> scripts;
        // Beside each script: what to do when it did not run (often nothing).
        std::vector<std::move_only_function<void()>> not_run;
        size_t size { 0 };
    };

    // Shared with the posted flush, which may run after this object has gone.
    struct State {
        Evaluate evaluate;
        std::mutex mutex;
        std::deque<Batch> batches;
        bool flush_posted { false };
    };

    static void flush(State& state);
    static void evaluate_batch(Evaluate const& evaluate, Batch batch);
    static void evaluate_alone(Evaluate const& evaluate, std::string const& webview_label, webview::DocumentId const& document, std::string const& script, std::move_only_function<void()> not_run);

    Post m_post;
    std::shared_ptr<State> m_state;
};

}
