// Process-wide flags that select model-specific behaviour. The four model
// flags are set once at start-up from the product configuration, before any
// other thread exists, and never cleared; g_bPdfOrOfd is set by the push
// command decoder before the scan thread starts. Readers on other threads
// therefore need no lock.
#pragma once

namespace brelvin {

extern int g_bIsPlatformC;  // "File Prefix" is the C platform's prefix
extern int g_bIsMerroA3;    // the A3 model
extern int g_bIsTevin;      // the Tevin model
extern int g_bKL7743;       // the KL7743 model
extern int g_bPdfOrOfd;     // the job writes one PDF or OFD document

// A snapshot of the four model flags, for code that is easier to test with
// the flags passed in.
struct ModelFlags {
    bool platform_c = false;
    bool merro_a3 = false;
    bool tevin = false;
    bool kl7743 = false;

    static ModelFlags Current();
};

}  // namespace brelvin
