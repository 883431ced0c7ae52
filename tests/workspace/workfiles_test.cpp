// Whatever someone planted under a work file's name before the open copy or a pass: it is
// replaced by the new work file, or the pass fails clearly, and it never receives the text.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "engine/transform.h"
#include "support/asuser.h"
#include "support/bytes.h"
#include "support/singlepass.h"
#include "workspacefixture.h"

namespace quelfin::test {
namespace {

class Upper : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        std::string s(reinterpret_cast<const char*>(piece), n);
        for (char& c : s) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        out.write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

// Uses lstat so that a symbolic link still standing under the name is seen as a link and not as
// the file it points to. The structure starts zeroed, and a mode of 0 is not a regular file.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

using WorkFilesTest = WorkspaceTest;

TEST_F(WorkFilesTest, APlantedFileUnderAWorkFileNameNeverReceivesTheText) {
    struct Case {
        const char* name;
        const char* planted;  // the work file's name it is planted under
        // Plants it; returns a check that it kept its content.
        std::function<std::function<void()>(const TempDir& outside, const std::string& at)> plant;
    };
    const Case cases[] = {
        {"a hard link to a decoy", "___WORK2.TMP",
         [](const TempDir& t, const std::string& at) -> std::function<void()> {
             // The decoy lives in the fixture's directory and shares its inode with the planted
             // name, so text written through that name would show up in the decoy.
             const std::string decoy = t.write("decoy.txt", "decoy");
             ::link(decoy.c_str(), at.c_str());
             return [decoy] { EXPECT_EQ(readFile(decoy), "decoy"); };
         }},
        {"a symbolic link to a victim", "___WORK2.TMP",
         [](const TempDir& t, const std::string& at) -> std::function<void()> {
             // Opening the planted name for writing would follow the link and overwrite this file.
             const std::string victim = t.write("victim.txt", "victim");
             ::symlink(victim.c_str(), at.c_str());
             return [victim] { EXPECT_EQ(readFile(victim), "victim"); };
         }},
        {"a FIFO", "___WORK2.TMP",
         [](const TempDir&, const std::string& at) -> std::function<void()> {
             ::mkfifo(at.c_str(), 0666);
             // A FIFO keeps no content to compare, so the regular-file check after the pass does
             // the work. The function must still be callable, as calling an empty std::function
             // throws.
             return [] {};
         }},
        {"a world-writable file someone keeps open", "___WORK2.TMP",
         [](const TempDir&, const std::string& at) -> std::function<void()> {
             // The descriptor stays open until the check runs, so it refers to this inode whatever
             // happens to the name. The fchmod is needed because the umask can take bits away from
             // the mode given to open.
             const int fd = ::open(at.c_str(), O_RDWR | O_CREAT, 0666);
             ::fchmod(fd, 0666);
             [[maybe_unused]] ssize_t n = ::write(fd, "planted", 7);
             return [fd] {
                 // Reads from offset 0, since the write above left the file position at 7.
                 char buffer[64] = {};
                 const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
                 EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "planted")
                     << "the holder reads nothing of the converted text";
                 ::close(fd);
             };
         }},
        {"a hard link under the first work file's name, before the open", "___WORK1.TMP",
         [](const TempDir& t, const std::string& at) -> std::function<void()> {
             // Planted before the open because the open copy itself writes ___WORK1.TMP.
             const std::string decoy = t.write("decoy.txt", "decoy");
             ::link(decoy.c_str(), at.c_str());
             return [decoy] { EXPECT_EQ(readFile(decoy), "decoy"); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The workspace is process-wide, so each case starts it afresh, along with a new folder.
        resetWorkspace();
        TempDir folder;
        const std::string source = folder.write("secret.txt", "secret text\n");
        ::chmod(source.c_str(), 0600);
        std::function<void()> kept;
        // Only the ___WORK1.TMP case is planted here. For the others kept stays empty, which is
        // the sign to plant after the open.
        if (std::string(c.planted) == "___WORK1.TMP") {
            kept = c.plant(dir, folder.file(c.planted));
        }
        shell.openChoices.push_back(choose(source));
        onFileOpen(shell);
        ASSERT_EQ(g_bFileOpen, 1);
        // Planted between the open and the pass, so it is the pass, writing ___WORK2.TMP, that
        // meets the file.
        if (!kept) {
            kept = c.plant(dir, folder.file(c.planted));
        }
        Upper upper;
        ASSERT_TRUE(runLinePass(shell, upper));
        kept();
        // Both names hold real work files by now: the open made the first and the pass the second.
        for (const char* work : {"___WORK1.TMP", "___WORK2.TMP"}) {
            const struct stat st = statOf(folder.file(work));
            EXPECT_TRUE(S_ISREG(st.st_mode)) << work;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << work << " is private like the source";
            // A name still linked to the decoy would show a link count of 2.
            EXPECT_EQ(st.st_nlink, 1u) << work;
        }
        EXPECT_EQ(readFile(g_strCurWorkFile), "SECRET TEXT\r\n");
        EXPECT_TRUE(shell.fileErrors.empty());
        removeWorkFiles();
    }
}

// The sticky bit lets anyone create files in the folder, but a file there can be removed or
// renamed only by its owner, the folder's owner or a privileged process. The user running the
// session therefore cannot replace the planted file, and the pass has to fail.
TEST_F(WorkFilesTest, AnotherUsersFileInAStickyFolderFailsThePassClearly) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs two users";
    }
    TempDir folder;
    ::chmod(folder.path().c_str(), 01777);
    const std::string source = folder.write("secret.txt", "secret text\n");
    giveTo(source, kVictim);
    ::chmod(source.c_str(), 0600);
    // Planted under the second name, so the open, which writes the first, still succeeds. Mode
    // 0666 leaves the file writable for the session's user, so the permissions alone would not
    // keep the text out of it.
    const std::string planted = folder.write("___WORK2.TMP", "planted");
    giveTo(planted, kAttacker);
    ::chmod(planted.c_str(), 0666);
    // The victim's whole session in a process of its own: 0 when the pass failed with one report
    // and the workspace is as before it.
    const int result = runAs(kVictim, [&] {
        // Results come back as a number because changes to the shell and the globals stay in the
        // other process: 1 means the open failed, 2 that the pass succeeded or its failure left
        // the wrong state, 3 that the current text changed.
        shell.openChoices.push_back(choose(source));
        onFileOpen(shell);
        if (g_bFileOpen != 1) {
            return 1;
        }
        const std::string current = g_strCurWorkFile;
        Upper upper;
        if (runLinePass(shell, upper) || shell.fileErrors.size() != 1 ||
            g_strCurWorkFile != current || g_bConverted != 0) {
            return 2;
        }
        // Lower case with CR LF is the open's own copy, so the current file still holds the text
        // from before the pass.
        return readFile(current) == "secret text\r\n" ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(planted), "planted");
}

}  // namespace
}  // namespace quelfin::test
