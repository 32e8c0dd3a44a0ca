// Whole-file saves and loads: what a plain save allows must save, without
// changing what the old file had; links are the kernel's to follow; a killed
// save leaves at most one temporary; loads refuse what is not a file.
#include "platform/toolkit/core/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"
#include "tests/support/Child.h"
#include "tests/support/TempDirTest.h"

namespace {

using wbtest::asOrdinaryUser;
using wbtest::inChild;
using wbtest::k_otherGroup;
using wbtest::k_otherUser;

// The effective ID counts because the kernel goes by it when a process changes owners or mounts.
// Tests skip a case, or leave ownership alone, when this is false.
bool root() { return ::geteuid() == 0; }

// Uses lstat, so a link is described itself and not its target; the S_ISLNK checks rely on that.
// If the name is missing, the expectation fails and a zeroed struct comes back.
struct stat statOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

// 0 when the save did what was expected: no error when `error` is empty,
// otherwise exactly that EFCreateError message. Runs in children, so it
// reports by its result and says why on stderr.
int save(const std::string& name, const std::string& text, const std::string& error = "") {
    try {
        WriteWholeFile(name, text);
        if (error.empty()) return 0;
        // Success where an error was expected falls through to the final return 1, just as a wrong
        // message does.
        std::fprintf(stderr, "saved, expected: %s\n", error.c_str());
    } catch (const EFCreateError& e) {
        if (e.Message() == error) return 0;
        std::fprintf(stderr, "%s\n", e.Message().c_str());
    } catch (...) {
        // Any other exception type also counts as a failure, so it becomes the result 1 instead of
        // escaping from the function that runs in the child.
        std::fprintf(stderr, "another exception\n");
    }
    return 1;
}

// The helpers are public, and the inherited ones are made public again, because the case tables
// call them from free lambdas that only get a Files&. Relative names work there since the base
// fixture has made the temporary directory the current one.
class Files : public TempDirTest {
public:
    void SetUp() override {
        // Must come first: it sets dir_ and enters it. mkdtemp creates the directory with mode
        // 0700, which would shut out a child running as another user.
        TempDirTest::SetUp();
        // An ordinary user must be able to reach the folders inside.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    }
    // Error messages carry the absolute path even when the save was given a relative name, so
    // expected texts are built with this.
    std::string full(const std::string& name) const { return dir_ + "/" + name; }
    using TempDirTest::entries;
    using TempDirTest::readFile;
    using TempDirTest::writeFile;
    // The file, owned as given where the suite may give files away.
    void file(const std::string& name, const std::string& bytes, mode_t mode, uid_t uid = ::geteuid(),
              gid_t gid = ::getegid()) {
        // The bytes go in before the mode is set, so a mode without write permission cannot stop
        // the setup. The explicit chmod also makes the mode exact whatever the umask. Without
        // root, uid and gid are ignored and the file stays with the caller.
        writeFile(name, bytes);
        ASSERT_EQ(::chmod(name.c_str(), mode), 0);
        if (root()) {
            ASSERT_EQ(::chown(name.c_str(), uid, gid), 0);
        }
    }
    // The mode comes last because mkdir's own mode is reduced by the umask: 0777 under umask 022
    // would end up as 0755. chmod sets it exactly, including the sticky bit in 01777.
    void folder(const std::string& name, mode_t mode, uid_t uid = ::geteuid(), gid_t gid = ::getegid()) {
        ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        if (root()) {
            ASSERT_EQ(::chown(name.c_str(), uid, gid), 0);
        }
        ASSERT_EQ(::chmod(name.c_str(), mode), 0);
    }
};

// ---- saves a plain save allows --------------------------------------------------

struct KeptCase {
    const char* name;
    bool needsAnotherUser;              // only root can set it up
    bool asOrdinaryUser;                // the save runs as the ordinary user (as root: 65534)
    bool renamed;                       // the new text arrives in a new file (else in the old one)
    // Runs in the parent process before the save, with the fixture passed in, so it may use root's
    // rights even when the save itself will not.
    std::function<void(Files&)> setUp;  // makes d/Vzory.txt (and d/other.txt)
};

// Without this GoogleTest would print a failing parameter as raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as KeptCase.
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SaveKeeps : public Files, public ::testing::WithParamInterface<KeptCase> {};

// Takes the file's lstat data before and after a save made in a child process, then compares them.
// The save may use either way of writing as far as owner, group, mode and link count go; the inode
// number tells which one it used.
TEST_P(SaveKeeps, TheNewTextArrivesAndOwnerGroupModeAndLinksStay) {
    const KeptCase& c = GetParam();
    // Without root, file() would silently leave the file with the current user, and the case would
    // pass without testing what its name says.
    if (c.needsAnotherUser && !root()) GTEST_SKIP() << "needs root to give files to other users";
    c.setUp(*this);
    const struct stat before = statOf("d/Vzory.txt");
    const std::string name = full("d/Vzory.txt");
    // The save runs in a child so that a change of user does not stick to the test process, which
    // still has to inspect and clean up. A result of 99 means the change of user failed, as
    // opposed to 1 for a failed save.
    const int r = c.asOrdinaryUser ? asOrdinaryUser([&] { return save(name, "new\r\n"); })
                                   : inChild([&] { return save(name, "new\r\n"); });
    ASSERT_NE(r, 99) << "could not become an ordinary user";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(readFile("d/Vzory.txt"), "new\r\n");
    const struct stat after = statOf("d/Vzory.txt");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    // A file written in place keeps its inode. A renamed temporary has another one, because it
    // existed beside the old file and the two could not share a number.
    EXPECT_EQ(after.st_ino != before.st_ino, c.renamed);
    ::chmod("d", 0755);
    // The count includes names starting with a dot, so a leftover ".Vzory.txt.tmp" would show. Two
    // entries are right only for the case that also made d/other.txt, which is the one with link
    // count 2.
    EXPECT_EQ(entries("d"), before.st_nlink == 2 ? 2u : 1u) << "a temporary was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveKeeps,
    ::testing::Values(KeptCase{"WritableFileInAFolderTheUserMayNotWrite", false, true, false,
                               [](Files& t) {
                                   t.folder("d", 0755);
                                   t.file("d/Vzory.txt", "old", 0644, k_otherUser, k_otherGroup);
                                   // Closed only after the file is inside. From here the user can
                                   // write the file but cannot create a temporary next to it or
                                   // rename over it, so the only way left is to write in place.
                                   ASSERT_EQ(::chmod("d", 0555), 0);
                               }},
                      KeptCase{"WritableFileOfAnotherUserInAStickyFolder", true, true, false,
                               [](Files& t) {
                                   // In a sticky folder anyone may create a file, but only the
                                   // owner of the file or of the folder may rename over it. The
                                   // saver is neither, while mode 0666 still allows writing, so a
                                   // temporary could be made but could not take the file's place.
                                   t.folder("d", 01777, 0, 0);
                                   t.file("d/Vzory.txt", "old", 0666, k_otherUser - 1, k_otherGroup - 1);
                               }},
                      KeptCase{"GroupSharedFileSavedByAGroupMemberKeepsItsOwner", true, true, false,
                               [](Files& t) {
                                   // The group may write the folder, so a rename would work, but
                                   // the new file would belong to the saver, who has no right to
                                   // give it back to user 0. Keeping the owner therefore requires
                                   // writing in place.
                                   t.folder("d", 0775, 0, k_otherGroup);
                                   t.file("d/Vzory.txt", "old", 0664, 0, k_otherGroup);
                               }},
                      KeptCase{"FileWithASecondLinkKeepsIt", false, true, false,
                               [](Files& t) {
                                   t.folder("d", 0755, k_otherUser, k_otherGroup);
                                   t.file("d/Vzory.txt", "old", 0644, k_otherUser, k_otherGroup);
                                   // A rename would move only the name d/Vzory.txt to the new
                                   // file: d/other.txt would keep the old text and the link count
                                   // would drop from 2 to 1.
                                   ASSERT_EQ(::link("d/Vzory.txt", "d/other.txt"), 0);
                               }},
                      KeptCase{"OwnFileIsReplacedWholeWithItsModeAndGroup", false, false, true,
                               [](Files& t) {
                                   // Mode 0640 differs from the 0644 a new file gets under the
                                   // common umask 022, so a mode that was not carried over would
                                   // be noticed.
                                   t.folder("d", 0755);
                                   // As root, a group other than root's own: the new file must get it back.
                                   t.file("d/Vzory.txt", "old", 0640, ::geteuid(), root() ? k_otherGroup : ::getegid());
                               }}),
    [](const ::testing::TestParamInfo<KeptCase>& i) { return std::string(i.param.name); });

// A file that is a mount point cannot be replaced by a rename, so the new text must go into the
// mounted file itself.
TEST_F(Files, BindMountedFileIsWrittenInPlace) {
    if (!root()) GTEST_SKIP() << "needs root for a mount namespace";
    writeFile("source.txt", "old");
    // An empty file to mount on: a file can only be bind-mounted over an existing file.
    writeFile("Vzory.txt", "");
    const std::string name = full("Vzory.txt"), source = full("source.txt");
    const int r = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0) return 90;
        // Makes the mounts private first; where they are shared, the bind mount below would
        // otherwise spread to the parent's namespace and outlive the child.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 90;
        if (::mount(source.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) return 90;
        return save(name, "new\r\n");
    });
    if (r == 90) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(r, 0);
    // The mount exists only in the child's namespace. Here Vzory.txt is still the empty
    // placeholder, so the saved text has to be looked for in source.txt.
    EXPECT_EQ(readFile("source.txt"), "new\r\n");
    EXPECT_EQ(entries(), 2u);
}

// ---- links ------------------------------------------------------------------------

TEST_F(Files, LinkIsWrittenThroughAndStaysALink) {
    // The link's target is replaced whole, by a rename in its own folder.
    folder("d", 0755);
    file("d/real.txt", "old", 0640);
    ASSERT_EQ(::symlink("d/real.txt", "link.txt"), 0);
    // This target does not exist: the save must create it where the link points, not replace the
    // link by a file.
    ASSERT_EQ(::symlink("missing.txt", "dangling.txt"), 0);
    const ino_t inode = statOf("d/real.txt").st_ino;
    WriteWholeFile("link.txt", "new\r\n");
    WriteWholeFile("dangling.txt", "created");
    EXPECT_TRUE(S_ISLNK(statOf("link.txt").st_mode));
    EXPECT_TRUE(S_ISLNK(statOf("dangling.txt").st_mode));
    EXPECT_EQ(readFile("d/real.txt"), "new\r\n");
    EXPECT_EQ(readFile("missing.txt"), "created");
    EXPECT_NE(statOf("d/real.txt").st_ino, inode);
    EXPECT_EQ(statOf("d/real.txt").st_mode & 07777, 0640u);
    // The four are d, link.txt, dangling.txt and the newly created missing.txt; a temporary beside
    // the links would make five.
    EXPECT_EQ(entries(), 4u);
    EXPECT_EQ(entries("d"), 1u);
}

TEST_F(Files, LinkLoopFailsAndTheLinksStay) {
    ASSERT_EQ(::symlink("b.txt", "a.txt"), 0);
    ASSERT_EQ(::symlink("a.txt", "b.txt"), 0);
    // The kernel reports the loop when the name is resolved. The save gets a relative name, yet
    // the message must hold the full one.
    EXPECT_EQ(save("a.txt", "x", "Cannot create file \"" + full("a.txt") + "\". Too many levels of symbolic links"), 0);
    EXPECT_TRUE(S_ISLNK(statOf("a.txt").st_mode));
    EXPECT_TRUE(S_ISLNK(statOf("b.txt").st_mode));
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Files, LinkToAFileTheUserCannotReachIsRefused) {
    // The kernel, not the program, decides what a link may reach.
    folder("closed", 0700);
    // Mode 0666 would let anybody write the file, so the refusal can only come from the folder
    // above it, which the saver may not search.
    file("closed/secret.txt", "secret", 0666);
    folder("d", 0777, k_otherUser, k_otherGroup);
    ASSERT_EQ(::symlink("../closed/secret.txt", "d/Vzory.txt"), 0);
    // Without root the child is the same user who owns the folder, and 0700 would let it in; mode
    // 0 shuts out the owner too. It is opened again after the save so that the content can be
    // read.
    if (!root()) {
        ASSERT_EQ(::chmod("closed", 0), 0);
    }
    const std::string name = full("d/Vzory.txt");
    const int r =
        asOrdinaryUser([&] { return save(name, "new", "Cannot create file \"" + name + "\". Permission denied"); });
    ::chmod("closed", 0700);
    ASSERT_NE(r, 99);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(S_ISLNK(statOf("d/Vzory.txt").st_mode));
    EXPECT_EQ(readFile("closed/secret.txt"), "secret");
}

// The rule of fs.protected_symlinks, kept whatever the kernel's setting: in
// a sticky folder others may write, a link that belongs neither to the
// folder's owner nor to the one who saves is not followed, not even by root.
TEST_F(Files, LinkPlantedInAStickyFolderIsNotFollowed) {
    if (!root()) GTEST_SKIP() << "needs root to plant another user's link";
    file("victim.txt", "keep", 0666);
    folder("d", 01777, 0, 0);
    ASSERT_EQ(::symlink(full("victim.txt").c_str(), "d/Vzory.txt"), 0);
    ASSERT_EQ(::lchown("d/Vzory.txt", k_otherUser - 1, k_otherGroup - 1), 0);
    const std::string name = full("d/Vzory.txt");
    const std::string refused = "Cannot create file \"" + name + "\". Permission denied";
    EXPECT_EQ(asOrdinaryUser([&] { return save(name, "new", refused); }), 0);
    EXPECT_EQ(inChild([&] { return save(name, "new", refused); }), 0) << "root followed it";
    EXPECT_EQ(readFile("victim.txt"), "keep");
    // The one who saves may follow their own link.
    ASSERT_EQ(::lchown("d/Vzory.txt", k_otherUser, k_otherGroup), 0);
    EXPECT_EQ(asOrdinaryUser([&] { return save(name, "new"); }), 0);
    EXPECT_EQ(readFile("victim.txt"), "new");
}

// ---- where no rename can replace the file --------------------------------------------

// What a test's step hook does at the step it is given.
const char* g_hookStep = "";
bool g_hookKills = false;
// Returning 0 lets the save go on; an error number makes the step count as failed, here as if the
// disk were full. SIGKILL cannot be caught, so after a kill no clean-up code of the save gets to
// run.
int hookAtStep(const char* step) {
    if (std::strcmp(step, g_hookStep) != 0) return 0;
    if (g_hookKills) ::raise(SIGKILL);
    return ENOSPC;
}

struct WriteCase {
    const char* name;
    bool asOrdinaryUser;                // the save runs as the ordinary user (as root: 65534)
    bool renamed;                       // the content's file is replaced (else written in place)
    std::function<void(Files&)> setUp;  // d/Vzory.txt saved, its content in content.txt (or d/Vzory.txt)
    // The parent writes and reads the content by this path, which may be another name than the one
    // saved.
    const char* content;                // where the old and new content live
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class NoContentLost : public Files, public ::testing::WithParamInterface<WriteCase> {
protected:
    // Runs the save of d/Vzory.txt as the case says; the child's result.
    int saveAs(
        const std::string& text, const std::function<void()>& before = [] {}) {
        // The hook, limits and signal settings made by `before` are applied inside the child, just
        // ahead of the save. They end with it, so the next round starts clean.
        const std::string name = full("d/Vzory.txt");
        auto run = [&] {
            before();
            return save(name, text);
        };
        return GetParam().asOrdinaryUser ? asOrdinaryUser(run) : inChild(run);
    }
};

// For each text, each step is tried once failing and once killed, with the one exception below: 12
// runs for a renamed case and 10 for one written in place. A killed run may leave its temporary,
// so later rounds also show that a save copes with one.
TEST_P(NoContentLost, AFailureOrAKillAtAnyStepLeavesTheOldContentOrTheNewWhole) {
    const WriteCase& c = GetParam();
    const std::string old(3374, 'o');  // an export's size; the new text is shorter and longer
    c.setUp(*this);
    const std::vector<const char*> steps =
        c.renamed ? std::vector<const char*>{"temporary created", "temporary written", "renamed"}
                  : std::vector<const char*>{"in place: space reserved", "in place: written", "in place: cut"};
    // Against 3374 old bytes, 1000 need the file cut after writing, while 5000 need more space
    // than it has.
    for (const std::string& text : {std::string(1000, 'n'), std::string(5000, 'N')}) {
        for (const char* step : steps) {
            for (bool kill : {false, true}) {
                // Killed between the in-place write and the cut, a shorter
                // text is followed by the old tail: no file a rename cannot
                // replace is safe from that.
                if (kill && std::string(step) == "in place: written") continue;
                SCOPED_TRACE(std::string(step) + (kill ? ", killed" : ", failed") + ", " + std::to_string(text.size()) +
                             " bytes");
                // Rewrites the same file instead of making a new one, so its mode and links last
                // through all rounds and only the bytes go back to the old ones.
                ASSERT_NO_FATAL_FAILURE(writeFile(c.content, old));
                const int r = saveAs(text, [&] {
                    g_hookStep = step;
                    g_hookKills = kill;
                    SetSaveStepHook(hookAtStep);
                });
                ASSERT_NE(r, 99) << "could not become an ordinary user";
                const std::string now = readFile(c.content);
                if (kill) {
                    // A child ended by a signal gives 100 plus its number, here 109. This also
                    // proves that the save really reached the step; a misspelt step name would
                    // give 0.
                    EXPECT_EQ(r, 100 + SIGKILL);
                    EXPECT_TRUE(now == old || now == text) << now.size() << " bytes";
                } else if (std::string(step) == "renamed") {
                    // At this point the new file is already in place and the old one cannot come
                    // back. Only the content is checked, not whether the save reported an error.
                    EXPECT_EQ(now, text);
                } else {
                    EXPECT_EQ(r, 1) << "the failure was not reported";
                    // Holds for failures after the in-place write too: by then 1000 new bytes may
                    // lie over the start of the old 3374, and the save has to put the old ones
                    // back before it reports the error.
                    EXPECT_EQ(now, old) << now.size() << " bytes";
                }
            }
        }
        // After all that, a plain save still saves and leaves nothing behind.
        const ino_t inode = statOf(c.content).st_ino;
        // Run without `before`, so no hook is set. It also has to clear away whatever the killed
        // rounds left.
        EXPECT_EQ(saveAs(text), 0);
        EXPECT_EQ(readFile(c.content), text);
        EXPECT_EQ(statOf(c.content).st_ino != inode, c.renamed);
    }
    ::chmod("d", 0755);
    ::chmod("e", 0755);
    EXPECT_EQ(entries("d"), std::string(c.name) == "HardLinkedFile" ? 2u : 1u) << "a temporary was left behind";
}

// The old 3374 bytes fit under the limit of 4096 and the new 10000 do not. A save that simply
// began writing would overwrite all the old bytes before it was stopped.
TEST_P(NoContentLost, AFileSizeLimitFailsBeforeAByteOfTheOldContentChanges) {
    // The limit's signal kills a write half way: in place, the old content
    // would be cut short.
    const WriteCase& c = GetParam();
    const std::string old(3374, 'o');
    c.setUp(*this);
    ASSERT_NO_FATAL_FAILURE(writeFile(c.content, old));
    const int r = saveAs(std::string(10000, 'n'), [] {
        // The default action of SIGXFSZ dumps core; a core limit of 0 keeps such a file out of the
        // test directory.
        rlimit core{0, 0}, size{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &size);
        // An ignored signal is inherited by child processes, so the default is set explicitly to
        // make the limit able to kill.
        std::signal(SIGXFSZ, SIG_DFL);
    });
    ASSERT_NE(r, 99);
    // Reporting an error and being killed are both accepted, as long as the old content is
    // untouched.
    EXPECT_TRUE(r == 1 || r == 100 + SIGXFSZ) << r;
    EXPECT_EQ(readFile(c.content), old);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoContentLost,
                         ::testing::Values(WriteCase{"LinkToAFileInAWritableFolder", false, true,
                                                     [](Files& t) {
                                                         t.folder("d", 0755);
                                                         t.folder("e", 0755);
                                                         t.file("e/content.txt", "", 0640);
                                                         // A relative link is resolved from the folder it
                                                         // lies in, hence "../e". With the content in another
                                                         // folder than the link, the rename has to take place
                                                         // in e, not in d.
                                                         ASSERT_EQ(::symlink("../e/content.txt", "d/Vzory.txt"), 0);
                                                     },
                                                     "e/content.txt"},
                                           WriteCase{"LinkToAFileInAFolderTheUserMayNotWrite", true, false,
                                                     [](Files& t) {
                                                         t.folder("d", 0755);
                                                         t.folder("e", 0755);
                                                         t.file("e/content.txt", "", 0666);
                                                         // The folder that matters is the target's: d stays
                                                         // writable, but no temporary can be created or
                                                         // renamed in e.
                                                         ASSERT_EQ(::chmod("e", 0555), 0);
                                                         ASSERT_EQ(::symlink("../e/content.txt", "d/Vzory.txt"), 0);
                                                     },
                                                     "e/content.txt"},
                                           WriteCase{"HardLinkedFile", false, false,
                                                     [](Files& t) {
                                                         t.folder("d", 0755);
                                                         t.file("d/Vzory.txt", "", 0644);
                                                         // The folder is writable, so only the second link
                                                         // rules out a rename. The content is read through
                                                         // d/other.txt, which would still show the old text
                                                         // if the two names had come apart.
                                                         ASSERT_EQ(::link("d/Vzory.txt", "d/other.txt"), 0);
                                                     },
                                                     "d/other.txt"},
                                           WriteCase{"FileInAFolderTheUserMayNotWrite", true, false,
                                                     [](Files& t) {
                                                         t.folder("d", 0755);
                                                         t.file("d/Vzory.txt", "", 0666);
                                                         ASSERT_EQ(::chmod("d", 0555), 0);
                                                     },
                                                     "d/Vzory.txt"}),
                         [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// ---- the temporary ------------------------------------------------------------------

TEST_F(Files, KilledSavesLeaveOneTemporaryThatTheNextSaveRemoves) {
    file("Vzory.txt", "old", 0644);
    const std::string big(1 << 20, '1');
    // With a new temporary name for each save, three kills would leave four entries; the limit of
    // two shows that the leftover is reused or replaced.
    for (int kill = 0; kill < 3; ++kill) {
        // The file-size limit kills the save half way through the temporary.
        const int r = inChild([&] {
            // The limit is 65536 bytes and the text 1048576, so the signal comes while the
            // temporary is being written and before any rename.
            rlimit core{0, 0}, size{64 << 10, 64 << 10};
            ::setrlimit(RLIMIT_CORE, &core);
            ::setrlimit(RLIMIT_FSIZE, &size);
            std::signal(SIGXFSZ, SIG_DFL);
            save("Vzory.txt", big);
            // Reached only if the save was not killed; the result 0 then fails the assertion
            // below.
            return 0;
        });
        ASSERT_EQ(r, 100 + SIGXFSZ);
        EXPECT_EQ(readFile("Vzory.txt"), "old");
        EXPECT_LE(entries(), 2u) << "after kill " << kill;
    }
    EXPECT_EQ(save("Vzory.txt", "new"), 0);
    EXPECT_EQ(readFile("Vzory.txt"), "new");
    EXPECT_EQ(entries(), 1u);
}

// Names in the folder that are not the file itself.
std::vector<std::string> othersThan(const std::string& name) {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename() != name) r.push_back(e.path().filename().string());
    return r;
}

TEST_F(Files, WhatIsPlantedAtTheOldTemporaryNameNeitherBlocksTheSaveNorIsTouched) {
    file("Vzory.txt", "old", 0644);
    file("elsewhere.txt", "keep", 0644);
    ASSERT_EQ(::mkdir(".Vzory.txt.tmp", 0755), 0);
    ASSERT_EQ(::symlink("elsewhere.txt", ".Vzory.txt.tmp2"), 0);
    EXPECT_EQ(save("Vzory.txt", "new"), 0);
    EXPECT_EQ(readFile("Vzory.txt"), "new");
    EXPECT_EQ(readFile("elsewhere.txt"), "keep");
    EXPECT_EQ(::rmdir(".Vzory.txt.tmp"), 0);
    EXPECT_EQ(entries(), 3u);
}

TEST_F(Files, ATemporaryAnotherSaveHoldsLockedStaysAndTheSaveGoesOn) {
    file("Vzory.txt", "old", 0644);
    // What a live save's temporary looks like: its pattern, locked.
    file(".Vzory.txt.AbC123.tmp", "half", 0644);
    const int fd = ::open(".Vzory.txt.AbC123.tmp", O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(save("Vzory.txt", "new"), 0);
    EXPECT_EQ(readFile("Vzory.txt"), "new");
    EXPECT_EQ(readFile(".Vzory.txt.AbC123.tmp"), "half");
    ::close(fd);
    // Unlocked, it is a dead save's: the next save removes it.
    EXPECT_EQ(save("Vzory.txt", "newer"), 0);
    EXPECT_EQ(othersThan("Vzory.txt"), std::vector<std::string>{});
}

TEST_F(Files, TemporaryThatRunsOutOfSpaceIsNamedAndTheOldFileStays) {
    file("Vzory.txt", "old", 0644);
    const int r = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit size{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 90;
        try {
            WriteWholeFile("Vzory.txt", std::string(10000, '0'));
            return 2;
        } catch (const EFCreateError& e) {
            const FileFailure& f = e.Failure();
            const std::string base = f.file.substr(f.file.rfind('/') + 1);
            const bool named = f.action == FileAction::WriteTemporary && f.cause == FileCause::System &&
                               f.error == EFBIG && f.other == full("Vzory.txt") && f.file == full(base) &&
                               base.size() == std::strlen(".Vzory.txt.XXXXXX.tmp") &&
                               base.rfind(".Vzory.txt.", 0) == 0 &&
                               e.Message() == "Cannot create temporary file \"" + f.file + "\" for \"" + f.other +
                                                  "\". File too large";
            if (!named) std::fprintf(stderr, "%s\n", e.Message().c_str());
            return named ? 0 : 1;
        }
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(readFile("Vzory.txt"), "old");
    EXPECT_EQ(entries(), 1u);
}

// Names up to the folder's limit of 255 bytes still save through a
// temporary: a kill at any step leaves the old content or the new whole,
// and the backup is written beside them while its own name fits.
TEST_F(Files, NamesOfUpTo255BytesSaveWholeThroughATemporaryAndKeepTheirBackup) {
    const std::string old(3374, 'o');
    const std::string text(1000, 'n');  // shorter: torn, it would end in the old tail
    for (std::size_t length = 250; length <= 255; ++length) {
        // Multi-byte characters: the temporary's short name must not cut one.
        const std::string name = std::string(length - 2 * 2, 'v') + "žž";
        ASSERT_EQ(name.size(), length);
        SCOPED_TRACE(length);
        for (const char* step : {"temporary created", "temporary written", "in place: space reserved",
                                 "in place: written", "in place: cut"}) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(file(name, old, 0644));
            const ino_t inode = statOf(name).st_ino;
            const int r = inChild([&] {
                g_hookStep = step;
                g_hookKills = true;
                SetSaveStepHook(hookAtStep);
                return save(name, text);
            });
            const std::string now = readFile(name);
            EXPECT_TRUE(now == old || now == text) << now.size() << " bytes";
            if (r == 0) {
                EXPECT_NE(statOf(name).st_ino, inode) << "written in place";
            }
        }
        EXPECT_EQ(save(name, text), 0);
        EXPECT_EQ(readFile(name), text);
        EXPECT_EQ(othersThan(name), std::vector<std::string>{}) << "a temporary was left behind";

        const BackupRefusal b = WriteBackup(name, name + "~");
        if (length < 255) {
            EXPECT_EQ(b, BackupRefusal::None);
            EXPECT_EQ(readFile(name + "~"), text);
            EXPECT_EQ(::unlink((name + "~").c_str()), 0);
        } else {
            EXPECT_EQ(b, BackupRefusal::NameTooLong);
        }
        EXPECT_EQ(::unlink(name.c_str()), 0);
        EXPECT_EQ(entries(), 0u);
    }
}

TEST_F(Files, CopyGivesANewFileTheModeOfTheOriginal) {
    file("Vzory.txt", "pattern\r\n", 0600);
    CopyWholeFile("Vzory.txt", "Vzory.txt~");
    EXPECT_EQ(readFile("Vzory.txt~"), "pattern\r\n");
    EXPECT_EQ(statOf("Vzory.txt~").st_mode & 07777, 0600u);
    // A missing original must fail before the copy is created; the count below would be 3 if "x"
    // had appeared.
    EXPECT_THROW(CopyWholeFile("missing.txt", "x"), EFOpenError);
    EXPECT_EQ(entries(), 2u);
}

// ---- loading -----------------------------------------------------------------------

// Loads in a child with an alarm, so a load that blocks fails instead of
// hanging; 0 when the load failed with exactly the message.
int loadFails(const std::string& name, const std::string& message) {
    return inChild([&] {
        ::alarm(10);
        // The list starts with a text so that a refused load can be seen to leave it alone: both
        // the exact message and "kept" are required for 0.
        TStrings s;
        s.SetText("kept");
        try {
            s.LoadFromFile(name);
            std::fprintf(stderr, "loaded %zu bytes\n", s.Text().size());
            return 1;
        } catch (const EFOpenError& e) {
            if (e.Message() != message) std::fprintf(stderr, "%s\n", e.Message().c_str());
            return e.Message() == message && s.Text() == "kept" ? 0 : 1;
        }
    });
}

// Opening a pipe for reading normally waits for a writer, and /dev/zero never ends. The second is
// reached through a link, so the check has to look at what the link leads to.
TEST_F(Files, LoadRefusesWhatIsNotARegularFileWithoutWaiting) {
    ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", "zero.txt"), 0);
    for (const char* name : {"fifo.txt", "zero.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loadFails(name, "Cannot open file \"" + full(name) + "\". It is not a regular file"), 0);
    }
}

// Tries one byte over the limit, and 2147483648 bytes, which is one more than a signed 32-bit
// number can hold. Both must be refused by their size.
TEST_F(Files, LoadRefusesAFileOverSixtyFourMegabytes) {
    // Sparse files: the size counts, not what is stored.
    for (const auto& [name, size] :
         {std::make_pair("over.txt", k_largestLoad + 1), std::make_pair("huge.txt", std::size_t(2) << 30)}) {
        SCOPED_TRACE(name);
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        // Growing an empty file this way leaves a hole that reads as zeros, so even the 2 GB file
        // takes almost no disk space.
        ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(size)), 0);
        std::fclose(f);
        EXPECT_EQ(loadFails(name, "Cannot open file \"" + full(name) + "\". It is larger than 64 MB"), 0);
    }
    // Exactly the limit still loads.
    std::FILE* f = std::fopen("limit.txt", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(k_largestLoad)), 0);
    std::fclose(f);
    // The limit is inclusive: a file of exactly k_largestLoad bytes is read in full.
    EXPECT_EQ(ReadWholeFile("limit.txt").size(), k_largestLoad);
}

}  // namespace
