// A PostgreSQL cluster of the test's own: Debian's server binaries make it
// in a temporary folder and serve it on a Unix socket in that folder only
// (no TCP port), until the object goes. initdb refuses to run as root, so a
// test run as root runs the cluster as "nobody".
#pragma once

#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class TestPostgres {
public:
    // The folder of the newest installed server's binaries, or empty.
    static std::string binaries()
    {
        std::error_code ignored;
        std::string best;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
            std::string bin = (entry.path() / "bin").string();
            if (std::filesystem::exists(bin + "/initdb", ignored) && std::filesystem::exists(bin + "/pg_ctl", ignored))
                best = std::max(best, bin);
        }
        return best;
    }
    static constexpr const char* missing = "PostgreSQL's server binaries (/usr/lib/postgresql/*/bin/initdb, pg_ctl)"
                                           " are not installed: the PostgreSQL store is not tested here"
                                           " (scripts/install-deps installs them)";

    TestPostgres()
        : folder_("snake-postgres")
        , bin_(binaries())
    {
        if (bin_.empty() || folder_.path().empty())
            return;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                error_ = "running as root, and there is no user \"nobody\" to run PostgreSQL as";
                return;
            }
            user_ = { "/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups" };
            if (::chown(folder_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error_ = "cannot give the cluster's folder to \"nobody\"";
                return;
            }
        }
        if (run({ bin_ + "/initdb", "-D", data(), "-A", "trust", "-U", "snake", "-N", "-E", "UTF8", "--locale=C" },
                "initdb.log")
            != 0) {
            error_ = "initdb failed: " + readFile("initdb.log");
            return;
        }
        if (!start())
            return;
        ready_ = true;
    }
    ~TestPostgres()
    {
        if (ready_)
            stop("immediate");
    }
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    bool ready() const { return ready_; }
    // Why it is not ready, when the binaries are there.
    const std::string& error() const { return error_; }
    bool installed() const { return !bin_.empty(); }
    // The address snake-server's --db takes.
    std::string address() const { return "postgresql://snake@/postgres?host=" + folder_.path().string(); }

    // Stops the cluster (fast: connections are cut) and starts it again on
    // the same files and socket.
    bool stop(const char* mode = "fast")
    {
        return run({ bin_ + "/pg_ctl", "-D", data(), "-m", mode, "-w", "stop" }, "stop.log") == 0;
    }
    bool start()
    {
        std::string settings = "-c listen_addresses='' -c unix_socket_directories=" + folder_.path().string()
            + " -c fsync=off -c shared_buffers=16MB -c max_connections=60";
        if (run({ bin_ + "/pg_ctl", "-D", data(), "-l", (folder_.path() / "server.log").string(), "-o", settings, "-w",
                    "start" },
                "start.log")
            != 0) {
            error_ = "the PostgreSQL server did not start: " + readFile("start.log") + readFile("server.log");
            return false;
        }
        return true;
    }

    // Sends `signal` to the server and each of its processes (SIGSTOP: a
    // database that hangs, as a stalled host or a cut network leaves it;
    // SIGCONT: it goes on). False when the server is not running.
    bool signalAll(int signal) const
    {
        std::ifstream pidFile(data() + "/postmaster.pid");
        pid_t server = 0;
        if (!(pidFile >> server) || server <= 0)
            return false;
        std::vector<pid_t> processes { server };
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // "pid (command) state ppid ...": the command may hold spaces.
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            std::size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (rest >> state >> parent && parent == server)
                processes.push_back(static_cast<pid_t>(std::stol(name)));
        }
        bool all = true;
        for (pid_t process : processes)
            all = ::kill(process, signal) == 0 && all;
        return all;
    }

    // Runs statements that answer nothing (or whose answer is dropped);
    // false when one fails.
    bool execute(const std::string& sql) const
    {
        PGconn* connection = PQconnectdb(address().c_str());
        bool ok = false;
        if (PQstatus(connection) == CONNECTION_OK) {
            PGresult* result = PQexec(connection, sql.c_str());
            ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
            PQclear(result);
        }
        PQfinish(connection);
        return ok;
    }

    // One number from a query, or -1 when the query fails.
    long long count(const std::string& sql) const
    {
        PGconn* connection = PQconnectdb(address().c_str());
        long long value = -1;
        if (PQstatus(connection) == CONNECTION_OK) {
            PGresult* result = PQexec(connection, sql.c_str());
            if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && !PQgetisnull(result, 0, 0))
                value = std::stoll(PQgetvalue(result, 0, 0));
            PQclear(result);
        }
        PQfinish(connection);
        return value;
    }

private:
    std::string data() const { return (folder_.path() / "data").string(); }
    std::string readFile(const char* name) const
    {
        std::ifstream in(folder_.path() / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int run(std::vector<std::string> command, const char* log)
    {
        command.insert(command.begin(), user_.begin(), user_.end());
        ChildProcess child(command, (folder_.path() / log).string());
        return child.waitForExit(std::chrono::seconds(60));
    }

    TemporaryDirectory folder_;
    std::string bin_;
    std::vector<std::string> user_; // what runs a command as the cluster's user
    std::string error_;
    bool ready_ = false;
};
