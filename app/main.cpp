// Process entry: one application object runs one mode and ends the process.
#include <string>
#include <vector>

#include "app/brelvin_app.h"
#include "platform/exception_barrier.h"
#include "ui/create_user_interface.h"

int main(int argc, char** argv) {
    // Anything thrown that no part of the program could handle ends it with
    // status 1 and a line that says so, rather than with an abort.
    return brelvin::platform::CatchAll("brelvin", 1, [&] {
        brelvin::CBrelvinApp app(brelvin::CreateUserInterface);
        const std::vector<std::string> args(argv, argv + argc);
        app.InitInstance(args);
        return app.ExitInstance();
    });
}
