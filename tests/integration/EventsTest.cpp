/*
 * Exercises the event plugin's commands (listen, unlisten, emit, emit_to) and the shell events
 * that reach pages through the same listener registry, driving an ApplicationHarness and
 * inspecting the scripts each page executed. Calls from "main" go through the transport and its
 * permission check; calls from other web views go straight to the command's handler. listen
 * returns the registration id, deliveries parses executed deliver scripts back into event name,
 * payload and ids, and hearers turns those ids into the names given when listening. Each test
 * starts its own harness with start_and_set_up before any call, and pumps the loop after desktop
 * actions so events arrive before pages are read.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ApplicationHarness.h"
#include "bridge/EvaluatedScripts.h"

using namespace kesto;
using bridge::ListenerTarget;
using test::ApplicationHarness;

namespace {

// Turns a handler's Answer into a Result: a JSON success is parsed from its text, and a failure
// becomes its message, with a JSON string value taken as plain text and any other value as its
// JSON text.
Result<Json> outcome(bridge::Answer const& answer)
{
    if (auto const* success = std::get_if<bridge::Answer::JsonSuccess>(&answer.value()))
        return Json::parse(success->text);
    auto const& value = std::get<bridge::Answer::Failure>(answer.value()).value;
    return failure(value.is_string() ? value.get<std::string>() : to_json_text(value));
}

// Calls a command of the event plugin through the transport, as the page of "main" does:
// the JSON result, or the failure message.
Result<Json> invoke(ApplicationHarness& harness, std::string const& command, Json const& arguments)
{
    // The label "main" is the one the application's capability grants, so this call passes the
    // permission check like a real page call; a call that was never answered fails with "no
    // answer".
    auto const result = harness.invoke("main", "plugin:event|" + command, arguments);
    if (!result.answered)
        return failure("no answer");
    if (result.ok())
        return result.json;
    // A string failure value is unwrapped so that messages compare as plain text, without JSON
    // quotes; anything else keeps its raw text.
    return failure(result.json.is_string() ? result.json.get<std::string>() : result.text());
}

// Only the window "main" is granted the event commands; the pages of the other windows
// these tests open call the handler as the transport would route it.
Result<Json> invoke_ungranted(ApplicationHarness& harness, std::string const& webview_label, std::string const& command, Json const& arguments)
{
    // The handler is looked up by plugin and command; a missing set and a missing command give the
    // same failure.
    auto const* set = harness.application().command_sets().find("event");
    auto const* handler = set ? set->find(command) : nullptr;
    if (!handler)
        return failure("no handler for " + command);
    // The answer lives on this stack frame and the respond callback writes into it by reference;
    // the window label is taken to be the web view label.
    std::optional<bridge::Answer> answer;
    (*handler)(bridge::Invocation {
        .plugin = "event",
        .command = command,
        .body = bridge::JsonBody { arguments, to_json_text(arguments) },
        .headers = {},
        .window_label = webview_label,
        .webview_label = webview_label,
        .respond = [&](bridge::Answer given) { answer.emplace(std::move(given)); },
    });
    // Runs the loop until respond has been called; if it returns without an answer, the call fails
    // with "no answer".
    harness.pump_until([&] { return answer.has_value(); });
    if (!answer)
        return failure("no answer");
    return outcome(*answer);
}

// The handler number is sent back inside the register script, as the listen test checks with
// 4000000000; 7 serves where its value does not matter.
Json listen_arguments(std::string const& event, ListenerTarget const& target, uint32_t handler = 7)
{
    return { { "event", event }, { "target", target.to_json() }, { "handler", handler } };
}

// Returns the new registration's id; a failed listen records a non-fatal test failure and returns
// 0 so the rest of the test still runs.
uint32_t listen(ApplicationHarness& harness, std::string const& webview_label, std::string const& event, ListenerTarget const& target)
{
    auto const arguments = listen_arguments(event, target);
    auto answer = webview_label == "main" ? invoke(harness, "listen", arguments) : invoke_ungranted(harness, webview_label, "listen", arguments);
    EXPECT_TRUE(answer.has_value()) << answer.error().message;
    return answer ? answer->get<uint32_t>() : 0;
}

// One deliver script as the page received it.
struct Delivery {
    std::string event;
    Json payload;
    std::vector<uint32_t> ids;
};

// Each deliver script is recognised by its fixed prefix and suffix and split at three points: the
// name ends at the first "', payload: ", which is sound because names with a quote are refused
// (see the name test); the payload runs up to the last "}, [", searched from the end because the
// payload itself may contain that text; the ids are the JSON array after it. For the ids, "[" sits
// 3 past ids_start and "]" is the suffix's first character, so the length size - 7 - ids_start - 2
// ends just after it.
std::vector<Delivery> deliveries(webview::ScriptedEngine::Page const& page, std::string_view event = {})
{
    constexpr std::string_view prefix = "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: '";
    constexpr std::string_view suffix = "]) })()";
    std::vector<Delivery> result;
    for (auto const& script : page.executed_scripts()) {
        if (!script.starts_with(prefix) || !script.ends_with(suffix))
            continue;
        auto const name_end = script.find("', payload: ", prefix.size());
        auto const ids_start = script.rfind("}, [");
        Delivery delivery;
        delivery.event = script.substr(prefix.size(), name_end - prefix.size());
        auto const payload_start = name_end + std::string_view("', payload: ").size();
        delivery.payload = Json::parse(script.substr(payload_start, ids_start - payload_start));
        delivery.ids = Json::parse(script.substr(ids_start + 3, script.size() - suffix.size() - ids_start - 2)).get<std::vector<uint32_t>>();
        // An empty event keeps every delivery; otherwise only deliveries of that name, in the
        // order the page executed them.
        if (event.empty() || delivery.event == event)
            result.push_back(std::move(delivery));
    }
    return result;
}

// Window settings left at their defaults except for the label, which also names the window's web
// view in these tests.
config::WindowSettings window_settings(std::string label)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    return settings;
}

// Listeners of every kind of target in one web view, and the names of their ids.
using ListenerNames = std::map<uint32_t, std::string>;

// Registers nine listeners for one event in the given web view, one per kind of target, and maps
// each returned id to its name. Ids come from a single counter, so no entry overwrites another;
// the expected hearer lists in the tests follow this registration order.
ListenerNames listen_with_every_target(ApplicationHarness& harness, std::string const& webview_label, std::string const& event)
{
    std::pair<char const*, ListenerTarget> const listening[] = {
        { "Any", ListenerTarget::any() },
        { "AnyLabel main", ListenerTarget::any_label("main") },
        { "App", ListenerTarget::app() },
        { "Window main", ListenerTarget::window("main") },
        { "Webview main", ListenerTarget::webview("main") },
        { "WebviewWindow main", ListenerTarget::webview_window("main") },
        { "Window other", ListenerTarget::window("other") },
        { "Webview other", ListenerTarget::webview("other") },
        { "AnyLabel other", ListenerTarget::any_label("other") },
    };
    ListenerNames names;
    for (auto const& [name, target] : listening)
        names[listen(harness, webview_label, event, target)] = name;
    return names;
}

// Names come through operator[], so an id not registered by listen_with_every_target inserts an
// empty name and shows up as "" in the result.
std::vector<std::string> hearers(Delivery const& delivery, ListenerNames& names)
{
    std::vector<std::string> result;
    for (auto id : delivery.ids)
        result.push_back(names[id]);
    return result;
}

}

// Every name is sent as the event argument of all four commands: valid names must succeed, and
// invalid ones must fail with the shared message naming the command. The empty name counts as
// valid.
TEST(EventCommands, EventNamesFollowTheRuleInEveryCommand)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    struct Case {
        char const* name;
        bool valid;
    };
    Case const cases[] = {
        { "a/b:c-d_e", true },
        { "kesto://resize", true },
        { "", true },
        // Letters and digits of any script.
        { "\xD0\xBE\xD0\xBA\xD0\xBD\xD0\xBE", true },
        { "\xE4\xBA\x8B\xE4\xBB\xB6", true },
        { "\xD9\xA3\xE2\x85\xA7", true },
        { "a b", false },
        { "a.b", false },
        { "a\tb", false },
        { "a'b", false },
        { "kesto://x?y", false },
        { "emoji\xF0\x9F\x98\x80", false },
    };
    for (auto const& test_case : cases) {
        std::string const name = test_case.name;
        // Each entry must stay aligned with the command at the same index below; unlisten uses
        // eventId 0 and emit_to the App target, since only the name is under test.
        Json const calls[] = {
            listen_arguments(name, ListenerTarget::any()),
            { { "event", name }, { "eventId", 0 } },
            { { "event", name }, { "payload", 1 } },
            { { "target", ListenerTarget::app().to_json() }, { "event", name } },
        };
        char const* const commands[] = { "listen", "unlisten", "emit", "emit_to" };
        for (size_t i = 0; i < std::size(commands); ++i) {
            auto const answer = invoke(harness, commands[i], calls[i]);
            if (test_case.valid) {
                EXPECT_TRUE(answer.has_value()) << commands[i] << " " << name << ": " << answer.error().message;
                continue;
            }
            // ASSERT stops the test here, so the message check below only runs on an actual
            // failure and never reads the error of a success.
            ASSERT_FALSE(answer.has_value()) << commands[i] << " " << name;
            EXPECT_EQ(answer.error().message, std::string("invalid args `event` for command `") + commands[i] + "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        }
    }
}

// A required key that is absent fails with the same message pattern in every command, naming the
// key and the command.
TEST(EventCommands, ArgumentsOfTheWrongShapeGetTheSharedArgumentError)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    struct Case {
        char const* command;
        Json arguments;
        char const* message;
    };
    Case const cases[] = {
        { "listen", { { "event", "a" }, { "target", { { "kind", "Any" } } } }, "invalid args `handler` for command `listen`: command listen missing required key handler" },
        { "listen", { { "event", "a" }, { "handler", 1 } }, "invalid args `target` for command `listen`: command listen missing required key target" },
        { "unlisten", { { "event", "a" } }, "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId" },
        { "emit", Json::object(), "invalid args `event` for command `emit`: command emit missing required key event" },
        { "emit_to", { { "event", "a" } }, "invalid args `target` for command `emit_to`: command emit_to missing required key target" },
    };
    for (auto const& test_case : cases) {
        auto const answer = invoke(harness, test_case.command, test_case.arguments);
        ASSERT_FALSE(answer.has_value()) << test_case.message;
        EXPECT_EQ(answer.error().message, test_case.message);
    }
    // A target of an unknown kind is a wrong shape, located in the body.
    auto const answer = invoke(harness, "emit_to", { { "target", { { "kind", "Nobody" } } }, { "event", "a" } });
    ASSERT_FALSE(answer.has_value());
    // Only the start and the position are checked; the position is counted in the JSON text of the
    // request body, not in the arguments as written here.
    EXPECT_TRUE(answer.error().message.starts_with("invalid args `target` for command `emit_to`: unknown variant `Nobody`")) << answer.error().message;
    EXPECT_TRUE(answer.error().message.ends_with(" at line 1 column 27")) << answer.error().message;
}

// listen evaluates a register script in the page before answering, and every listen draws its id
// from the registry's counter: with taken read first, the next two listens answer taken + 1 and
// taken + 2.
TEST(EventCommands, ListenEvaluatesTheRegisterScriptAndAnswersIdsFromTheOneCounter)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& listeners = harness.application().listeners();
    uint32_t const taken = listeners.next_event_id();

    auto const target = ListenerTarget::window("main");
    auto const first = invoke(harness, "listen", listen_arguments("kesto://resize", target, 4000000000u));
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(*first, taken + 1);
    // The register script carries the event, the new id, the target's JSON text and the handler
    // number, here 4000000000 to show it passes unchanged.
    EXPECT_EQ(harness.page("main")->executed_scripts().back(),
        bridge::register_listener_script("kesto://resize", taken + 1, R"({"kind":"Window","label":"main"})", 4000000000u));
    EXPECT_EQ(listen(harness, "main", "kesto://resize", target), taken + 2);
    // Registrations are grouped per web view label: both listens land in the single entry for
    // "main", in the order they were made.
    auto const stored = listeners.listeners_for("kesto://resize");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "main");
    ASSERT_EQ(stored[0].second.size(), 2u);
    EXPECT_EQ(stored[0].second[0].target, target);
}

// An evaluator that fails every script makes listen fail with "runtime error: " before its
// message, and the registry stays empty, so registering depends on the evaluation succeeding.
TEST(EventCommands, AListenWhoseEvaluationFailsRegistersNothing)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.engine().set_script_evaluator([](auto&, std::string const&) -> Result<std::string> { return failure("script threw"); });
    auto const answer = invoke(harness, "listen", listen_arguments("a", ListenerTarget::any()));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "runtime error: script threw");
    EXPECT_TRUE(harness.application().listeners().listeners_for("a").empty());
}

// Unlisten answers null and executes no script in the page; the next emit carries only the id
// still registered.
TEST(EventCommands, UnlistenDropsTheRegistrationWithoutEvaluating)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const kept = listen(harness, "main", "a", ListenerTarget::any());
    auto const dropped = listen(harness, "main", "a", ListenerTarget::any());
    auto* page = harness.page("main");
    auto const evaluated = page->executed_scripts().size();
    auto const answer = invoke(harness, "unlisten", { { "event", "a" }, { "eventId", dropped } });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(page->executed_scripts().size(), evaluated);

    ASSERT_TRUE(invoke(harness, "emit", { { "event", "a" } }).has_value());
    auto const delivered = deliveries(*page, "a");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ids, std::vector<uint32_t> { kept });

    // With its last listener gone, the web view is not visited at all.
    ASSERT_TRUE(invoke(harness, "unlisten", { { "event", "a" }, { "eventId", kept } }).has_value());
    ASSERT_TRUE(invoke(harness, "emit", { { "event", "a" } }).has_value());
    EXPECT_EQ(deliveries(*page, "a").size(), 1u);
}

// A plain emit reaches every listener of the name regardless of its target (even one aimed at the
// web view "nobody"), with one deliver script per web view holding all of that view's ids. The
// listener of "other" must not add a script for this emit.
TEST(EventCommands, EmitReachesEveryListenerWithOneEvaluationPerWebView)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());
    auto const first = listen(harness, "main", "tour:saved", ListenerTarget::webview("nobody"));
    auto const second = listen(harness, "main", "tour:saved", ListenerTarget::app());
    // The window "second" is not granted the event commands, so this listen goes through the
    // handler directly.
    auto const elsewhere = listen(harness, "second", "tour:saved", ListenerTarget::window("second"));
    listen(harness, "main", "other", ListenerTarget::any());

    // The quoted name checks that the payload reaches the page as JSON unchanged, quotes included.
    auto const answer = invoke(harness, "emit", { { "event", "tour:saved" }, { "payload", { { "id", 12 }, { "name", "Oulu \"north\"" } } } });
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, nullptr);

    auto const in_main = deliveries(*harness.page("main"));
    ASSERT_EQ(in_main.size(), 1u);
    EXPECT_EQ(in_main[0].event, "tour:saved");
    EXPECT_EQ(in_main[0].payload, (Json { { "id", 12 }, { "name", "Oulu \"north\"" } }));
    EXPECT_EQ(in_main[0].ids, (std::vector<uint32_t> { first, second }));
    auto const in_second = deliveries(*harness.page("second"));
    ASSERT_EQ(in_second.size(), 1u);
    EXPECT_EQ(in_second[0].ids, std::vector<uint32_t> { elsewhere });

    // An absent payload is null.
    ASSERT_TRUE(invoke(harness, "emit", { { "event", "other" } }).has_value());
    ASSERT_EQ(deliveries(*harness.page("main"), "other").size(), 1u);
    EXPECT_EQ(deliveries(*harness.page("main"), "other")[0].payload, nullptr);

    // Neither a listen nor a delivery asks for the value of the page's listeners.
    for (auto const* page : { harness.page("main"), harness.page("second") }) {
        for (auto const& evaluation : page->evaluations())
            EXPECT_EQ(evaluation.value, webview::ScriptValue::Discarded) << evaluation.script;
    }
}

// Each emit_to carries the target's own JSON text as payload, tying each new delivery to its case.
// The table shows matching goes by the listener's target, not by where it listens: "Window other"
// and "AnyLabel other" hear window("other") although they sit in "main".
TEST(EventCommands, EmitToDeliversTheIdsOfTheListenersThatHearTheTarget)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto names = listen_with_every_target(harness, "main", "e");

    struct Case {
        ListenerTarget target;
        std::vector<std::string> hearers;
    };
    Case const cases[] = {
        { ListenerTarget::any(), { "Any", "AnyLabel main", "App", "Window main", "Webview main", "WebviewWindow main", "Window other", "Webview other", "AnyLabel other" } },
        { ListenerTarget::app(), { "Any", "App" } },
        { ListenerTarget::any_label("main"), { "Any", "AnyLabel main", "Window main", "Webview main", "WebviewWindow main" } },
        { ListenerTarget::window("main"), { "Any", "AnyLabel main", "Window main" } },
        { ListenerTarget::webview("main"), { "Any", "AnyLabel main", "Webview main" } },
        { ListenerTarget::webview_window("main"), { "Any", "AnyLabel main", "WebviewWindow main" } },
        { ListenerTarget::window("other"), { "Any", "Window other", "AnyLabel other" } },
        { ListenerTarget::webview("nobody"), { "Any" } },
    };
    for (auto const& test_case : cases) {
        auto const target = to_json_text(test_case.target.to_json());
        auto const before = deliveries(*harness.page("main"), "e").size();
        // The before and after counts make each case judge only the delivery it caused.
        ASSERT_TRUE(invoke(harness, "emit_to", { { "target", test_case.target.to_json() }, { "event", "e" }, { "payload", target } }).has_value());
        auto const delivered = deliveries(*harness.page("main"), "e");
        ASSERT_EQ(delivered.size(), before + 1) << target;
        EXPECT_EQ(delivered.back().payload, target);
        EXPECT_EQ(hearers(delivered.back(), names), test_case.hearers) << target;
    }
}

// A web view holding listeners of the name still receives a deliver script, with an empty id list,
// when none of them hears the target.
TEST(EventCommands, AWebViewWithListenersOfTheNameIsVisitedEvenWhenNoneHears)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    listen(harness, "main", "e", ListenerTarget::window("main"));
    ASSERT_TRUE(invoke(harness, "emit_to", { { "target", ListenerTarget::app().to_json() }, { "event", "e" } }).has_value());
    auto const delivered = deliveries(*harness.page("main"), "e");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].ids.empty());
}

// The first failed evaluation ends the emit with that error; because "a" is visited first, "main"
// gets nothing, while the script tried in "a" is still recorded among its executed scripts.
TEST(EventCommands, AFailedEvaluationStopsTheEmitWithItsError)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // Web views are visited in label order: "a" before "main".
    ASSERT_TRUE(harness.shell().create_window(window_settings("a")).has_value());
    listen(harness, "a", "e", ListenerTarget::any());
    listen(harness, "main", "e", ListenerTarget::any());
    auto* failing = harness.page("a");
    harness.engine().set_script_evaluator([failing](webview::ScriptedEngine::Page& page, std::string const&) -> Result<std::string> {
        if (&page == failing)
            return failure("evaluation refused");
        return std::string("null");
    });
    auto const answer = invoke(harness, "emit", { { "event", "e" } });
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "runtime error: evaluation refused");
    EXPECT_EQ(deliveries(*harness.page("a"), "e").size(), 1u);
    EXPECT_TRUE(deliveries(*harness.page("main"), "e").empty());
}

// A failure from a page that closes while the emit runs is not reported: the emit succeeds, "a" is
// gone and "main" still receives its delivery.
TEST(EventCommands, AWebViewThatGoesAwayDuringAnEmitDoesNotStopIt)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("a")).has_value());
    listen(harness, "a", "e", ListenerTarget::any());
    listen(harness, "main", "e", ListenerTarget::any());
    auto* leaving = harness.page("a");
    // The page closes itself before the failed evaluation is reported.
    harness.engine().set_script_evaluator([&harness, leaving](webview::ScriptedEngine::Page& page, std::string const&) -> Result<std::string> {
        if (&page != leaving)
            return std::string("null");
        // Posting the close as a task lets it run in the loop while the emit is still in progress,
        // before the failure is handled.
        harness.desktop().post_task([leaving] { leaving->close_self(); });
        return failure("the page is closing");
    });
    auto const answer = invoke(harness, "emit", { { "event", "e" } });
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(harness.shell().webview("a"), nullptr);
    EXPECT_EQ(deliveries(*harness.page("main"), "e").size(), 1u);
}

// Registrations belong to the document that made them and to the web view that holds it: a
// navigation drops the old document's listeners, and closing "second" drops that web view's
// listeners.
TEST(EventLifetime, RegistrationsEndWithTheirWebViewAndWithTheDocumentThatMadeThem)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());
    auto& page = *harness.page("main");
    auto const first_document = page.top_document();
    listen(harness, "main", "e", ListenerTarget::any());
    listen(harness, "main", "kesto://resize", ListenerTarget::window("main"));
    listen(harness, "second", "e", ListenerTarget::any());

    // Another document takes the frame (a reload of the front end, here, so that it may
    // call too): the listeners were the old one's.
    page.navigate_self("https://app.talvo.com/again");
    harness.page("second")->close_self();
    // One pump lets both the navigation and the close take effect before the registry is checked.
    harness.pump();
    ASSERT_EQ(harness.shell().webview("second"), nullptr);
    EXPECT_TRUE(harness.application().listeners().listeners_for("e").empty());
    EXPECT_TRUE(harness.application().listeners().listeners_for("kesto://resize").empty());

    size_t const evaluated = page.evaluations().size();
    ASSERT_TRUE(invoke(harness, "emit", { { "event", "e" } }).has_value());
    // Neither an emit nor a real resize event adds an evaluation to the page once its listeners
    // are gone.
    harness.desktop().user_resize_client(harness.window_handle("main"), { 900, 600 });
    harness.pump();
    EXPECT_EQ(page.evaluations().size(), evaluated) << "nothing reaches the new document";
    EXPECT_FALSE(page.scripts_evaluated_in(first_document).empty()) << "the register scripts ran in the old one";

    // The new document's own listeners are its own.
    auto const id = listen(harness, "main", "e", ListenerTarget::any());
    ASSERT_TRUE(invoke(harness, "emit", { { "event", "e" } }).has_value());
    auto const delivered = deliveries(page, "e");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ids, std::vector<uint32_t> { id });
    EXPECT_EQ(page.evaluations().back().document, page.top_document());
}

// A frame's listen, sent with the frame as its document, is delivered in that frame with only its
// own ids, separately from the top document's; removing the frame stops its deliveries and removes
// its registration.
TEST(EventLifetime, AFramesListenersHearInTheFrameAndGoWithIt)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& page = *harness.page("main");
    auto const frame = page.open_child_document("https://app.talvo.com/frame");
    // InvokeOptions.document makes the call come from the frame rather than the top document.
    test::InvokeOptions from_frame;
    from_frame.document = frame;
    auto const framed = harness.invoke("main", "plugin:event|listen", listen_arguments("e", ListenerTarget::any()), from_frame);
    ASSERT_TRUE(framed.ok()) << framed.text();
    auto const top = listen(harness, "main", "e", ListenerTarget::any());

    ASSERT_TRUE(invoke(harness, "emit", { { "event", "e" }, { "payload", 1 } }).has_value());
    auto const in_frame = page.scripts_evaluated_in(frame);
    auto const in_top = page.scripts_evaluated_in(page.top_document());
    ASSERT_FALSE(in_frame.empty());
    EXPECT_EQ(in_frame.back(), bridge::deliver_event_script("e", "1", std::vector<uint32_t> { framed.json.get<uint32_t>() }));
    EXPECT_EQ(in_top.back(), bridge::deliver_event_script("e", "1", std::vector<uint32_t> { top }));

    page.remove_child_document(frame);
    ASSERT_TRUE(invoke(harness, "emit", { { "event", "e" }, { "payload", 2 } }).has_value());
    // The frame's script count staying put shows the second emit skipped it.
    EXPECT_EQ(page.scripts_evaluated_in(frame).size(), in_frame.size());
    EXPECT_EQ(page.scripts_evaluated_in(page.top_document()).back(), bridge::deliver_event_script("e", "2", std::vector<uint32_t> { top }));
    auto const listeners = harness.application().listeners().listeners_for("e");
    ASSERT_EQ(listeners.size(), 1u);
    ASSERT_EQ(listeners[0].second.size(), 1u) << "the frame's listener went with it";
}

// Each case uses a fresh harness, so the nine listeners of listen_with_every_target are the only
// ones present. A window event is heard by Any and by the Window and WebviewWindow targets of its
// label, not by App, AnyLabel or Webview.
TEST(ShellEvents, WindowAndWebViewEventsReachTheListenersAimedAtTheirLabel)
{
    struct Case {
        char const* event;
        std::function<void(ApplicationHarness&)> act;
        std::vector<std::string> hearers;
    };
    Case const cases[] = {
        // A window's event: Any, Window and WebviewWindow of its label.
        { "kesto://resize", [](ApplicationHarness& harness) { harness.desktop().user_resize_client(harness.window_handle("main"), { 1000, 700 }); },
            { "Any", "Window main", "WebviewWindow main" } },
        // A file drop on the web view is its window's event, heard the same way.
        { "kesto://drag-drop",
            [](ApplicationHarness& harness) {
                // The first child of the window is taken as the web view's host, so the drop lands
                // on the web view.
                auto const host = harness.desktop().children(harness.window_handle("main")).at(0);
                harness.desktop().drag_files(host, desktop::DragKind::Drop, { "C:\\tours\\plan.pdf" }, harness.desktop().client_to_screen(host, { 5, 6 }));
            },
            { "Any", "Window main", "WebviewWindow main" } },
    };
    for (auto const& test_case : cases) {
        ApplicationHarness harness;
        harness.start_and_set_up();
        auto names = listen_with_every_target(harness, "main", test_case.event);
        test_case.act(harness);
        harness.pump();
        auto const delivered = deliveries(*harness.page("main"), test_case.event);
        ASSERT_EQ(delivered.size(), 1u) << test_case.event;
        EXPECT_EQ(hearers(delivered[0], names), test_case.hearers) << test_case.event;
    }
}

// All ten events are listened to once, aimed at the WebviewWindow "main", before any action; the
// cases then run in order on the same window, so the restore expects the 1000 by 700 set by the
// first resize, and blur comes before focus.
TEST(ShellEvents, DriverActionsReachTheListeningPageWithTheirPayloads)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& desktop = harness.desktop();
    auto const handle = harness.window_handle("main");
    auto const host = desktop.children(handle).at(0);
    char const* const events[] = {
        "kesto://resize", "kesto://move", "kesto://focus", "kesto://blur", "kesto://scale-change", "kesto://theme-changed",
        "kesto://drag-enter", "kesto://drag-over", "kesto://drag-drop", "kesto://drag-leave",
    };
    for (auto const* event : events)
        listen(harness, "main", event, ListenerTarget::webview_window("main"));

    struct Case {
        char const* event;
        std::function<void()> act;
        Json payload;
    };
    // Converts client coordinates in the web view host into screen coordinates, as drag_files
    // expects.
    auto const at = [&](int x, int y) { return desktop.client_to_screen(host, { x, y }); };
    std::vector<std::string> const paths { "C:\\tours\\plan.pdf", "Z:\\home\\tester\\b.txt" };
    Case const cases[] = {
        { "kesto://resize", [&] { desktop.user_resize_client(handle, { 1000, 700 }); }, { { "width", 1000 }, { "height", 700 } } },
        // Maximizing and restoring change the inner size once each.
        { "kesto://resize", [&] { desktop.show_window(handle, desktop::ShowCommand::Maximize); }, { { "width", 1920 }, { "height", 1017 } } },
        { "kesto://resize", [&] { desktop.show_window(handle, desktop::ShowCommand::Restore); }, { { "width", 1000 }, { "height", 700 } } },
        { "kesto://move", [&] { desktop.user_move(handle, { 140, -20 }); }, { { "x", 140 }, { "y", -20 } } },
        { "kesto://blur", [&] { desktop.user_focus_elsewhere(); }, nullptr },
        { "kesto://focus", [&] { desktop.user_focus(handle); }, nullptr },
        { "kesto://scale-change", [&] { desktop.change_monitor_dpi(desktop.monitors().at(0), 144); },
            { { "scaleFactor", 1.5 }, { "size", { { "width", 1500 }, { "height", 1050 } } } } },
        { "kesto://theme-changed", [&] { desktop.change_system_theme(desktop::Theme::Dark); }, "dark" },
        { "kesto://drag-enter", [&] { desktop.drag_files(host, desktop::DragKind::Enter, paths, at(10, 20)); },
            { { "paths", paths }, { "position", { { "x", 10.0 }, { "y", 20.0 } } } } },
        { "kesto://drag-over", [&] { desktop.drag_files(host, desktop::DragKind::Over, paths, at(11, 21)); }, { { "position", { { "x", 11.0 }, { "y", 21.0 } } } } },
        { "kesto://drag-drop", [&] { desktop.drag_files(host, desktop::DragKind::Drop, paths, at(12, 22)); },
            { { "paths", paths }, { "position", { { "x", 12.0 }, { "y", 22.0 } } } } },
        { "kesto://drag-leave", [&] { desktop.drag_files(host, desktop::DragKind::Leave, {}, at(0, 0)); }, nullptr },
    };
    // Each case counts deliveries of its event before and after, since the resize event occurs
    // three times.
    for (auto const& test_case : cases) {
        size_t const before = deliveries(*harness.page("main"), test_case.event).size();
        test_case.act();
        harness.pump();
        // One action, one delivery.
        auto const delivered = deliveries(*harness.page("main"), test_case.event);
        ASSERT_EQ(delivered.size(), before + 1) << test_case.event;
        EXPECT_EQ(delivered.back().payload, test_case.payload) << test_case.event;
    }
    // Positions stay floating-point numbers on the page even when whole.
    auto const drop = deliveries(*harness.page("main"), "kesto://drag-drop");
    // The Json comparison above may count 12 and 12.0 as equal, so the serialised text is searched
    // to see the fractional form.
    EXPECT_NE(to_json_text(drop.back().payload).find(R"("position":{"x":12.0,"y":22.0})"), std::string::npos);
}

// A listener aimed at the window "main" keeps the window open on a close press, and one aimed at
// Any does not. In the third case the listening document has navigated away, so nothing is
// delivered and the window closes.
TEST(ShellEvents, ACloseRequestReachesThePageAndClosesUnlessACurrentListenerIsAimedAtTheWindow)
{
    struct Case {
        ListenerTarget target;
        bool stays_open;
        // The listening document has gone before the close box is pressed.
        bool left { false };
    };
    Case const cases[] = {
        { ListenerTarget::window("main"), true },
        { ListenerTarget::any(), false },
        // A document that is gone decides nothing, and the new one hears nothing.
        { ListenerTarget::window("main"), false, true },
    };
    // Either way the page hears the request.
    for (auto const& test_case : cases) {
        ApplicationHarness harness;
        harness.start_and_set_up();
        auto const id = listen(harness, "main", "kesto://close-requested", test_case.target);
        if (test_case.left) {
            harness.page("main")->navigate_self("https://elsewhere.example/");
            harness.pump();
        }
        // The page may be gone by the time the loop stops: keep what it was given.
        std::vector<std::string> evaluated;
        // The evaluator is replaced after the listen, so only scripts from the close press are
        // recorded; the vector outlives the page because it lives in the test.
        harness.engine().set_script_evaluator([&](auto&, std::string const& script) -> Result<std::string> {
            evaluated.push_back(script);
            return std::string("null");
        });
        harness.desktop().click_close_box(harness.window_handle("main"));
        harness.pump();
        auto const target = to_json_text(test_case.target.to_json());
        auto const heard = test_case.left ? std::vector<std::string> {} : std::vector<std::string> { bridge::deliver_event_script("kesto://close-requested", "null", std::vector<uint32_t> { id }) };
        EXPECT_EQ(evaluated, heard) << target;
        EXPECT_EQ(harness.shell().window("main") != nullptr, test_case.stays_open) << target;
        // "main" is the only window, so the loop ends exactly when the window closes.
        EXPECT_EQ(harness.loop_ended(), !test_case.stays_open) << target;
    }
}

// Creating "second" sends window and web view creation events with its label to "main"; closing it
// sends "destroyed" to the listener aimed at window("second"), while second's own listener is
// removed with it.
TEST(ShellEvents, CreationAndDestructionOfAnotherWindowReachTheRemainingPages)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    listen(harness, "main", "kesto://window-created", ListenerTarget::app());
    listen(harness, "main", "kesto://webview-created", ListenerTarget::webview("main"));
    listen(harness, "main", "kesto://destroyed", ListenerTarget::window("second"));
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());
    listen(harness, "second", "kesto://destroyed", ListenerTarget::any());

    auto* page = harness.page("main");
    ASSERT_EQ(deliveries(*page, "kesto://window-created").size(), 1u);
    EXPECT_EQ(deliveries(*page, "kesto://window-created")[0].payload, (Json { { "label", "second" } }));
    ASSERT_EQ(deliveries(*page, "kesto://webview-created").size(), 1u);
    EXPECT_EQ(deliveries(*page, "kesto://webview-created")[0].payload, (Json { { "label", "second" } }));

    harness.desktop().click_close_box(harness.window_handle("second"));
    // The close completes in the loop, so pumping continues until the window is gone, and one more
    // pump delivers the destroyed event.
    harness.pump_until([&] { return harness.shell().window("second") == nullptr; });
    harness.pump();
    ASSERT_EQ(deliveries(*page, "kesto://destroyed").size(), 1u);
    EXPECT_EQ(deliveries(*page, "kesto://destroyed")[0].payload, nullptr);
    // Exactly one registration remains: main's; the closed page's listener went with its web view.
    EXPECT_TRUE(harness.application().listeners().listeners_for("kesto://destroyed").size() == 1u) << "the closed page's listener went with it";
    EXPECT_FALSE(harness.loop_ended());
}
