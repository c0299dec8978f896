// What "brelvin -INS" sets up so that a press of a device's button reaches
// the registered user's session, and "brelvin -UNI" removes:
//
//   <scanbd>/scanner.d/brelvin.conf         Brelvin's actions and panel functions
//   <scanbd>/brelvin-scanbd.conf            scanbd's own configuration, then Brelvin's
//   <systemd>/system/scanbd.service.d/brelvin.conf
//                                           starts scanbd with that one (scanbd reads
//                                           only the files its configuration names,
//                                           and the user's scanbd.conf stays as it is)
//   <systemd>/user/brelvin-button.path      starts the receiver in the user's session
//   <systemd>/user/brelvin-button.service   when an event waits in the spool
//   <systemd>/user/default.target.wants/brelvin-button.path
//   <sysconf>/brelvin-sti/button.ini        [Button] User, DaemonUser, DaemonGroup
//   <spool>/<user>/                         the user's spool (user, daemon's group, 1730)
//
// <scanbd> is /etc/scanbd, <systemd> /etc/systemd, <spool> /var/spool/brelvin;
// BRELVIN_SCANBD_DIR, BRELVIN_SYSTEMD_DIR and BRELVIN_SPOOL_DIR move them
// (for tests and staged installs; the services are then not reloaded).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brelvin::button {

struct ButtonPaths {
    std::string scanbd_dir;
    std::string systemd_dir;
    std::string spool_dir;
    std::string registration_file;
    bool reload_services = false;  // the real places, with systemd running
};

ButtonPaths DefaultButtonPaths();

struct ButtonRegistration {
    std::string user;  // empty: nobody receives scans yet
    std::string daemon_user = "saned";
    std::string daemon_group = "scanner";
};

std::optional<ButtonRegistration> ReadButtonRegistration(const ButtonPaths& paths);
std::string SpoolFolder(const ButtonPaths& paths, const std::string& user);

// The user that "-INS" registers: the one who ran sudo or pkexec, else the
// caller unless it is root (the package's install step registers nobody).
std::optional<std::string> RegisteringUser();

struct SetupResult {
    bool ok = true;
    std::string error;               // why it failed (first failure)
    std::vector<std::string> notes;  // what the user should know
};

// `package_dir` ends in "/". `user`: the user to register, or nullopt to
// keep the one registered before.
SetupResult InstallButtonSupport(const ButtonPaths& paths, const std::string& package_dir,
                                 const std::optional<std::string>& user);
SetupResult RemoveButtonSupport(const ButtonPaths& paths);

// The texts of the files above (tests read them).
std::string ScanbdActionConfiguration(const std::string& package_dir);

}  // namespace brelvin::button
