#include "bridge/EvaluationBatches.h"

namespace kesto::bridge {

namespace {

constexpr std::string_view BLOCK_START = "try {\n";
constexpr std::string_view BLOCK_END = "\n} catch (_) {}\n";
// The batch's own value: a script's last value (a handler's return, say) may be one the
// engine cannot hand back, and that failure would have every script of the batch run again.
constexpr std::string_view BATCH_END = "void 0;\n";

}

EvaluationBatches::EvaluationBatches(Post post, Evaluate evaluate)
    : m_post(std::move(post))
    , m_state(std::make_shared<State>())
{
    m_state->evaluate = std::move(evaluate);
}

std::string EvaluationBatches::joined(std::span<std::string const> scripts)
{
    size_t size = BATCH_END.size();
    for (auto const& script : scripts)
        size += BLOCK_START.size() + script.size() + BLOCK_END.size();
    std::string text;
    text.reserve(size);
    for (auto const& script : scripts) {
        text.append(BLOCK_START);
        text.append(script);
        text.append(BLOCK_END);
    }
    text.append(BATCH_END);
    return text;
}

void EvaluationBatches::add(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run)
{
    size_t const size = BLOCK_START.size() + script.size() + BLOCK_END.size();
    bool post = false;
    {
        std::lock_guard lock(m_state->mutex);
        auto& batches = m_state->batches;
        // Only the last batch may grow: a script never overtakes one sent before it.
        if (batches.empty() || batches.back().webview_label != webview_label || batches.back().document != document
            || batches.back().size + size > MAX_BATCH_SIZE)
            batches.push_back(Batch { std::move(webview_label), std::move(document), {}, {}, 0 });
        batches.back().scripts.push_back(std::move(script));
        batches.back().not_run.push_back(std::move(not_run));
        batches.back().size += size;
        post = !std::exchange(m_state->flush_posted, true);
    }
    if (!post)
        return;
    if (m_post([state = m_state] { flush(*state); }))
        return;
    // The loop has ended: nothing will be evaluated any more.
    std::lock_guard lock(m_state->mutex);
    m_state->batches.clear();
    m_state->flush_posted = false;
}

void EvaluationBatches::flush(State& state)
{
    std::deque<Batch> batches;
    {
        std::lock_guard lock(state.mutex);
        batches.swap(state.batches);
        state.flush_posted = false;
    }
    for (auto& batch : batches)
        evaluate_batch(state.evaluate, std::move(batch));
}

void EvaluationBatches::evaluate_batch(Evaluate const& evaluate, Batch batch)
{
    if (batch.scripts.size() == 1) {
        evaluate_alone(evaluate, batch.webview_label, batch.document, batch.scripts.front(), std::move(batch.not_run.front()));
        return;
    }
    // A script that does not parse would take the whole batch with it: the batch is then
    // evaluated script by script, so that the others still run. A document that has gone
    // refuses them all at once, without the engine.
    auto const text = joined(batch.scripts);
    auto const webview_label = batch.webview_label;
    auto const document = batch.document;
    evaluate(webview_label, document, text, [evaluate, batch = std::move(batch)](Result<std::string> result) mutable {
        if (result)
            return;
        for (size_t i = 0; i < batch.scripts.size(); ++i)
            evaluate_alone(evaluate, batch.webview_label, batch.document, batch.scripts[i], std::move(batch.not_run[i]));
    });
}

void EvaluationBatches::evaluate_alone(Evaluate const& evaluate, std::string const& webview_label, webview::DocumentId const& document, std::string const& script, std::move_only_function<void()> not_run)
{
    evaluate(webview_label, document, script, [not_run = std::move(not_run)](Result<std::string> result) mutable {
        if (!result && not_run)
            not_run();
    });
}

}
