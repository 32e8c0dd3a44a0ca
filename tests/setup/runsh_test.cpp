// run.sh's installing, run with fakes: dpkg-query says which packages are
// there, apt-get and sudo write what they were asked into a log. The PATH
// holds only the fakes and the few real tools run.sh calls before it builds,
// so neither a real sudo nor a real apt-get can be reached. As root the cases
// of an ordinary user run as that user (setpriv); the root case only as root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const char* const k_realTools[] = {"bash",   "sh", "env",   "id",       "dirname",  "grep", "cat",
                                   "mktemp", "rm", "mkdir", "readlink", "realpath", "cp",   "chmod"};

// What sudo does in a case.
enum class Sudo {
    None,      // not installed
    NoPasswd,  // sudo -n true works
    Password,  // needs a password, and takes it
    Refused,   // needs a password, then: not in sudoers
};

class RunSh : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<wbtest::TempDir>("wb-runsh");
        bin_ = *tmp_ / "bin";
        fs::create_directories(bin_);
        fs::create_directories(*tmp_ / "home");
        fs::copy_file(WB_SOURCE_DIR "/run.sh", *tmp_ / "run.sh");
        for (const char* t : k_realTools) {
            const wbtest::RunResult w = wbtest::run({"sh", "-c", std::string("command -v ") + t});
            ASSERT_EQ(w.status, 0) << t;
            fs::create_symlink(w.out.substr(0, w.out.find('\n')), bin_ + "/" + t);
        }
        // The packages listed in "installed" are there; every other one is missing.
        fake("dpkg-query",
             "pkg=$(eval echo \\${$#})\n"
             "grep -qx \"$pkg\" \"$FAKE/installed\" 2>/dev/null || exit 1\n"
             "printf 'install ok installed'\n");
        fake("apt-get",
             "echo \"apt-get $* | DEBIAN_FRONTEND=$DEBIAN_FRONTEND | stdin $(readlink /proc/self/fd/0)\" >> "
             "\"$FAKE/log\"\n"
             "echo 'Progress: [ 40%] unpacking pkg-a'\n"
             "echo 'debconf: delaying package configuration' >&2\n"
             "if [ -e \"$FAKE/apt-fails\" ]; then echo 'E: Unable to locate package pkg-b' >&2; exit 100; fi\n");
    }

    void fake(const std::string& name, const std::string& body) {
        const std::string path = bin_ + "/" + name;
        ASSERT_TRUE(wbtest::writeFile(path, "#!/bin/sh\n" + body));
        ::chmod(path.c_str(), 0755);
    }

    void sudo(Sudo s) {
        if (s == Sudo::None) return;
        const char* n = s == Sudo::NoPasswd ? "exit 0" : "echo 'sudo: a password is required' >&2; exit 1";
        const char* v = s == Sudo::Password  ? "exit 0"
                        : s == Sudo::Refused ? "echo 'Sorry, user nobody may not run sudo on host.' >&2; exit 1"
                                             : "exit 0";
        fake("sudo", std::string("echo \"sudo $*\" >> \"$FAKE/log\"\n"
                                 "case \"$1\" in\n"
                                 "  -n) ") +
                         n + " ;;\n  -v) " + v + " ;;\nesac\nexec \"$@\"\n");
    }

    // The folder to an ordinary user when root runs the suite.
    void handOver() {
        if (::geteuid() != 0) return;
        for (const auto& e : fs::recursive_directory_iterator(tmp_->path()))
            ASSERT_EQ(::lchown(e.path().c_str(), wbtest::k_otherUser, wbtest::k_otherGroup), 0) << e.path();
        ASSERT_EQ(::chown(tmp_->path().c_str(), wbtest::k_otherUser, wbtest::k_otherGroup), 0);
    }

    // Runs `script` (a bash command in the copy's folder) with the fakes'
    // PATH; asRoot keeps root, otherwise root becomes the ordinary user.
    // terminal: on a pseudo-terminal (sudo could ask there); otherwise in a
    // session of its own, with no terminal at all.
    wbtest::RunResult runs(const std::string& script, bool terminal, bool asRoot = false,
                           const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv;
        if (::geteuid() == 0 && !asRoot) {
            handOver();
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        if (!terminal) argv.insert(argv.end(), {"setsid", "-w"});
        argv.insert(argv.end(), {"env", "-i", "PATH=" + bin_, "HOME=" + *tmp_ / "home", "FAKE=" + tmp_->path()});
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), {bin_ + "/bash", "-c", script});
        wbtest::RunOptions o;
        o.folder = tmp_->path();
        o.terminal = terminal;
        o.mergeErr = true;
        wbtest::RunResult r = wbtest::run(argv, o);
        // The terminal ends its lines with CR LF.
        r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
        return r;
    }

    std::string log() const { return wbtest::readFile(*tmp_ / "log"); }

    std::unique_ptr<wbtest::TempDir> tmp_;
    std::string bin_;
};

const std::string k_install = ". ./run.sh && install_deps pkg-a pkg-b && echo continued";
const std::string k_adminLine = "\n  apt-get update && apt-get install --no-install-recommends pkg-a pkg-b\n";

// Whenever run.sh cannot install, it stops with 2 and the line an
// administrator runs, saying why; sudo is never left to fail on its own.
TEST_F(RunSh, SaysWhatToAskAnAdministratorForWhenItCannotInstall) {
    struct Case {
        const char* name;
        Sudo sudo;
        bool terminal;
        const char* why;
        const char* sudoCalls;  // what the log holds
    } cases[] = {
        {"no sudo", Sudo::None, false, "sudo is not installed", ""},
        {"no sudo, on a terminal", Sudo::None, true, "sudo is not installed", ""},
        {"a password and no terminal", Sudo::Password, false, "there is no terminal to ask on", "sudo -n true\n"},
        {"not in sudoers, on a terminal", Sudo::Refused, true, "sudo did not let you", "sudo -n true\nsudo -v\n"},
        {"not in sudoers, no terminal", Sudo::Refused, false, "there is no terminal to ask on", "sudo -n true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sudo(c.sudo);
        const wbtest::RunResult r = runs(k_install, c.terminal);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(k_adminLine), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("continued"), std::string::npos) << r.out;
        EXPECT_EQ(log(), c.sudoCalls) << "apt-get is never started";
    }
}

// Where it can, it installs only the missing packages, through sudo when not
// root, with apt's chatter kept out of sight and stdin away from apt.
TEST_F(RunSh, InstallsTheMissingPackagesQuietly) {
    const std::string apt =
        "env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Progress-Fancy=0 -o APT::Color=0 -o Dpkg::Use-Pty=0 ";
    const std::string aptLog = "apt-get -qq -o Dpkg::Progress-Fancy=0 -o APT::Color=0 -o Dpkg::Use-Pty=0 ";
    struct Case {
        const char* name;
        Sudo sudo;
        bool terminal, asRoot;
        std::string log;
    } cases[] = {
        {"sudo without a password", Sudo::NoPasswd, false, false,
         "sudo -n true\nsudo " + apt + "update\n" + aptLog +
             "update | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\nsudo " + apt +
             "install -y --no-install-recommends pkg-b\n" + aptLog +
             "install -y --no-install-recommends pkg-b | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\n"},
        {"sudo with a password, on a terminal", Sudo::Password, true, false,
         "sudo -n true\nsudo -v\nsudo " + apt + "update\n" + aptLog +
             "update | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\nsudo " + apt +
             "install -y --no-install-recommends pkg-b\n" + aptLog +
             "install -y --no-install-recommends pkg-b | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\n"},
        {"root", Sudo::None, false, true,
         aptLog + "update | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\n" + aptLog +
             "install -y --no-install-recommends pkg-b | DEBIAN_FRONTEND=noninteractive | stdin /dev/null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0) continue;
        SetUp();
        ASSERT_TRUE(wbtest::writeFile(*tmp_ / "installed", "pkg-a\n"));
        sudo(c.sudo);
        const wbtest::RunResult r = runs(k_install, c.terminal, c.asRoot);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("run.sh: installing pkg-b\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("continued"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Progress"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("debconf"), std::string::npos) << r.out;
        EXPECT_EQ(log(), c.log);
    }
}

TEST_F(RunSh, ShowsAptsOutputWhenItFails) {
    sudo(Sudo::NoPasswd);
    ASSERT_TRUE(wbtest::writeFile(*tmp_ / "apt-fails", ""));
    const wbtest::RunResult r = runs(k_install, false);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("E: Unable to locate package pkg-b"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run.sh: apt-get could not install pkg-a pkg-b"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("continued"), std::string::npos) << r.out;
}

TEST_F(RunSh, InstallsNothingWhenEverythingIsThere) {
    sudo(Sudo::Refused);
    ASSERT_TRUE(wbtest::writeFile(*tmp_ / "installed", "pkg-a\npkg-b\n"));
    const wbtest::RunResult r = runs(k_install, false);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "continued\n");
    EXPECT_EQ(log(), "");
}

// Each command asks for what it needs, in one line an administrator can run.
TEST_F(RunSh, EachCommandAsksForWhatItNeeds) {
    struct Case {
        const char* command;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"bench-generalise", {" qt6-base-dev ", " python3 python3-sklearn\n"}, {"clang "}},
        {"test", {" gcc-avr ", " qemu-system-arm\n"}, {"python3", "clang "}},
        {"fuzz", {" clang libclang-rt-14-dev llvm\n"}, {"qemu"}},
        {"firmware", {" gcc-avr "}, {"qemu", "arm-none-eabi"}},
        {"firmware --target cortex-m3", {" gcc-arm-none-eabi ", " qemu-system-arm\n"}, {}},
        {"firmware --target=cortex-m3 --profile int8", {" gcc-arm-none-eabi "}, {}},
        {"format", {"--no-install-recommends clang-format-14 git\n"}, {"qt6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SetUp();
        const wbtest::RunResult r = runs(std::string("./run.sh ") + c.command, false);
        EXPECT_EQ(r.status, 2) << r.out;
        const std::size_t line = r.out.find("  apt-get update && apt-get install --no-install-recommends ");
        ASSERT_NE(line, std::string::npos) << r.out;
        const std::string admin = r.out.substr(line, r.out.find('\n', line) + 1 - line);
        for (const std::string& p : c.present) EXPECT_NE(admin.find(p), std::string::npos) << p << "\n" << admin;
        for (const std::string& p : c.absent) EXPECT_EQ(admin.find(p), std::string::npos) << p << "\n" << admin;
    }
}

// A window program with nowhere to show its window stops before anything is
// installed, naming what xvfb-run comes with; a display set as xvfb-run sets
// it lets it go on to the installing.
TEST_F(RunSh, ChecksTheDisplayBeforeInstalling) {
    for (const char* command : {"", "nettrain-p", "link --avr"}) {
        SCOPED_TRACE(command);
        SetUp();
        const wbtest::RunResult r = runs(std::string("./run.sh ") + command, false, false);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("there is no display"), std::string::npos) << r.out;
        const std::string line = *command ? std::string(" ") + command : "";
        EXPECT_NE(r.out.find("xvfb-run -a ./run.sh" + line + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("packages xvfb and xauth"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("apt-get update"), std::string::npos) << "no installing first\n" << r.out;

        const wbtest::RunResult x = runs(std::string("./run.sh ") + command, false, false, {"DISPLAY=:99"});
        EXPECT_EQ(x.status, 2) << x.out;
        EXPECT_EQ(x.out.find("no display"), std::string::npos) << x.out;
        EXPECT_NE(x.out.find("  apt-get update && apt-get install"), std::string::npos) << x.out;
    }
}

// The working folder lies apart from the checkout, so an export left in the
// checkout is not what the firmware is built from.
TEST_F(RunSh, KeepsTheWorkingFolderApartFromTheCheckout) {
    fs::create_directories(*tmp_ / "data");
    ASSERT_TRUE(wbtest::writeFile(*tmp_ / "data/Vzory.txt", "bundled set\n"));
    ASSERT_TRUE(wbtest::writeFile(*tmp_ / "data/Koeficienty.txt", "bundled export\n"));
    ASSERT_TRUE(wbtest::writeFile(*tmp_ / "Koeficienty.txt", "left in the checkout\n"));
    const std::string home = *tmp_ / "home";
    const std::string work = home + "/.local/share/digit-workbench";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> env;
        std::string out;
    } cases[] = {
        {"the working folder", ". ./run.sh && workdir && cat \"$(workdir)/Vzory.txt\"", {}, work + "\nbundled set\n"},
        {"XDG_DATA_HOME", ". ./run.sh && workdir", {"XDG_DATA_HOME=" + *tmp_ / "xdg"}, *tmp_ / "xdg/digit-workbench\n"},
        {"WORKBENCH_DIR", ". ./run.sh && workdir", {"WORKBENCH_DIR=" + *tmp_ / "w"}, *tmp_ / "w\n"},
        {"the bundled export, not the checkout's",
         ". ./run.sh && firmware_export ''",
         {},
         *tmp_ / "data/Koeficienty.txt\n"},
        {"the working folder's export",
         ". ./run.sh && mkdir -p \"$(workdir_path)\" && echo k > \"$(workdir_path)/Koeficienty.txt\" && "
         "firmware_export ''",
         {},
         work + "/Koeficienty.txt\n"},
        {"an export named from where run.sh started",
         "cd home && . ../run.sh && firmware_export k.txt && true",
         {},
         ""},
    };
    ASSERT_TRUE(wbtest::writeFile(home + "/k.txt", "k\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wbtest::RunResult r = runs(c.script, false, false, c.env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, c.out.empty() ? home + "/k.txt\n" : c.out);
    }
}

TEST_F(RunSh, HelpListsEveryCommand) {
    for (const char* h : {"--help", "-h", "help"}) {
        SCOPED_TRACE(h);
        const wbtest::RunResult r = runs(std::string("./run.sh ") + h, false);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const char* c : {"nettrain", "nettrain-p", "test", "test-asan", "test-tsan", "test-arm64", "bench",
                              "bench-generalise", "fuzz", "link", "firmware", "format"})
            EXPECT_NE(r.out.find(std::string("\n  ") + c + " "), std::string::npos) << c << "\n" << r.out;
        EXPECT_EQ(log(), "");
    }
    const wbtest::RunResult r = runs("./run.sh frimware", false);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("run.sh: no command 'frimware'\nusage: "), std::string::npos) << r.out;
}

}  // namespace
