// Runs work on the GUI (main) thread and waits for it, as a synchronous
// window message would: directly when already there, else queued to the
// GUI thread's event loop (which RunUntil or a modal dialog keeps running).
#pragma once

#include <functional>

namespace brelvin::qt {

void RunOnGuiThread(const std::function<void()>& work);

}  // namespace brelvin::qt
