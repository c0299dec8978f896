#include "ui/qt/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <memory>

namespace brelvin::qt {
namespace {

// The event that wakes the GUI thread; it carries nothing.
constexpr auto kWorkWaiting = static_cast<QEvent::Type>(QEvent::User + 17);

}  // namespace

bool GuiThread::OnGuiThread() const {
    return QThread::currentThread() == thread();
}

void GuiThread::Enqueue(std::function<void()> work) {
    QEvent* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        // Made under the lock that event() takes before it reads an event:
        // Qt's own hand-off between the threads is invisible to
        // ThreadSanitizer, this lock is not.
        wake = new QEvent(kWorkWaiting);
    }
    QCoreApplication::postEvent(this, wake);
}

void GuiThread::Run(const std::function<void()>& work) {
    if (OnGuiThread()) {
        work();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    Enqueue([done, &work] {
        work();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->finished.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->finished.wait(lock, [&] { return done->done; });
}

void GuiThread::Post(std::function<void()> work) {
    if (OnGuiThread()) {
        work();
        return;
    }
    Enqueue(std::move(work));
}

bool GuiThread::event(QEvent* event) {
    bool work_waiting = false;
    {
        std::lock_guard lock(mutex_);
        work_waiting = event->type() == kWorkWaiting;
    }
    if (!work_waiting) {
        return QObject::event(event);
    }
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) {
                return true;
            }
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

}  // namespace brelvin::qt
