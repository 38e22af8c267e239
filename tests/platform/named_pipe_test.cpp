// A path that names a named pipe instead of a file (a hostile or damaged medium can hold
// one): opening it and every reader by path return at once, with a failure where a file was
// expected, instead of waiting for a writer that never comes and holding the host with it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/scffile.h>

#include "support/temp_dir.h"

TEST(NamedPipe, ReadersByPathDoNotWaitForAWriter) {
    qb3fdz_test::TempDir dir;
    const std::string config = dir / "station.scff", settings = dir / "station.fdz";
    ASSERT_EQ(::mkfifo(config.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);

    // In a child process, so that a reader that does wait cannot hold the test.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int wrong = 0;
        CFile file;
        if (file.Open(config, CFile::modeRead | CFile::shareDenyNone)) {
            char byte;
            if (file.Read(&byte, 1) != 0) wrong |= 1;   // no writer: the end at once
            file.Close();
        }
        if (CSCFFile::CheckFile(config) || CSCFFile::CheckScff(config) || CSCFFile::CheckCon(config) ||
            CSCFFile::CheckCon1(config))
            wrong |= 2;
        CSCFFile cfg;
        if (cfg.Read(config)) wrong |= 4;
        CQB3FDZFile fdz;
        if (fdz.ReadFile(settings) || fdz.ReadSCF(config)) wrong |= 8;
        ::_exit(wrong);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "a reader waited for a writer of the named pipe";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a named pipe was read as a file (bits " << WEXITSTATUS(status) << ")";
}
