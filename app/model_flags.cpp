#include "app/model_flags.h"

namespace brelvin {

int g_bIsPlatformC = 0;
int g_bIsMerroA3 = 0;
int g_bIsTevin = 0;
int g_bKL7743 = 0;
int g_bPdfOrOfd = 0;

ModelFlags ModelFlags::Current() {
    return ModelFlags{g_bIsPlatformC != 0, g_bIsMerroA3 != 0, g_bIsTevin != 0, g_bKL7743 != 0};
}

}  // namespace brelvin
