/*
 * Plays the user and the system for code that asks for names and save paths or starts programs. A
 * test sets the public answer fields, runs the code and then reads the recording vectors, which
 * keep the order of the calls.
 */
#pragma once

#include <string>
#include <vector>

#include "filelist/FileOpsUi.h"

// Answers the dialogs with preset answers and records the programs started.
class CFakeFileOpsUi : public IFileOpsUi {
public:
    int AskNewName(const std::string& name, std::string& newName) override {
        askedNames.push_back(name);
        // Filled in even when acceptName is false, so the caller must go by the result.
        newName = nextName;
        return acceptName ? 1 : 0;
    }
    int AskSavePath(const SaveDialogRequest& request, std::string& path) override {
        saveRequests.push_back(request);
        path = savePath;
        return acceptSave ? 1 : 0;
    }
    int StartDetached(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment) override {
        // Pushed together with the environment, so one index in both vectors describes one start.
        started.push_back(argv);
        environments.push_back(environment);
        return 1;
    }
    int RunOpener(const std::string& path) override {
        opened.push_back(path);
        return openerResult;
    }
    ScreenArea Screen() override { return screen; }
    int CaptionHeight() override { return captionHeight; }

    bool acceptName = true;
    std::string nextName;
    bool acceptSave = true;
    std::string savePath;
    int openerResult = 0;
    ScreenArea screen{0, 0, 1000, 800};
    int captionHeight = 20;

    std::vector<std::string> askedNames;
    std::vector<SaveDialogRequest> saveRequests;
    std::vector<std::vector<std::string>> started;
    std::vector<std::vector<std::string>> environments;
    std::vector<std::string> opened;
};
