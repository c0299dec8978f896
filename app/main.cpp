// Process entry: one application object runs one mode and ends the process.
#include <string>
#include <vector>

#include "app/brelvin_app.h"
#include "ui/create_user_interface.h"

int main(int argc, char** argv) {
    static brelvin::CBrelvinApp app(brelvin::CreateUserInterface);
    const std::vector<std::string> args(argv, argv + argc);
    app.InitInstance(args);
    return app.ExitInstance();
}
