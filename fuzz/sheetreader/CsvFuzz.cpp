// Any byte string either parses into a matrix whose cells are valid UTF-8
// or fails with one of the loader's keys and an empty matrix.
#include "CsvParser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CStdStringArray matrix;
    std::string key;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (ParseCsvText(text, matrix, key)) {
        for (int r = 0; r < matrix.getRow(); ++r)
            for (int c = 0; c < matrix.getCol(); ++c)
                if (!IsValidUtf8(matrix.getString(c, r)))
                    std::abort();
    } else if (matrix.getRow() != 0 || key.empty()) {
        std::abort();
    }
    return 0;
}
