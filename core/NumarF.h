// The numeric edit control TNumericF: a single-line edit box whose text is always a well-formed
// decimal number within its digit limits, filtered key by key.
#pragma once

#include <QLineEdit>

class TNumericF : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int MaskInt READ MaskInt WRITE SetMaskInt)
    Q_PROPERTY(int MaskZec READ MaskZec WRITE SetMaskZec)
public:
    explicit TNumericF(QWidget* parent = nullptr);

    // Digits before the separator, as an absolute value; a positive value forbids the minus.
    // With MaskZec also 0 there is no digit limit.
    int MaskInt() const { return m_maskInt; }
    void SetMaskInt(int maskInt) { m_maskInt = maskInt; }
    // Digits after the separator; 0 forbids the separator.
    int MaskZec() const { return m_maskZec; }
    void SetMaskZec(int maskZec) { m_maskZec = maskZec; }

    // The number in the text; 0 when the text is not one (empty, a lone minus).
    double Value() const;
    bool IsValidText(const QString& text) const;

    // Applies one typed character as the key would ('\b' is Backspace); false when refused.
    bool TypeChar(QChar ch);

signals:
    // A refused key sounded the warning beep.
    void Beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    enum class Outcome { Insert, Consumed, Refused, ConsumedWithBeep };
    Outcome Filter(QChar ch);
    void Beep();
    void PasteFiltered();
    void CutFiltered();
    QChar Separator() const;

    int m_maskInt = 0;
    int m_maskZec = 0;
    bool m_quiet = false;
    bool m_enteredByMouse = false;
};
