// Runs the test program again in a fresh process, for the tests whose
// subject is what a process does first (tests/first_use, tests/cpp).
//
// The program is found by its path when argv[0] has one, since under a tool
// such as valgrind /proc/self/exe is the tool. Under an emulator
// (KALDO_EMULATOR, such as "qemu-aarch64 -L /usr/aarch64-linux-gnu") the
// program is started through it: the kernel cannot start a foreign program.
// Header-only and free of GoogleTest: the first-use programs link neither.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" char **environ;

namespace kaldo::test {

// Starts `argv0 args...` again and waits for it: the wait status, or -1
// (with a line on stderr) when it could not be started.
inline int rerunSelf(const char *argv0, const std::vector<std::string> &args) {
    std::vector<std::string> command;
    if (const char *emulator = std::getenv("KALDO_EMULATOR")) {
        std::istringstream words(emulator);
        for (std::string w; words >> w;) command.push_back(w);
    }
    const bool emulated = !command.empty();
    const char *self = std::strchr(argv0, '/') ? argv0 : "/proc/self/exe";
    command.push_back(emulated ? self : argv0);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char *> words;
    for (std::string &w : command) words.push_back(w.data());
    words.push_back(nullptr);
    const char *program = emulated ? command[0].c_str() : self;
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, words.data(), environ) != 0 || waitpid(pid, &status, 0) != pid) {
        std::perror("rerunSelf: spawn");
        return -1;
    }
    return status;
}

}  // namespace kaldo::test
