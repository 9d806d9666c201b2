// A message-box sink for tests: records every box and answers from a script.
//
//   win32::testing::MessageBoxRecorder boxes;   // installed until destroyed
//   boxes.Script({IDYES});                      // the next box answers IDYES
//   ... code under test ...
//   EXPECT_EQ(boxes.Calls().at(0).caption, "Error");
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace win32::testing {

class MessageBoxRecorder {
public:
    struct Call {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    MessageBoxRecorder() {
        SetMessageBoxSink(
            [this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back({owner, text, caption, type});
                if (answers_.empty()) return DefaultMessageBoxAnswer(type);
                int answer = answers_.front();
                answers_.pop_front();
                return answer;
            });
    }
    ~MessageBoxRecorder() { SetMessageBoxSink(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order; once used up, each box gets its default button.
    void Script(const std::vector<int>& answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        answers_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::deque<int> answers_;
};

}  // namespace win32::testing
