#include "shell/dialogs/smart_edit.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/krv_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>

namespace {
QChar gSeparator('.');
SmartEdit* gReported = nullptr;
// Set while one field's failed check is reported and the focus taken back to it, so that the
// field the user was going to does not start a check of its own and the two never take the
// focus from each other in turn.
bool gValidating = false;

QChar Wedge() { return QChar(PortSymbolToUnicode(217)); }
QChar Pi() { return QChar(PortSymbolToUnicode('p')); }
} // namespace

QChar SmartEdit::DecimalSeparator() { return gSeparator; }
void SmartEdit::SetDecimalSeparator(QChar separator) { gSeparator = separator; }
SmartEdit* SmartEdit::Reported() { return gReported; }

SmartEdit::SmartEdit(QWidget* parent, const char* allowed, bool escapeToMain)
    : QLineEdit(parent), escapeToMain_(escapeToMain) {
    if (allowed) {
        baseAllowed_ = KrvToQString(allowed);
    } else {
        baseAllowed_ = " 01234567890.+-*/^()p";
        baseAllowed_[0] = gSeparator;
    }
    FontCheck();
    connect(this, &QLineEdit::textEdited, this, &SmartEdit::OnTextEdited);
}

SmartEdit::~SmartEdit() {
    if (gReported == this) gReported = nullptr;
}

void SmartEdit::FontCheck() {
    // The math symbol face shows '^' as its wedge and 'p' as pi.
    symbol_ = font().family() == KrvToQString(PortSymbolFontFace());
    allowed_ = baseAllowed_;
    if (symbol_) {
        allowed_.replace('^', Wedge());
        allowed_.replace('p', Pi());
    }
}

void SmartEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FontCheck();
    QLineEdit::changeEvent(event);
}

void SmartEdit::OnTextEdited() {
    modified_ = true;
    const QString text = this->text().left(256);
    QString kept;
    for (QChar c : text)
        if (allowed_.contains(c)) kept += c;
    if (kept != this->text()) {
        DialogBeep();
        setText(kept);
        setCursorPosition(kept.size());
    }
    if (!notifying_) {
        notifying_ = true;
        Q_EMIT valueChanged();
        notifying_ = false;
    }
}

std::string SmartEdit::EngineText() const {
    QString t = text();
    t.replace(Wedge(), '^');
    t.replace(Pi(), 'p');
    if (gSeparator != '.') t.replace(gSeparator, '.');
    return KrvFromQString(t);
}

bool SmartEdit::SkipValidation() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* d = qobject_cast<CKRVDialog*>(p)) return d->SkipValidation();
    return false;
}

void SmartEdit::SetValue(double value) {
    value_ = value;
    char buffer[256];
    ValueFormat(buffer, sizeof buffer, value, true);
    QString text = KrvToQString(buffer);
    if (gSeparator != '.') text.replace('.', gSeparator);
    // An integer field shows the whole part, cut rather than rounded.
    if (!allowed_.contains(gSeparator)) {
        const int at = text.indexOf(gSeparator);
        if (at >= 0) text.truncate(at);
        if (text.isEmpty() || text == "-") text = "0";
    }
    if (symbol_) text.replace('p', Pi());
    setText(text);
    modified_ = false;
}

bool SmartEdit::GetValue(double* out, ExchangeContext* context) {
    *out = value_;
    if (!modified_) return true;
    const std::string text = EngineText();
    double parsed = 0;
    bool ok;
    {
        SketchCurrentScope scope(CurrentSketch ? CurrentSketch : FrontSketch);
        ok = ValueParseText(text.c_str(), &parsed);
    }
    if (ok) {
        *out = parsed;
        return true;
    }
    // One report per exchange: a later bad field fails quietly.
    if (!context || context->failing || notifying_ || SkipValidation()) {
        if (context) context->Fail(this);
        return false;
    }
    context->Fail(this);
    gReported = this;
    PortAlert(kValueNeededCaption, "Please enter a valid expression.", 0, 0, false, false);
    if (text.empty()) {
        SetValue(value_);
        selectAll();
    }
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool SmartEdit::GetValueFloat(float* out, ExchangeContext* context) {
    double v = 0;
    if (!GetValue(&v, context)) return false;
    *out = static_cast<float>(v);
    return true;
}

void SmartEdit::focusInEvent(QFocusEvent* event) {
    if (gReported == this) gReported = nullptr;
    QLineEdit::focusInEvent(event);
}

void SmartEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The alert's own window taking the focus is not the user leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (gReported) {
        gReported = nullptr;
        return;
    }
    if (gValidating) return;
    // The press that took the focus away is looked at first: a click on Cancel or Help skips
    // the check, and so does coming back to the field before it runs.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() || gValidating || gReported || SkipValidation()) return;
        gValidating = true;
        ExchangeContext context;
        context.saving = true;
        float v = 0;
        GetValueFloat(&v, &context);
        gValidating = false;
    });
}

void SmartEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && escapeToMain_) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMainWindow*>(top)) m->setFocus();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString old = text();
        double v = 0;
        if (GetValue(&v, nullptr)) {
            SetValue(v);
            // An expression is worked out in place; a plain number lets Enter reach the dialog.
            bool plain = true;
            for (int i = 0; i < old.size(); ++i) {
                const QChar c = old[i];
                if (!(c.isDigit() || c == gSeparator || c == 'p' || c == Pi() ||
                      (c == '-' && i == 0)))
                    plain = false;
            }
            if (text() != old && !plain) {
                event->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (selectAll_ &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down))
        QTimer::singleShot(0, this, [this] { selectAll(); });
    const QString typed = event->text();
    QString mapped = typed;
    if (symbol_) mapped.replace('^', Wedge()).replace('p', Pi());
    if (gSeparator != '.') mapped.replace('.', gSeparator);
    if (mapped != typed) {
        QKeyEvent copy(event->type(), key, event->modifiers(), mapped, event->isAutoRepeat(),
                       event->count());
        QLineEdit::keyPressEvent(&copy);
        event->setAccepted(copy.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SmartEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (selectAll_) QTimer::singleShot(0, this, [this] { selectAll(); });
}

void SmartEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (selectAll_) QTimer::singleShot(0, this, [this] { selectAll(); });
}
