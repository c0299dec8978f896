// One question for the program that takes seconds (a look at the network,
// a scanner's check), asked on a thread of its own so that the window stays
// live; its answer is handed to the window's own thread, where `take` runs.
// One question at a time; the destructor waits for one under way (each
// ends by itself).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace brelvin {

template <typename Answer>
class BackgroundAnswer {
  public:
    BackgroundAnswer(QObject* owner, std::function<void(Answer)> take)
        : take_(std::move(take)), poll_(new QTimer(owner)) {
        constexpr int kPollMilliseconds = 50;
        poll_->setInterval(kPollMilliseconds);
        QObject::connect(poll_, &QTimer::timeout, owner, [this] { Poll(); });
    }
    ~BackgroundAnswer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BackgroundAnswer(const BackgroundAnswer&) = delete;
    BackgroundAnswer& operator=(const BackgroundAnswer&) = delete;

    // false when a question is still under way.
    bool Ask(std::function<Answer()> question) {
        if (busy_) {
            return false;
        }
        if (thread_.joinable()) {
            thread_.join();  // the last question's, which has ended
        }
        busy_ = true;
        thread_ = std::thread([this, question = std::move(question)] {
            Answer answer = question();
            const std::lock_guard lock(mutex_);
            answer_ = std::move(answer);
        });
        poll_->start();
        return true;
    }
    bool busy() const { return busy_; }

  private:
    void Poll() {
        std::optional<Answer> answer;
        {
            const std::lock_guard lock(mutex_);
            answer.swap(answer_);
        }
        if (answer) {
            poll_->stop();
            busy_ = false;
            take_(std::move(*answer));
        }
    }

    std::function<void(Answer)> take_;
    QTimer* poll_;  // the owner's child
    bool busy_ = false;
    std::mutex mutex_;
    std::optional<Answer> answer_;
    std::thread thread_;
};

}  // namespace brelvin
