#pragma once
// Runs a program (no shell, found on PATH unless the name has a '/') and collects its exit status,
// standard output and standard error.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qs::test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number; -1 when the program could not start
    std::string out;
    std::string err;
};

// The exit status of a waitpid status word, or 128 + the signal that ended the program.
inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// This process's environment with each "NAME=value" of `extra` replacing any NAME it already has.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra) replaced |= x.starts_with(name);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts `args[0]` with `args` and `env`; the child's id, or -1 when it could not start.
inline pid_t SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

inline std::string SlurpAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ::unlink(path.c_str());
    return s.str();
}

// Runs the program to its end; `extraEnv` ("NAME=value") is added to this process's environment.
inline ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    char outPath[] = "/tmp/qs-run-out-XXXXXX";
    char errPath[] = "/tmp/qs-run-err-XXXXXX";
    const int outFd = ::mkstemp(outPath);
    const int errFd = ::mkstemp(errPath);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    const pid_t pid = SpawnProcess(args, EnvironmentWith(extraEnv), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    ProcessResult result;
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = ExitCodeOf(status);
    }
    result.out = SlurpAndRemove(outPath);
    result.err = SlurpAndRemove(errPath);
    return result;
}

}  // namespace qs::test
