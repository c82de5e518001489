/*
 * Validates a whole text as UTF-8 and then splits it into rows of cells in one forward pass. The
 * scan collects a cell, moves it into the current row at a comma, and moves the row into the
 * output at a line end or the end of the text. Because the bytes are validated first, the scan can
 * compare single bytes: a comma, quote, CR or LF byte is never part of a longer character. A fault
 * empties the output, so a failed parse leaves no partial table.
 */
#include "CsvParser.h"

#include <vector>

bool IsValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2 and
        // the range check below needs no case for length 2.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before its bytes are read. The
        // subtraction cannot wrap because i < n.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // E2 82 AC builds 0x2, 0x82, then 0x20AC and passes; E0 80 AF gives 0x2F, below 0x800, and
        // fails.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool ParseCsvText(std::string_view text, CStdStringArray &out, std::string &errorKey)
{
    out.clear();
    // Left in place, the mark would join the first cell and hide its opening quote.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF
        && static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    if (!IsValidUtf8(text)) {
        errorKey = SHEET_MSG_BAD_UTF8;
        return false;
    }

    std::vector<std::string> row;
    std::string cell;
    const size_t n = text.size();
    size_t i = 0;
    auto fail = [&](const char *key) {
        out.clear();
        errorKey = key;
        return false;
    };
    auto endRow = [&] {
        row.push_back(std::move(cell));
        // A moved-from string has no specified content, so it is cleared before reuse.
        cell.clear();
        out.appendRow(std::move(row));
        row.clear();
    };
    // i is at the first character of a cell on every pass.
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return fail(SHEET_MSG_BAD_QUOTE); // quote never closed
                const char c = text[i];
                if (c == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (c == '\r') {
                    cell += '\n';
                    i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                    continue;
                }
                cell += c;
                ++i;
            }
            // After the closing quote only a separator or a line end may follow.
            if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                return fail(SHEET_MSG_BAD_QUOTE);
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    return fail(SHEET_MSG_BAD_QUOTE); // a quote inside an unquoted cell
                cell += text[i];
                ++i;
            }
        }
        if (i >= n) {
            endRow();
            break;
        }
        if (text[i] == ',') {
            row.push_back(std::move(cell));
            cell.clear();
            ++i;
            // "a," gives two cells; without this the loop would end with the row still unstored.
            if (i >= n) { // a separator at the very end leaves one more empty cell
                endRow();
                break;
            }
            continue;
        }
        // Line end: CR LF, LF, or a lone CR.
        i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        endRow();
    }
    return true;
}
