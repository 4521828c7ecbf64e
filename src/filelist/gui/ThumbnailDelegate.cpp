#include "filelist/gui/ThumbnailDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <atomic>

#include "filelist/FileItem.h"
#include "filelist/FileListModel.h"
#include "filelist/IconGrey.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileTypeLook.h"
#include "foliant/Foliant.h"
#include "imaging/gui/DibImage.h"

namespace {

constexpr int kTypeJpeg = 0;
constexpr int kTypeTiff = 1;
constexpr int kTypePdf = 2;
constexpr int kIconSide = 32;
// Bitmaps whose pixel data exceed this are scaled smoothly as well.
constexpr std::size_t kSmoothBytes = 15'000'000;
constexpr QColor kFrameColour(185, 185, 185);
constexpr int kLabelGap = 3;
constexpr int kSideMargin = 8;

// Set while a page renders: the page library may run the event loop, and a
// nested paint must not start a second page.
std::atomic<bool> g_drawingPage{false};

// Holds the flag for the length of a scope, so that early returns clear it too. The destructor
// clears it unconditionally, so guards must not nest; Picture tests the flag before it lets
// RenderPage create one.
class CDrawingPage {
public:
    CDrawingPage() { g_drawingPage.store(true); }
    ~CDrawingPage() { g_drawingPage.store(false); }
    CDrawingPage(const CDrawingPage&) = delete;
    CDrawingPage& operator=(const CDrawingPage&) = delete;
};

} // namespace

CThumbnailDelegate::CThumbnailDelegate(const CFileListModel& files, const CFileTypeLook& look,
                                       QObject* parent)
    : QStyledItemDelegate(parent), m_files(files), m_look(look) {}

void CThumbnailDelegate::SetBoxSize(int pixels) {
    if (pixels == m_box)
        return;
    // Kept pictures were made for the old box size and must go. The grey icons have a fixed size
    // and stay.
    m_box = pixels;
    ForgetAll();
}

void CThumbnailDelegate::Forget(int id) {
    // Also drops a remembered failure, so the next paint tries again.
    m_pictures.remove(id);
}

void CThumbnailDelegate::ForgetAll() {
    m_pictures.clear();
}

bool CThumbnailDelegate::DrawingPage() {
    return g_drawingPage.load();
}

QRect CThumbnailDelegate::FitRect(QSize pictureSize, const QRect& box) {
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0 || box.isEmpty())
        return QRect();
    // The smaller ratio makes both sides fit, and small pictures are enlarged as well. A 256x64
    // picture in a 128x128 box gets the scale 0.5, becomes 128x32 and sits 48 pixels below the
    // box's top.
    const double scale = std::min(static_cast<double>(box.width()) / pictureSize.width(),
                                  static_cast<double>(box.height()) / pictureSize.height());
    const int width = static_cast<int>(pictureSize.width() * scale);
    // Truncation can bring a very thin picture to zero: 1000x1 in a box of 128 has height 0, and
    // ScaledPicture then returns a null image.
    const int height = static_cast<int>(pictureSize.height() * scale);
    return QRect(box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2,
                 width, height);
}

QImage CThumbnailDelegate::ScaledPicture(const std::vector<uint8_t>& dib, bool smooth, int side) {
    const QImage full = DibToImage(dib.data(), dib.size());
    if (full.isNull())
        return QImage();
    const QRect fit = FitRect(full.size(), QRect(0, 0, side, side));
    if (fit.isEmpty())
        return QImage();
    const bool halftone = smooth || dib.size() > kSmoothBytes;
    // Bilevel pages lose their strokes when pixels are dropped; scale them
    // as grey instead.
    const QImage source =
        halftone && full.depth() < 8 ? full.convertToFormat(QImage::Format_Grayscale8) : full;
    // The target size already has the picture's proportions, so the aspect ratio needs no second
    // correction.
    return source.scaled(fit.size(), Qt::IgnoreAspectRatio,
                         halftone ? Qt::SmoothTransformation : Qt::FastTransformation);
}

QRect CThumbnailDelegate::IconRect(const QRect& itemRect) const {
    return QRect(itemRect.left(), itemRect.top(), itemRect.width(), m_box + kBoxOffset);
}

QRect CThumbnailDelegate::BoxRect(const QRect& itemRect) const {
    return QRect(itemRect.left() + (itemRect.width() - m_box) / 2, itemRect.top() + kBoxOffset,
                 m_box, m_box);
}

QSize CThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // BoxRect centres the box in this width: with a box of 96 the item is 112 wide, which leaves 8
    // on each side.
    return QSize(m_box + 2 * kSideMargin,
                 m_box + kBoxOffset + kLabelGap + option.fontMetrics.height() + kLabelGap);
}

const QImage& CThumbnailDelegate::GreyIcon(int type) const {
    // The type is used as an index without a check, so callers must pass 0 to 2; paint's branches
    // ensure this for DrawIcon. Each grey icon is made once and then reused.
    QImage& grey = m_greyIcons[static_cast<std::size_t>(type)];
    if (!grey.isNull())
        return grey;
    // ARGB32 is not premultiplied, so the colour channels can be rewritten without regard to
    // alpha.
    grey = m_look.Icon(type)
               .pixmap(kIconSide, kIconSide)
               .toImage()
               .convertToFormat(QImage::Format_ARGB32);
    // Colour replaced, transparency (the mask) kept.
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            const int level = IconGrey(qRed(pixel), qGreen(pixel), qBlue(pixel));
            line[x] = qRgba(level, level, level, qAlpha(pixel));
        }
    }
    return grey;
}

QImage CThumbnailDelegate::RenderPage(const FileItem& item) const {
    QImage page(m_box, m_box, QImage::Format_ARGB32_Premultiplied);
    // Where the page library draws nothing, the base colour that paint fills in beforehand shows
    // through.
    page.fill(Qt::transparent);
    CDrawingPage drawing;
    QPainter painter(&page);
    if (Foliant_DrawPage(item.pdfDocument, &painter, 0, 0, m_box, m_box) != 1)
        return QImage();
    return page;
}

const QImage* CThumbnailDelegate::Picture(const FileItem& item) const {
    auto found = m_pictures.constFind(item.id);
    if (found != m_pictures.constEnd())
        return found->isNull() ? nullptr : &*found;
    QImage picture;
    if (item.entry.type == kTypePdf) {
        if (DrawingPage())
            return nullptr; // not remembered: the page is drawn next time
        picture = RenderPage(item);
    } else if (item.thumbnail) {
        picture = ScaledPicture(*item.thumbnail, item.entry.type == kTypeTiff, m_box);
    }
    // A failure is remembered too, so that it is not retried on every paint.
    const QImage& kept = *m_pictures.insert(item.id, picture);
    return kept.isNull() ? nullptr : &kept;
}

void CThumbnailDelegate::DrawFrame(QPainter& painter, const QRect& box, bool highlighted, bool page,
                                   const QStyleOptionViewItem& option) const {
    // A PDF page gets a frame of 1, or 3 when highlighted; thumbnails and icons get 2 or 6.
    const int width = highlighted ? (page ? 3 : 6) : (page ? 1 : 2);
    const QColor colour = highlighted ? option.palette.color(QPalette::Highlight) : kFrameColour;
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset runs the line through the centres of the box's edge pixels; wider pens
    // spread to both sides of it and so reach beyond the box.
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

void CThumbnailDelegate::DrawIcon(QPainter& painter, const QRect& box, const FileItem& item) const {
    const int type = item.entry.type;
    painter.fillRect(box, Qt::white);
    const QRect at(box.left() + (box.width() - kIconSide) / 2,
                   box.top() + (box.height() - kIconSide) / 2, kIconSide, kIconSide);
    // Grey marks an item whose job failed; one still waiting keeps its coloured icon.
    if (item.jobState == kJobStateFailed)
        painter.drawImage(at, GreyIcon(type));
    else
        m_look.Icon(type).paint(&painter, at);
}

void CThumbnailDelegate::DrawLabel(QPainter& painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QRect icon = IconRect(option.rect);
    const QRect text(option.rect.left() + 1, icon.bottom() + 1 + kLabelGap, option.rect.width() - 2,
                     option.fontMetrics.height());
    // Shortening in the middle keeps the start of the name and its extension readable.
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideMiddle, text.width());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Measured from the shortened name, so the selection colour covers the text and not the full
    // width of the item.
    QRect back = option.fontMetrics.boundingRect(text, Qt::AlignHCenter | Qt::AlignTop, name);
    if (selected) {
        back.adjust(-2, 0, 2, 0);
        painter.fillRect(back, option.palette.color(QPalette::Highlight));
    }
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(option.font);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, name);
}

void CThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const FileItem* item = m_files.ItemById(index.data(CFileItemModel::kIdRole).toInt());
    if (item == nullptr || painter == nullptr)
        return;
    const int type = item->entry.type;
    const QRect box = BoxRect(option.rect);
    // The frame needs keyboard focus as well as selection, while the label needs selection alone.
    // A selected item in an unfocused view thus keeps its coloured label but has the plain frame.
    const bool highlighted = (option.state & QStyle::State_Selected) != 0 &&
                             option.widget != nullptr && option.widget->hasFocus();
    // The helpers change pen, brush and font on a painter shared with the view's other items, so
    // its state is restored at the end.
    painter->save();
    if (type == kTypePdf && item->jobState == kJobStateDone) {
        // When PDF support is unavailable, a finished PDF item shows its label alone. Otherwise a
        // missing document, a failed page or a page already being rendered leads to the icon.
        if (m_files.PdfAvailable() != 0) {
            const QImage* page = item->pdfDocument != 0 ? Picture(*item) : nullptr;
            if (page != nullptr) {
                painter->fillRect(IconRect(option.rect).translated(0, kBoxOffset),
                                  option.palette.color(QPalette::Base));
                painter->drawImage(box.topLeft(), *page);
                DrawFrame(*painter, box, highlighted, true, option);
            } else {
                DrawIcon(*painter, box, *item);
                DrawFrame(*painter, box, highlighted, false, option);
            }
        }
    } else if (const QImage* picture =
                   item->hasThumbnail != 0 && item->thumbnail ? Picture(*item) : nullptr) {
        painter->fillRect(box, option.palette.color(QPalette::Base));
        // The fit is worked out again to centre the picture, which is usually narrower or lower
        // than the box.
        painter->drawImage(FitRect(picture->size(), box), *picture);
        DrawFrame(*painter, box, highlighted, false, option);
    } else if (type >= kTypeJpeg && type <= kTypePdf) {
        DrawIcon(*painter, box, *item);
        DrawFrame(*painter, box, highlighted, false, option);
    }
    DrawLabel(*painter, option, index);
    painter->restore();
}
