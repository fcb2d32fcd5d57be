/*
 * Runs other programs to completion for the tests and keeps a Python web server as a child
 * process. Start empties the folder, makes the certificate through Run, spawns the server and
 * waits until it has written its port to a file; the server's logs are files in that same folder,
 * read afresh at each call. pid_ tells whether there is a child to stop, and Stop resets the
 * object so that Start can run again.
 */
#include "platform/inet/tests/webpeer.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace webtest {

namespace {

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged. The
// null at the end is where the argument list stops.
std::vector<char*> Pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

Output Run(std::vector<std::string> args, bool withErrors) {
    std::vector<char*> argv = Pointers(args);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent gives up its write end before reading; while it held one, read would never report
    // the end of the output.
    close(fds[1]);
    Output r;
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    // The output is drained before waitpid: a child that fills the pipe blocks until someone
    // reads, and would never exit if it were waited for first.
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

WebPeer::~WebPeer() { Stop(); }

bool WebPeer::Start(const fs::path& dir, double slowSeconds, const std::vector<std::string>& extra) {
    Stop();
    dir_ = dir;
    std::error_code ec;
    // An old webports file goes with the folder, so the port read below is the new server's.
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ / "web" / "forms", ec);
    Output cert = Run({ZV_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (dir_ / "key.pem").string(), "-out",
                       Certificate().string()},
                      true);
    if (cert.code != 0) {
        error_ = "openssl req failed: " + cert.out;
        return false;
    }
    std::vector<std::string> args = {ZV_PYTHON3,
                                     ZV_FAKE_WEB,
                                     "--dir",
                                     dir_.string(),
                                     "--cert",
                                     Certificate().string(),
                                     "--key",
                                     (dir_ / "key.pem").string(),
                                     "--slow",
                                     std::to_string(slowSeconds),
                                     "--idle",
                                     "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv = Pointers(args);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        error_ = "python3 did not start";
        return false;
    }
    // Up to 200 rounds of 50 ms, about 10 s, for the server to write its port. A line web=8443
    // gives 8443, the text after the first 4 characters.
    for (int i = 0; i < 200; ++i) {
        std::ifstream f(dir_ / "webports");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("web=", 0) == 0)
                port_ = std::stoi(line.substr(4));
            else if (line.rfind("plain=", 0) == 0)
                plainPort_ = std::stoi(line.substr(6));
        if (port_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped and its pid may be reused; with -1 Stop sends no signal to
            // it.
            pid_ = -1;
            error_ = "the web server ended at once";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "the web server wrote no port";
    return false;
}

void WebPeer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // SIGTERM gets about 2 s, 100 rounds of 20 ms. If the loop reaped the child, the next
        // waitpid returns -1 and not 0, so SIGKILL goes only to one still running.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
    port_ = 0;
    plainPort_ = 0;
}

std::string WebPeer::Log() const { return ReadAll(dir_ / "weblog"); }

int WebPeer::Logins() const {
    const std::string text = ReadAll(dir_ / "logins");
    return text.empty() ? 0 : std::atoi(text.c_str());
}

std::string WebPeer::PlainLog() const { return ReadAll(dir_ / "plainlog"); }

}  // namespace webtest
