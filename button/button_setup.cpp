/*
 * Puts in place, and takes away, the files that let a device's button start a scan in one user's
 * session. InstallButtonSupport reads scanbd's configuration, checks who could change the package,
 * writes the scanbd and systemd files, makes the user's spool and then records the registration;
 * RemoveButtonSupport deletes the same paths, using the recorded user to find the spool. Both run
 * their steps through a Work object, whose first failure is the one reported, and both reload the
 * services only once the files are settled. DefaultButtonPaths decides which folders are used and
 * whether services are touched at all.
 */
#include "button/button_setup.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "button/button_event.h"
#include "button/button_spool.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/special_folders.h"
#include "platform/trusted_path.h"

namespace brelvin::button {
namespace {

namespace fs = std::filesystem;

// Must match the "[Button]" header that InstallButtonSupport writes as literal text, or the
// registration would not be found again.
constexpr const char* kRegistrationSection = "Button";
constexpr const char* kScanbdProgram = "/usr/sbin/scanbd";
// The buttons that start a scan, by the sensors' option names; the action's
// name is the button's, so the push codes can differ per button.
constexpr const char* kButtons[] = {"scan", "start", "email", "copy", "pdf", "file"};

// An unset variable and one set to nothing look the same to callers: both give an empty string.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A user name that is safe as one folder name.
bool IsPlainUserName(const std::string& name) {
    // The emptiness test comes first because front() needs a character. Refusing a leading "."
    // rules out "." and "..", and "/" is not in the permitted set, so spool_dir + "/" + name stays
    // exactly one level below the spool. That matters because the folder is later removed with
    // everything in it.
    return !name.empty() && name.size() <= 32 && name.front() != '-' && name.front() != '.' &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
               std::string::npos;
}

// The wrapper names scanbd.conf and scanner.d/brelvin.conf relatively, so it is kept in the folder
// that holds both.
std::string ScanbdWrapperFile(const ButtonPaths& paths) {
    return paths.scanbd_dir + "/brelvin-scanbd.conf";
}
std::string ScanbdActionFile(const ButtonPaths& paths) {
    return paths.scanbd_dir + "/scanner.d/brelvin.conf";
}
std::string ScanbdDropInFolder(const ButtonPaths& paths) {
    return paths.systemd_dir + "/system/scanbd.service.d";
}
std::string UserUnitFolder(const ButtonPaths& paths) {
    return paths.systemd_dir + "/user";
}
std::string WantsLink(const ButtonPaths& paths) {
    return UserUnitFolder(paths) + "/default.target.wants/brelvin-button.path";
}

// Collects the outcome of one install or removal. Each step returns whether it worked, so steps
// chained with && stop at the first failure, while `result` keeps the reason for the caller to
// return.
struct Work {
    SetupResult result;

    // Returns false in every case, which lets a step end in `return !ec || Fail(...)`. `error` is
    // an errno value; a later failure leaves the first message as it is.
    bool Fail(const std::string& what, int error) {
        if (result.ok) {
            result.ok = false;
            result.error = what + ": " + std::strerror(error);
            if (error == EACCES || error == EPERM || error == EROFS) {
                result.error += " (this needs root: sudo brelvin -INS, sudo brelvin -UNI)";
            }
        }
        return false;
    }

    bool Folder(const std::string& path) {
        std::error_code ec;
        fs::create_directories(path, ec);
        return !ec || Fail("cannot create " + path, ec.value());
    }

    bool File(const std::string& path, const std::string& text) {
        if (!Folder(fs::path(path).parent_path())) {
            return false;
        }
        if (!platform::WriteFileAtomically(path, text)) {
            // If errno is still 0, EACCES stands in, so the message cannot end in "Success".
            return Fail("cannot write " + path, errno != 0 ? errno : EACCES);
        }
        ::chmod(path.c_str(), 0644);
        return true;
    }

    // A path that does not exist is no error for remove_all, so removal can be repeated or run
    // after a partial install. If the path is a link, the link goes and its target stays.
    bool Remove(const std::string& path) {
        std::error_code ec;
        fs::remove_all(path, ec);
        return !ec || Fail("cannot remove " + path, ec.value());
    }
};

// The first "name = value" of scanbd.conf's settings outside comments.
std::optional<std::string> ScanbdSetting(const std::string& text, const std::string& name) {
    const std::string without_blocks =
        std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
    // For the name "user", the line `  user = "saned"` gives saned, while `# user = x` and
    // `username = x` do not match. `name` enters the pattern unescaped, so it must hold no regex
    // characters; the callers pass "user" and "group".
    const std::regex setting("^[ \\t]*" + name + "[ \\t]*=[ \\t]*\"?([A-Za-z0-9_.-]+)\"?");
    std::size_t at = 0;
    while (at < without_blocks.size()) {
        // Searching one line at a time ties ^ to the start of a line, however the regex library
        // treats line breaks. A last line without a line break is taken up to the end of the text,
        // and `at` then ends the loop.
        const std::size_t end = without_blocks.find('\n', at);
        const std::string line =
            without_blocks.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? without_blocks.size() : end + 1;
        std::smatch match;
        if (std::regex_search(line, match, setting)) {
            return match[1].str();
        }
    }
    return std::nullopt;
}

std::string UserUnitPath(const ButtonPaths& paths) {
    return "[Unit]\n"
           "Description=Brelvin: waits for scans from the device's button\n"
           "Documentation=man:brelvin(1)\n"
           "\n"
           "[Path]\n"
           "PathExistsGlob=" +
           paths.spool_dir +
           "/%u/*.event\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

// As a oneshot, the service counts as starting until the program exits; the path unit then looks
// again, so an event that came in meanwhile starts another run. The quotes keep a folder with
// spaces in one piece.
std::string UserUnitService(const std::string& package_dir) {
    return "[Unit]\n"
           "Description=Brelvin: scans for the device's button\n"
           "Documentation=man:brelvin(1)\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=\"" +
           package_dir + "brelvin\" --button-events\n";
}

std::string ScanbdWrapper() {
    return "# scanbd's own configuration, then Brelvin's. Written by \"brelvin -INS\",\n"
           "# removed by \"brelvin -UNI\"; scanbd.service starts scanbd with it.\n"
           "include(scanbd.conf)\n"
           "include(scanner.d/brelvin.conf)\n";
}

// The empty ExecStart= clears the command of scanbd's own unit. Without it the second line would
// add a command instead of replacing one, which systemd accepts only for oneshot services.
std::string ScanbdDropIn(const ButtonPaths& paths) {
    return "# Written by \"brelvin -INS\", removed by \"brelvin -UNI\".\n"
           "[Service]\n"
           "ExecStart=\n"
           "ExecStart=" +
           std::string(kScanbdProgram) + " -f -c " + ScanbdWrapperFile(paths) + "\n";
}

// Why the programs and libraries of `package_dir` (ending in "/") are not
// trusted (platform::WhyNotTrusted), or nullopt.
std::optional<std::string> WhyThePackageIsNotTrusted(const std::string& package_dir) {
    // Asked for by name, because the loop below would say nothing about this program if the folder
    // lacked it.
    if (auto why = platform::WhyNotTrusted(package_dir + "brelvin-scanbd-action")) {
        return why;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(package_dir, ec)) {
        // is_regular_file follows links, so the second test brings in links whose target is
        // missing or is a folder. Subfolders themselves are not entered.
        if (entry.is_regular_file(ec) || entry.is_symlink(ec)) {
            if (auto why = platform::WhyNotTrusted(entry.path().string())) {
                return why;
            }
        }
    }
    // A folder that cannot be opened gives a loop with no entries; the error code keeps that from
    // passing as a good result.
    if (ec) {
        return package_dir + ": " + ec.message();
    }
    return std::nullopt;
}

// The user's spool, made and set up without following a link anywhere on
// the way: the spool's folder (root's, nobody else may write it), then the
// user's folder in it (the user's, the daemon's group, kSpoolMode).
void MakeSpool(const ButtonPaths& paths, const std::string& user, uid_t uid, gid_t gid,
               Work* work) {
    const std::string& top = paths.spool_dir;
    // Serves the messages only; the user's folder itself is reached through top_fd.
    const std::string spool = SpoolFolder(paths, user);
    if (::mkdir(top.c_str(), 0755) != 0 && errno != EEXIST) {
        work->Fail("cannot create " + top, errno);
        return;
    }
    // The checks and changes that follow go through this descriptor, so the folder examined is the
    // one changed, even if its name is pointed elsewhere in the meantime.
    const int top_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (top_fd < 0 || ::fstat(top_fd, &st) != 0) {
        work->Fail(
            "cannot use " + top + (errno == ELOOP || errno == ENOTDIR ? " (not a folder)" : ""),
            errno);
    } else if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & 022) != 0) {
        // The mask 022 picks the write bits of group and others: 0755 & 022 is 0, but 0775 & 022
        // is 020 and is refused. The caller's own uid is accepted beside root's, so a staged
        // install works without root. No errno belongs to this case, hence no Fail.
        work->result.ok = false;
        work->result.error = top +
                             " may be changed by others than root; remove it and run "
                             "brelvin -INS again";
    } else if (::fchmod(top_fd, 0755) != 0) {
        // mkdir's mode is cut by the umask: with 077, 0755 becomes 0700 and the daemon could not
        // get through, so the mode is set explicitly.
        work->Fail("cannot set the permissions of " + top, errno);  // scanbd's user passes it
    } else if (::mkdirat(top_fd, user.c_str(), 0700) != 0 && errno != EEXIST) {
        work->Fail("cannot create " + spool, errno);
    } else {
        // A new folder starts as 0700 and stays closed to others until its owner, group and final
        // mode are set below.
        const int fd =
            ::openat(top_fd, user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                work->result.ok = false;
                work->result.error = spool +
                                     " is not a folder (a link, or a file); remove it "
                                     "and run brelvin -INS again";
            } else {
                work->Fail("cannot use " + spool, errno);
            }
        } else {
            // The daemon's group writes events but may not list them; the
            // sticky bit keeps its members from removing one another's.
            if (::fchown(fd, uid, gid) != 0) {
                // Owner and group come before the mode, so a new folder opens to its group only
                // once that group is the daemon's.
                work->Fail("cannot give " + spool + " to " + user, errno);
            } else if (::fchmod(fd, kSpoolMode) != 0) {
                work->Fail("cannot set the permissions of " + spool, errno);
            }
            ::close(fd);
        }
    }
    if (top_fd >= 0) {
        ::close(top_fd);
    }
}

void Run(const std::vector<std::string>& args, SetupResult* result) {
    // A command that fails becomes a note and leaves `ok` alone: the files are in place by then,
    // and the user can run the quoted command by hand.
    if (!platform::RunProgramToSuccess(args)) {
        std::string line;
        for (const auto& arg : args) {
            line += (line.empty() ? "" : " ") + arg;
        }
        result->notes.push_back("\"" + line + "\" did not succeed; run it yourself");
    }
}

void ReloadServices(const ButtonPaths& paths, SetupResult* result) {
    if (!paths.reload_services) {
        return;
    }
    // The reload must come first, or scanbd would restart with the command systemd had loaded
    // before. try-restart leaves a service that is not running stopped.
    Run({"/usr/bin/systemctl", "daemon-reload"}, result);
    Run({"/usr/bin/systemctl", "try-restart", "scanbd.service"}, result);
}

}  // namespace

ButtonPaths DefaultButtonPaths() {
    ButtonPaths paths;
    paths.scanbd_dir = Env("BRELVIN_SCANBD_DIR");
    paths.systemd_dir = Env("BRELVIN_SYSTEMD_DIR");
    paths.spool_dir = Env("BRELVIN_SPOOL_DIR");
    // Taken before the defaults are filled in, after which the three would never be empty. Moving
    // a single folder is enough to turn the reloads off.
    const bool moved =
        !paths.scanbd_dir.empty() || !paths.systemd_dir.empty() || !paths.spool_dir.empty();
    if (paths.scanbd_dir.empty()) {
        paths.scanbd_dir = "/etc/scanbd";
    }
    if (paths.systemd_dir.empty()) {
        paths.systemd_dir = "/etc/systemd";
    }
    if (paths.spool_dir.empty()) {
        paths.spool_dir = "/var/spool/brelvin";
    }
    paths.registration_file = platform::SystemConfigFile("brelvin-sti/button.ini");
    // /run/systemd/system exists only where systemd is the running init, so in a plain container
    // or chroot systemctl is not called.
    paths.reload_services = !moved && platform::IsDirectory("/run/systemd/system");
    return paths;
}

// nullopt means that there is no registration at all; a result with an empty user means that the
// setup exists but nobody receives scans. A missing daemon key keeps the default from
// ButtonRegistration.
std::optional<ButtonRegistration> ReadButtonRegistration(const ButtonPaths& paths) {
    const auto ini = platform::IniFile::Load(paths.registration_file);
    if (!ini || !ini->HasSection(kRegistrationSection)) {
        return std::nullopt;
    }
    ButtonRegistration registration;
    registration.user = ini->Get(kRegistrationSection, "User").value_or("");
    // Checked again on reading because the file can be edited by hand, and the name ends up in a
    // path that is deleted recursively.
    if (!IsPlainUserName(registration.user)) {
        registration.user.clear();
    }
    registration.daemon_user =
        ini->Get(kRegistrationSection, "DaemonUser").value_or(registration.daemon_user);
    registration.daemon_group =
        ini->Get(kRegistrationSection, "DaemonGroup").value_or(registration.daemon_group);
    return registration;
}

std::string SpoolFolder(const ButtonPaths& paths, const std::string& user) {
    return paths.spool_dir + "/" + user;
}

std::optional<std::string> RegisteringUser() {
    if (::geteuid() != 0) {
        const passwd* me = ::getpwuid(::geteuid());
        return me == nullptr ? std::nullopt : std::optional<std::string>(me->pw_name);
    }
    const std::string sudo_user = Env("SUDO_USER");
    // A root shell opened by root gives "root" here, which is passed over so that PKEXEC_UID still
    // gets its turn.
    if (!sudo_user.empty() && sudo_user != "root" && ::getpwnam(sudo_user.c_str()) != nullptr) {
        return sudo_user;
    }
    const std::string pkexec_uid = Env("PKEXEC_UID");
    // Digits only, and at most nine of them, so stoul cannot throw and the largest value,
    // 999999999, fits a 32-bit uid_t.
    if (!pkexec_uid.empty() && pkexec_uid.find_first_not_of("0123456789") == std::string::npos &&
        pkexec_uid.size() < 10) {
        const passwd* user = ::getpwuid(static_cast<uid_t>(std::stoul(pkexec_uid)));
        if (user != nullptr && user->pw_uid != 0) {
            return std::string(user->pw_name);
        }
    }
    return std::nullopt;
}

// Builds one scanbd device block whose filter matches each device. The functions hand the panel's
// settings to the script as environment variables, and the actions start it.
std::string ScanbdActionConfiguration(const std::string& package_dir) {
    std::string text =
        "# Brelvin: scans from the device's buttons into the registered user's\n"
        "# folder. Written by \"brelvin -INS\", removed by \"brelvin -UNI\".\n"
        "device brelvin {\n"
        "    filter = \"^.*$\"\n"
        "    desc = \"Brelvin\"\n";
    for (const auto& choice : kPanelChoices) {
        text += "    function brelvin_" + std::string(choice.name) + " {\n        filter = \"" +
                std::string(choice.sensor_names) + "\"\n        desc = \"panel " +
                std::string(choice.name) + "\"\n        env = \"" + std::string(choice.variable) +
                "\"\n    }\n";
    }
    text += "    function brelvin_knob {\n        filter = \"" + std::string(kKnobSensorNames) +
            "\"\n        desc = \"function knob\"\n        env = \"" + std::string(kKnobVariable) +
            "\"\n    }\n";
    // The anchors make "^scan$" match that option alone and not a longer name containing it. The
    // trigger from 0 to 1 fires when the button goes down, not when it is let go. All actions
    // share one script.
    for (const char* button : kButtons) {
        text += "    action " + std::string(button) + " {\n        filter = \"^" + button +
                "$\"\n        numerical-trigger {\n            from-value = 0\n"
                "            to-value = 1\n        }\n        desc = \"Brelvin: " +
                button + "\"\n        script = \"" + package_dir +
                "brelvin-scanbd-action\"\n    }\n";
    }
    return text + "}\n";
}

// The checks come before the first write, so a refused package leaves the system as it was. A
// missing scanbd.conf ends the work with a note and `ok` still true, so a machine without scanbd
// does not count as a failed install.
SetupResult InstallButtonSupport(const ButtonPaths& paths, const std::string& package_dir,
                                 const std::optional<std::string>& user) {
    Work work;
    // The folder is written into scanbd's and systemd's files, quoted.
    if (package_dir.find_first_of("\"\n\\%$") != std::string::npos) {
        work.result.ok = false;
        work.result.error =
            "the package folder's name holds a quote, a line break, \\, % or $: " + package_dir;
        return work.result;
    }
    // Read up front so that a run without `user` writes the earlier user back, and so that a
    // change of user can be noticed below.
    ButtonRegistration registration = ReadButtonRegistration(paths).value_or(ButtonRegistration{});
    std::string scanbd_conf;
    if (!platform::ReadWholeFile(paths.scanbd_dir + "/scanbd.conf", &scanbd_conf)) {
        work.result.notes.push_back(
            "scanbd is not installed (" + paths.scanbd_dir +
            "/scanbd.conf is missing), so the device's buttons cannot start a scan. Install it "
            "(apt install scanbd) and run brelvin -INS again.");
        return work.result;
    }
    // scanbd runs the action program as its own user and the unit runs the
    // program as the registered user: a copy that someone else can change
    // would be theirs to run as those accounts.
    if (const auto why = WhyThePackageIsNotTrusted(package_dir)) {
        work.result.ok = false;
        work.result.error = "the device's button is not set up: " + *why +
                            ". scanbd would run the programs of " + package_dir +
                            " as its own user and the user's session as the user, so only root "
                            "may be able to change them: install the package, or copy it to a "
                            "folder that only root can write";
        return work.result;
    }
    // Taken afresh from scanbd.conf on each run, replacing what was registered; after an edit
    // there, -INS has to run again for the spool's group to follow.
    registration.daemon_user = ScanbdSetting(scanbd_conf, "user").value_or("saned");
    registration.daemon_group = ScanbdSetting(scanbd_conf, "group").value_or("scanner");
    // Each file is written before the one that refers to it: the actions, the wrapper that
    // includes them, then the drop-in that starts scanbd with the wrapper. The value of the chain
    // is dropped because `work.result` holds the outcome.
    work.File(ScanbdActionFile(paths), ScanbdActionConfiguration(package_dir)) &&
        work.File(ScanbdWrapperFile(paths), ScanbdWrapper()) &&
        work.File(ScanbdDropInFolder(paths) + "/brelvin.conf", ScanbdDropIn(paths));
    if (work.result.ok &&
        work.File(UserUnitFolder(paths) + "/brelvin-button.path", UserUnitPath(paths)) &&
        work.File(UserUnitFolder(paths) + "/brelvin-button.service",
                  UserUnitService(package_dir)) &&
        work.Folder(fs::path(WantsLink(paths)).parent_path())) {
        std::error_code ec;
        // create_symlink fails on a name that exists, so an earlier link goes first. The error
        // code of this call does not matter: the next call sets it anew.
        fs::remove(WantsLink(paths), ec);
        // This link enables the unit for users' sessions. Its target is relative to
        // default.target.wants, so ".." is the unit folder, and the link still holds when a staged
        // tree is moved.
        fs::create_symlink("../brelvin-button.path", WantsLink(paths), ec);
        if (ec) {
            work.Fail("cannot link " + WantsLink(paths), ec.value());
        }
    }
    if (work.result.ok && user) {
        // The name is checked before the lookup because MakeSpool uses it as a folder name.
        const passwd* owner = IsPlainUserName(*user) ? ::getpwnam(user->c_str()) : nullptr;
        const group* daemon_group = ::getgrnam(registration.daemon_group.c_str());
        if (owner == nullptr || daemon_group == nullptr) {
            work.result.ok = false;
            work.result.error =
                "no such " + std::string(owner == nullptr ? "user: " + *user
                                                          : "group: " + registration.daemon_group);
        } else {
            MakeSpool(paths, *user, owner->pw_uid, daemon_group->gr_gid, &work);
        }
        // The previous user's spool goes only after the new one is ready. Registering the same
        // user again skips this, so events waiting there are kept.
        if (work.result.ok && registration.user != *user && !registration.user.empty()) {
            work.Remove(SpoolFolder(paths, registration.user));
        }
        registration.user = *user;
    }
    if (work.result.ok) {
        // Written after the other steps have succeeded, so a failed run does not register the new
        // user.
        work.File(paths.registration_file, "[Button]\nUser=" + registration.user +
                                               "\nDaemonUser=" + registration.daemon_user +
                                               "\nDaemonGroup=" + registration.daemon_group + "\n");
    }
    if (work.result.ok && registration.user.empty()) {
        work.result.notes.push_back(
            "no user receives scans from the device's button yet: run \"sudo brelvin -INS\" as "
            "the user who should");
    }
    if (work.result.ok) {
        ReloadServices(paths, &work.result);
    }
    return work.result;
}

SetupResult RemoveButtonSupport(const ButtonPaths& paths) {
    Work work;
    // Read before anything is deleted, because the recorded user is what leads to the spool.
    const auto registration = ReadButtonRegistration(paths);
    work.Remove(ScanbdActionFile(paths)) && work.Remove(ScanbdWrapperFile(paths)) &&
        work.Remove(ScanbdDropInFolder(paths) + "/brelvin.conf") && work.Remove(WantsLink(paths)) &&
        work.Remove(UserUnitFolder(paths) + "/brelvin-button.path") &&
        work.Remove(UserUnitFolder(paths) + "/brelvin-button.service");
    // The name check also refuses an empty user, for whom the path would be the spool's top folder
    // and the removal would take in all users' folders.
    if (work.result.ok && registration && IsPlainUserName(registration->user)) {
        work.Remove(SpoolFolder(paths, registration->user));
    }
    // The registration goes after the spool: if an earlier step fails, the next run can still read
    // whose spool is left to remove.
    if (work.result.ok) {
        work.Remove(paths.registration_file);
    }
    // Folders of ours that are now empty go too; others' files stay.
    for (const std::string& folder :
         {ScanbdDropInFolder(paths), fs::path(WantsLink(paths)).parent_path().string(),
          paths.spool_dir, fs::path(paths.registration_file).parent_path().string()}) {
        ::rmdir(folder.c_str());
    }
    if (work.result.ok) {
        ReloadServices(paths, &work.result);
    }
    return work.result;
}

}  // namespace brelvin::button
