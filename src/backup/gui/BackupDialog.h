#pragma once

#include <memory>

#include "backup/gui/BackupRestoreDialog.h"

class CBackupSet;

// The backup dialog: OK creates a new backup set folder in the chosen base
// folder. The dialog owns its CBackupSet until the command takes it.
class CBackupDialog : public CBackupRestoreDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTitle = 2363;
    static constexpr uint32_t kExplanationText = 2365;
    static constexpr uint32_t kEmptyPasswordCode = 1112;
    static constexpr uint32_t kEmptyPasswordMessage = 2359;

    explicit CBackupDialog(QWidget* owner = nullptr);
    ~CBackupDialog() override;

    int SetLog(int logSwitch, const std::string& logFile) override;
    // Hands the set to the caller and forgets it; 0 for a missing out
    // argument or when it was taken already.
    [[nodiscard]] int TakeSet(std::unique_ptr<CBackupSet>* out);
    CBackupSet* Set() const { return m_set.get(); }

    void accept() override;

protected:
    void InitTexts() override;

private:
    std::unique_ptr<CBackupSet> m_set;
};
