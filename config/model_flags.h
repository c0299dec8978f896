// The flags that select model-specific behaviour. The application reads them
// from the product configuration at start-up (product_config.h) and hands
// them to each job; nothing else sets them.
#pragma once

namespace brelvin {

struct ModelFlags {
    bool platform_c = false;  // "File Prefix" is the C platform's prefix
    bool merro_a3 = false;    // the A3 model
    bool tevin = false;       // the Tevin model
    bool kl7743 = false;      // the KL7743 model
};

}  // namespace brelvin
