#pragma once

#include <QDialog>

class QCheckBox;

// The PDF display size dialog: one check box, checked while the setting
// Display.Pdf.Size is above 0. On OK the setting becomes 1048576 when it is
// checked and -1 when not.
class CPdfSizeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 180;
    static constexpr unsigned kLimitCheck = 1140;
    static constexpr int kLimitBytes = 1048576;

    explicit CPdfSizeDlg(int pdfSize, QWidget* parent = nullptr);
    // The setting's new value for the check box's state.
    int Result() const;
    QCheckBox* LimitCheck() const { return m_check; }

private:
    QCheckBox* m_check = nullptr;
};
