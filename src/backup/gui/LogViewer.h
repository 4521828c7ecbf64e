#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "ui/dialogs/OwnerLock.h"

class QEventLoop;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The fields of one job log line, as the log viewer shows them.
struct LogLineFields {
    std::string lineNumber;
    std::string date;
    std::string time;
    std::string code;
    std::string message;
};

// Shows a backup or restore log as a table (line number, time, code,
// message) in a modeless window while the main window stays disabled, and
// waits until the person closes it with OK, Esc or the close button.
// Usage: Create, LoadLog, RunUntilClosed, then destroy it.
class CLogViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 130;
    static constexpr unsigned kList = 1060;
    static constexpr unsigned kHeading = 1061;
    static constexpr int kEmptyRows = 20;
    static constexpr int kColumnCount = 4;
    static constexpr int kMessageColumn = 3;

    // How a line is marked: a warning or an error of the job.
    enum class LineKind { kPlain, kWarning, kError };
    static LineKind KindOf(const LogLineFields& fields);

    CLogViewer();
    ~CLogViewer() override;

    // 0 for a missing heading. Disables the main window of owner (when it
    // was enabled) and shows the window.
    [[nodiscard]] int Create(const char* heading, QWidget* owner);
    // Fills the table from the log file; 0 when it cannot be read or a line
    // lacks one of its fields.
    int LoadLog(const char* path);
    // Runs the events until the person closes the window.
    void RunUntilClosed();
    bool IsDone() const { return m_done; }

    // Splits a log line "number, date, time, [code]  message"; false when a
    // comma or a bracket is missing.
    [[nodiscard]] static bool SplitLogLine(const std::string& line, LogLineFields& out);

    int RowCount() const;
    QString CellText(int row, int column) const;
    QString HeadingText() const;
    void SetHeading(const QString& text);
    // The last line says the job completed with warnings.
    bool EndedWithWarnings() const;
    QTreeWidget* List() const { return m_list; }
    bool OwnerDisabled() const { return m_ownerLock.IsLocking(); }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildWindow();
    void MarkLine(QTreeWidgetItem* item, LineKind kind) const;
    // Widens the window to the longest message, up to the screen.
    void FitToContent();

    COwnerLock m_ownerLock;
    QTreeWidget* m_list = nullptr;
    QLabel* m_heading = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_done = false;
};
