#pragma once
// The numeric field of dialogs, pages and bars: filters what may be typed, takes small
// expressions ("2*p/3") that the engine evaluates, and validates its text when left.
#include <QLineEdit>
#include <QString>

struct ExchangeContext;

class SmartEdit : public QLineEdit {
    Q_OBJECT
public:
    // Without allowed characters the field takes the digits, the decimal separator, + - * / ^,
    // parentheses and p. A set without the separator makes an integer field. With escapeToMain,
    // Escape sends the focus to the main window instead of closing the dialog.
    explicit SmartEdit(QWidget* parent = nullptr, const char* allowed = nullptr,
                       bool escapeToMain = false);
    ~SmartEdit() override;

    // The decimal separator the fields show and accept ('.' unless the platform says otherwise).
    static QChar DecimalSeparator();
    static void SetDecimalSeparator(QChar separator);

    // The value: the one set, unless the user changed the text; then the text's expression.
    // Without a context (or while the dialog skips validation) a bad text fails quietly;
    // otherwise the user is told and the context fails.
    bool GetValue(double* out, ExchangeContext* context);
    bool GetValueFloat(float* out, ExchangeContext* context);
    void SetValue(double value);

    bool Modified() const { return modified_; }
    bool SymbolFont() const { return symbol_; }
    void SetSelectAll(bool on) { selectAll_ = on; }
    // The characters accepted, as the field shows them.
    const QString& Allowed() const { return allowed_; }
    // The field whose failed validation is being reported, if any.
    static SmartEdit* Reported();

Q_SIGNALS:
    // After each change of the text by the user.
    void valueChanged();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FontCheck();
    void OnTextEdited();
    // The text as the engine reads it (symbols and separator back to their plain forms).
    std::string EngineText() const;
    bool SkipValidation() const;

    bool symbol_ = false;
    double value_ = 0;
    bool modified_ = false;
    bool notifying_ = false;
    bool selectAll_ = false;
    bool escapeToMain_ = false;
    QString baseAllowed_; // before the font check
    QString allowed_;
};
