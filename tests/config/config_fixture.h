// A private system configuration directory for tests that read the product
// configuration and the registry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/language.h"
#include "config/model_flags.h"
#include "config/product_config.h"
#include "platform/module_path.h"
#include "test_support.h"

namespace brelvin::test {

class ConfigFixture : public testing::Test {
  protected:
    ConfigFixture()
        : config_dirs_("XDG_CONFIG_DIRS", root_ / "etc"),
          config_home_("XDG_CONFIG_HOME", root_ / "home/.config"),
          home_("HOME", root_ / "home"),
          lc_all_("LC_ALL", std::nullopt),
          lc_messages_("LC_MESSAGES", std::nullopt),
          lang_("LANG", "en_US.UTF-8") {
        MakeDirs(root_ / "etc");
        MakeDirs(root_ / "home");
    }

    // The ProductIni this test program reads (named after the program file).
    std::string ProductIniPath() const {
        return root_ /
               ("etc/" + ProductIniFileName(platform::FileNamePart(platform::ModuleFilePath())));
    }
    void WriteProductIni(const std::string& text) const { WriteFile(ProductIniPath(), text); }
    void WriteRegistry(const std::string& text) const {
        WriteFile(root_ / "etc/registry.ini", text);
    }

    TempDir root_;
    ScopedEnv config_dirs_;
    ScopedEnv config_home_;
    ScopedEnv home_;
    ScopedEnv lc_all_;
    ScopedEnv lc_messages_;
    ScopedEnv lang_;
};

}  // namespace brelvin::test
