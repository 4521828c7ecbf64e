#pragma once

#include <memory>

#include "backup/gui/BackupRestoreDialog.h"

class CRestoreSet;

// The restore dialog: OK opens the chosen backup set folder, which must
// hold something to restore. The dialog owns its CRestoreSet until the
// command takes it.
class CRestoreDialog : public CBackupRestoreDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTitle = 2413;
    static constexpr uint32_t kExplanationText = 2414;
    static constexpr uint32_t kEmptyPasswordCode = 1215;
    static constexpr uint32_t kEmptyPasswordMessage = 2409;

    explicit CRestoreDialog(QWidget* owner = nullptr);
    ~CRestoreDialog() override;

    int SetLog(int logSwitch, const std::string& logFile) override;
    // Hands the set to the caller and forgets it; 0 for a missing out
    // argument or when it was taken already.
    [[nodiscard]] int TakeSet(std::unique_ptr<CRestoreSet>* out);
    CRestoreSet* Set() const { return m_set.get(); }
    // The folder text; 0 for a missing out argument.
    int GetChosenFolder(std::string* out) const;

    void accept() override;

protected:
    void InitTexts() override;

private:
    std::unique_ptr<CRestoreSet> m_set;
};
