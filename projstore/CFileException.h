// The one exception the library lets through: a system call failed on a file
// that is open. The library never catches it itself.
#pragma once

#include <stdexcept>
#include <string>

#include "projstore/ProjStoreApi.h"

class PROJSTORE_API CFileException : public std::runtime_error {
public:
    CFileException(const std::string &operation, const std::string &path, int error);

    int m_nError;          // errno of the failed call
    std::string m_strPath; // the file it was about
};
