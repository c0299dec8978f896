// A per-user named mutex: an exclusive, non-blocking lock on
// "<name>.lock" in the session's runtime folder when it is the user's alone
// (RuntimeDirectory), else in the private temporary folder.
// The lock is held until the object is destroyed or the process ends, so a
// crashed holder never leaves it stuck.
#pragma once

#include <string>

namespace brelvin::platform {

// The folder of the lock files: the runtime folder, else the private
// temporary folder; empty when neither can be used.
std::string NamedMutexDirectory();

class NamedMutex {
  public:
    enum class Result {
        kCreated,        // this process holds it now
        kAlreadyExists,  // another process holds it
        kFailed,         // no lock file could be opened
    };

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    Result Create(const std::string& name);
    [[nodiscard]] bool IsHeld() const { return fd_ >= 0; }
    void Close();

  private:
    int fd_ = -1;
};

}  // namespace brelvin::platform
