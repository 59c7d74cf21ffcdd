#pragma once
// The Text Palette: font, size, bold, italic, underline and colour of the text edited in place
// or of the selected text objects, and the button of the Symbolic Notation bar. Styles reach
// the engine through the caption editor's style operations.
#include <QComboBox>
#include <QToolBar>
#include <functional>

class QAction;
class QToolButton;
class QMenu;

// Sizes in twentieths of a point, as the palette shows and reads them.
QString TextPaletteSizeText(long twentieths);
// -1 empty, -2 not a number, else the number times 20 (negative numbers give 0).
long TextPaletteReadSize(const QString& text);
// 0 when the size may be applied; else the message to show (214 or 215).
int TextPaletteSizeMessage(long twentieths);

class CFontCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CFontCombo(QWidget* parent = nullptr);
    // One item per installed font but the default face; an item's font number is index + 2.
    void Fill();
    // The item of a text, exactly or else by prefix; -1 for none.
    int Match(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CFontSizeCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CFontSizeCombo(QWidget* parent = nullptr);
    void FillSizes();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showPopup() override;
};

class CTextPaletteBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 59396;
    explicit CTextPaletteBar(QWidget* parent = nullptr);

    // The fields from the engine's current style; everything disabled without one.
    void UpdateFromSelection();
    bool Enabled() const { return enabled_; }
    CFontCombo* FontCombo() const { return font_; }
    CFontSizeCombo* SizeCombo() const { return size_; }
    QAction* Action(int command) const;
    QToolButton* ColorMenuButton() const { return colorMenu_; }
    QToolButton* Swatch() const { return swatch_; }
    long LastValidSize() const { return lastValid_; }

    // Applies what the fields hold (the list closed, Enter, or the focus left).
    void ApplySize(bool shift);
    void ApplyFont(bool shift);
    // Shows a size, selecting the list item that matches.
    void SetSize(long twentieths);

    // Where the focus goes back to after the palette has been used; the colour pop-up; the
    // notation bar's toggle.
    std::function<void()> returnFocus;
    std::function<QMenu*()> colorPopup;
    std::function<void()> toggleNotation;
    // The palette was closed by its own window: the engine's command follows.
    std::function<void()> closedByUser;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void GiveBackFocus();
    void StyleCommand(int attribute);
    void PaintSwatch();

    CFontCombo* font_ = nullptr;
    CFontSizeCombo* size_ = nullptr;
    QToolButton* colorMenu_ = nullptr;
    QToolButton* swatch_ = nullptr;
    bool enabled_ = false;
    long lastValid_ = 240;
    uint32_t swatchColour_ = 0x10000;
};

class CMainFrame;
class CNotationBar;
// The main frame's side of the two text bars: the engine's hooks for the palette, the
// notation commands, the symbol pop-up, the colour items and the view services of editing.
void TextBarsRegister(CMainFrame* frame, CTextPaletteBar* palette, CNotationBar* notation);
void TextBarsUnregister();
// The Text Palette, and the notation bar with it, brought in line with the engine (a caption
// edited, the selection's style or the style at the caret).
void PortUpdateTextPalette();
// Runs a notation command (32800..32819, 33910) as the main frame does.
void TextBarsCommand(int id, bool shift);
// The document's text-style commands (32881..32893: plain, bold, underline, italic, overbar,
// the six sizes, Increase Size, Decrease Size) on the edited text or the selection.
void TextBarsStyleCommand(int id, bool shift);
// A font of the Text submenu (an entry of the installed-font list) on the same.
void TextBarsFontCommand(int entry, bool shift);
