/*
 * Sends calls through an App built from one plug-in and one application handler, and compares the
 * answers that come back with the expected kind and JSON text. Each call pairs an invocation with
 * a future that its responder fulfils; the fixture moves the invocation into dispatch and then
 * waits on that future. The last two tests use the same fixture without dispatching, for managed
 * state and for operations that need a running loop.
 */
#include "app_test_context.h"
#include "host/app.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace tesk::host {
namespace {

struct Call {
    Invocation invocation;
    std::future<Answer> answer;
};

// The callback holds its own share of the promise, so the promise outlives this function and
// get_future still works after the invocation is built. set_value throws on a second use, so a
// call takes one answer.
Call call(std::string command, std::string page = "http://localhost:8080/index.html") {
    auto promise = std::make_shared<std::promise<Answer>>();
    Call made{Invocation{std::move(command),
                         nlohmann::json{{"n", 1}},
                         std::nullopt,
                         {},
                         "main",
                         std::move(page),
                         Responder([promise](Answer answer) { promise->set_value(std::move(answer)); })},
              promise->get_future()};
    return made;
}

class Dispatch : public ::testing::Test {
protected:
    Dispatch() {
        AppBuilder builder;
        // The plug-in sees the command without its prefix: "plugin:probe|echo" arrives here as
        // "echo".
        builder.plugin({"probe", [](App&, Invocation& invocation) {
                            if (invocation.command == "echo") {
                                invocation.responder.resolve(invocation.args);
                                return true;
                            }
                            if (invocation.command == "throws")
                                throw std::runtime_error("the probe broke");
                            return invocation.command == "silent";  // handled, never answered
                        }});
        builder.invoke_handler([](App&, Invocation& invocation) {
            // An int is not a std::exception, so there is no text to quote and the rejection says
            // "an unknown exception".
            if (invocation.command == "panics")
                throw 42;
            // "unhandled" is permitted by the context but ends here, which yields the "was not
            // found" rejection.
            if (invocation.command != "hello")
                return false;
            invocation.responder.resolve(invocation.page_url.value());
            return true;
        });
        app = builder.build(testing::app_test_context(), {"probe"}).value();
    }

    // Consumes the call, since the invocation is moved out and a future can be read once.
    Answer run(Call made) {
        app->dispatch(std::move(made.invocation));
        return made.answer.get();
    }

    std::unique_ptr<App> app;
};

TEST_F(Dispatch, GrantedCallsReachTheirHandler) {
    const Answer hello = run(call("hello"));
    EXPECT_EQ(hello.kind, Answer::Kind::json);
    EXPECT_EQ(hello.json_text, "\"http://localhost:8080/index.html\"");

    const Answer echo = run(call("plugin:probe|echo"));
    EXPECT_EQ(echo.json_text, R"({"n":1})");
}

TEST_F(Dispatch, RefusalsMissingCommandsAndThrowingHandlersAreRejected) {
    const struct {
        std::string command;
        std::string page;
        std::string message;
    } cases[] = {
        {"hello", "http://127.0.0.1:8080/index.html",
         "\"The command hello is not allowed for the page at http://127.0.0.1:8080.\""},
        {"plugin:probe|secret", "http://localhost:8080/",
         "\"The command plugin:probe|secret is not allowed for the page at http://localhost:8080.\""},
        {"Hello", "http://localhost:8080/",
         "\"The command Hello is not allowed for the page at http://localhost:8080.\""},
        {"unhandled", "http://localhost:8080/", "\"The command unhandled was not found.\""},
        {"plugin:probe|silent", "http://localhost:8080/", "\"the command ended without an answer\""},
        {"plugin:probe|throws", "http://localhost:8080/",
         "\"The command plugin:probe|throws ended abnormally: the probe broke\""},
        {"panics", "http://localhost:8080/", "\"The command panics ended abnormally: an unknown exception\""},
    };
    for (const auto& c : cases) {
        const Answer answer = run(call(c.command, c.page));
        EXPECT_EQ(answer.kind, Answer::Kind::rejection) << c.command;
        EXPECT_EQ(answer.json_text, c.message) << c.command;
    }
}

TEST_F(Dispatch, StatesArePlacedOncePerType) {
    EXPECT_TRUE(app->manage(std::make_shared<int>(7)));
    const Result<void> again = app->manage(std::make_shared<int>(8));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "state for type 'int' is already being managed");
    // The refused second value leaves the first in place.
    EXPECT_EQ(*app->state<int>(), 7);
    EXPECT_EQ(app->state<double>(), nullptr);
}

TEST_F(Dispatch, MainThreadCallsNeedARunningLoop) {
    // The fixture builds the App but never runs it, so there is no loop to take the work.
    EXPECT_FALSE(app->run_on_main([] {}));
    EXPECT_FALSE(app->emit("e", "null"));
    EXPECT_FALSE(app->open_window({}));
}

}  // namespace
}  // namespace tesk::host
