// The fake printer's web side as a test's peer: a certificate for 127.0.0.1
// made with openssl in the test's folder, the python3 HTTPS server started on
// a free loopback port with it, stopped by its pid.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace webtest {

namespace fs = std::filesystem;

// A program's exit code and its standard output (standard error dropped
// unless asked for).
struct Output {
    int code = -1;
    std::string out;
};
Output Run(std::vector<std::string> args, bool withErrors = false);

class WebPeer {
public:
    WebPeer() = default;
    ~WebPeer();
    WebPeer(const WebPeer&) = delete;
    WebPeer& operator=(const WebPeer&) = delete;

    // Makes dir (emptied first) with the certificate and key, and starts the
    // server; slowSeconds is how long "/slow" waits; extra are more options
    // of the server (--password-file FILE, --plain).  Why not in Error().
    bool Start(const fs::path& dir, double slowSeconds, const std::vector<std::string>& extra = {});
    void Stop();
    int Port() const { return port_; }
    // The plain-HTTP listener's port (0 without --plain).
    int PlainPort() const { return plainPort_; }
    // The requests of the administrator page so far, and what reached the
    // plain listener.
    int Logins() const;
    std::string PlainLog() const;
    // The self-signed certificate, which is its own CA.
    fs::path Certificate() const { return dir_ / "cert.pem"; }
    // The folder of the files served.
    fs::path Files() const { return dir_ / "web"; }
    // The requests logged so far.
    std::string Log() const;
    const std::string& Error() const { return error_; }

private:
    fs::path dir_;
    int port_ = 0;
    int plainPort_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace webtest
