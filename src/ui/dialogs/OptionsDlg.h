#pragma once

#include <QDialog>

#include <string>

class CClampSpinBox;
class CLocalCache;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

// The options dialog of the local file cache. It edits a copy of the cache
// settings, which the caller applies and stores after OK. OK checks the
// folder (length, fixed disk, existence with an offer to create it, the
// program's cache folder in it) and keeps the dialog open on any failure,
// reporting codes 201 to 204.
class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 105;
    static constexpr unsigned kBrowse = 1120;
    static constexpr unsigned kDefaults = 1121;
    static constexpr unsigned kEmptyNow = 1122;
    static constexpr unsigned kCacheOn = 1123;
    static constexpr unsigned kKeepCache = 1124;
    static constexpr unsigned kFolder = 1125;
    static constexpr unsigned kSize = 1126;
    static constexpr unsigned kSlider = 1127;
    static constexpr unsigned kSpin = 1128;
    static constexpr std::size_t kMaxFolderLength = 128;

    COptionsDlg(CLocalCache& copy, QWidget* parent = nullptr);

    // The checks of OK; closes the dialog with OK when they pass.
    [[nodiscard]] bool TryAccept();
    // The old cache is to be emptied: the cache was turned off or moved.
    bool EmptyOldCache() const { return m_emptyOld; }

    QLineEdit* FolderEdit() const { return m_folder; }
    QCheckBox* CacheOnCheck() const { return m_cacheOn; }
    QCheckBox* KeepCacheCheck() const { return m_keep; }
    CClampSpinBox* SizeSpin() const { return m_size; }
    QSlider* SizeSlider() const { return m_slider; }
    QPushButton* OkButton() const { return m_ok; }
    int RangeLow() const { return m_low; }
    int RangeHigh() const { return m_high; }

    void accept() override;

private:
    void Build();
    void LoadControls();
    void UpdateStates();
    void OnBrowse();
    void OnDefaults();
    void OnEmptyNow();
    void FocusFolder();
    std::string FolderText() const;

    CLocalCache& m_cache;
    std::string m_oldFolder;
    int m_low = 100;
    int m_high = 100;
    bool m_emptyOld = false;
    bool m_accepting = false;
    QLineEdit* m_folder = nullptr;
    QCheckBox* m_cacheOn = nullptr;
    QCheckBox* m_keep = nullptr;
    CClampSpinBox* m_size = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_ok = nullptr;
};
