/*
 * Shows a job's log as a table and marks its warning and error lines. Create builds and shows the
 * window with empty rows, LoadLog puts the parsed lines in their place and widens the window to
 * fit, and RunUntilClosed then blocks in a local event loop. Both ways of closing, the OK button
 * and the window's close button, end in done, which sets m_done and quits the loop through m_loop.
 * The list and heading do not exist before Create, which is why several methods check them for
 * null.
 */
#include "backup/gui/LogViewer.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

#include "ui/dialogs/NotifyGate.h"
#include "ui/frame/WaitCursor.h"
#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"
#include "util/MessageReport.h"

namespace {

struct LogColumn {
    const char* title;
    int width;
};

// The last width counts only towards the opening size of the window, because that column stretches
// afterwards.
constexpr LogColumn kColumns[CLogViewer::kColumnCount] = {
    {"Line No.", 60},
    {"Time", 125},
    {"Code", 40},
    {"Message", 300},
};

constexpr int kTimeColumn = 1;
// Has the same shape as the text LoadLog puts in the time column, two blanks included, so its
// width in the current font is what that column needs.
constexpr const char* kSampleTime = "0000/00/00  00:00:00";
constexpr unsigned kOkButton = 1;
constexpr int kIconX = 20;
constexpr int kIconY = 10;
constexpr int kIconSize = 32;
constexpr int kSideMargin = 11;
constexpr int kStartHeight = 400;
constexpr const char* kBlanks = " \t";

// Returns the length instead of npos when only blanks are left, because substr accepts the length
// and gives an empty string but throws on npos.
std::size_t SkipBlanks(const std::string& text, std::size_t from) {
    const std::size_t found = text.find_first_not_of(kBlanks, from);
    return found == std::string::npos ? text.size() : found;
}

// The text from `from` up to the next comma; false without one.
bool TakeField(const std::string& line, std::size_t& from, std::string& out) {
    // Blanks before the field are dropped, but those before the comma stay part of it.
    const std::size_t start = SkipBlanks(line, from);
    const std::size_t comma = line.find(',', start);
    if (comma == std::string::npos)
        return false;
    out = line.substr(start, comma - start);
    from = comma + 1;
    return true;
}

// How a line's code reads: the job's warnings (a file left out, refused or
// of another size) and its errors (codes from 100 up to the deleted set).
struct CodeLook {
    int first;
    int last;
    CLogViewer::LineKind kind;
};

// Codes in the gaps stay plain: 99 and 300 match no row, while 299 and 301 are errors.
constexpr CodeLook kCodeLooks[] = {
    {9, 12, CLogViewer::LineKind::kWarning},
    {100, 299, CLogViewer::LineKind::kError},
    {301, 301, CLogViewer::LineKind::kError},
};

// The end lines that say how a job ended without a code of their own.
constexpr const char* kWarningsEnd = "completed with warnings";
constexpr const char* kFailedEnd = "Unable to complete";

} // namespace

// The wording of an end line goes before its code, so "completed with warnings" gives a warning
// even if the code lies in an error range.
CLogViewer::LineKind CLogViewer::KindOf(const LogLineFields& fields) {
    if (fields.message.find(kWarningsEnd) != std::string::npos)
        return LineKind::kWarning;
    // Matches only at the start of the message; the same words further on do not count.
    if (fields.message.rfind(kFailedEnd, 0) == 0)
        return LineKind::kError;
    // -1 lies outside all the ranges, so a code that is not a number ends as plain.
    int code = -1;
    const char* begin = fields.code.data();
    const char* end = begin + fields.code.size();
    const auto [stop, error] = std::from_chars(begin, end, code);
    // The whole field must be a number: "12" counts as a warning, but "12 " or "12x" stops early
    // and is treated as no code.
    if (error != std::errc() || stop != end)
        code = -1;
    for (const CodeLook& look : kCodeLooks) {
        if (code >= look.first && code <= look.last)
            return look.kind;
    }
    return LineKind::kPlain;
}

void CLogViewer::MarkLine(QTreeWidgetItem* item, LineKind kind) const {
    // Every message has its full text as a tip: a long one is cut in the
    // column.
    item->setToolTip(kMessageColumn, item->text(kMessageColumn));
    if (kind == LineKind::kPlain)
        return;
    const QStyle::StandardPixmap pixmap =
        kind == LineKind::kWarning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
    item->setIcon(kMessageColumn, style()->standardIcon(pixmap, nullptr, this));
    item->setData(kMessageColumn, Qt::UserRole, static_cast<int>(kind));
}

// Only ever widens the window; the height and a window that is already wide enough stay as they
// are.
void CLogViewer::FitToContent() {
    // As wide as the longest message (up to the screen), so that the end
    // line is read whole.
    // A marked message has its mark before it.
    const int mark = m_list->iconSize().isValid()
                         ? m_list->iconSize().width()
                         : m_list->style()->pixelMetric(QStyle::PM_SmallIconSize);
    int widest = 0;
    const QFontMetrics metrics = m_list->fontMetrics();
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        const int text = metrics.horizontalAdvance(item->text(kMessageColumn));
        // A marked row gets twice the mark's width as allowance: a text of 120 pixels with a 16
        // pixel mark counts as 152.
        widest = std::max(widest, item->icon(kMessageColumn).isNull() ? text : text + 2 * mark);
    }
    const int message = widest + 2 * metrics.averageCharWidth();
    int columns = message;
    for (int i = 0; i < kMessageColumn; ++i)
        columns += m_list->columnWidth(i);
    const int scrollBar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       m_list->verticalScrollBar());
    int wanted = 2 * kSideMargin + 2 * m_list->frameWidth() + scrollBar + columns;
    const QScreen* screen = this->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    // At most nine tenths of the usable screen width, so 1728 of 1920 pixels; a longer message is
    // then cut and has to be read in its tip.
    if (screen != nullptr)
        wanted = std::min(wanted, area.width() * 9 / 10);
    if (wanted <= width())
        return;
    resize(wanted, height());
    // Wider to the right would leave the screen: keep it on it.
    if (screen != nullptr && frameGeometry().right() > area.right())
        move(std::max(area.left(), area.right() - frameGeometry().width()), y());
    raise();
}

// Reads the last row, so it is meaningful only after LoadLog has removed the empty rows; before
// that the last cell is blank and the answer is false.
bool CLogViewer::EndedWithWarnings() const {
    const int rows = RowCount();
    return rows > 0 && CellText(rows - 1, kMessageColumn).contains(QLatin1String(kWarningsEnd));
}

void CLogViewer::SetHeading(const QString& text) {
    if (m_heading != nullptr)
        m_heading->setText(text);
}

CLogViewer::CLogViewer() : QDialog(nullptr) {}

CLogViewer::~CLogViewer() = default;

// A null heading is refused before the owner is locked or anything is built. BuildWindow has to
// come before the heading is set because it creates the label.
int CLogViewer::Create(const char* heading, QWidget* owner) {
    if (heading == nullptr)
        return 0;
    m_ownerLock.Lock(owner);
    BuildWindow();
    m_heading->setText(QString::fromUtf8(heading));
    SetTransientOwner(this, m_ownerLock.Owner());
    show();
    return 1;
}

void CLogViewer::BuildWindow() {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::Text(kCaptionStringId));
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setMinimumHeight(kIconSize);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of measuring each, which matters
    // for a long log.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(kColumnCount);
    // The message column takes whatever width the window gives it; the
    // table's widths are where the columns start.
    m_list->header()->setStretchLastSection(true);
    QStringList titles;
    for (const LogColumn& column : kColumns)
        titles << QString::fromLatin1(column.title);
    m_list->setHeaderLabels(titles);
    // The time column is made wide enough for its text where the font is
    // larger than the designed one.
    const int timeWidth =
        m_list->fontMetrics().horizontalAdvance(QString::fromLatin1(kSampleTime)) +
        2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    for (int i = 0; i < kColumnCount; ++i) {
        m_list->setColumnWidth(i, i == kTimeColumn ? std::max(kColumns[i].width, timeWidth)
                                                   : kColumns[i].width);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Empty rows fill the list until a log is loaded; LoadLog inserts above them and then deletes
    // them.
    for (int i = 0; i < kEmptyRows; ++i)
        m_list->addTopLevelItem(new QTreeWidgetItem(m_list));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    CResourceQt::Attach(m_list, kList, texts);
    CResourceQt::Attach(m_heading, kHeading, texts);
    CResourceQt::Attach(buttons->button(QDialogButtonBox::Ok), kOkButton, texts);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogViewer::accept);

    auto* top = new QHBoxLayout;
    // Room for the icon that paintEvent draws, which is not a widget the layout knows of. The icon
    // covers x 20 to 51; with the side margin of 11 the heading starts no further left than 63.
    top->addSpacing(kIconX + kIconSize);
    top->addWidget(m_heading, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideMargin, kIconY, kSideMargin, kSideMargin);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    // The window opens as wide as the columns at their start widths; the
    // scroll bar is always there so that the fit does not depend on the
    // number of lines.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style is otherwise applied only when the widget is first shown, and the frame and scroll
    // bar sizes read below depend on it.
    m_list->ensurePolished();
    int columns = 0;
    for (int i = 0; i < kColumnCount; ++i)
        columns += m_list->columnWidth(i);
    const int scrollBar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       m_list->verticalScrollBar());
    // With the table's widths the columns add up to 525, and the side margins make it 547 before
    // the frame and scroll bar are added.
    resize(2 * kSideMargin + 2 * m_list->frameWidth() + scrollBar + columns, kStartHeight);
}

// Takes three comma fields, then a code in brackets, then the rest as the message: "3, D, T, [101]
// Failed, again" gives "3", "D", "T", "101" and "Failed, again". Commas in the message do no harm
// because no field is split off after the third.
bool CLogViewer::SplitLogLine(const std::string& line, LogLineFields& out) {
    std::size_t at = 0;
    LogLineFields fields;
    if (!TakeField(line, at, fields.lineNumber) || !TakeField(line, at, fields.date) ||
        !TakeField(line, at, fields.time))
        return false;
    // Whatever stands between the third comma and the bracket is skipped.
    const std::size_t open = line.find('[', at);
    if (open == std::string::npos)
        return false;
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string::npos)
        return false;
    fields.code = line.substr(open + 1, close - open - 1);
    fields.message = line.substr(SkipBlanks(line, close + 1));
    // Written only once the whole line has been split, so a failed call leaves the caller's fields
    // untouched.
    out = std::move(fields);
    return true;
}

// On a 0 after reading has begun the list may hold part of the log beside the empty rows;
// ShowJobLog then drops the viewer and shows a message instead.
int CLogViewer::LoadLog(const char* path) {
    if (path == nullptr || m_list == nullptr)
        return 0;
    CWaitCursor wait;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return 0;
    int row = 0;
    std::string line;
    while (std::getline(file, line)) {
        // The file is opened in binary mode and getline removes only the newline, so a carriage
        // return would otherwise end up in the message.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // Empty lines and those starting with '#' take no row and cannot fail the load.
        if (line.empty() || line.front() == '#')
            continue;
        LogLineFields fields;
        // One line that does not split rejects the whole log.
        if (!SplitLogLine(line, fields))
            return 0;
        auto* item = new QTreeWidgetItem(QStringList{
            QString::fromStdString(fields.lineNumber),
            QString::fromStdString(fields.date + "  " + fields.time),
            QString::fromStdString(fields.code), QString::fromStdString(fields.message)});
        // Inserting at row pushes the older items down: two lines over five empty rows leave the
        // lines at 0 and 1 and the empty rows at 2 to 6.
        m_list->insertTopLevelItem(row, item);
        MarkLine(item, KindOf(fields));
        if (m_list->indexOfTopLevelItem(item) != row)
            return 0;
        ++row;
    }
    // getline stops the loop at the end of the file and on a read error alike; this tells the two
    // apart.
    if (file.bad())
        return 0;
    // Removes what was pushed down, from the end so that the remaining indexes hold.
    // takeTopLevelItem hands the item over, so it has to be deleted here.
    for (int last = m_list->topLevelItemCount() - 1; last >= row; --last)
        delete m_list->takeTopLevelItem(last);
    // Comes after the removal and the marking, since it measures the rows that remain and allows
    // for their icons.
    FitToContent();
    // The last line says how the job ended.
    if (row > 0)
        m_list->scrollToItem(m_list->topLevelItem(row - 1));
    return 1;
}

void CLogViewer::RunUntilClosed() {
    // The job that wrote the log has ended; nothing else may run meanwhile.
    CNotifyGate::CHold hold;
    // m_done is tested first, so a window closed before this call returns at once, and a loop that
    // ends for another reason is started again.
    while (!m_done) {
        QEventLoop loop;
        // Lets done reach the loop; it is reset after exec because the loop object dies with this
        // pass.
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
}

int CLogViewer::RowCount() const {
    return m_list != nullptr ? m_list->topLevelItemCount() : 0;
}

// Before Create, or for a row outside the list, the result is an empty string.
QString CLogViewer::CellText(int row, int column) const {
    const QTreeWidgetItem* item = m_list != nullptr ? m_list->topLevelItem(row) : nullptr;
    return item != nullptr ? item->text(column) : QString();
}

QString CLogViewer::HeadingText() const {
    return m_heading != nullptr ? m_heading->text() : QString();
}

// Does not call QDialog::done, which would hide the window and emit the finished signal.
void CLogViewer::done(int result) {
    // The window stays until its owner destroys it.
    setResult(result);
    // Set before quitting, because RunUntilClosed tests it as soon as the loop returns.
    m_done = true;
    if (m_loop != nullptr)
        m_loop->quit();
}

void CLogViewer::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window open, so the close button only ends the wait, just
    // as OK does.
    event->ignore();
    done(QDialog::Rejected);
}

void CLogViewer::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    QPainter painter(this);
    icon.paint(&painter, QRect(kIconX, kIconY, kIconSize, kIconSize));
}
