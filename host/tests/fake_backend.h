// A back end without a display, for testing the rules App keeps above every back end. Its
// loop runs posted tasks in order; its windows are records; its pages' addresses are what
// the test says; events it is asked to send are kept for the test to read.
#pragma once

#include "backend.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace tesk::host::testing {

struct SentEvent {
    std::string label;
    std::string event;
    std::string payload_json;
    bool operator==(const SentEvent&) const = default;
};

class FakeBackend final : public Backend {
public:
    explicit FakeBackend(BackendEvents& events) : m_events(events) {}

    void run_loop() override;
    void quit_loop() override { m_quit = true; }
    void post_to_main(std::function<void()> task) override;

    Result<void> open_window(WindowOptions options) override;
    bool has_window(std::string_view label) const override { return m_pages.find(label) != m_pages.end(); }
    std::vector<std::string> window_labels() const override;
    void destroy_window(std::string_view label) override;
    std::optional<std::string> page_url(std::string_view label) const override;
    void send_event(std::string_view label, const std::string& event, const std::string& payload_json) override {
        sent.push_back({std::string(label), event, payload_json});
    }

    void focus_window(std::string_view label) override { focused.emplace_back(label); }
    // Answers every save dialog with `save_answer` at once.
    void choose_save_path(const SaveDialogRequest& request, SavePathChosen done) override {
        save_dialogs.push_back(request);
        done(save_answer);
    }

    // The test's side: what the user or the webview would do.
    // A new page in the window: the one before has gone.
    void navigate(std::string_view label, std::optional<std::string> page) {
        m_pages.find(label)->second = page;
        m_events.page_left(std::string(label));
    }
    void signal_stop() { m_events.stop_requested(); }

    std::vector<SentEvent> sent;
    std::vector<std::string> focused;
    std::vector<SaveDialogRequest> save_dialogs;
    std::optional<std::filesystem::path> save_answer;

private:
    BackendEvents& m_events;
    std::map<std::string, std::optional<std::string>, std::less<>> m_pages;  // label -> page address
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
};

// Builds factories that record the back end they made.
BackendFactory fake_backend_factory(FakeBackend*& made);

}  // namespace tesk::host::testing
