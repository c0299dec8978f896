// The GUI (main) thread's work queue, for work that the scan thread hands
// to the windows. Made on the GUI thread (by the desktop interface) and
// used from any thread.
//
// The hand-off goes through a lock and a condition of our own: Qt's event
// queue only wakes the GUI thread. Qt's own locking is invisible to thread
// checkers, which would otherwise see the two threads touch the work's data
// unordered. Work runs in the order it was handed over.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace brelvin::qt {

class GuiThread : public QObject {
  public:
    GuiThread() = default;
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // Runs `work` there and waits, as a synchronous window message would:
    // directly when already there, else through the queue (which RunUntil
    // or a modal dialog keeps running).
    void Run(const std::function<void()>& work);

    // Queues `work` and returns at once; directly when already there.
    void Post(std::function<void()> work);

  protected:
    bool event(QEvent* event) override;

  private:
    bool OnGuiThread() const;
    void Enqueue(std::function<void()> work);

    std::mutex mutex_;
    std::deque<std::function<void()>> work_;  // guarded by mutex_
};

}  // namespace brelvin::qt
