#pragma once
// A fresh workspace for each test: every process-wide variable at its start value, the I/O
// buffer at its default size, a temporary directory for the files.

#include <gtest/gtest.h>

#include "platform/faultinject.h"
#include "platform/stream.h"
#include "support/resetoptions.h"
#include "support/scriptedshell.h"
#include "support/tempdir.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::test {

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorkspace();
        resetOptions();
        setIoBufferSize(256 * 1024);
        fault::disarm();
    }
    void TearDown() override {
        fault::disarm();
        resetWorkspace();
        setIoBufferSize(256 * 1024);
    }

    // Opens the source at dir/name holding bytes, through the open command.
    void openSource(const std::string& name, const std::string& bytes) {
        std::string path = dir.write(name, bytes);
        shell.openChoices.push_back(choose(path));
        onOpen();
        ASSERT_EQ(g_bFileOpen, 1) << "open failed";
        shell.clearLog();
    }
    void onOpen() { onFileOpen(shell); }

    TempDir dir;
    ScriptedShell shell;
};

}  // namespace quelfin::test
