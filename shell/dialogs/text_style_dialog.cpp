/*
 * Lets the user edit one text style record in place, with the sample and the colour swatch painted
 * straight from that record. LoadControls fills the controls from it, and a change to the font,
 * the size or a check box goes through Changed, which calls SaveControls and repaints the sample.
 * Colours bypass the controls, as ApplyColor merges them into the record directly. The record
 * therefore changes before OK is pressed; a save through DoDataExchange runs the same SaveControls
 * with a context, which can refuse the size.
 */
#include "shell/dialogs/text_style_dialog.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_style.h"
#include "engine/objects/caption.h"
#include "platform/qt/canvas.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/label_multiple_dialog.h"
#include "shell/dialogs/popup_controls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <cstring>

// Must stay in ascending order: LoadControls finds the place for a non-standard size by looking
// for the first larger entry.
const int CTextStyleDialog::kStandardSizes[9] = {9, 10, 12, 14, 16, 18, 24, 36, 48};

namespace {

// The colour holds red in its low byte, then green, then blue: 0xFF8000 gives red 0, green 128,
// blue 255.
QColor ToQColor(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The first call passes no buffer and only asks for the length. A font that is unknown or whose
// record exceeds 300 bytes gives an empty name. The name itself starts after the record's first
// two bytes.
QString FontName(int fontId) {
    char record[300] = {};
    const int need = FontGetInfo(nullptr, fontId);
    if (need <= 0 || need > int(sizeof record)) return {};
    FontGetInfo(record, fontId);
    return KrvToQString(record + 2);
}

// Paints through a callback, so the dialog draws its owner-drawn parts.
class DrawnControl : public QWidget {
public:
    DrawnControl(QWidget* parent, std::function<void(QPainter&, const QRect&)> draw)
        : QWidget(parent), draw_(std::move(draw)) {}
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        draw_(p, rect());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (clicked) clicked();
    }

private:
    std::function<void(QPainter&, const QRect&)> draw_;
};

} // namespace

CTextStyleDialog::CTextStyleDialog(void* request) : CKRVDialog(request, nullptr, false) {
    const TextStyleRequest* r = Style();
    SetCaption(r->title[0] ? KrvToQString(r->title) : tr("Text Style"));
    const QFont f = font();
    // Positions are in dialog units and scale with the dialog's font, so the layout keeps its
    // proportions when the font changes.
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(DialogUnitsRect(f, x, y, width, height));
    };
    fontBox = new QComboBox(this);
    place(fontBox, 7, 7, 110, 12);
    AddControl(IdFont, fontBox);
    sizeBox = new QComboBox(this);
    sizeBox->setEditable(true);
    place(sizeBox, 122, 7, 36, 12);
    // The size is read as a number from the box's edit field.
    AddControl(IdSize, sizeBox->lineEdit());
    const char* names[3] = {"&Bold", "&Italic", "&Underline"};
    for (int i = 0; i < 3; ++i) {
        checks[i] = new QCheckBox(tr(names[i]), this);
        checks[i]->setTristate(true);
        // "Underline" is the longest: it gets the room the other two leave.
        const int x[3] = {7, 49, 91}, width[3] = {40, 40, 67};
        place(checks[i], x[i], 24, width[i], 10);
        // A translated caption can be wider than its slot, so the box grows to its size hint
        // rather than clip the text.
        if (checks[i]->width() < checks[i]->sizeHint().width())
            checks[i]->resize(checks[i]->sizeHint().width(), checks[i]->height());
        AddControl(IdBold + i, checks[i]);
        connect(checks[i], &QCheckBox::clicked, this, [this, i] { OnCheckClicked(i); });
    }
    auto* colorLabel = new QLabel(tr("Color:"), this);
    place(colorLabel, 7, 40, 24, 10);
    // The face starts 2 pixels left of the widget, so its left edge is clipped away. A style
    // without a single colour leaves the face unfilled.
    swatch = new DrawnControl(this, [this](QPainter& p, const QRect& rect) {
        PopupButtonDrawFace(&p, rect.adjusted(-2, 0, 0, 0), false, true, QString());
        uint32_t c = kPortNoColor;
        PortRecordToColor(Style()->style, &c);
        if (c != kPortNoColor)
            p.fillRect(QRect(QPoint(rect.left(), rect.top() + 3),
                             QPoint(rect.right() - 3, rect.bottom() - 3)),
                       ToQColor(c));
    });
    place(swatch, 34, 38, 20, 14);
    AddControl(IdSwatch, swatch);
    static_cast<DrawnControl*>(swatch)->clicked = [this] {
        uint32_t c = 0;
        PortRecordToColor(Style()->style, &c);
        const QColor chosen =
            QColorDialog::getColor(c == kPortNoColor ? Qt::black : ToQColor(c), this);
        // A cancelled chooser returns an invalid colour and leaves the record alone. The packing
        // is the inverse of ToQColor, with red in the low byte.
        if (chosen.isValid())
            ApplyColor(uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 |
                       uint32_t(chosen.blue()) << 16);
    };
    colorButton = new CPopupMenuButton(IdColorButton, QString(), this);
    place(colorButton, 54, 38, 12, 14);
    AddControl(IdColorButton, colorButton);
    connect(colorButton, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        const ColorList* list = PortGetCustomColors();
        const int n = list ? list->count : 0;
        // The entries show only a colour chip, so the index travels as the action's data. At most
        // 16 colours are offered.
        for (int i = 0; i < n && i < 16; ++i) {
            QPixmap chip(16, 12);
            chip.fill(ToQColor(list->colours[i]));
            menu.addAction(QIcon(chip), QString())->setData(i);
        }
        QAction* a = menu.exec(colorButton->mapToGlobal(colorButton->rect().bottomLeft()));
        // Dismissing the menu gives no action. With an action, list cannot be null, since entries
        // are added only when it exists.
        if (a) ApplyColor(list->colours[a->data().toInt()]);
    });
    // Attributes that are mixed (0) fall back to the dialog's own font. For bold, italic and
    // underline only the value 2 switches the effect on, so mixed and off both draw plain.
    sample = new DrawnControl(this, [this](QPainter& p, const QRect& rect) {
        p.fillRect(rect, ToQColor(PortBackgroundColor(FrontSketch)));
        int16_t* s = Style()->style;
        QFont sampleFont = font();
        if (s[MfsStyleFont] > 0) sampleFont.setFamily(FontName(s[MfsStyleFont]));
        if (s[MfsStyleSize] > 0) sampleFont.setPixelSize(s[MfsStyleSize]);
        sampleFont.setBold(s[MfsStyleWeight] == 2);
        sampleFont.setItalic(s[MfsStyleSlant] == 2);
        sampleFont.setUnderline(s[MfsStyleUnderline] == 2);
        p.setFont(sampleFont);
        TextStyleSetTextColor(p, s);
        char example[256] = "Example";
        PortLoadListString(3, 27, example);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, KrvToQString(example));
    });
    sample->setEnabled(false);
    place(sample, 7, 58, 151, 30);
    AddControl(IdSample, sample);
    auto* ok = new QPushButton(tr("OK"), this);
    place(ok, 66, 94, 44, 14);
    ok->setDefault(true);
    AddControl(kIdOk, ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    place(cancel, 114, 94, 44, 14);
    AddControl(kIdCancel, cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(DialogUnitsX(f, 165), DialogUnitsY(f, 115));

    // The activated signals come from the user alone, but editTextChanged also fires when code
    // fills the size box. That is why OnSizeEdited checks loading_ and the two lambdas do not.
    connect(fontBox, &QComboBox::activated, this, [this] { Changed(); });
    connect(sizeBox, &QComboBox::activated, this, [this] { Changed(); });
    connect(sizeBox, &QComboBox::editTextChanged, this, &CTextStyleDialog::OnSizeEdited);
}

void CTextStyleDialog::LoadControls() {
    // Filling the size box emits text changes. Without this flag they would write half-loaded
    // controls back over the record.
    loading_ = true;
    int16_t* s = Style()->style;
    fontBox->clear();
    QStringList names;
    // The list begins at font id 2 and is sorted by name afterwards, so a position in the box says
    // nothing about the id. SaveControls has to look the font up by name again.
    for (int id = 2; id <= PortFontCount(); ++id)
        names << FontName(id);
    names.sort(Qt::CaseInsensitive);
    fontBox->addItems(names);
    // A mixed font selects no entry, and SaveControls then leaves the font as it is.
    fontBox->setCurrentIndex(s[MfsStyleFont] > 0 ? fontBox->findText(FontName(s[MfsStyleFont]))
                                                 : -1);
    sizeBox->clear();
    const int size = s[MfsStyleSize] > 0 ? s[MfsStyleSize] : 0;
    // Looks for the size itself and for the first larger standard size. For 20 nothing matches and
    // 24 at index 6 is the first larger one, so 20 goes in between 18 and 24. For 60 insertAt
    // stays 9 and the size goes to the end.
    int at = -1, insertAt = 9;
    for (int i = 0; i < 9; ++i) {
        sizeBox->addItem(QString::number(kStandardSizes[i]));
        if (kStandardSizes[i] == size) at = i;
        if (kStandardSizes[i] > size && insertAt == 9) insertAt = i;
    }
    if (at < 0 && size != 0) {
        sizeBox->insertItem(insertAt, QString::number(size));
        at = insertAt;
    }
    sizeBox->setCurrentIndex(at);
    // A mixed size shows as empty text, which SaveControls takes as no choice.
    if (at < 0) sizeBox->setEditText(QString());
    for (int i = 0; i < 3; ++i) {
        // Relies on weight, slant and underline being adjacent in the record, in the order of the
        // check boxes. 0 is mixed, 1 is off and 2 is on.
        const int v = s[MfsStyleWeight + i];
        if (v == 0) checks[i]->setCheckState(Qt::PartiallyChecked);
        if (v == 1) checks[i]->setCheckState(Qt::Unchecked);
        if (v == 2) checks[i]->setCheckState(Qt::Checked);
        shown_[i] = checks[i]->checkState();
    }
    loading_ = false;
}

// With a context the size is checked and a refusal returns false. Without one, during live
// updates, an unreadable size is skipped so that typing is not interrupted.
bool CTextStyleDialog::SaveControls(ExchangeContext* context) {
    int16_t* s = Style()->style;
    if (fontBox->currentIndex() >= 0) {
        const std::string face = KrvFromQString(fontBox->currentText());
        const int index = FontIndexByName(face.c_str());
        // The lookup's index is one below the font id: index 4 is stored as id 5. An index of 0 or
        // less stores nothing.
        if (index > 0) s[MfsStyleFont] = int16_t(index + 1);
    }
    for (int i = 0; i < 3; ++i) {
        // A partially checked box matches neither test, so a mixed attribute stays mixed.
        const Qt::CheckState state = checks[i]->checkState();
        if (state == Qt::Unchecked) s[MfsStyleWeight + i] = 1;
        if (state == Qt::Checked) s[MfsStyleWeight + i] = 2;
    }
    const QString sizeText = sizeBox->currentText().left(40);
    if (!sizeText.isEmpty()) {
        float v = 0;
        if (context) {
            if (!GetDlgItemNumber(IdSize, &v, context)) return false;
        } else {
            bool ok = false;
            v = sizeText.toFloat(&ok);
            if (!ok) return true;
        }
        s[MfsStyleSize] = int16_t(v);
    }
    return true;
}

bool CTextStyleDialog::DoDataExchange(ExchangeContext* context) {
    if (!context->saving) {
        LoadControls();
        return true;
    }
    return SaveControls(context);
}

// Keeps only the leading digits: "12.5" becomes "12". Setting the text emits the signal again, and
// cutting_ stops that inner call, so Changed runs once for the edit.
void CTextStyleDialog::OnSizeEdited(const QString& text) {
    if (cutting_) return;
    int cut = 0;
    while (cut < text.size() && text[cut].isDigit())
        ++cut;
    if (cut < text.size()) {
        cutting_ = true;
        sizeBox->setEditText(text.left(cut));
        cutting_ = false;
    }
    if (!loading_) Changed();
}

void CTextStyleDialog::OnCheckClicked(int index) {
    // The box does not step by itself: the record's value chooses the cycle.
    const int value = Style()->style[MfsStyleWeight + index];
    // Qt has already stepped the tristate box when this runs, so the state before the click must
    // come from shown_. A mixed box goes to unchecked first. Changed then stores 1, and further
    // clicks alternate between checked and unchecked.
    const Qt::CheckState was = shown_[index];
    Qt::CheckState next;
    if (value >= 1)
        next = was == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    else
        next = was == Qt::Unchecked ? Qt::Checked
               : was == Qt::Checked ? Qt::PartiallyChecked
                                    : Qt::Unchecked;
    checks[index]->setCheckState(next);
    shown_[index] = next;
    Changed();
}

void CTextStyleDialog::Changed() {
    // The record follows the controls at once (what drawing the sample would store).
    SaveControls(nullptr);
    sample->update();
}

// Merges the colour into a copy of the style and copies the result back. The request's style must
// be at least as large as MfsStyle's attr array, because both copies use that size.
void CTextStyleDialog::ApplyColor(uint32_t colour) {
    MfsStyle overlay;
    MfsStyleInit(&overlay, 0);
    PortColorToRecord(colour, overlay.attr);
    MfsStyle current;
    std::memcpy(current.attr, Style()->style, sizeof current.attr);
    MfsStyleOverlay(&current, &overlay);
    std::memcpy(Style()->style, current.attr, sizeof current.attr);
    sample->update();
    swatch->update();
}

bool CTextStyleDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "TextStyle");
}

// The apply callback and the pick flag are unused, since the edits go straight into the request. A
// null request is refused here because the constructor already reads its title.
bool CTextStyleDialog::Run(void* request, PortApplyCallback, int helpItem, bool) {
    if (!request) return false;
    CTextStyleDialog d(request);
    return d.RunForPort(DlgTextStyle, helpItem);
}

// Passing false replaces both runners with null.
void TextDialogsRegister(bool on) {
    PortSetDialogRunner(DlgTextStyle, on ? &CTextStyleDialog::Run : nullptr,
                        &CTextStyleDialog::staticMetaObject);
    PortSetDialogRunner(DlgLabelMultiple, on ? &CLabelMultipleDialog::Run : nullptr,
                        &CLabelMultipleDialog::staticMetaObject);
}
