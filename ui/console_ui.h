// The user interface for sessions without a display: messages are written
// to standard error as text.
#pragma once

#include "ui/user_interface.h"

namespace brelvin {

class ConsoleUi : public UserInterface {
public:
    explicit ConsoleUi(const ResourceLibrary& resources) : resources_(resources) {}

    void ShowErrorMessage(const std::string& message) override;
    void RunSettingsDialog() override;

private:
    const ResourceLibrary& resources_;
};

}  // namespace brelvin
