// Any file given to the container opener: refused with 3 or opened whole.
#include <vector>

#include "FuzzFile.h"
#include "projstore/projstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzzfile::Folder() + "/c.db";
    fuzzfile::Write(path, std::string(reinterpret_cast<const char *>(data), size));
    CFileBase f;
    enErrorMessage e = f.OpenBaseFile(path);
    if (e == EM_SUCCESS) {
        // The two 16-byte marks are not payload: a file of 40 bytes must report a length of 8.
        if (f.GetFileLength() != int(size) - 32)
            std::abort();
        // The extra byte keeps the buffer non-empty when the file is nothing but its two marks.
        std::vector<char> payload(size - 32 + 1);
        if (f.ReadBaseFile(payload.data(), 0, f.GetFileLength()) != EM_SUCCESS)
            std::abort();
        // Payload byte i sits behind the front mark, at 16 + i, stored complemented.
        for (size_t i = 0; i + 32 < size; ++i)
            if (uint8_t(payload[i]) != uint8_t(~data[16 + i]))
                std::abort();
    } else if (e != EM_INVALID_CONTENT) {
        std::abort();
    }
    return 0;
}
