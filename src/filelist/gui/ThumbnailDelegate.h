#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <vector>

class CFileListModel;
class CFileTypeLook;
struct FileItem;

// Paints the file list's items in thumbnail mode: the picture of each file
// (its reduced bitmap, a PDF's first page, or its type icon, grey when the
// picture failed) in a square box with a frame, and the name below. Keeps
// per item only the picture scaled to the current box, never a second
// full-size copy; a PDF page is rendered once per item and box size.
class CThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Room the icon rectangle leaves above the box.
    static constexpr int kBoxOffset = 5;

    CThumbnailDelegate(const CFileListModel& files, const CFileTypeLook& look, QObject* parent);

    // The box side in pixels (80, 120, 160); a new size drops every picture.
    void SetBoxSize(int pixels);
    int BoxSize() const { return m_box; }
    // Drops one item's picture (it changed) or all of them (a reload).
    void Forget(int id);
    void ForgetAll();
    int CachedPictures() const { return static_cast<int>(m_pictures.size()); }

    // The rectangle a picture of pictureSize takes in box: the scale is the
    // smaller of the two ratios in floating point, the size truncated, the
    // result centred.
    static QRect FitRect(QSize pictureSize, const QRect& box);
    // A bitmap block scaled to fit a box of side pixels; smooth scaling for
    // bilevel pages (TIFF items) and huge bitmaps, fast otherwise. Null when
    // the block is not a usable bitmap.
    static QImage ScaledPicture(const std::vector<uint8_t>& dib, bool smooth, int side);
    // The icon rectangle of an item drawn in rect (box plus offset).
    QRect IconRect(const QRect& itemRect) const;
    // The box of an item drawn in rect.
    QRect BoxRect(const QRect& itemRect) const;
    // True while a PDF page is being rendered somewhere in the process.
    [[nodiscard]] static bool DrawingPage();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // The cached picture of the item, made when missing; null when there is
    // none to show (the icon is drawn instead).
    const QImage* Picture(const FileItem& item) const;
    QImage RenderPage(const FileItem& item) const;
    void DrawIcon(QPainter& painter, const QRect& box, const FileItem& item) const;
    void DrawFrame(QPainter& painter, const QRect& box, bool highlighted, bool page,
                   const QStyleOptionViewItem& option) const;
    void DrawLabel(QPainter& painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
    const QImage& GreyIcon(int type) const;

    const CFileListModel& m_files;
    const CFileTypeLook& m_look;
    int m_box = 80;
    mutable QHash<int, QImage> m_pictures;
    mutable std::array<QImage, 3> m_greyIcons;
};
