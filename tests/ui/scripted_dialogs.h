#pragma once
// Test double of the Dialogs seam: records every dialog and answers from a script.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/busy.h"
#include "ui/dialogs.h"

namespace kovra::test {

struct ShownDialog {
    std::string kind;  // "open_file", "open_files", "save_file", "color", "info", "warning", "error", "progress"
    std::string title;
    std::string text;  // message text or progress label
};

class ScriptedDialogs : public Dialogs {
public:
    // Answers, taken front first; an empty queue means "cancelled".
    std::deque<std::optional<std::string>> file_answers;
    // Cancelling is an empty vector here, since several files are returned without an optional.
    std::deque<std::vector<std::string>> files_answers;
    std::deque<std::optional<std::string>> color_answers;

    // Runs while each dialog is "open" (the UI counts as busy meanwhile), e.g. to press keys.
    std::function<void(const ShownDialog&)> while_open;

    // Runs at every progress step with the value set (e.g. to press keys or click meanwhile).
    std::function<void(int)> while_progress;
    // A cancellable progress dialog reports Cancel pressed once its value reaches this.
    std::optional<int> cancel_at;
    // Set (e.g. from while_open or a timer) to press Cancel on an open cancellable dialog.
    bool cancel_now = false;

    std::vector<ShownDialog> shown;
    std::vector<int> progress_values;
    std::vector<std::string> progress_labels;

    std::optional<std::string> open_file(const std::string& title, const std::vector<FileType>&) override {
        show({"open_file", title, {}});
        return pop(file_answers);
    }
    std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>&) override {
        show({"open_files", title, {}});
        if (files_answers.empty()) return {};
        auto v = files_answers.front();
        files_answers.pop_front();
        return v;
    }
    // Draws from the same queue as open_file, so a test that opens and then saves must queue the
    // answers in that order. The default extension is applied only to a real answer; a cancelled
    // dialog stays empty.
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileType>&,
                                         const std::string& default_extension, const std::string&) override {
        show({"save_file", title, {}});
        auto answer = pop(file_answers);
        if (answer) return with_default_extension(*answer, default_extension);
        return answer;
    }
    std::optional<std::string> choose_color(const std::string& title, const std::string&) override {
        show({"color", title, {}});
        return pop(color_answers);
    }
    void info(const std::string& title, const std::string& text) override { show({"info", title, text}); }
    void warning(const std::string& title, const std::string& text) override { show({"warning", title, text}); }
    void error(const std::string& title, const std::string& text) override { show({"error", title, text}); }

    std::unique_ptr<ProgressDialog> progress(const std::string& title, const std::string& label, int,
                                             const std::string& cancel_text = {}) override {
        show({"progress", title, label});
        return std::make_unique<Progress>(*this, !cancel_text.empty());
    }

    int count(const std::string& kind) const {
        int n = 0;
        for (const auto& d : shown) n += d.kind == kind;
        return n;
    }

private:
    class Progress : public ProgressDialog {
    public:
        Progress(ScriptedDialogs& owner, bool cancellable) : owner_(owner), cancellable_(cancellable) {}
        void set_value(int v) override {
            owner_.progress_values.push_back(v);
            if (cancellable_ && owner_.cancel_at && v >= *owner_.cancel_at) cancelled_ = true;
            if (owner_.while_progress) owner_.while_progress(v);
        }
        void set_label(const std::string& text) override { owner_.progress_labels.push_back(text); }
        bool was_cancelled() const override { return cancelled_ || (cancellable_ && owner_.cancel_now); }

    private:
        BusyScope busy_;
        ScriptedDialogs& owner_;
        bool cancellable_ = false;
        bool cancelled_ = false;
    };

    // The record is taken by value and copied into the log. The hook may open another dialog,
    // which can reallocate the vector, and d stays valid through that.
    void show(ShownDialog d) {
        BusyScope busy;
        shown.push_back(d);
        if (while_open) while_open(d);
    }
    // A queued nullopt cancels one dialog in the middle of a script, while an exhausted queue
    // cancels those that follow.
    static std::optional<std::string> pop(std::deque<std::optional<std::string>>& q) {
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace kovra::test
