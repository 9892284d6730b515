// A program run by a test: its standard error goes to a file, and the test
// can signal it, wait for it to stop itself and wait for its exit status.
#pragma once

#include "support/WaitFor.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A command of the build's own program, run through the build's emulator
// when its programs are for another processor (SNAKE_EMULATOR: the
// emulator's words, each followed by a space; empty where programs run as
// they are).
inline std::vector<std::string> withEmulator(std::vector<std::string> command)
{
    std::vector<std::string> words;
    std::string emulator = SNAKE_EMULATOR;
    for (std::size_t start = 0, end; (end = emulator.find(' ', start)) != std::string::npos; start = end + 1)
        if (end > start)
            words.push_back(emulator.substr(start, end - start));
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

extern char** environ;

class ChildProcess {
public:
    // Standard input from `inputFile` when given, else nothing; the test's
    // environment with `extraEnvironment` ("NAME=value") added.
    ChildProcess(const std::vector<std::string>& command, const std::string& errorFile,
        const std::string& inputFile = {}, const std::vector<std::string>& extraEnvironment = {})
        : errorFile_(errorFile)
    {
        // Made before the fork: the child of a threaded test may not allocate.
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            environment.push_back(*variable);
        for (const std::string& variable : extraEnvironment)
            environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);
        std::vector<char*> arguments;
        for (const std::string& word : command)
            arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int nothing = ::open("/dev/null", O_RDWR);
            int input = inputFile.empty() ? nothing : ::open(inputFile.c_str(), O_RDONLY);
            ::dup2(input, 0);
            ::dup2(nothing, 1);
            ::dup2(err, 2);
            ::execve(arguments[0], arguments.data(), environment.data());
            ::_exit(127);
        }
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }
    // True once the child has stopped itself (SIGSTOP) and waits for the
    // test; false when it ended instead or is still running at the limit.
    bool waitForStop(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        bool stopped = false;
        waitFor(
            [&] {
                int status = 0;
                if (exited_ || ::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_)
                    return exited_;
                if (WIFSTOPPED(status))
                    return stopped = true;
                exited_ = true;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            limit, std::chrono::microseconds(200));
        return stopped;
    }
    // The exit status, or -1 when it has not ended within the time (or died
    // of a signal: then 128 + the signal's number).
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        if (exited_)
            return exitStatus_;
        waitFor(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) != pid_)
                    return false;
                exited_ = true;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            limit);
        return exited_ ? exitStatus_ : -1;
    }
    std::string errors() const
    {
        std::ifstream in(errorFile_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
    std::string errorFile_;
};
