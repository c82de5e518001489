// Any payload given to the record loader: refused with 3, or loaded so that
// encoding the records again gives the same bytes.
#include "FuzzFile.h"
#include "projstore/projstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzzfile::Folder() + "/r.db";
    fuzzfile::Write(path, fuzzfile::Container(data, size));
    CDataFile f;
    enErrorMessage e = f.Open(path, false);
    if (e == EM_SUCCESS) {
        std::string again;
        for (tagValueInfo *r : *f.GetAllTip())
            CDataFile::Encode(*r, again);
        if (again != std::string(reinterpret_cast<const char *>(data), size))
            std::abort();
    } else if (e != EM_INVALID_CONTENT) {
        std::abort();
    }
    return 0;
}
