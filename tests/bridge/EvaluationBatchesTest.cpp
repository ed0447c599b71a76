/*
 * Tests EvaluationBatches, which gathers scripts added for a webview label and document and
 * evaluates them only when the main loop runs a task it posted. Loop plays that main loop: its
 * first hook queues tasks unless the loop has ended, and its second records each evaluation and
 * completes it at once, with failure when the text is listed in `failing`. The tests check joining
 * in order, the batch size limit, retrying a failed batch one script at a time, dropping scripts
 * after the loop ends, additions from many threads, and the hook run for a script that did not
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/EvaluationBatches.h"

using namespace kesto;
using namespace kesto::bridge;

namespace {

// The main loop, turned by the test, and the evaluations made in it. An evaluation fails
// when its text is in `failing`.
struct Loop {
    // Guards `tasks` and `ended`, because in the threads test add posts from other threads while
    // turn runs here.
    std::mutex mutex;
    std::deque<std::move_only_function<void()>> tasks;
    // While set, posting is refused, as it would be by a loop that has ended.
    bool ended { false };

    struct Evaluation {
        std::string webview_label;
        std::string document;
        std::string script;
    };
    std::vector<Evaluation> evaluations;
    std::vector<std::string> failing;

    EvaluationBatches batches {
        [this](std::move_only_function<void()> task) {
            std::lock_guard lock(mutex);
            if (ended)
                return false;
            tasks.push_back(std::move(task));
            return true;
        },
        [this](std::string const& webview_label, webview::DocumentId const& document, std::string const& script, webview::ScriptCompletion completion) {
            evaluations.push_back({ webview_label, document.token(), script });
            bool const fails = std::ranges::find(failing, script) != failing.end();
            // The completion runs inside the evaluation call, with "null" as the successful
            // result.
            completion(fails ? Result<std::string>(failure("refused")) : Result<std::string>("null"));
        },
    };

    // Runs what is queued, and what that queues, until nothing is left.
    void turn()
    {
        // Each task is moved out under the lock and run outside it, so a task that queues more
        // does not block on the mutex, and those tasks run in the same turn.
        while (true) {
            std::move_only_function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    std::vector<std::string> scripts() const
    {
        std::vector<std::string> texts;
        for (auto const& evaluation : evaluations)
            texts.push_back(evaluation.script);
        return texts;
    }
};

webview::DocumentId document(std::string const& name)
{
    return webview::DocumentId(name);
}

// Gives the exact joined form the batches produce, so expectations need not restate the wrapping.
std::string joined(std::vector<std::string> const& scripts)
{
    return EvaluationBatches::joined(scripts);
}

}

TEST(EvaluationBatches, ScriptsForOneDocumentInOneTurnGoOutAsOneEvaluationInOrder)
{
    Loop loop;
    loop.batches.add("main", document("a"), "first()");
    loop.batches.add("main", document("a"), "second()");
    EXPECT_TRUE(loop.evaluations.empty()) << "nothing is evaluated before the loop comes round";
    loop.turn();
    ASSERT_EQ(loop.evaluations.size(), 1u);
    EXPECT_EQ(loop.evaluations[0].document, "a");
    // Each script sits in its own try block, so a throw in one does not stop the rest, and the
    // closing void 0 leaves the batch's result undefined.
    EXPECT_EQ(loop.evaluations[0].script, "try {\nfirst()\n} catch (_) {}\ntry {\nsecond()\n} catch (_) {}\nvoid 0;\n");

    // A script alone goes as it is, and a later turn makes a batch of its own.
    loop.batches.add("main", document("a"), "third()");
    loop.turn();
    // A lone script is sent without the try wrapping.
    EXPECT_EQ(loop.scripts().back(), "third()");
}

TEST(EvaluationBatches, ScriptsForOtherDocumentsAndWebviewsKeepTheirOrder)
{
    Loop loop;
    loop.batches.add("main", document("a"), "1");
    loop.batches.add("main", document("a"), "2");
    loop.batches.add("main", document("b"), "3");
    loop.batches.add("side", document("a"), "4");
    loop.batches.add("main", document("a"), "5");
    loop.turn();
    ASSERT_EQ(loop.evaluations.size(), 4u);
    // Only adjacent scripts for the same label and document are joined: 3 and 4 come between, so 5
    // starts a batch of its own instead of joining 1 and 2.
    EXPECT_EQ(loop.scripts(), (std::vector<std::string> { joined({ "1", "2" }), "3", "4", "5" }));
    EXPECT_EQ(loop.evaluations[2].webview_label, "side");
}

TEST(EvaluationBatches, ABatchStopsGrowingAtItsSizeAndALongerScriptGoesAlone)
{
    Loop loop;
    // With half of MAX_BATCH_SIZE each, two halves plus their try blocks come to more than the
    // limit, so the first half goes alone.
    std::string const half(EvaluationBatches::MAX_BATCH_SIZE / 2, 'x');
    std::string const whole(EvaluationBatches::MAX_BATCH_SIZE + 1, 'y');
    loop.batches.add("main", document("a"), half);
    loop.batches.add("main", document("a"), half);
    loop.batches.add("main", document("a"), "small");
    loop.batches.add("main", document("a"), whole);
    loop.batches.add("main", document("a"), "last");
    loop.turn();
    // The second half does not fit beside the first with the blocks around both.
    EXPECT_EQ(loop.scripts(), (std::vector<std::string> { half, joined({ half, "small" }), whole, "last" }));
    for (auto const& script : loop.scripts())
        EXPECT_LE(script.size(), std::max(EvaluationBatches::MAX_BATCH_SIZE, whole.size()));
}

TEST(EvaluationBatches, ABatchThatFailsIsEvaluatedScriptByScript)
{
    Loop loop;
    // Only the joined text fails here, so each script is retried alone and succeeds, four
    // evaluations in all.
    loop.failing = { joined({ "ok()", "broken(", "after()" }) };
    loop.batches.add("main", document("a"), "ok()");
    loop.batches.add("main", document("a"), "broken(");
    loop.batches.add("main", document("a"), "after()");
    loop.turn();
    EXPECT_EQ(loop.scripts(), (std::vector<std::string> { loop.failing[0], "ok()", "broken(", "after()" }));
}

TEST(EvaluationBatches, AfterTheLoopHasEndedScriptsAreDropped)
{
    Loop loop;
    // Both posts are refused, so these scripts are dropped, not held.
    loop.ended = true;
    loop.batches.add("main", document("a"), "1");
    loop.batches.add("main", document("a"), "2");
    loop.ended = false;
    loop.turn();
    // Clearing the flag does not bring the refused scripts back.
    EXPECT_TRUE(loop.evaluations.empty());
    // What comes once a loop runs again is not held up behind them.
    loop.batches.add("main", document("a"), "3");
    loop.turn();
    EXPECT_EQ(loop.scripts(), std::vector<std::string> { "3" });
}

TEST(EvaluationBatches, ScriptsFromManyThreadsAreEachEvaluatedOnceInTheirThreadsOrder)
{
    Loop loop;
    constexpr int THREADS = 4;
    constexpr int SCRIPTS = 5000;
    std::atomic<int> running { THREADS };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([&, thread] {
            for (int n = 0; n < SCRIPTS; ++n)
                loop.batches.add("main", document("a"), std::to_string(thread) + ":" + std::to_string(n));
            --running;
        });
    }
    // The loop turns while the threads add, so that flushes and additions cross.
    while (running > 0)
        loop.turn();
    for (auto& thread : threads)
        thread.join();
    loop.turn();

    std::vector<int> next(THREADS, 0);
    size_t count = 0;
    for (auto const& text : loop.scripts()) {
        std::vector<std::string> scripts;
        // A batch is split back into scripts by finding each "try {\n" and taking the text up to
        // the next newline; a lone script is taken whole.
        if (text.starts_with("try {\n")) {
            for (size_t at = 0; (at = text.find("try {\n", at)) != std::string::npos; at += 6)
                scripts.push_back(text.substr(at + 6, text.find('\n', at + 6) - at - 6));
        } else {
            scripts.push_back(text);
        }
        for (auto const& script : scripts) {
            int const thread = std::stoi(script.substr(0, script.find(':')));
            // Each thread's numbers must arrive in sequence, so a gap or a repeat fails here.
            EXPECT_EQ(std::stoi(script.substr(script.find(':') + 1)), next[thread]) << script;
            next[thread] = std::stoi(script.substr(script.find(':') + 1)) + 1;
            ++count;
        }
    }
    EXPECT_EQ(count, static_cast<size_t>(THREADS * SCRIPTS));
}

TEST(EvaluationBatches, WhatToDoWhenAScriptDidNotRunIsDoneForItAloneAndOnlyThen)
{
    Loop loop;
    std::vector<std::string> not_run;
    // `note` makes the fourth argument to add, which records the script's name when that script
    // did not run.
    auto const note = [&](std::string name) { return [&not_run, name] { not_run.push_back(name); }; };

    // Alone, failing and running.
    loop.failing = { "gone()" };
    loop.batches.add("main", document("a"), "gone()", note("gone"));
    loop.turn();
    loop.batches.add("main", document("a"), "ran()", note("ran"));
    loop.turn();
    EXPECT_EQ(not_run, std::vector<std::string> { "gone" });

    // In a batch that fails, each script is tried alone, and only those that fail then count.
    not_run.clear();
    // The batch fails and each script is retried alone; only two() fails then, and three() has no
    // hook to run.
    loop.failing = { joined({ "one()", "two()", "three()" }), "two()" };
    loop.batches.add("main", document("a"), "one()", note("one"));
    loop.batches.add("main", document("a"), "two()", note("two"));
    loop.batches.add("main", document("a"), "three()");
    loop.turn();
    EXPECT_EQ(not_run, std::vector<std::string> { "two" });
}
