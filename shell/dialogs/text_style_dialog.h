#pragma once
// The Text Style dialog: font, size, bold, italic, underline and colour of the selected texts;
// an attribute on which they differ shows as mixed and is left alone unless the user sets it.
#include "shell/dialogs/krv_dialog.h"

class QCheckBox;
class QComboBox;
class CPopupMenuButton;
struct TextStyleRequest;

class CTextStyleDialog : public CKRVDialog {
    Q_OBJECT
public:
    enum : int {
        IdFont = 1121,
        IdSize = 1122,
        IdBold = 1123,
        IdItalic = 1124,
        IdUnderline = 1125,
        IdColorButton = 1248,
        IdSwatch = 1249,
        IdSample = 1265,
    };
    // The sizes the size box offers.
    static const int kStandardSizes[9];

    explicit CTextStyleDialog(void* request);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    TextStyleRequest* Style() const { return static_cast<TextStyleRequest*>(Request()); }
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    // The controls into the style record: what the sample draws and OK keeps.
    bool SaveControls(ExchangeContext* context);
    // A colour chosen from the pop-up or the chooser.
    void ApplyColor(uint32_t colour);

    QComboBox* fontBox = nullptr;
    QComboBox* sizeBox = nullptr;
    QCheckBox* checks[3] = {};
    CPopupMenuButton* colorButton = nullptr;
    QWidget* swatch = nullptr;
    QWidget* sample = nullptr;

private:
    void LoadControls();
    void OnCheckClicked(int index);
    void OnSizeEdited(const QString& text);
    void Changed();
    bool cutting_ = false;
    bool loading_ = false;
    Qt::CheckState shown_[3] = {Qt::PartiallyChecked, Qt::PartiallyChecked, Qt::PartiallyChecked};
};

// Installs (or removes) the runners of the Text Style and Label Multiple dialogs.
void TextDialogsRegister(bool on);
