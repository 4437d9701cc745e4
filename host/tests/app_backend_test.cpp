// The rules App keeps above its back end, run over a fake back end without a display.
#include "app_impl.h"
#include "app_test_context.h"
#include "fake_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace tesk::host {
namespace {

using testing::FakeBackend;
using testing::SentEvent;

WindowOptions window(std::string label, std::string url = "http://localhost:1/index.html") {
    WindowOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    return options;
}

// The quotient term breaks the 256-byte cycle that i * 7 alone would have: place 0 gives 0 and
// place 256 gives 1, so a block put in the wrong place shows up.
std::uint8_t answer_byte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 251); }

// Builds an App whose back end is the fake one and whose handler answers two commands. A test
// either runs the loop through run, doing its work in the setup step, or skips the loop and hands
// calls straight to App::Impl.
class OverFakeBackend : public ::testing::Test {
protected:
    // Tests that never run the loop pass an empty setup step. The handler returns false for a
    // command it does not answer, which includes a "hello" with neither a raw body nor
    // answer_bytes.
    std::unique_ptr<App> build(SetupStep setup, std::vector<Plugin> plugins = {}) {
        AppBuilder builder;
        builder.setup(std::move(setup));
        for (Plugin& plugin : plugins)
            builder.plugin(std::move(plugin));
        builder.invoke_handler([](App&, Invocation& call) {
            if (call.command == "hello" && call.body) {
                // A raw call: its size and a sum that tells any byte out of place.
                std::uint64_t sum = 0;
                // Each byte is weighted by its place counted from 1, so swapped bytes change the
                // sum: 3, 5 gives 3 + 10 = 13, while 5, 3 gives 5 + 6 = 11. Counted from 0, the
                // first byte would not matter.
                for (std::size_t i = 0; i < call.body->size(); ++i)
                    sum += (i + 1) * (*call.body)[i];
                call.responder.resolve({{"size", call.body->size()}, {"sum", sum}, {"headers", call.headers}});
                return true;
            }
            if (call.command == "hello" && call.args.contains("answer_bytes")) {
                // An answer of that many bytes, each telling its place.
                std::vector<std::uint8_t> bytes(call.args.at("answer_bytes").get<std::size_t>());
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = answer_byte(i);
                call.responder.resolve_bytes(std::move(bytes));
                return true;
            }
            if (call.command != "whoami")
                return false;
            // Both values come from what the channel attached to the call, not from its arguments,
            // so the answer shows which window and page the app believes is calling.
            call.responder.resolve({{"window", call.window_label}, {"page", call.page_url.value()}});
            return true;
        });
        std::unique_ptr<App> app = builder.build(testing::app_test_context(), {"test"}).value();
        // The factory has to be replaced before run. It is also what sets `fake`, through which
        // the tests reach the back end.
        App::Impl::of(*app).make_backend = testing::fake_backend_factory(fake);
        return app;
    }

    Result<void> run(App& app) {
        return app.run([this](App&, RunEvent) { ++exit_events; });
    }

    FakeBackend* fake = nullptr;  // valid while the loop runs
    // Counts over every app a test runs, so a second run in the same test adds to the first one's
    // count.
    int exit_events = 0;
};

// The assertion leaves only this helper, not the calling test; it keeps error() from being read on
// a success.
void expect_error(const Result<void>& outcome, const std::string& message) {
    ASSERT_FALSE(outcome) << "expected: " << message;
    EXPECT_EQ(outcome.error().message(), message);
}

TEST_F(OverFakeBackend, WindowsAreKnownByTheirLabels) {
    bool closed_later = false;
    auto app = build([&](App& running) -> Result<void> {
        // Inside a setup step the checks are EXPECT ones: ASSERT returns void, which a lambda
        // returning Result<void> cannot do.
        EXPECT_TRUE(running.open_window(window("main")));
        expect_error(running.open_window(window("")), "a window needs a label");
        // The address differs from the first window's, so the refusal can only be due to the
        // label.
        expect_error(running.open_window(window("main", "http://localhost:2/")),
                     "a window labelled \"main\" is already open");
        expect_error(running.close_window("nope"), "no window is labelled \"nope\"");
        EXPECT_TRUE(running.close_window("main"));
        closed_later = running.has_window("main");  // the close waits until this step has returned
        return ok();
    });
    ASSERT_TRUE(run(*app));
    EXPECT_TRUE(closed_later);
    EXPECT_FALSE(app->has_window("main"));
    EXPECT_EQ(exit_events, 1);  // closing the last window ended the loop
    expect_error(app->open_window(window("late")), "the event loop is not running");
}

TEST_F(OverFakeBackend, PluginSetupStepsRunFirstAndAFailureEndsTheLoop) {
    std::vector<std::string> order;
    // Makes a setup step that records its name and then fails or succeeds. Name and flag are
    // captured by value because the step runs long after this call has returned; `order` is shared
    // by all the steps.
    auto step = [&order](std::string name, bool fails) {
        return [&order, name, fails](App&) -> Result<void> {
            order.push_back(name);
            return fails ? Result<void>(Error(ErrorKind::io, name + " failed")) : ok();
        };
    };
    // The plug-ins are given as b, a and expected as a, b, so they do not run in the order given.
    // The second app gives a, b and still starts with a, which rules out a plain reversal. The
    // app's own step comes last.
    auto app =
        build(step("app", false), {Plugin{"b", nullptr, step("b", false)}, Plugin{"a", nullptr, step("a", false)}});
    ASSERT_TRUE(run(*app));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "app"}));

    order.clear();
    auto failing =
        build(step("app", false), {Plugin{"a", nullptr, step("a", true)}, Plugin{"b", nullptr, step("b", false)}});
    expect_error(run(*failing), "Failed to setup app: a failed");
    // Neither plug-in b nor the app's own step ran after the failure, and the message names the
    // step's error behind a common prefix.
    EXPECT_EQ(order, (std::vector<std::string>{"a"}));
}

// A state that, as it ends, still hands work to the executor, as a plug-in's state does when a
// destroy was in flight at the exit.
struct LateState {
    LateState(App* a, std::vector<std::string>* o) : app(a), order(o) {}
    // A copy would run the destructor a second time and record its lines twice.
    LateState(const LateState&) = delete;
    LateState& operator=(const LateState&) = delete;
    // Used in the destructor, so the App must still be able to hand out its executor while its
    // states are being destroyed.
    App* app;
    std::vector<std::string>* order;
    ~LateState() {
        order->push_back("state ends");
        app->executor().spawn([] {});
        // The future has to become ready even when the executor takes no more work: get() must
        // return an error here, not wait for a task that will never run.
        Result<int> late = app->executor().run_blocking([] { return 1; }).get();
        order->push_back(late ? std::string("late work ran") : late.error().message());
    }
};

// The three recorded lines give the order of the teardown: the task ends while the state is still
// there, then the state ends, and by then the executor takes no new work but can still be called.
TEST_F(OverFakeBackend, TeardownEndsTheRunningTasksThenTheStatesThenTheExecutor) {
    std::vector<std::string> order;
    std::mutex order_mutex;
    auto app = build([&](App& running) -> Result<void> {
        // The app is given the only reference, so the destructor runs when the app lets the state
        // go.
        EXPECT_TRUE(running.manage(std::make_shared<LateState>(&running, &order)));
        std::promise<void> started;
        // The init-capture passes the promise by pointer. The setup step waits on it, so the loop
        // cannot end before the task is really running.
        running.executor().spawn([&, started = &started] {
            started->set_value();
            // Keeps the task busy while the loop ends and the teardown begins. If the teardown did
            // not wait for running tasks, "state ends" could be recorded first.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(order_mutex);
            order.push_back(running.state<LateState>() ? "task saw the state" : "task found no state");
        });
        started.get_future().wait();
        return ok();
    });
    ASSERT_TRUE(run(*app));
    // The teardown happens here, and `order` is read only after it has finished.
    app.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"task saw the state", "state ends", "the executor has stopped"}));
}

TEST_F(OverFakeBackend, TheLoopEndsWithoutWindowsAndOnAFailedSetup) {
    // A setup that opens no window leaves the loop nothing to wait for, so the loop ends by
    // itself, as a success and with its exit event.
    auto empty = build([](App&) { return ok(); });
    EXPECT_TRUE(run(*empty));
    EXPECT_EQ(exit_events, 1);

    // A window is opened first, to show that a failed setup ends the loop even though a window is
    // open.
    auto failing = build([](App& app) -> Result<void> {
        TESK_TRY(app.open_window(window("main")));
        return Error(ErrorKind::io, "the disk is gone");
    });
    expect_error(run(*failing), "Failed to setup app: the disk is gone");
    EXPECT_EQ(exit_events, 1);  // no exit event after a failed setup
}

TEST_F(OverFakeBackend, EventsReachOnlyPagesAllowedToListen) {
    std::vector<SentEvent> sent;
    auto app = build([&](App& running) -> Result<void> {
        TESK_TRY(running.open_window(window("main")));
        TESK_TRY(running.open_window(window("foreign", "http://127.0.0.1:1/index.html")));
        TESK_TRY(running.open_window(window("loading")));
        // Takes the page address away, so there is no origin by which this window could be
        // allowed.
        fake->navigate("loading", std::nullopt);
        TESK_TRY(running.emit("probe", R"({"n":1})"));
        // Tasks run in order: the event has been handed out before the stop.
        return running.run_on_main([&] {
            // Copied inside the loop, because the fake back end can no longer be used once run has
            // returned.
            sent = fake->sent;
            fake->signal_stop();
        });
    });
    ASSERT_TRUE(run(*app));
    EXPECT_EQ(sent, (std::vector<SentEvent>{{"main", "probe", R"({"n":1})"}}));
    // Stopping the loop with windows still open also gives exactly one exit event.
    EXPECT_EQ(exit_events, 1);
}

// A plug-in hears when a window's page goes, by navigation, reload or the window's close, so
// it can end what that page made.
TEST_F(OverFakeBackend, PlugInsHearWhenAPageHasGone) {
    std::vector<std::string> left;
    // The plug-in answers no command and has no setup step; only its last member, called with the
    // label of the window whose page went, matters here.
    Plugin watcher{"watcher", [](App&, Invocation&) { return false; }, nullptr,
                   [&left](App&, const std::string& label) { left.push_back(label); }};
    std::vector<Plugin> plugins;
    plugins.push_back(std::move(watcher));
    auto app = build(
        [&](App& running) -> Result<void> {
            TESK_TRY(running.open_window(window("main")));
            TESK_TRY(running.open_window(window("other")));
            // The address is the one already shown, so this is a reload, and it must still be
            // reported.
            fake->navigate("main", "http://localhost:1/index.html");
            TESK_TRY(running.close_window("other"));
            // Runs after the setup step has returned; closing the last windows then ends the loop.
            return running.run_on_main([&running] { running.close_all_windows(); });
        },
        std::move(plugins));
    ASSERT_TRUE(run(*app));
    // Closing main at the end may report it again, so only the first two entries are fixed. The
    // assertion also guards the indexing below.
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(left[0], "main");
    EXPECT_EQ(left[1], "other");
}

// A channel request: a 4-byte little-endian header length, then the JSON header.
std::vector<std::uint8_t> request_body(const nlohmann::json& header) {
    const std::string text = header.dump();
    // Only the lowest length byte is filled in, so the header text must stay under 256 bytes;
    // framed_text takes longer ones. {"args":{},"command":"whoami"} has 30 characters and starts
    // with 30, 0, 0, 0.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(text.size()), 0, 0, 0};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

TEST_F(OverFakeBackend, TheChannelRefusesWhatItCannotDeliver) {
    // No loop runs and no window is opened: each call carries its own window label and page
    // address.
    auto app = build({});
    const std::vector<std::uint8_t> whoami = request_body({{"command", "whoami"}, {"args", nlohmann::json::object()}});
    const struct {
        std::string name;
        std::string method;
        std::optional<std::string> window;
        // Being a Result, the body can also stand for a request whose reading fails.
        Result<std::vector<std::uint8_t>> body;
        std::string answer;
        // The method, the webview and the page's origin are judged without the body, so those
        // refusals must come before it is read. Only a call that passes them may have its body
        // fetched.
        bool body_read;
        // Rows that leave out the last two members come from the app's own page. The text "null"
        // is what a browser sends for an opaque origin, while nullopt means that no Origin header
        // came at all; both are refused.
        std::optional<std::string> origin = "http://localhost:1";
        std::optional<std::string> referer = "http://localhost:1/";
    } cases[] = {
        {"delivered", "POST", "main", whoami, R"({"page":"http://localhost:1/index.html","window":"main"})", true},
        {"delivered without a Referer", "POST", "main", whoami,
         R"({"page":"http://localhost:1/index.html","window":"main"})", true, "http://localhost:1", std::nullopt},
        {"not a POST", "GET", "main", whoami, R"("The command channel takes POST requests only.")", false},
        {"unknown webview", "POST", std::nullopt, whoami,
         R"("The command came from a webview this application does not know.")", false},
        {"unreadable", "POST", "main", Error(ErrorKind::io, "the command request cannot be read: reset"),
         R"("the command request cannot be read: reset")", true},
        {"malformed", "POST", "main", std::vector<std::uint8_t>{1, 0},
         R"("the command request is malformed: it has no header")", true},
        // Frames inside the page: sandboxed (opaque origin), of a local scheme (no Referer),
        // or of another origin.
        {"sandboxed frame", "POST", "main", whoami, R"("Refused: the page at null is not this app's page.")", false,
         "null", "about:srcdoc"},
        {"call without CORS", "POST", "main", whoami, R"("Refused: the page at null is not this app's page.")", false,
         std::nullopt},
        {"blob frame", "POST", "main", whoami, R"("Refused: the page at null is not this app's page.")", false,
         "http://localhost:1", "blob:http://localhost:1/0b1c"},
        {"foreign frame", "POST", "main", whoami,
         R"("Refused: the page at http://localhost:2 is not this app's page.")", false, "http://localhost:2",
         "http://localhost:2/x.html"},
        {"foreign referer", "POST", "main", whoami,
         R"("Refused: the page at http://localhost:2 is not this app's page.")", false, "http://localhost:1",
         "http://localhost:2/x.html"},
    };
    for (const auto& c : cases) {
        std::optional<Answer> answer;
        bool body_read = false;
        // The answer lands in a local variable that is read straight afterwards, so the call has
        // to be answered before call_arrived returns.
        App::Impl::of(*app).call_arrived(ChannelCall{c.method, c.window, std::string("http://localhost:1/index.html"),
                                                     c.origin, c.referer,
                                                     [&] {
                                                         // The body is passed as a function, so the flag
                                                         // shows whether the app ever asked for it.
                                                         body_read = true;
                                                         return c.body;
                                                     },
                                                     Responder([&](Answer given) { answer = std::move(given); })});
        ASSERT_TRUE(answer) << c.name;
        // The texts can be compared exactly because nlohmann::json writes object keys in sorted
        // order: "page" comes before "window" although the handler names them the other way round.
        EXPECT_EQ(answer->json_text, c.answer) << c.name;
        EXPECT_EQ(body_read, c.body_read) << c.name;
    }
}

// A call's header text framed as the binding frames it.
std::vector<std::uint8_t> framed_text(const std::string& text) {
    std::vector<std::uint8_t> bytes(4);
    // Writes the length with its lowest byte first: 300000 is 0x000493E0 and becomes E0 93 04 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes[static_cast<std::size_t>(shift / 8)] = static_cast<std::uint8_t>(text.size() >> shift);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A header whose `place` holds `depth` nested arrays, the form of a hostile call: the
// whole header is a few bytes per level.
std::vector<std::uint8_t> nested_call(const std::string& before, std::size_t depth, const std::string& after) {
    // `before` must end where a value is due and `after` must close what it opened. A depth of 3
    // puts [[[]]] between them, which is well-formed JSON, so only the nesting can be the reason
    // for a refusal.
    return framed_text(before + std::string(depth, '[') + std::string(depth, ']') + after);
}

// A whoami call whose unused argument holds `count` empty arrays.
std::vector<std::uint8_t> many_values_call(std::size_t count) {
    // The comma goes before each element but the first: a count of 3 gives [[],[],[]]. The list is
    // wide but flat, so it meets the bound on values and not the one on depth.
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i)
        list += i ? ",[]" : "[]";
    return framed_text(R"({"command":"whoami","args":{"unused":)" + list + "]}}");
}

// Each hostile call is refused with its sentence before any command sees it, and the
// channel answers the next call as before.
TEST_F(OverFakeBackend, HostileCallsAreRefusedAndTheChannelAnswersAfterThem) {
    // One app takes all the rows, so harm done by one call would show in the calls after it.
    auto app = build({});
    const std::string deep = "the command request nests its values deeper than 128 levels";
    // Far beyond the bound of 128, so that code going one call deeper per level would be put under
    // real strain.
    constexpr std::size_t k_depth = 150'000;
    // The nesting sits in arguments, in headers, in a plug-in's command and in a member no command
    // knows, so the bound must hold for the whole header. In the 129 levels row the header is
    // level 1, args level 2, and the 127 arrays reach 129. In the last row the filler alone is as
    // long as the limit, and the text around it goes past.
    const struct {
        std::string name;
        Result<std::vector<std::uint8_t>> body;
        std::string answer;
    } cases[] = {
        {"storage_get", nested_call(R"({"command":"storage_get","args":{"store":"s","key":)", k_depth, "}}"), deep},
        {"storage_settings_write",
         nested_call(R"({"command":"storage_settings_write","args":{"changes":)", k_depth, "}}"), deep},
        {"storage_put", nested_call(R"({"command":"storage_put","raw":true,"headers":{"x-store":)", k_depth, "}}"),
         deep},
        {"open_external_url", nested_call(R"({"command":"open_external_url","args":{"url":)", k_depth, "}}"), deep},
        {"plug-in apply", nested_call(R"({"command":"plugin:yarn-sim|apply","args":{"id":1,"ops":)", k_depth, "}}"),
         deep},
        {"unknown member", nested_call(R"({"command":"whoami","extra":)", k_depth, "}"), deep},
        // One level past the bound, the header being the first.
        {"129 levels", nested_call(R"({"command":"whoami","args":{"a":)", 127, "}}"), deep},
        {"oversized", Error(ErrorKind::invalid_input, "the command request is larger than 514 MiB"),
         "the command request is larger than 514 MiB"},
        // A JSON call is parsed whole: it may carry no more values and bytes than real calls take.
        {"many values", many_values_call(70'000), "the command request holds more than 65536 values"},
        {"JSON past its size",
         framed_text(R"({"command":"whoami","args":{"unused":")" + std::string(k_max_json_call_bytes, 'a') + "\"}}"),
         "the command request's JSON is larger than 64 MiB"},
    };
    const std::string whoami = R"({"page":"http://localhost:1/index.html","window":"main"})";
    // The reader refers to the parameter `body`, which works because the call is answered before
    // this lambda returns.
    const auto call = [&](Result<std::vector<std::uint8_t>> body) {
        std::optional<Answer> answer;
        App::Impl::of(*app).call_arrived(
            ChannelCall{"POST", std::string("main"), std::string("http://localhost:1/index.html"),
                        std::string("http://localhost:1"), std::nullopt, [&] { return body; },
                        Responder([&](Answer given) { answer = std::move(given); })});
        return answer;
    };
    for (const auto& c : cases) {
        const std::optional<Answer> refused = call(c.body);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->kind, Answer::Kind::rejection) << c.name;
        // Dumping the sentence as a JSON value adds the quotes and escapes with which the channel
        // sends it.
        EXPECT_EQ(refused->json_text, nlohmann::json(c.answer).dump()) << c.name;
        // An ordinary call with a small nested argument must still pass, which shows that the
        // bound does not refuse nesting as such.
        const std::optional<Answer> next = call(request_body({{"command", "whoami"}, {"args", {{"a", {{{1}}}}}}}));
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(next->json_text, whoami) << c.name;
    }
}

// One part of a parted raw call sent by `window`: the `slice`th part-sized piece of the value.
struct Part {
    std::string window;
    // Travels in the address and not in the body, which holds nothing but the bytes of the value.
    nlohmann::json header;
    // Kept apart from the index in the header, so a row can announce one part and send the bytes
    // of another.
    std::uint64_t slice;
};

std::string part_address(const nlohmann::json& header) {
    std::string address = "tesk-ipc://localhost/invoke?call=";
    // Every byte is escaped, needed or not, which spares a list of allowed characters: '{' is 0x7B
    // and becomes %7B. The unsigned type keeps a byte above 127 from giving a negative index into
    // k_hex.
    for (const unsigned char c : header.dump()) {
        static constexpr char k_hex[] = "0123456789ABCDEF";
        address += {'%', k_hex[c >> 4], k_hex[c & 15]};
    }
    return address;
}

// A value larger than a part arrives in parts, each answered null but the last, which runs
// the command on the whole value; parts that do not follow on from the ones before are
// refused and drop the call, and a page that goes takes its unfinished call with it.
TEST_F(OverFakeBackend, PartedCallsAreJoinedInOrderAndOnlyThen) {
    auto app = build({});
    const std::uint64_t part = k_channel_part_bytes;
    // Two full parts and a rest of 5 bytes, so the last part is a short one.
    const std::uint64_t total = 2 * part + 5;
    std::vector<std::uint8_t> value(total);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        // The same weighted sum as the "hello" handler makes, so a match shows that each byte came
        // to its place.
        sum += (i + 1) * value[i];
    }
    // The last slice is cut to what remains: for index 2 the smaller of a part and total - 2 *
    // part, which is 5 bytes. An index above 2 would run past the value.
    const auto slice = [&](std::uint64_t index) {
        const auto from = value.begin() + static_cast<std::ptrdiff_t>(index * part);
        return std::vector<std::uint8_t>(from,
                                         from + static_cast<std::ptrdiff_t>(std::min(part, total - index * part)));
    };
    // Every part repeats the command, the headers and the total. The command can be changed to
    // make a part that belongs to another call.
    const auto header = [&](std::uint64_t index, std::string command = "hello") {
        return nlohmann::json{{"command", command},
                              {"raw", true},
                              {"headers", {{"x-store", "s"}}},
                              {"part", {{"index", index}, {"total", total}}}};
    };
    const auto send = [&](const Part& sent) {
        std::optional<Answer> answer;
        App::Impl::of(*app).call_arrived(ChannelCall{
            "POST", sent.window, std::string("http://localhost:1/index.html"), std::string("http://localhost:1"),
            std::nullopt, [&] { return Result<std::vector<std::uint8_t>>(slice(sent.slice)); },
            Responder([&](Answer given) { answer = std::move(given); }), part_address(sent.header)});
        return answer ? answer->json_text : std::string("no answer");
    };
    // Built as JSON and dumped, so its keys have the same sorted order as in the handler's answer.
    const std::string whole = nlohmann::json{{"size", total}, {"sum", sum}, {"headers", {{"x-store", "s"}}}}.dump();
    const auto refusal = [](const std::string& why) {
        return nlohmann::json("the command request's parts cannot be joined: " + why).dump();
    };
    // A refusal drops the call: in the row with a skipped part, part 1 is refused afterwards
    // although it was the one due before. Windows are joined separately, so two may send at once,
    // while a new part 0 from the same window discards what that window had sent.
    const struct {
        std::string name;
        // In the row that runs past the whole, part 2 carries a full-sized slice: it would end at
        // 3 * part, beyond the total of 2 * part + 5. The 600 MiB total and the command that is
        // not allowed are both refused at part 0, before more of the value is sent.
        std::vector<Part> parts;
        // One answer for each part, in the same order; the loop below reads both lists with one
        // index.
        std::vector<std::string> answers;
    } cases[] = {
        {"in order", {{"main", header(0), 0}, {"main", header(1), 1}, {"main", header(2), 2}}, {"null", "null", whole}},
        {"two windows at once",
         {{"main", header(0), 0},
          {"other", header(0), 0},
          {"main", header(1), 1},
          {"other", header(1), 1},
          {"other", header(2), 2},
          {"main", header(2), 2}},
         {"null", "null", "null", "null", whole, whole}},
        {"a first part again starts over",
         {{"main", header(0), 0}, {"main", header(0), 0}, {"main", header(1), 1}, {"main", header(2), 2}},
         {"null", "null", "null", whole}},
        {"a part skipped",
         {{"main", header(0), 0}, {"main", header(2), 2}, {"main", header(1), 1}},
         {"null", refusal("part 2 came where part 1 was due"), refusal("part 1 came without the parts before it")}},
        {"no first part", {{"main", header(1), 1}}, {refusal("part 1 came without the parts before it")}},
        {"another call's part",
         {{"main", header(0), 0}, {"main", header(1, "whoami"), 1}},
         {"null", refusal("part 1 belongs to another call")}},
        {"past the whole",
         {{"main", header(0), 0}, {"main", header(1), 1}, {"main", header(2), 1}},
         {"null", "null", refusal("part 2 is empty, larger than a part or runs past the whole")}},
        {"larger than the channel",
         {{"main", nlohmann::json{{"command", "hello"}, {"raw", true}, {"part", {{"index", 0}, {"total", 600u << 20}}}},
           0}},
         {nlohmann::json("the command request is larger than 514 MiB").dump()}},
        {"not allowed",
         {{"main", header(0, "secret"), 0}},
         {nlohmann::json("The command secret is not allowed for the page at http://localhost:1.").dump()}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(send(c.parts[i]), c.answers[i]) << c.name << ", part " << i;
        // Some rows may leave a call unfinished; this clears both windows before the next row
        // starts.
        App::Impl::of(*app).page_left("main");
        App::Impl::of(*app).page_left("other");
    }
    // The page went between two parts: what it sent before is gone.
    EXPECT_EQ(send({"main", header(0), 0}), "null");
    App::Impl::of(*app).page_left("main");
    // Part 1 would have been the due one, so only the page's going can explain the refusal.
    EXPECT_EQ(send({"main", header(1), 1}), refusal("part 1 came without the parts before it"));
}

// A bytes answer larger than a part is held and announced; the page fetches its parts in
// order, and the last lets it go. A part out of order drops the answer, a page that goes takes
// its answers with it, and a window holds only its newest few.
TEST_F(OverFakeBackend, LargeAnswersGoBackInParts) {
    auto app = build({});
    const auto call = [&](const std::string& window, const nlohmann::json& header) {
        std::optional<Answer> answer;
        App::Impl::of(*app).call_arrived(
            ChannelCall{"POST", window, std::string("http://localhost:1/index.html"), std::string("http://localhost:1"),
                        std::nullopt, [&] { return Result<std::vector<std::uint8_t>>(request_body(header)); },
                        Responder([&](Answer given) { answer = std::move(given); })});
        EXPECT_TRUE(answer);
        // A call left without an answer is reported above and continues with an empty Answer,
        // since a lambda that returns a value cannot use ASSERT.
        return answer.value_or(Answer{});
    };
    const auto ask = [&](std::uint64_t size, const std::string& window = "main") {
        return call(window, {{"command", "hello"}, {"args", {{"answer_bytes", size}}}});
    };
    const auto part = [&](std::uint64_t id, std::uint64_t index, const std::string& window = "main") {
        // A fetch names no command: the "answer" member alone tells the channel which held answer
        // and which part of it is wanted.
        return call(window, {{"answer", {{"id", id}, {"index", index}}}});
    };
    // Reads the number under which the answer is held; later fetches must give it back.
    const auto id_of = [](const Answer& notice) {
        EXPECT_EQ(notice.kind, Answer::Kind::parts) << notice.json_text;
        return nlohmann::json::parse(notice.json_text).at("id").get<std::uint64_t>();
    };
    const auto refusal = [](const Answer& answer) {
        EXPECT_EQ(answer.kind, Answer::Kind::rejection);
        // Parsing takes off the JSON quotes, so the sentence can be compared as plain text.
        return nlohmann::json::parse(answer.json_text).get<std::string>();
    };

    // One part's worth is answered as it is.
    EXPECT_EQ(ask(k_channel_part_bytes).kind, Answer::Kind::bytes);

    const std::uint64_t total = 2 * k_channel_part_bytes + 5;
    const Answer notice = ask(total);
    ASSERT_EQ(notice.kind, Answer::Kind::parts);
    // The notice carries the whole size, from which the page can work out how many parts to fetch:
    // here two full ones and one of 5 bytes, which makes three.
    EXPECT_EQ(nlohmann::json::parse(notice.json_text).at("total"), total);
    const std::uint64_t id = id_of(notice);
    std::vector<std::uint8_t> joined;
    for (std::uint64_t index = 0; index < 3; ++index) {
        const Answer bytes = part(id, index);
        ASSERT_EQ(bytes.kind, Answer::Kind::bytes) << bytes.json_text;
        joined.insert(joined.end(), bytes.bytes.begin(), bytes.bytes.end());
    }
    ASSERT_EQ(joined.size(), total);
    // Gathered into one flag, so a fault gives one failure and not one for every byte.
    bool same = true;
    for (std::size_t i = 0; i < joined.size(); ++i)
        same = same && joined[i] == answer_byte(i);
    EXPECT_TRUE(same);
    const std::string gone =
        "the answer " + std::to_string(id) + " is not waiting in parts (it was fetched, or let go)";
    // Fetching the last part has let the answer go, so index 3 is refused because nothing is held
    // under that number, not because it is out of range.
    EXPECT_EQ(refusal(part(id, 3)), gone);

    // Out of order: refused, and the answer is let go.
    const std::uint64_t skipped = id_of(ask(total));
    EXPECT_EQ(refusal(part(skipped, 1)),
              "part 1 of the answer " + std::to_string(skipped) + " was asked for where part 0 was due");
    // Even the part that was due is refused now, since the wrong request has dropped the answer.
    EXPECT_EQ(part(skipped, 0).kind, Answer::Kind::rejection);

    // Another window cannot fetch it; the page's going lets it go.
    const std::uint64_t left = id_of(ask(total));
    EXPECT_EQ(part(left, 0, "other").kind, Answer::Kind::rejection);
    // Also leaves main with no held answers, so the count below starts from nothing.
    App::Impl::of(*app).page_left("main");
    EXPECT_EQ(part(left, 0).kind, Answer::Kind::rejection);

    // Past the few a window may leave waiting, the oldest goes.
    std::vector<std::uint64_t> ids;
    // With <= the loop makes one answer more than a window may hold. One byte over a part is the
    // smallest size that is held.
    for (std::size_t i = 0; i <= k_most_held_answers; ++i)
        ids.push_back(id_of(ask(k_channel_part_bytes + 1)));
    EXPECT_EQ(part(ids.front(), 0).kind, Answer::Kind::rejection);
    // The newest answer is still there: only the oldest had to make room.
    EXPECT_EQ(part(ids.back(), 0).kind, Answer::Kind::bytes);
}

}  // namespace
}  // namespace tesk::host
