#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <cstdint>

class CDialogResource;
class QLabel;
class QWidget;

// The language resource library seen from Qt: texts, bitmaps and icons by
// ID, and the names under which dialogs register their controls.
class CResourceQt {
public:
    // The text of a string ID; empty when missing.
    static QString Text(uint32_t stringId);
    static QString FromUtf8(const std::string& text);
    // A bitmap of the library; null when missing or unreadable. found tells
    // whether the library has the resource at all.
    static QPixmap Bitmap(uint32_t id, bool* found = nullptr);
    static QIcon Icon(uint32_t id);
    // The object name of a dialog control: "ctl" and the control ID, so that
    // the control IDs of the templates stay visible to tests and tools.
    static QString ControlName(unsigned controlId);
    // Sets the object name and, for labels, buttons and check boxes, the
    // template's text of the control.
    static void Attach(QWidget* control, unsigned controlId, const CDialogResource& texts);
    // The text without its mnemonic marks ("&&" stays one "&").
    static QString WithoutMnemonic(const QString& text);
    // Gives control the label's text (without its mnemonic) as the name a
    // screen reader says, for controls Qt does not name by their buddy.
    static void NameByLabel(QWidget* control, const QLabel* label);
};
