#include "platform/background_thread.h"

#include <sched.h>

namespace brelvin::platform {

bool RunOnlyOnIdleCores() {
    const sched_param none{};
    // 0: the calling thread. Lowering one's own policy needs no right.
    return ::sched_setscheduler(0, SCHED_IDLE, &none) == 0;
}

}  // namespace brelvin::platform
