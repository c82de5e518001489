// Any project text: refused with 3, or parsed into valid drives whose text
// parses again to the same drives.
#include <filesystem>

#include "FuzzFile.h"
#include "projstore/projstore.h"

namespace {
bool SameDrives(const tagProjectSaveInfo &a, const tagProjectSaveInfo &b)
{
    // Equal counts come first, so that the index below is valid in both lists.
    if (a.nConverterCount != b.nConverterCount)
        return false;
    for (int i = 0; i < a.nConverterCount; ++i) {
        const tagConverterInfo &x = *a.pConverterInfo[i], &y = *b.pConverterInfo[i];
        if (x.strModel != y.strModel || x.strVersion != y.strVersion || x.strName != y.strName ||
            x.nIPAddress != y.nIPAddress || x.nBaud != y.nBaud || x.cParity != y.cParity ||
            x.nStopBits != y.nStopBits)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzzfile::Folder() + "/p.vkx";
    fuzzfile::Write(path, fuzzfile::Container(data, size));
    CProjectFile p;
    enErrorMessage e = p.OpenProject(path);
    if (e == EM_SUCCESS) {
        const tagProjectSaveInfo &info = p.GetInfo();
        // An opened project holds 1 to 256 drives; a text that yields none must have been refused.
        if (info.nConverterCount < 1 || info.nConverterCount > 256)
            std::abort();
        for (int i = 0; i < info.nConverterCount; ++i)
            if (!CProjectFile::IsValidName(info.pConverterInfo[i]->strName))
                std::abort();
        // The round trip compares drives, not text: the input may be written differently from what
        // BuildText produces, but the rebuilt text must open and give the same fields in the same
        // order.
        std::string text = CProjectFile::BuildText(info);
        std::string again = fuzzfile::Folder() + "/q.vkx";
        // BuildText returns the bare text, so it is wrapped in the container form before a second
        // object opens it.
        fuzzfile::Write(again, fuzzfile::Container(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
        CProjectFile q;
        if (q.OpenProject(again) != EM_SUCCESS || !SameDrives(info, q.GetInfo()))
            std::abort();
        q.CloseWithoutSave();
    } else if (e != EM_INVALID_CONTENT) {
        std::abort();
    }
    // Reached on the refused path too, and after the comparison on the accepted one.
    p.CloseWithoutSave();
    return 0;
}
