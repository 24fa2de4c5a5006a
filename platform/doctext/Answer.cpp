/*
 * Turns an Answer into a short run of labelled lines and reads such lines back into an Answer.
 * Both directions share two tables of codes, so each word is spelt in one place. The reader moves
 * a cursor forward and asks for the fields in the order the writer puts them out. The first one
 * that does not fit ends the reading with nothing, so the caller never sees a half-filled Answer.
 */
#include "platform/doctext/Answer.h"

#include <QStringDecoder>

#include <array>
#include <utility>

namespace doctext {

namespace {

constexpr int kMaxPages = 1000000;

// The first entry doubles as the fallback of CodeOf: a cause missing here would be written as
// "none", which ReadAnswer refuses beside a failed outcome.
const std::array<std::pair<Cause, const char*>, 9> kCauses{{
    {Cause::None, "none"},
    {Cause::Unsupported, "unsupported"},
    {Cause::Unreadable, "unreadable"},
    {Cause::Damaged, "damaged"},
    {Cause::Locked, "locked"},
    {Cause::TooLarge, "too-large"},
    {Cause::Memory, "memory"},
    {Cause::NoModel, "no-model"},
    {Cause::OcrFailed, "ocr-failed"},
}};

const std::array<std::pair<Outcome, const char*>, 3> kOutcomes{{
    {Outcome::Text, "text"},
    {Outcome::Skipped, "skipped"},
    {Outcome::Failed, "failed"},
}};

// Reads the bytes one fixed line at a time.
class Lines {
public:
    explicit Lines(QByteArrayView bytes) : m_bytes(bytes) {}

    // The rest of the line that starts with `key` and a blank, or nothing.
    std::optional<QByteArrayView> Field(QByteArrayView key) {
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView line = m_bytes.sliced(m_at, end - m_at);
        // The size test comes first so that the character after the key exists. "ocr " passes with
        // an empty value, which ReadAnswer then refuses; with the key "ocr", the line "ocrx 1"
        // fails on the 'x'.
        if (line.size() <= key.size() || !line.startsWith(key) || line[key.size()] != ' ')
            return std::nullopt;
        m_at = end + 1;
        return line.sliced(key.size() + 1);
    }
    // The next `n` bytes followed by a line end.
    std::optional<QByteArrayView> Block(qint64 n) {
        // Subtracting avoids an overflow of m_at + n on a huge n, and the 1 leaves room for the
        // line end: with 10 bytes left, n may be at most 9. `n` must not be negative, which Number
        // guarantees.
        if (n > m_bytes.size() - m_at - 1 || m_bytes[m_at + n] != '\n')
            return std::nullopt;
        const QByteArrayView block = m_bytes.sliced(m_at, n);
        m_at += n + 1;
        return block;
    }
    // Whether the next line is exactly `text`; steps over it when it is.
    bool Line(QByteArrayView text) {
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0 || m_bytes.sliced(m_at, end - m_at) != text)
            return false;
        m_at = end + 1;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// A decimal number of at most 12 digits, no sign, no leading zero.
std::optional<qint64> Number(QByteArrayView text) {
    // Twelve digits stay far below the qint64 range, so the loop cannot overflow.
    if (text.isEmpty() || text.size() > 12 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

template <typename T, std::size_t N>
std::optional<T> Code(const std::array<std::pair<T, const char*>, N>& codes, QByteArrayView text) {
    for (const auto& [value, code] : codes)
        if (text == QByteArrayView(code))
            return value;
    return std::nullopt;
}

template <typename T, std::size_t N>
const char* CodeOf(const std::array<std::pair<T, const char*>, N>& codes, T value) {
    for (const auto& [v, code] : codes)
        if (v == value)
            return code;
    return codes[0].second;
}

bool ValidUtf8(QByteArrayView text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, so storing the result in a QString is what runs the check.
    // Stateless makes a character cut off at the end count as an error.
    const QString decoded = decoder.decode(text);
    return !decoder.hasError();
}

} // namespace

QByteArray WriteAnswer(const Answer& answer) {
    QByteArray out = "scriptorelia-doctext 1\n";
    out += "outcome " + QByteArray(CodeOf(kOutcomes, answer.outcome)) + '\n';
    out += "cause " + QByteArray(CodeOf(kCauses, answer.cause)) + '\n';
    out += "pages " + QByteArray::number(answer.pages) + '\n';
    out += answer.ocr ? "ocr 1\n" : "ocr 0\n";
    // Text beside another outcome is dropped, since ReadAnswer refuses a length above 0 there.
    const QByteArray text = answer.outcome == Outcome::Text ? answer.text : QByteArray();
    out += "text " + QByteArray::number(text.size()) + '\n' + text + '\n';
    out += "end\n";
    return out;
}

std::optional<Answer> ReadAnswer(QByteArrayView bytes, qint64 maxText) {
    if (!bytes.startsWith(QByteArrayView("scriptorelia-doctext 1\n")))
        return std::nullopt;
    // 23 is the length of the first line with its line end.
    Lines lines(bytes.sliced(23));
    Answer answer;
    const auto outcome = lines.Field("outcome");
    const auto outcomeCode = outcome ? Code(kOutcomes, *outcome) : std::nullopt;
    const auto cause = outcomeCode ? lines.Field("cause") : std::nullopt;
    const auto causeCode = cause ? Code(kCauses, *cause) : std::nullopt;
    // Each step above ran only if the one before it succeeded, so an empty causeCode covers all
    // four failures. Text must go with none and the other outcomes with a real cause: "text" with
    // "damaged" gives true != false and is refused.
    if (!causeCode || (*outcomeCode == Outcome::Text) != (*causeCode == Cause::None))
        return std::nullopt;
    answer.outcome = *outcomeCode;
    answer.cause = *causeCode;

    const auto pagesField = lines.Field("pages");
    const auto pages = pagesField ? Number(*pagesField) : std::nullopt;
    if (!pages || *pages > kMaxPages)
        return std::nullopt;
    answer.pages = int(*pages);
    const auto ocr = lines.Field("ocr");
    if (!ocr || (*ocr != QByteArrayView("0") && *ocr != QByteArrayView("1")))
        return std::nullopt;
    answer.ocr = *ocr == QByteArrayView("1");

    const auto lengthField = lines.Field("text");
    const auto length = lengthField ? Number(*lengthField) : std::nullopt;
    if (!length || *length > maxText || (*length > 0 && answer.outcome != Outcome::Text))
        return std::nullopt;
    const auto text = lines.Block(*length);
    if (!text || !ValidUtf8(*text))
        return std::nullopt;
    answer.text = text->toByteArray();
    // Bytes after the end line are refused too.
    if (!lines.Line("end") || !lines.AtEnd())
        return std::nullopt;
    return answer;
}

} // namespace doctext
