// What the assembly and installer tests share: a fresh working folder (the
// program's folder, where carried modules are written), the fake classes,
// recorded message boxes, settings at their defaults and a stand-in main
// window whose destruction releases every slot as the real shutdown does.
#pragma once

#include "tests/graph/fake_filters.h"
#include "tests/graph/shown_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline ShownMessage Attention(const std::string& text)
{
    return ShownMessage{nullptr, text, "Attention!"};
}

inline ShownMessage Error(const std::string& text)
{
    return ShownMessage{nullptr, text, "Error"};
}

class GraphTestFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A top-level window made MainWindow; its WM_DESTROY releases every slot.
    void CreateMainWindow();
    bool MainWindowDestroyed() const;
    // The real layer in place of the fakes: the graph manager and renderers built
    // in again and each module registered by regsvr32, as set-up registers it.
    void UseRealClasses(const std::vector<std::string>& modules = {});

    const std::string& Folder() const { return folder_; }
    // The file's bytes, or none when it does not exist.
    std::vector<BYTE> ReadFolderFile(const std::string& name) const;
    std::vector<std::string> FolderFiles() const;

private:
    std::string folder_;
    std::string previousFolder_;
};

// Gives the process the RT_RCDATA resources; the bytes must outlive their use.
struct ModuleResource {
    const char* name;
    const std::vector<BYTE>* bytes;
};
void SetModuleResourcesForTest(const std::vector<ModuleResource>& resources);
std::vector<BYTE> ReadWholeFile(const std::string& path);
