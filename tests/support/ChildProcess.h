// A program run by a test: its standard error goes to a file, and the test
// can signal it and wait for its exit status.
#pragma once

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

class ChildProcess {
public:
    // Standard input from `inputFile` when given, else nothing.
    ChildProcess(const std::vector<std::string>& command, const std::string& errorFile, const std::string& inputFile = {})
        : errorFile_(errorFile)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int nothing = ::open("/dev/null", O_RDWR);
            int input = inputFile.empty() ? nothing : ::open(inputFile.c_str(), O_RDONLY);
            ::dup2(input, 0);
            ::dup2(nothing, 1);
            ::dup2(err, 2);
            std::vector<char*> arguments;
            for (const std::string& word : command)
                arguments.push_back(const_cast<char*>(word.c_str()));
            arguments.push_back(nullptr);
            ::execv(arguments[0], arguments.data());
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
    // The exit status, or -1 when it has not ended within the time (or died
    // of a signal: then 128 + the signal's number).
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    std::string errors() const
    {
        std::ifstream in(errorFile_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string errorFile_;
};
