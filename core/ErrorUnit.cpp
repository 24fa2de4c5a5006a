/*
 * Shows messages in two ways: a modal dialog that waits for a button, and a balloon at a control
 * that leaves the focus alone and hides itself. For the dialog, Mesaj has Prepare fit the text,
 * set the size, colours and picture and place the requested buttons, then sets the focus and runs
 * the modal loop; a clicked button ends it with its MessageResult value. For the balloon,
 * ShowInputError sets the text, has Relayout measure it, picks the side of the control, cuts the
 * window's outline and restarts the close timer. Both windows are reused, so each call sets again
 * whatever the previous message changed. The balloon's arrow side is shared by layout, mask and
 * painting, which must agree on it.
 */
#include "core/ErrorUnit.h"

#include "core/GradientPanel.h"
#include "core/Desktop.h"
#include "core/Keyboard.h"
#include "core/Guarded.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// A carriage return in a message starts a new line.
QString WithLineBreaks(QString text) {
    // The pair goes first: replacing single carriage returns before it would turn one "\r\n" into
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

constexpr QChar kBreakHere(0x200B); // zero width space: a place where a line may break

// The height the text takes when wrapped at the given width. The rectangle is about a million
// pixels high, so only the width limits the text.
int WrappedHeight(const QFontMetrics& metrics, int width, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, text).height();
}

// Word wrap breaks only between words, so a long folder name overflows the label and, centred,
// is clipped on both sides. Such a word may break after each of its folder separators; when the
// text is still too tall, a word wider than the label is shortened in its middle, so that both
// ends of the name stay readable.
QString FitToLabel(const QString& text, const QFontMetrics& metrics, const QSize& box) {
    // Rebuilds the text word by word, always from the original. Splitting keeps empty parts, so
    // joining restores runs of spaces and blank lines exactly. Without elide, a word that is too
    // wide gets break marks; with elide, it is shortened instead.
    auto fit = [&](bool elide) {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            QStringList words = line.split(QLatin1Char(' '));
            for (QString& word : words) {
                if (metrics.horizontalAdvance(word) <= box.width())
                    continue;
                if (elide) {
                    word = metrics.elidedText(word, Qt::ElideMiddle, box.width());
                    continue;
                }
                // The mark follows the separator, so a broken path keeps its slash at the end of
                // the line: "C:/Date/Arhiva" may break after "C:/" and after "Date/". The mark has
                // no width, so a path that stays on one line looks unchanged.
                QString broken;
                for (QChar c : word) {
                    broken += c;
                    if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
                        broken += kBreakHere;
                }
                word = broken;
            }
            line = words.join(QLatin1Char(' '));
        }
        return lines.join(QLatin1Char('\n'));
    };
    const QString wrapped = fit(false);
    if (wrapped == text)
        return text;
    const int wrappedHeight = WrappedHeight(metrics, box.width(), wrapped);
    // The width is checked as well as the height, because a single folder name between two
    // separators can still be wider than the label even when the number of lines is fine.
    const bool fits =
        wrappedHeight <= box.height() &&
        metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, wrapped).width() <=
            box.width();
    return fits ? wrapped : fit(true);
}

// Works with the frame geometry, title bar included, because move() places the frame's corner and
// not the client area's. The available area leaves out taskbars. Without a screen the window stays
// where it is.
void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// The look of one message kind: the caption as an untranslated source text and the two ends of the
// panels' gradient as 0xRRGGBB.
struct KindLook {
    const char* caption;
    QRgb from;
    QRgb to;
};

// Warning, information, confirmation; any other value is an error.
KindLook LookOf(MessageKind kind) {
    // The captions are only marked for translation here, under the context "TErori"; Prepare
    // translates them with tr(), which looks in that same context. Marking them under another
    // context would leave them untranslated.
    switch (kind) {
    case MessageKind::Warning:
        return {QT_TRANSLATE_NOOP("TErori", "Atentie !"), 0xB7B18A, 0x383623};
    case MessageKind::Information:
        return {QT_TRANSLATE_NOOP("TErori", "Informatie"), 0xE1DEFA, 0x0000BB};
    case MessageKind::Confirmation:
        return {QT_TRANSLATE_NOOP("TErori", "Confirmare"), 0x81A2D3, 0x365F9C};
    default:
        return {QT_TRANSLATE_NOOP("TErori", "Eroare"), 0xFFD5D5, 0xFF0000};
    }
}

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonPitch = 73;
constexpr int kHeaderHeight = 49;
constexpr int kFooterHeight = 42;
// The message text's place while it fits in it.
constexpr int kTextLeft = 8;
constexpr int kTextTop = 56;
constexpr int kTextWidth = 329;
constexpr int kTextHeight = 73;

} // namespace

TErori::TErori(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Erori"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    setModal(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    GradientPanel1 = new GradientPanel(GradientPanel::Direction::RightToLeft, 64, this);
    GradientPanel1->setObjectName(QStringLiteral("GradientPanel1"));
    GradientPanel1->setGeometry(0, 0, kWidth, kHeaderHeight);
    GradientPanel2 = new GradientPanel(GradientPanel::Direction::RightToLeft, 64, this);
    GradientPanel2->setObjectName(QStringLiteral("GradientPanel2"));
    GradientPanel2->setGeometry(0, kHeight - kFooterHeight, kWidth, kFooterHeight);

    Image1 = new QLabel(GradientPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);

    Label1 = new QLabel(GradientPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    QPalette titlePalette = Label1->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(titlePalette);
    Label1->move(48, 16);
    Label1->setTextFormat(Qt::PlainText);

    EroText = new QLabel(this);
    EroText->setObjectName(QStringLiteral("EroText"));
    EroText->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    EroText->setAlignment(Qt::AlignCenter);
    EroText->setWordWrap(true);
    EroText->setTextFormat(Qt::PlainText);

    const std::array<std::pair<QPushButton**, const char*>, 4> buttons{
        {{&BE1, QT_TR_NOOP("DA")}, {&BE2, QT_TR_NOOP("NU")}, {&BE3, QT_TR_NOOP("RENUNT")}, {&BE4, QT_TR_NOOP("OK")}}};
    // Runs parallel to the buttons table: the same position must mean the same button. BE2, "NU",
    // is second in both, so clicking it ends the dialog with No, 7.
    const std::array<MessageResult, 4> results{MessageResult::Yes, MessageResult::No, MessageResult::Cancel,
                                               MessageResult::Ok};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(tr(buttons[i].second), this);
        button->setObjectName(QStringLiteral("BE%1").arg(i + 1));
        button->setCursor(Qt::PointingHandCursor);
        button->setGeometry(0, kButtonTop, kButtonWidth, kButtonHeight);
        // Push buttons in a dialog are auto-default unless told otherwise, and QDialog would then
        // let Enter press one of them through its own default button handling.
        button->setAutoDefault(false);
        // Copied into the lambda by value, since the click comes long after the loop has ended.
        const int result = int(results[i]);
        connect(button, &QPushButton::clicked, this, guarded::Guarded([this, result] { done(result); }));
        *buttons[i].first = button;
    }

    QStyle* st = style();
    Image2 = st->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
    Image3 = st->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32);
    Image4 = st->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32);
    Image5 = st->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32);

    new keys::FormKeyDown(this);
}

// Left edge of the k-th of n visible buttons, with k counted from 1. The space left over from 342
// is split into n + 1 equal gaps, rounded down. For two buttons the gap is (342 - 146) / 3 = 65,
// so they start at 65 and 2 * 65 + 73 = 203; a single one starts at 134.
int TErori::ButtonLeft(int k, int n) {
    const int gap = (342 - kButtonPitch * n) / (n + 1);
    return k * gap + (k - 1) * kButtonPitch;
}

// Fills and sizes the dialog without showing it and returns the number of visible buttons; 0 tells
// Mesaj that there is nothing to ask.
int TErori::Prepare(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons) {
    Label1->setText(title);
    Label1->adjustSize();
    // The text keeps its place and size while it fits; a longer one makes the dialog taller, as
    // far as the screen allows, so that the whole message is read.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The tallest the text may become: the screen's available height less the rest of the dialog
    // and a reserve of 80, with 600 assumed when there is no screen. It never falls below the
    // normal text height, which also keeps the bounds of the clamp below in order.
    const int room =
        std::max(kTextHeight, (screen ? screen->availableGeometry().height() : 600) - (kHeight - kTextHeight) - 80);
    const QFontMetrics metrics = EroText->fontMetrics();
    const QString shown = FitToLabel(WithLineBreaks(text), metrics, QSize(kTextWidth, room));
    // How much taller than normal the dialog gets. With a room of 700, a text 200 high gives 127,
    // one 50 high gives 0, and one 900 high stops at 627. The dialog, the text, the footer and the
    // buttons all move or grow by this one amount. A short message after a long one brings it back
    // to 0 and so restores the normal size.
    const int extra = std::clamp(WrappedHeight(metrics, kTextWidth, shown) - kTextHeight, 0, room - kTextHeight);
    setFixedSize(kWidth, kHeight + extra);
    EroText->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight + extra);
    GradientPanel2->setGeometry(0, kHeight + extra - kFooterHeight, kWidth, kFooterHeight);
    EroText->setText(shown);

    const KindLook look = LookOf(kind);
    switch (kind) {
    case MessageKind::Warning:
        Image1->setPixmap(Image4);
        break;
    case MessageKind::Information:
        Image1->setPixmap(Image2);
        break;
    case MessageKind::Confirmation:
        Image1->setPixmap(Image3);
        break;
    default:
        Image1->setPixmap(Image5);
        break;
    }
    setWindowTitle(tr(look.caption));
    GradientPanel1->SetColors(QColor(look.from), QColor(look.to));
    GradientPanel2->SetColors(QColor(look.from), QColor(look.to));

    // Visible buttons in the fixed order DA, NU, RENUNT, OK, whatever their bit values.
    const std::array<std::pair<QPushButton*, MessageButton>, 4> order{
        {{BE1, MessageButton::Yes}, {BE2, MessageButton::No}, {BE3, MessageButton::Cancel}, {BE4, MessageButton::Ok}}};
    int n = 0;
    for (const auto& [button, bit] : order)
        if (buttons.testFlag(bit))
            ++n;
    int k = 0;
    for (const auto& [button, bit] : order) {
        const bool visible = buttons.testFlag(bit);
        button->setVisible(visible);
        // k advances only for visible buttons, so hidden ones leave no hole in the row. Yes and
        // Cancel alone become places 1 and 2 of 2.
        if (visible)
            button->move(ButtonLeft(++k, n), kButtonTop + extra);
    }
    return n;
}

MessageResult TErori::Mesaj(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons) {
    setResult(int(MessageResult::Cancel));
    // FocusNo by itself counts as no button, so it also returns here without opening the dialog.
    if (Prepare(title, text, kind, buttons) == 0)
        return MessageResult::Cancel;
    // The focus starts on the first button, or on "NU" for a question whose "DA" destroys data,
    // so that an Enter pressed by habit keeps the data.
    QPushButton* focused = buttons.testFlag(MessageButton::FocusNo) && !BE2->isHidden() ? BE2 : nullptr;
    // Takes the first visible button unless "NU" was already chosen; FocusNo without a No button
    // therefore falls back to it. isHidden() is asked instead of isVisible(), which is false for
    // every child while the dialog itself is not yet shown. At least one button is visible here,
    // so focused is set when the loop ends.
    for (QPushButton* button : {BE1, BE2, BE3, BE4}) {
        if (!focused && !button->isHidden())
            focused = button;
    }
    focused->setFocus();
    return MessageResult(exec());
}

// Centred at each showing, because Prepare may have given the dialog another height since the last
// one.
void TErori::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

MessageResult messages::Mesaj(TErori& erori, const QString& title, const QString& text, MessageKind kind,
                              MessageButtons buttons) {
    return erori.Mesaj(title, text, kind, buttons);
}

namespace {
constexpr int kArrowHeight = 14;
constexpr int kArrowX = 20;
constexpr int kArrowHalfWidth = 8;
constexpr int kMargin = 10;
constexpr int kRadius = 8;
} // namespace

InputErrorNotice::InputErrorNotice(DesktopTimers& timers, QWidget* parent)
    // A hint window: never activated, so the focus stays where the user is typing.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("InputErrorNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    m_icon->setFixedSize(16, 16);
    m_title = new QLabel(tr("Problema !"), this);
    m_title->setObjectName(QStringLiteral("Titlu"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("Text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // The balloon paints its own pale background, so the text is fixed to black; a dark system
    // palette would otherwise give light text on it.
    for (QLabel* label : {m_title, m_text}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
    }

    // The timer only hides the notice; the same widget is filled again for the next error.
    m_closeTimer = timers.NewTimer(kTimeoutMs, [this] { hide(); });
}

QString InputErrorNotice::Text() const {
    return m_text->text();
}

QString InputErrorNotice::Title() const {
    return m_title->text();
}

// Sizes the notice to its text and places the labels, shifting them down by the arrow's height
// when the arrow is on top. The total size is the same for both arrow sides; only the contents
// move. With a title 16 high and a text 30 high, the body is 10 + 16 + 4 + 30 + 10 = 70 and the
// window 84.
void InputErrorNotice::Relayout() {
    const QFontMetrics fm(m_text->font());
    const QRect natural = fm.boundingRect(QRect(0, 0, kPreferredWidth, 10000), Qt::TextWordWrap, m_text->text());
    // As narrow as the text allows, but wide enough for the title beside the icon (16 plus a gap
    // of 6 makes 22), and never above the preferred width at which the text was measured.
    const int textWidth = qMin(kPreferredWidth, qMax(natural.width(), m_title->sizeHint().width() + 22));
    const int bodyTop = m_arrowBelow ? 0 : kArrowHeight;
    m_icon->move(kMargin, bodyTop + kMargin);
    m_title->move(kMargin + 22, bodyTop + kMargin);
    m_title->adjustSize();
    const int textTop = bodyTop + kMargin + qMax(16, m_title->height()) + 4;
    m_text->setGeometry(kMargin, textTop, textWidth, natural.height());
    const int bodyHeight = textTop - bodyTop + natural.height() + kMargin;
    resize(textWidth + 2 * kMargin, bodyHeight + kArrowHeight);
}

void InputErrorNotice::ShowInputError(const QString& text, QWidget* control) {
    // Stopped here and started at the end, so a notice that replaces an earlier one stays for its
    // own full interval.
    m_closeTimer->Stop();
    m_text->setText(WithLineBreaks(text));
    // The spot the arrow's tip touches, a little inside the control's top left corner; without a
    // control, the mouse pointer.
    m_anchor = control ? control->mapToGlobal(QPoint(10, 10)) : QCursor::pos();

    // The arrow-on-top layout is tried first, since the previous notice may have left the other
    // side set. Relayout must run before the test below, which needs the new height.
    m_arrowBelow = false;
    Relayout();
    // Above the control when there is no room below it on its screen.
    QScreen* screen = control && control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    // With the anchor at y = 1000, a height of 84 and a screen ending at 1079, 1084 is too low.
    // The notice then goes to y = 916, and its arrow, now at the bottom, still points at 1000.
    if (screen && m_anchor.y() + height() > screen->availableGeometry().bottom()) {
        m_arrowBelow = true;
        Relayout();
    }
    // The tip lies kArrowX from the left edge, so moving left by that much puts it exactly on the
    // anchor.
    move(m_anchor.x() - kArrowX, m_arrowBelow ? m_anchor.y() - height() : m_anchor.y());

    QPainterPath shape;
    const int bodyTop = m_arrowBelow ? 0 : kArrowHeight;
    const QRectF body(0, bodyTop, width(), height() - kArrowHeight);
    shape.addRoundedRect(body, kRadius, kRadius);
    QPolygonF arrow;
    if (m_arrowBelow)
        arrow << QPointF(kArrowX - kArrowHalfWidth, body.bottom() - 1) << QPointF(kArrowX, height())
              << QPointF(kArrowX + kArrowHalfWidth, body.bottom() - 1);
    else
        arrow << QPointF(kArrowX - kArrowHalfWidth, bodyTop + 1) << QPointF(kArrowX, 0)
              << QPointF(kArrowX + kArrowHalfWidth, bodyTop + 1);
    shape.addPolygon(arrow);
    shape.setFillRule(Qt::WindingFill);
    // The mask is in widget coordinates and depends on the size and the arrow side, so it is set
    // again for each message once both are settled.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));

    // A short fade-in where the platform has window opacity (the offscreen one has none).
    const bool fade = QGuiApplication::platformName() != QLatin1String("offscreen");
    // Made transparent before show(); otherwise the notice would flash at full strength before the
    // fade begins.
    if (fade)
        setWindowOpacity(0.0);
    show();
    if (fade) {
        auto* fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
        fadeIn->setDuration(150);
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_closeTimer->Start();
}

// Draws the same body and arrow that ShowInputError cuts as the mask; a change to the geometry
// must be made in both places.
void InputErrorNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF, 0xFF, 0xE1));
    painter.setPen(QColor(0x76, 0x76, 0x76));
    const int bodyTop = m_arrowBelow ? 0 : kArrowHeight;
    QPainterPath outline;
    // The half pixel offsets centre the one pixel border on whole pixels and keep it inside the
    // widget, where it would otherwise be cut off.
    outline.addRoundedRect(QRectF(0.5, bodyTop + 0.5, width() - 1, height() - kArrowHeight - 1), kRadius, kRadius);
    QPainterPath arrow;
    if (m_arrowBelow) {
        arrow.moveTo(kArrowX - kArrowHalfWidth, height() - kArrowHeight - 1);
        arrow.lineTo(kArrowX, height());
        arrow.lineTo(kArrowX + kArrowHalfWidth, height() - kArrowHeight - 1);
    } else {
        arrow.moveTo(kArrowX - kArrowHalfWidth, bodyTop + 1);
        arrow.lineTo(kArrowX, 0);
        arrow.lineTo(kArrowX + kArrowHalfWidth, bodyTop + 1);
    }
    arrow.closeSubpath();
    // The arrow's base reaches slightly into the body, so uniting the two gives one outline with
    // no line across the base.
    painter.drawPath(outline.united(arrow));
}

void messages::ShowInputError(InputErrorNotice& notice, const QString& text, QWidget* control) {
    notice.ShowInputError(text, control);
}
